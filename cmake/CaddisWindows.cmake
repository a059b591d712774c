# The Windows tree: LINK_RT.dll and what it is made of, linked statically so that the DLL needs
# nothing but Windows itself (no libwinpthread-1.dll, no libstdc++-6.dll beside it). No zstd
# exists for the cross compiler: this build offers no compression, which the handshake allows.
add_link_options(-static)
enable_language(RC)  # the DLL's version resource
# Windows 7 and later: CancelIoEx.
add_compile_definitions(_WIN32_WINNT=0x0601 WIN32_LEAN_AND_MEAN NOMINMAX UNICODE _UNICODE)

find_package(Threads REQUIRED)
set(ZLIB_USE_STATIC_LIBS ON)
find_package(ZLIB REQUIRED)

# The DLL and the programs that load it in one folder, where Windows looks first.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)

list(APPEND CMAKE_MODULE_PATH ${CMAKE_CURRENT_LIST_DIR})
include(GNUInstallDirs)
foreach(dir devlink hostfs pcdrive protocol linkrt)
  add_subdirectory(${dir})
endforeach()
if(BUILD_TESTING)
  enable_testing()
  add_subdirectory(tests/windows)
endif()
