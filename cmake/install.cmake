# Installs both libraries with their headers and the example settings, for find_package(KelVeinMatch) and for
# pkg-config.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(header_folder ${CMAKE_INSTALL_INCLUDEDIR}/KelVeinMatch)
set(package_folder ${CMAKE_INSTALL_LIBDIR}/cmake/KelVeinMatch)
set(pkgconfig_folder ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

set_target_properties(K8WR6MAT PROPERTIES INSTALL_RPATH $ORIGIN)
install(TARGETS K8WR6MAT K8WR6COM example_settings EXPORT KelVeinMatch INCLUDES DESTINATION ${header_folder})
install(DIRECTORY Engine/KelVeinMatch/include/ DESTINATION ${header_folder})
install(FILES Engine/KelVeinMatch/platform/companion.h Companion/include/zel_companion.h
              examples/host/settings_block.h
        DESTINATION ${header_folder})

install(EXPORT KelVeinMatch NAMESPACE KelVeinMatch:: FILE KelVeinMatchConfig.cmake DESTINATION ${package_folder})
write_basic_package_version_file(KelVeinMatchConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/KelVeinMatchConfigVersion.cmake DESTINATION ${package_folder})

# The files find the prefix from where they lie, so that the package works wherever `cmake --install --prefix`
# puts it.
if(IS_ABSOLUTE ${CMAKE_INSTALL_LIBDIR})
  set(pkgconfig_prefix ${CMAKE_INSTALL_PREFIX})
else()
  file(RELATIVE_PATH up_to_prefix /${pkgconfig_folder} /)
  string(REGEX REPLACE "/$" "" up_to_prefix ${up_to_prefix})
  set(pkgconfig_prefix "\${pcfiledir}/${up_to_prefix}")
endif()
foreach(folder LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE ${CMAKE_INSTALL_${folder}})
    set(pkgconfig_${folder} ${CMAKE_INSTALL_${folder}})
  else()
    set(pkgconfig_${folder} "\${prefix}/${CMAKE_INSTALL_${folder}}")
  endif()
endforeach()
set(pkgconfig_math_library "")
if(NOT WIN32)
  set(pkgconfig_math_library -lm)  # The example settings round with lround.
endif()

foreach(name kelveinmatch kelveinmatch-example-settings)
  configure_file(cmake/${name}.pc.in ${PROJECT_BINARY_DIR}/pkgconfig/${name}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/pkgconfig/${name}.pc DESTINATION ${pkgconfig_folder})
endforeach()
