# Installation (cmake --install), which the Debian packages (debian/, make
# package) take their files from. Included from the top-level
# CMakeLists.txt once every program target exists.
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
set(QEL_DEBIAN_DIR ${PROJECT_SOURCE_DIR}/debian)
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

# Man pages, made from each program's --help and --version by help2man;
# qel-wallet-api's also holds the README's tables of settings, files,
# signals and exit statuses (packaging/man-sections.sh).
# Not under the sanitizers: their builds are for tests, not for installing.
find_program(QEL_HELP2MAN help2man)
find_program(QEL_GZIP gzip)
set(QEL_MAN_SUMMARY_qel-wallet-api "wallet API service of the Qel chain")
set(QEL_MAN_SUMMARY_qel-keygen "keys and address texts of the Qel chain")
set(QEL_MAN_SUMMARY_qel-devnode "development chain node for the Qel wallet API")
if(QEL_HELP2MAN AND QEL_GZIP AND NOT (QEL_SANITIZE OR QEL_SANITIZE_THREAD))
  set(QEL_MAN_PAGES)
  set(QEL_MAN_INCLUDE ${QEL_PACKAGING_OUT}/man/qel-wallet-api.h2m)
  add_custom_command(
    OUTPUT ${QEL_MAN_INCLUDE}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QEL_PACKAGING_OUT}/man
    COMMAND sh -c "\"$0\" \"$1\" > \"$2\"" ${QEL_PACKAGING_DIR}/man-sections.sh
            ${PROJECT_SOURCE_DIR}/README.md ${QEL_MAN_INCLUDE}
    DEPENDS ${QEL_PACKAGING_DIR}/man-sections.sh ${PROJECT_SOURCE_DIR}/README.md
    COMMENT "Man page sections from the README"
    VERBATIM)
  foreach(program ${QEL_PROGRAMS})
    set(page ${QEL_PACKAGING_OUT}/man/${program}.1)
    set(include)
    set(include_file)
    if(program STREQUAL qel-wallet-api)
      set(include --include=${QEL_MAN_INCLUDE})
      set(include_file ${QEL_MAN_INCLUDE})
    endif()
    add_custom_command(
      OUTPUT ${page}.gz
      COMMAND ${CMAKE_COMMAND} -E make_directory ${QEL_PACKAGING_OUT}/man
      COMMAND ${QEL_HELP2MAN} --no-info --section=1 "--name=${QEL_MAN_SUMMARY_${program}}"
              ${include} --output=${page} $<TARGET_FILE:${program}>
      COMMAND ${QEL_GZIP} -9nf ${page}
      DEPENDS ${program} ${include_file}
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

# Readable by root and the service's group only (the package's tmpfiles
# entry gives it the group qel-wallet-api; after cmake --install, chgrp it).
install(FILES ${QEL_PACKAGING_OUT}/app.conf DESTINATION ${QEL_CONFIG_DIR}
        PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ COMPONENT service)
install(FILES ${QEL_PACKAGING_DIR}/qel-wallet-api.default
        DESTINATION ${CMAKE_INSTALL_FULL_SYSCONFDIR}/default RENAME qel-wallet-api
        COMPONENT service)
install(FILES ${QEL_PACKAGING_OUT}/qel-wallet-api.service DESTINATION ${QEL_SYSTEMD_UNIT_DIR}
        COMPONENT service)
install(FILES ${PROJECT_SOURCE_DIR}/debian/qel-wallet-api.sysusers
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
  COMMAND sh -c "gzip -9nc \"$0\" > \"$1\"" ${QEL_DEBIAN_DIR}/changelog
          ${QEL_CHANGELOG}
  DEPENDS ${QEL_DEBIAN_DIR}/changelog
  VERBATIM)
add_custom_target(changelog ALL DEPENDS ${QEL_CHANGELOG})
foreach(pair service:qel-wallet-api devnode:qel-devnode)
  string(REPLACE ":" ";" pair ${pair})
  list(GET pair 0 component)
  list(GET pair 1 package)
  install(FILES ${QEL_DEBIAN_DIR}/copyright ${QEL_CHANGELOG}
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
  install(FILES ${QEL_DEBIAN_DIR}/${package}.lintian-overrides
          DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME ${package}
          COMPONENT ${component})
endforeach()

# The check of the installation (packaging/check_install.cmake); the packages
# are checked by make package (packaging/check_packages.cmake). The sanitizer
# builds are for tests, not for installing: no man pages.
if(QEL_BUILD_TESTS)
  if(QEL_MAN_PAGES)
    set(QEL_CHECK_MAN ON)
  else()
    set(QEL_CHECK_MAN OFF)
  endif()
  add_test(NAME packaging.install
           COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${CMAKE_BINARY_DIR} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
                   -DSTAGE=${CMAKE_BINARY_DIR}/packaging/stage
                   "-DPROGRAMS=${QEL_PROGRAMS}" -DBIN_DIR=${QEL_BIN_DIR}
                   -DDOC_DIR=${QEL_DOC_DIR} -DCONFIG_FILE=${QEL_CONFIG_FILE}
                   -DDEFAULTS_FILE=${QEL_DEFAULTS_FILE} -DUNIT_DIR=${QEL_SYSTEMD_UNIT_DIR}
                   -DSYSUSERS_FILE=${CMAKE_INSTALL_PREFIX}/lib/sysusers.d/qel-wallet-api.conf
                   -DMAN_DIR=${CMAKE_INSTALL_FULL_MANDIR} -DDATA_DIR=${CMAKE_INSTALL_FULL_DATADIR}
                   -DMAN_PAGES=${QEL_CHECK_MAN}
                   -P ${QEL_PACKAGING_DIR}/check_install.cmake)
  set_tests_properties(packaging.install PROPERTIES TIMEOUT 300)
endif()
