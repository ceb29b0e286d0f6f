# Installs both libraries with their headers, for find_package(KelVeinMatch).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(header_folder ${CMAKE_INSTALL_INCLUDEDIR}/KelVeinMatch)
set(package_folder ${CMAKE_INSTALL_LIBDIR}/cmake/KelVeinMatch)

set_target_properties(K8WR6MAT PROPERTIES INSTALL_RPATH $ORIGIN)
install(TARGETS K8WR6MAT K8WR6COM EXPORT KelVeinMatch INCLUDES DESTINATION ${header_folder})
install(DIRECTORY Engine/KelVeinMatch/include/ DESTINATION ${header_folder})
install(FILES Engine/KelVeinMatch/platform/companion.h Companion/include/zel_companion.h
        DESTINATION ${header_folder})

install(EXPORT KelVeinMatch NAMESPACE KelVeinMatch:: FILE KelVeinMatchConfig.cmake DESTINATION ${package_folder})
write_basic_package_version_file(KelVeinMatchConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/KelVeinMatchConfigVersion.cmake DESTINATION ${package_folder})
