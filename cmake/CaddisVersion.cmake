# The project's version is written once, in project() at the top of CMakeLists.txt. Every file
# that names it is made from it when the tree is configured: res/caddis_version.h (the version
# the dialog shows and its version information), the desktop entry, the Windows resource
# scripts, the manual pages and the library's version text. The two files that must stay as
# they are in the source, debian/changelog (Debian's own record of the package version) and the
# AppStream release list (it carries dates), are compared with it by scripts/check-version,
# which ctest and scripts/package run.
if(NOT PROJECT_VERSION MATCHES "^[0-9]+\\.[0-9]+\\.[0-9]+$")
  message(FATAL_ERROR "project(caddis VERSION ${PROJECT_VERSION}): the version must be three "
                      "numbers, major.minor.patch")
endif()
foreach(part ${PROJECT_VERSION_MAJOR} ${PROJECT_VERSION_MINOR} ${PROJECT_VERSION_PATCH})
  # A Windows version resource holds each number in 16 bits.
  if(part GREATER 65535)
    message(FATAL_ERROR "project(caddis VERSION ${PROJECT_VERSION}): each number must be at "
                        "most 65535")
  endif()
endforeach()

# The version the dialog shows, in its title and its About box: "2.3".
set(CADDIS_VERSION_SHOWN "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}")
# The four numbers of the program's file and product version: "2.3.0.0".
set(CADDIS_FILE_VERSION "${PROJECT_VERSION}.0")
