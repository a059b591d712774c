# LINK_RT.dll: the functions of link_rt.h and pdclink.h, exported by name as the headers declare
# them (__declspec(dllexport), undecorated: x64 has one calling convention), with its import
# library LINK_RT.lib, a module-definition file LINK_RT.def for other toolchains' import
# libraries, and a version resource.
add_library(link_rt SHARED)
caddis_version_resource(link_rt FILE LINK_RT.dll DESCRIPTION "Caddis device-link library")
target_link_libraries(link_rt PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,link_rt_core>")
target_link_libraries(link_rt PUBLIC link_rt_headers)
set_target_properties(link_rt PROPERTIES
  OUTPUT_NAME LINK_RT PREFIX "" IMPORT_PREFIX "" IMPORT_SUFFIX ".lib" LINKER_LANGUAGE CXX)
# Stripped: what a program loads holds no symbols it does not call.
target_link_options(link_rt PRIVATE -s "LINKER:--output-def,${CMAKE_CURRENT_BINARY_DIR}/LINK_RT.def")
install(TARGETS link_rt RUNTIME DESTINATION bin ARCHIVE DESTINATION lib)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/LINK_RT.def DESTINATION lib)
