# Installation and the Debian package:
#   cmake --build build && cd build && cpack -G DEB
# The program goes to /usr/lib/vovizude, the real ppdev parallel-port
# library to /usr/lib/vovizude/drivers (the folder a station loads its device
# libraries from, root's alone; a site adds its vendors' libraries there),
# the device simulators to /usr/lib/vovizude/simulateurs, which only --demo
# copies from, so no simulator ever sits under a driver's name where a station
# looks. A station-folder template goes to /usr/share/vovizude/station, the
# service unit template to the systemd folder.
include(GNUInstallDirs)

set(dossier_programme ${CMAKE_INSTALL_LIBDIR}/vovizude)
install(TARGETS vovizude vovizude-classeur vovizude-gestion RUNTIME DESTINATION ${dossier_programme})
foreach(simulateur grafcet inpout adsapi arcpci t4w acr120)
    if(TARGET ${simulateur})
        install(TARGETS ${simulateur} LIBRARY DESTINATION ${dossier_programme}/simulateurs NAMELINK_SKIP)
    endif()
endforeach()
install(TARGETS inpout_ppdev LIBRARY DESTINATION ${dossier_programme}/drivers)
foreach(programme vovizude vovizude-gestion)
    install(CODE "
        file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
        file(CREATE_LINK ../${dossier_programme}/${programme}
            \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${programme}\" SYMBOLIC)
    ")
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/packaging/automat.ini DESTINATION ${CMAKE_INSTALL_DATADIR}/vovizude/station)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/vovizude@.service ${PROJECT_SOURCE_DIR}/packaging/vovizude-gestion@.service
    DESTINATION lib/systemd/system)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
# Debian wants the changelog and the manual page compressed, without a time
# stamp; the manual page gets the project's version.
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog ${CMAKE_BINARY_DIR}/packaging/changelog COPYONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/vovizude.1 ${CMAKE_BINARY_DIR}/packaging/vovizude.1 @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/vovizude-gestion.1 ${CMAKE_BINARY_DIR}/packaging/vovizude-gestion.1 @ONLY)
foreach(fichier changelog vovizude.1 vovizude-gestion.1)
    if(fichier STREQUAL changelog)
        set(destination ${CMAKE_INSTALL_DOCDIR})
    else()
        set(destination ${CMAKE_INSTALL_MANDIR}/man1)
    endif()
    install(CODE "
        set(dossier \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${destination}\")
        file(MAKE_DIRECTORY \"\${dossier}\")
        execute_process(COMMAND gzip -9n -c ${CMAKE_BINARY_DIR}/packaging/${fichier}
            OUTPUT_FILE \"\${dossier}/${fichier}.gz\" COMMAND_ERROR_IS_FATAL ANY)
    ")
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vovizude)
set(CPACK_PACKAGE_VENDOR vovizude)
set(CPACK_PACKAGE_CONTACT "vovizude maintainers <maintainers@vovizude.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "station of an automatic PPE vending cabinet")
set(CPACK_PACKAGE_DESCRIPTION "Controller of a vending cabinet for personal protective equipment:\nbadge identification, quotas, drum and hatch control, sales recorded on\nan embedded SQLite database, a PostgreSQL server or SQL Server.")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt's SQL drivers are plug-ins the shared-library scan cannot see.
# openssl makes the back office's self-signed certificate and gives Qt its TLS backend.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-sqlite, adduser, openssl")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libqt6sql6-psql, postgresql-client, libqt6sql6-odbc, tdsodbc")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    "${PROJECT_SOURCE_DIR}/packaging/postinst;${PROJECT_SOURCE_DIR}/packaging/prerm;${PROJECT_SOURCE_DIR}/packaging/postrm")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
