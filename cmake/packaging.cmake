# What `cmake --install` puts in place beside the programs' own install
# rules, and the Debian package CPack makes of it:
#   lib/liblanrpc.so.0 (and its development link), include/lanrpc.h,
#   lib/pkgconfig/lanrpc.pc, lib/cmake/lanrpc (find_package(lanrpc) ->
#   lanrpc::lanrpc), the documentation under share/doc/lanrpc.
include(CMakePackageConfigHelpers)

set(LANRPC_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/lanrpc)
install(TARGETS lanrpc EXPORT lanrpcTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(EXPORT lanrpcTargets NAMESPACE lanrpc:: DESTINATION ${LANRPC_CMAKE_DIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/lanrpcConfig.cmake.in
  ${CMAKE_BINARY_DIR}/lanrpcConfig.cmake INSTALL_DESTINATION ${LANRPC_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/lanrpcConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/lanrpcConfig.cmake ${CMAKE_BINARY_DIR}/lanrpcConfigVersion.cmake
  DESTINATION ${LANRPC_CMAKE_DIR})

# Relocatable: the prefix is found from where the file lies.
configure_file(${CMAKE_CURRENT_LIST_DIR}/lanrpc.pc.in ${CMAKE_BINARY_DIR}/lanrpc.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/lanrpc.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR} FILES_MATCHING PATTERN "*.md")
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples
  FILES_MATCHING PATTERN "*.c" PATTERN "CMakeLists.txt")
# The demos, run against the installed programs: update_demo.sh PREFIX WORK.
install(PROGRAMS ${PROJECT_SOURCE_DIR}/demo/update_demo.sh ${PROJECT_SOURCE_DIR}/demo/interrupted_update.sh
  DESTINATION ${CMAKE_INSTALL_DATADIR}/lanrpc/demo)
install(FILES ${PROJECT_SOURCE_DIR}/demo/factory_network.sh DESTINATION ${CMAKE_INSTALL_DATADIR}/lanrpc/demo)

# The Python package, for Debian's Python 3 (dist-packages); it finds the
# library in the prefix's library folder or through the system's loader.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/python/lanrpc DESTINATION ${CMAKE_INSTALL_LIBDIR}/python3/dist-packages
  PATTERN "__pycache__" EXCLUDE)

# The Debian package: everything above, the programs, and the Python
# package for Debian's Python 3.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lanrpc)
set(CPACK_PACKAGE_VENDOR "6240 gateway tools")
set(CPACK_PACKAGE_CONTACT "6240 gateway tools <maintainers@users.noreply.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "6240 LAN-to-GPIB gateway: client library, command-line tool, updater and simulated unit")
set(CPACK_PACKAGE_DESCRIPTION "The lanrpc client library of the model 6240 LAN-to-GPIB gateway with its header,
pkg-config file and CMake package; the lanrpc command-line tool; the reflasher
firmware updater; unitsim, a simulated unit; and the Python package lanrpc.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/lanrpc)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "python3")
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
include(CPack)
