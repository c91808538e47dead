# Installation (cmake --install) and the Debian package (cpack -G DEB, or
# make package). Included from the top-level CMakeLists.txt once every
# program target exists.
#
#   <prefix>/bin/                  qel-wallet-api, qel-devnode, qel-keygen
#   <sysconfdir>/qel-wallet-api/   app.conf (conf/app.conf + app.conf.install)
#   <sysconfdir>/default/          qel-wallet-api (environment of the unit)
#   <prefix>/lib/systemd/system/   qel-wallet-api.service
#   <prefix>/lib/sysusers.d/       qel-wallet-api.conf (the service user)
#   <prefix>/share/doc/qel-wallet-api/   README.md, openapi.yaml
#
# With the prefix /usr the sysconfdir is /etc (GNUInstallDirs).

include(GNUInstallDirs)

set(QEL_SYSTEMD_UNIT_DIR "${CMAKE_INSTALL_PREFIX}/lib/systemd/system"
    CACHE PATH "Where the systemd unit is installed")
set(QEL_LOG_DIR /var/log/qel-wallet-api)  # systemd's LogsDirectory=qel-wallet-api
set(QEL_BIN_DIR "${CMAKE_INSTALL_FULL_BINDIR}")
set(QEL_CONFIG_DIR "${CMAKE_INSTALL_FULL_SYSCONFDIR}/qel-wallet-api")
set(QEL_CONFIG_FILE "${QEL_CONFIG_DIR}/app.conf")
set(QEL_DEFAULTS_FILE "${CMAKE_INSTALL_FULL_SYSCONFDIR}/default/qel-wallet-api")
set(QEL_DOC_DIR "${CMAKE_INSTALL_FULL_DATADIR}/doc/qel-wallet-api")

set(QEL_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR})
set(QEL_PACKAGING_OUT ${CMAKE_BINARY_DIR}/packaging)

foreach(program qel-wallet-api qel-devnode qel-keygen)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

# The installed configuration: the project's conf/app.conf with the
# installation's defaults after it (later keys win).
file(READ ${PROJECT_SOURCE_DIR}/conf/app.conf QEL_APP_CONF)
file(READ ${QEL_PACKAGING_DIR}/app.conf.install QEL_APP_CONF_INSTALL)
file(WRITE ${QEL_PACKAGING_OUT}/app.conf.tmp "${QEL_APP_CONF}${QEL_APP_CONF_INSTALL}")
configure_file(${QEL_PACKAGING_OUT}/app.conf.tmp ${QEL_PACKAGING_OUT}/app.conf COPYONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${PROJECT_SOURCE_DIR}/conf/app.conf ${QEL_PACKAGING_DIR}/app.conf.install)

configure_file(${QEL_PACKAGING_DIR}/qel-wallet-api.service.in
               ${QEL_PACKAGING_OUT}/qel-wallet-api.service @ONLY)
configure_file(${QEL_PACKAGING_DIR}/qel-wallet-api.sysusers
               ${QEL_PACKAGING_OUT}/qel-wallet-api.sysusers.conf @ONLY)

install(FILES ${QEL_PACKAGING_OUT}/app.conf DESTINATION ${QEL_CONFIG_DIR})
install(FILES ${QEL_PACKAGING_DIR}/qel-wallet-api.default
        DESTINATION ${CMAKE_INSTALL_FULL_SYSCONFDIR}/default RENAME qel-wallet-api)
install(FILES ${QEL_PACKAGING_OUT}/qel-wallet-api.service DESTINATION ${QEL_SYSTEMD_UNIT_DIR})
install(FILES ${QEL_PACKAGING_OUT}/qel-wallet-api.sysusers.conf
        DESTINATION ${CMAKE_INSTALL_PREFIX}/lib/sysusers.d RENAME qel-wallet-api.conf)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/openapi.yaml
        DESTINATION ${QEL_DOC_DIR})

# The Debian package.
foreach(script postinst postrm conffiles)
  configure_file(${QEL_PACKAGING_DIR}/debian/${script}.in ${QEL_PACKAGING_OUT}/debian/${script}
                 @ONLY)
endforeach()
configure_file(${QEL_PACKAGING_DIR}/debian/prerm ${QEL_PACKAGING_OUT}/debian/prerm COPYONLY)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME qel-wallet-api)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Qel wallet API maintainers <wallet-api@qel.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Qel chain wallet API service, development node and key tool")
set(CPACK_PACKAGE_DESCRIPTION
    "HTTP GET routes with JSON replies for balances, nonces, the chain height, native and ERC-20 \
transfers signed inside the service, and transaction lookups, backed by one Qel chain node \
over gRPC. Runs as the systemd service qel-wallet-api.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "adduser")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${QEL_PACKAGING_OUT}/debian/postinst ${QEL_PACKAGING_OUT}/debian/prerm
    ${QEL_PACKAGING_OUT}/debian/postrm ${QEL_PACKAGING_OUT}/debian/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
include(CPack)

# The check of the installation (packaging/check_install.cmake).
if(QEL_BUILD_TESTS)
  set(QEL_INSTALLED_PROGRAMS)
  foreach(program qel-wallet-api qel-devnode qel-keygen)
    if(TARGET ${program})
      list(APPEND QEL_INSTALLED_PROGRAMS ${program})
    endif()
  endforeach()
  add_test(NAME packaging.install
           COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${CMAKE_BINARY_DIR}
                   -DSTAGE=${CMAKE_BINARY_DIR}/packaging/stage
                   "-DPROGRAMS=${QEL_INSTALLED_PROGRAMS}" -DBIN_DIR=${QEL_BIN_DIR}
                   -DDOC_DIR=${QEL_DOC_DIR} -DCONFIG_FILE=${QEL_CONFIG_FILE}
                   -DDEFAULTS_FILE=${QEL_DEFAULTS_FILE} -DUNIT_DIR=${QEL_SYSTEMD_UNIT_DIR}
                   -P ${QEL_PACKAGING_DIR}/check_install.cmake)
endif()
