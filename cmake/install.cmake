# Installation and the Debian package.
#
#   <prefix>/bin/orbex-host                       the reference host
#   <prefix>/<libdir>/orbex/liborbexfin.so        the plug-in
#   <prefix>/<libdir>/orbex/liborbex{db,ui,report}.so   the platform libraries
#   <prefix>/include/orbexfin.h                   the public C header
#   <prefix>/share/orbex/db/{sqlite,postgres}/    the database scripts
#   <prefix>/share/orbex/translations/*.qm        the compiled translations
#   <prefix>/share/man/man1/orbex-host.1          the manual page
#
# Every RPATH is relative ($ORIGIN), so the tree works wherever it is unpacked
# (DESTDIR, dpkg -x): the host finds the plug-in in ../<libdir>/orbex and the
# scripts in ../share/orbex, the libraries find each other beside themselves.
include(GNUInstallDirs)

set(ORBEX_INSTALL_PRIVATE_LIBDIR ${CMAKE_INSTALL_LIBDIR}/orbex)
file(RELATIVE_PATH _orbex_bin_to_lib /${CMAKE_INSTALL_BINDIR} /${ORBEX_INSTALL_PRIVATE_LIBDIR})

if(TARGET orbex-host)
  set_target_properties(orbex-host PROPERTIES INSTALL_RPATH "$ORIGIN/${_orbex_bin_to_lib}")
  # The installed host looks for the plug-in there when it is not beside it.
  target_compile_definitions(orbex-host PRIVATE ORBEX_PLUGIN_RELDIR="${_orbex_bin_to_lib}")
  install(TARGETS orbex-host RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
foreach(lib orbexdb orbexui orbexreport orbexfin)
  if(TARGET ${lib})
    set_target_properties(${lib} PROPERTIES INSTALL_RPATH "$ORIGIN")
    install(TARGETS ${lib} LIBRARY DESTINATION ${ORBEX_INSTALL_PRIVATE_LIBDIR})
  endif()
endforeach()

install(FILES ${CMAKE_SOURCE_DIR}/contracts/orbexfin.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
foreach(backend sqlite postgres)
  file(GLOB _orbex_scripts ${CMAKE_SOURCE_DIR}/db/${backend}/*.sql)
  install(FILES ${_orbex_scripts} DESTINATION ${CMAKE_INSTALL_DATADIR}/orbex/db/${backend})
endforeach()
if(EXISTS ${CMAKE_BINARY_DIR}/translations)
  install(FILES ${CMAKE_BINARY_DIR}/translations/orbexfin_es.qm ${CMAKE_BINARY_DIR}/translations/orbexfin_en.qm
          DESTINATION ${CMAKE_INSTALL_DATADIR}/orbex/translations OPTIONAL)
endif()
install(FILES ${CMAKE_SOURCE_DIR}/docs/orbex-host.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The Debian package: cpack -G DEB in the build folder.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orbex)
set(CPACK_PACKAGE_VENDOR "ORBEX Sistemas Corporativos")
set(CPACK_PACKAGE_CONTACT "ORBEX <suporte@orbex.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Orbex financial plug-in, its platform and the reference host orbex-host")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
find_program(ORBEX_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(ORBEX_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/bin)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS
      "libqt6widgets6, libqt6printsupport6, libqt6gui6, libqt6core6, libsqlite3-0, libpq5, libstdc++6")
endif()
include(CPack)
