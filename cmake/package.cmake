# Package files for consumers: a CMake package (find_package(orvakit) -> orvakit::orvakit) and a
# pkg-config file (pkg-config --cflags --libs orvakit).
include(CMakePackageConfigHelpers)

set(ORVA_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/orvakit)
install(EXPORT orvakitTargets NAMESPACE orvakit:: DESTINATION ${ORVA_CMAKE_DIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/orvakitConfig.cmake.in
    ${CMAKE_BINARY_DIR}/orvakitConfig.cmake INSTALL_DESTINATION ${ORVA_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/orvakitConfigVersion.cmake
    VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/orvakitConfig.cmake ${CMAKE_BINARY_DIR}/orvakitConfigVersion.cmake
    DESTINATION ${ORVA_CMAKE_DIR})

configure_file(${CMAKE_CURRENT_LIST_DIR}/orvakit.pc.in ${CMAKE_BINARY_DIR}/orvakit.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/orvakit.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
