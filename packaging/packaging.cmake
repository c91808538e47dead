# Installation (cmake --install) and the Debian package (cpack -G DEB, or
# make package). Included from the top-level CMakeLists.txt once every
# program target exists.
#
#   <prefix>/bin/                  qel-wallet-api, qel-keygen; qel-devnode
#   <prefix>/share/man/man1/       their man pages (help2man)
#   <sysconfdir>/qel-wallet-api/   app.conf, 0640 (conf/app.conf + app.conf.install)
#   <sysconfdir>/default/          qel-wallet-api (environment of the unit)
#   <prefix>/lib/systemd/system/   qel-wallet-api.service
#   <prefix>/lib/sysusers.d/       qel-wallet-api.conf (the service user)
#   <prefix>/share/doc/qel-wallet-api/   README.md, openapi.yaml, copyright, changelog.gz
#   <prefix>/share/doc/qel-devnode/      copyright, changelog.gz
#   <prefix>/share/qel-wallet-api/monitoring/   alert rules, Grafana dashboard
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

# Two packages: qel-wallet-api (the service, its key tool and everything
# the unit needs) and qel-devnode (the development chain node, never needed
# on a production machine). Each program is in the component of its package.
set(QEL_COMPONENT_qel-wallet-api service)
set(QEL_COMPONENT_qel-keygen service)
set(QEL_COMPONENT_qel-devnode devnode)
set(QEL_PROGRAMS)
foreach(program qel-wallet-api qel-devnode qel-keygen)
  if(TARGET ${program})
    list(APPEND QEL_PROGRAMS ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
            COMPONENT ${QEL_COMPONENT_${program}})
  endif()
endforeach()

# Man pages, made from each program's --help and --version by help2man.
# Not under the sanitizers: their builds are for tests, not for installing.
find_program(QEL_HELP2MAN help2man)
find_program(QEL_GZIP gzip)
set(QEL_MAN_SUMMARY_qel-wallet-api "wallet API service of the Qel chain")
set(QEL_MAN_SUMMARY_qel-keygen "keys and address texts of the Qel chain")
set(QEL_MAN_SUMMARY_qel-devnode "development chain node for the Qel wallet API")
if(QEL_HELP2MAN AND QEL_GZIP AND NOT (QEL_SANITIZE OR QEL_SANITIZE_THREAD))
  set(QEL_MAN_PAGES)
  foreach(program ${QEL_PROGRAMS})
    set(page ${QEL_PACKAGING_OUT}/man/${program}.1)
    add_custom_command(
      OUTPUT ${page}.gz
      COMMAND ${CMAKE_COMMAND} -E make_directory ${QEL_PACKAGING_OUT}/man
      COMMAND ${QEL_HELP2MAN} --no-info --section=1 "--name=${QEL_MAN_SUMMARY_${program}}"
              --output=${page} $<TARGET_FILE:${program}>
      COMMAND ${QEL_GZIP} -9nf ${page}
      DEPENDS ${program}
      COMMENT "Man page of ${program}"
      VERBATIM)
    list(APPEND QEL_MAN_PAGES ${page}.gz)
    install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
            COMPONENT ${QEL_COMPONENT_${program}})
  endforeach()
  add_custom_target(man-pages ALL DEPENDS ${QEL_MAN_PAGES})
elseif(NOT (QEL_SANITIZE OR QEL_SANITIZE_THREAD))
  message(WARNING "help2man or gzip not found: no man pages (scripts/install-deps.sh installs it)")
endif()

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

# Readable by root and the service's group only (the package's postinst
# gives it the group qel-wallet-api; after cmake --install, chgrp it).
install(FILES ${QEL_PACKAGING_OUT}/app.conf DESTINATION ${QEL_CONFIG_DIR}
        PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ COMPONENT service)
install(FILES ${QEL_PACKAGING_DIR}/qel-wallet-api.default
        DESTINATION ${CMAKE_INSTALL_FULL_SYSCONFDIR}/default RENAME qel-wallet-api
        COMPONENT service)
install(FILES ${QEL_PACKAGING_OUT}/qel-wallet-api.service DESTINATION ${QEL_SYSTEMD_UNIT_DIR}
        COMPONENT service)
install(FILES ${QEL_PACKAGING_OUT}/qel-wallet-api.sysusers.conf
        DESTINATION ${CMAKE_INSTALL_PREFIX}/lib/sysusers.d RENAME qel-wallet-api.conf
        COMPONENT service)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/openapi.yaml
        DESTINATION ${QEL_DOC_DIR} COMPONENT service)
# Prometheus alert rules and a Grafana dashboard over the admin port's metrics.
install(FILES ${PROJECT_SOURCE_DIR}/monitoring/qel-wallet-api.rules.yml
              ${PROJECT_SOURCE_DIR}/monitoring/qel-wallet-api.dashboard.json
        DESTINATION ${CMAKE_INSTALL_DATADIR}/qel-wallet-api/monitoring COMPONENT service)

# Each package's copyright, changelog (compressed as Debian wants it) and
# lintian overrides.
set(QEL_CHANGELOG ${QEL_PACKAGING_OUT}/changelog.gz)
add_custom_command(
  OUTPUT ${QEL_CHANGELOG}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${QEL_PACKAGING_OUT}
  COMMAND sh -c "gzip -9nc \"$0\" > \"$1\"" ${QEL_PACKAGING_DIR}/debian/changelog
          ${QEL_CHANGELOG}
  DEPENDS ${QEL_PACKAGING_DIR}/debian/changelog
  VERBATIM)
add_custom_target(changelog ALL DEPENDS ${QEL_CHANGELOG})
foreach(pair service:qel-wallet-api devnode:qel-devnode)
  string(REPLACE ":" ";" pair ${pair})
  list(GET pair 0 component)
  list(GET pair 1 package)
  install(FILES ${QEL_PACKAGING_DIR}/debian/copyright ${QEL_CHANGELOG}
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
  install(FILES ${QEL_PACKAGING_DIR}/debian/${package}.lintian-overrides
          DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME ${package}
          COMPONENT ${component})
endforeach()

# The Debian packages.
foreach(script postinst postrm conffiles)
  configure_file(${QEL_PACKAGING_DIR}/debian/${script}.in ${QEL_PACKAGING_OUT}/debian/${script}
                 @ONLY)
endforeach()
configure_file(${QEL_PACKAGING_DIR}/debian/prerm ${QEL_PACKAGING_OUT}/debian/prerm COPYONLY)

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL service devnode)
set(CPACK_PACKAGE_NAME qel-wallet-api)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Qel wallet API maintainers <wallet-api@qel.invalid>")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SOURCE qel-wallet-api)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
# Stripped programs; their debug information goes into -dbgsym packages.
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)

set(CPACK_DEBIAN_SERVICE_PACKAGE_NAME qel-wallet-api)
set(CPACK_COMPONENT_SERVICE_DESCRIPTION
    "Qel chain wallet API service and key tool
HTTP GET routes with JSON replies for balances, nonces, the chain height,
native and ERC-20 transfers signed inside the service, and transaction
lookups, backed by one Qel chain node over gRPC. Runs as the systemd
service qel-wallet-api. Also holds qel-keygen, for keys and address texts.")
set(CPACK_DEBIAN_SERVICE_PACKAGE_DEPENDS "adduser")
set(CPACK_DEBIAN_SERVICE_PACKAGE_CONTROL_EXTRA
    ${QEL_PACKAGING_OUT}/debian/postinst ${QEL_PACKAGING_OUT}/debian/prerm
    ${QEL_PACKAGING_OUT}/debian/postrm ${QEL_PACKAGING_OUT}/debian/conffiles)

set(CPACK_DEBIAN_DEVNODE_PACKAGE_NAME qel-devnode)
set(CPACK_DEBIAN_DEVNODE_PACKAGE_SECTION devel)
set(CPACK_COMPONENT_DEVNODE_DESCRIPTION
    "development chain node for the Qel wallet API
A chain node on one machine for developing against the Qel wallet API:
funded accounts of both signature schemes and built-in ERC-20 tokens from
a seed, real signature, nonce and balance checks, instant blocks or a
fixed block time, and an optional state file. Not for production use.")
include(CPack)

# The check of the installation and of the packages (packaging/check_install.cmake).
# The sanitizer builds are for tests, not for installing: no man pages, no packages.
if(QEL_BUILD_TESTS)
  if(QEL_MAN_PAGES)
    set(QEL_CHECK_MAN ON)
  else()
    set(QEL_CHECK_MAN OFF)
  endif()
  if(QEL_SANITIZE OR QEL_SANITIZE_THREAD)
    set(QEL_CHECK_PACKAGES OFF)
  else()
    set(QEL_CHECK_PACKAGES ON)
  endif()
  add_test(NAME packaging.install
           COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${CMAKE_BINARY_DIR} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
                   -DSTAGE=${CMAKE_BINARY_DIR}/packaging/stage
                   "-DPROGRAMS=${QEL_PROGRAMS}" -DBIN_DIR=${QEL_BIN_DIR}
                   -DDOC_DIR=${QEL_DOC_DIR} -DCONFIG_FILE=${QEL_CONFIG_FILE}
                   -DDEFAULTS_FILE=${QEL_DEFAULTS_FILE} -DUNIT_DIR=${QEL_SYSTEMD_UNIT_DIR}
                   -DSYSUSERS_FILE=${CMAKE_INSTALL_PREFIX}/lib/sysusers.d/qel-wallet-api.conf
                   -DMAN_DIR=${CMAKE_INSTALL_FULL_MANDIR} -DDATA_DIR=${CMAKE_INSTALL_FULL_DATADIR}
                   -DMAN_PAGES=${QEL_CHECK_MAN} -DPACKAGES=${QEL_CHECK_PACKAGES}
                   -P ${QEL_PACKAGING_DIR}/check_install.cmake)
  set_tests_properties(packaging.install PROPERTIES TIMEOUT 300)
endif()
