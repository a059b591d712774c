# What a program built against the installed library finds it by: link_rt.pc for pkg-config
# and a CMake package (find_package(link_rt) gives the imported target link_rt::link_rt). Both
# carry the library's own version (the link_rt target's VERSION), not the project's. One name,
# link_rt, for the library file, pkg-config and CMake alike.
include(CMakePackageConfigHelpers)

get_target_property(LINK_RT_VERSION link_rt VERSION)
set(link_rt_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/link_rt)

install(EXPORT link_rt NAMESPACE link_rt:: FILE link_rtTargets.cmake DESTINATION ${link_rt_cmake_dir})
configure_package_config_file(cmake/link_rtConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/link_rtConfig.cmake INSTALL_DESTINATION ${link_rt_cmake_dir})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/link_rtConfigVersion.cmake
  VERSION ${LINK_RT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/link_rtConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/link_rtConfigVersion.cmake DESTINATION ${link_rt_cmake_dir})

configure_file(cmake/link_rt.pc.in ${CMAKE_CURRENT_BINARY_DIR}/link_rt.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/link_rt.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
