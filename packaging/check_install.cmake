# CTest check of the installation: installs the build into a staging
# directory (DESTDIR) and checks what lands there; the Debian packages take
# their files from this installation (make package checks how they split
# it, packaging/check_packages.cmake). Run by the test packaging.install
# with -DBUILD_DIR= -DSTAGE= and the installed paths.

file(REMOVE_RECURSE ${STAGE})

execute_process(COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${STAGE} ${CMAKE_COMMAND} --install ${BUILD_DIR}
                RESULT_VARIABLE installed OUTPUT_QUIET)
if(NOT installed EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${installed}")
endif()

function(expect_file path)
  if(NOT EXISTS ${STAGE}${path})
    message(FATAL_ERROR "not installed: ${path}")
  endif()
endfunction()

function(expect_text path text)
  expect_file(${path})
  file(READ ${STAGE}${path} content)
  string(FIND "${content}" "${text}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${path} lacks: ${text}")
  endif()
endfunction()

function(expect_mode path mode)
  expect_file(${path})
  execute_process(COMMAND stat -c %a ${STAGE}${path} OUTPUT_VARIABLE actual
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT actual STREQUAL mode)
    message(FATAL_ERROR "${path}: mode ${actual}, want ${mode}")
  endif()
endfunction()

foreach(program ${PROGRAMS})
  expect_mode(${BIN_DIR}/${program} 755)
  if(MAN_PAGES)
    expect_file(${MAN_DIR}/man1/${program}.1.gz)
  endif()
endforeach()
# qel-wallet-api's page holds the README's tables.
if(MAN_PAGES)
  execute_process(COMMAND gzip -dc ${STAGE}${MAN_DIR}/man1/qel-wallet-api.1.gz
                  OUTPUT_VARIABLE page)
  foreach(text "SETTINGS" "NodeQueryTimeoutMs" "FILES" "/etc/qel-wallet-api/app.conf" "SIGNALS"
               "SIGHUP" "EXIT STATUS" "ShutdownTimeoutMs")
    string(FIND "${page}" "${text}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "the man page of qel-wallet-api lacks ${text}")
    endif()
  endforeach()
endif()
foreach(package qel-wallet-api qel-devnode)
  expect_text(${DATA_DIR}/doc/${package}/copyright "License: ")
  expect_file(${DATA_DIR}/doc/${package}/changelog.gz)
  expect_file(${DATA_DIR}/lintian/overrides/${package})
endforeach()
# Readable by root and the service's group only, as the package leaves it.
expect_mode(${CONFIG_FILE} 640)
expect_file(${DOC_DIR}/README.md)
expect_file(${DOC_DIR}/openapi.yaml)
expect_text(${DATA_DIR}/qel-wallet-api/monitoring/qel-wallet-api.rules.yml "alert: QelNodeDown")
expect_file(${DATA_DIR}/qel-wallet-api/monitoring/qel-wallet-api.dashboard.json)
expect_file(${DEFAULTS_FILE})
expect_text(${CONFIG_FILE} "hostHttp_mit_qel = ")
expect_text(${CONFIG_FILE} "\nHTTPAddr = 127.0.0.1\n")
expect_text(${CONFIG_FILE} "\nEnableAdmin = false\n")
expect_text(${CONFIG_FILE} "\nLogColor = never\n")
expect_text(${UNIT_DIR}/qel-wallet-api.service
            "\nExecStart=${BIN_DIR}/qel-wallet-api --config ${CONFIG_FILE}\n")
expect_text(${UNIT_DIR}/qel-wallet-api.service "\nUser=qel-wallet-api\n")
expect_text(${UNIT_DIR}/qel-wallet-api.service "\nRestart=on-failure\n")
expect_text(${UNIT_DIR}/qel-wallet-api.service "\nWorkingDirectory=/var/log/qel-wallet-api\n")
expect_text(${UNIT_DIR}/qel-wallet-api.service "\nSystemCallFilter=@system-service\n")
expect_text(${UNIT_DIR}/qel-wallet-api.service "\nProtectProc=invisible\n")
expect_text(${UNIT_DIR}/qel-wallet-api.service "\nProcSubset=pid\n")
# The user's home is no directory that the package creates or a purge deletes.
expect_text(${SYSUSERS_FILE} " /nonexistent /usr/sbin/nologin\n")

file(REMOVE_RECURSE ${STAGE})
