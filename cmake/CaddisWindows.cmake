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
# xxHash is used header-only (hostfs/file_digest.cpp): the host's header (libxxhash-dev) serves
# the cross compiler as it is, copied alone so that no other host header is in its way.
find_file(XXHASH_HOST_HEADER xxhash.h PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH
          REQUIRED)
file(COPY ${XXHASH_HOST_HEADER} DESTINATION ${CMAKE_BINARY_DIR}/xxhash)
set(XXHASH_INCLUDE_DIR ${CMAKE_BINARY_DIR}/xxhash CACHE PATH "xxhash.h for the cross compiler" FORCE)

# The DLL and the programs that load it in one folder, where Windows looks first.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)

list(APPEND CMAKE_MODULE_PATH ${CMAKE_CURRENT_LIST_DIR})
include(GNUInstallDirs)
foreach(dir include failure hostfs pcdrive protocol linkrt)
  add_subdirectory(${dir})
endforeach()
if(BUILD_TESTING)
  enable_testing()
  add_subdirectory(tests/windows)
endif()
