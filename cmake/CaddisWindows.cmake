# The Windows tree: LINK_RT.dll and what it is made of, caddis.exe (the dialog on Win32) and
# caddis-cli.exe, linked statically so that the DLL needs
# nothing but Windows itself (no libwinpthread-1.dll, no libstdc++-6.dll beside it). No zstd
# exists for the cross compiler: this build offers no compression, which the handshake allows.
add_link_options(-static)
enable_language(RC)  # the version resources
# Windows 7 and later: CancelIoEx.
add_compile_definitions(_WIN32_WINNT=0x0601 WIN32_LEAN_AND_MEAN NOMINMAX UNICODE _UNICODE)

find_package(Threads REQUIRED)
set(ZLIB_USE_STATIC_LIBS ON)
find_package(ZLIB REQUIRED)
# xxHash is used header-only (hostfs/file_digest.cpp): the host's header (libxxhash-dev) serves
# the cross compiler as it is, copied alone so that no other host header is in its way.
find_file(XXHASH_HOST_HEADER xxhash.h PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH
          REQUIRED)
file(COPY ${XXHASH_HOST_HEADER} DESTINATION ${CMAKE_BINARY_DIR}/xxhash)
set(XXHASH_INCLUDE_DIR ${CMAKE_BINARY_DIR}/xxhash CACHE PATH "xxhash.h for the cross compiler" FORCE)

# CLI11 is header-only: the host's headers (libcli11-dev) serve the cross compiler as they are,
# copied alone as xxhash.h is.
find_path(CLI11_HOST_INCLUDE CLI/CLI.hpp PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH
          REQUIRED)
file(COPY ${CLI11_HOST_INCLUDE}/CLI DESTINATION ${CMAKE_BINARY_DIR}/cli11)
add_library(CLI11::CLI11 INTERFACE IMPORTED)
target_include_directories(CLI11::CLI11 SYSTEM INTERFACE ${CMAKE_BINARY_DIR}/cli11)

# toml++ (the dock profile) is used header-only too: its host headers, copied alone, behind the
# target name its CMake package gives on the host.
find_path(TOMLPLUSPLUS_HOST_INCLUDE toml++/toml.h PATHS /usr/include NO_DEFAULT_PATH
          NO_CMAKE_FIND_ROOT_PATH REQUIRED)
file(COPY ${TOMLPLUSPLUS_HOST_INCLUDE}/toml++ DESTINATION ${CMAKE_BINARY_DIR}/tomlplusplus)
add_library(tomlplusplus::tomlplusplus INTERFACE IMPORTED)
target_include_directories(tomlplusplus::tomlplusplus SYSTEM INTERFACE
  ${CMAKE_BINARY_DIR}/tomlplusplus)

# caddis_version_resource(target FILE name DESCRIPTION text [ICON [ICON_ID n]] [MANIFEST file])
# Gives a program or DLL its version resource, from the project's one version, with ICON the
# project's icon (res/icon/caddis.ico, as it is in the source) under resource id n (default 1),
# and with MANIFEST the program's manifest.
function(caddis_version_resource target)
  cmake_parse_arguments(RC "ICON" "FILE;DESCRIPTION;ICON_ID;MANIFEST" "" ${ARGN})
  if(NOT RC_ICON_ID)
    set(RC_ICON_ID 1)
  endif()
  get_filename_component(RC_INTERNAL_NAME ${RC_FILE} NAME_WE)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    set(RC_FILE_TYPE VFT_APP)
  else()
    set(RC_FILE_TYPE VFT_DLL)
  endif()
  set(RC_ICON_LINE "")
  if(RC_ICON)
    set(RC_ICON_LINE "${RC_ICON_ID} ICON \"${PROJECT_SOURCE_DIR}/res/icon/caddis.ico\"")
  endif()
  set(RC_MANIFEST_LINE "")
  if(RC_MANIFEST)
    set(RC_MANIFEST_LINE "1 24 \"${RC_MANIFEST}\"")  # RT_MANIFEST, for the process
  endif()
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${RC_INTERNAL_NAME}.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/version.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
endfunction()

# The DLL and the programs that load it in one folder, where Windows looks first.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)

list(APPEND CMAKE_MODULE_PATH ${CMAKE_CURRENT_LIST_DIR})
include(GNUInstallDirs)
foreach(dir include failure hostfs pcdrive protocol linkrt cli res ui app panels)
  add_subdirectory(${dir})
endforeach()
if(BUILD_TESTING)
  enable_testing()
  add_subdirectory(tests/windows)
endif()
