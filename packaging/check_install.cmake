# CTest check of the installation: installs the build into a staging
# directory (DESTDIR) and checks what lands there. Run by the test
# packaging.install with -DBUILD_DIR= -DSTAGE= and the installed paths.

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

foreach(program ${PROGRAMS})
  expect_file(${BIN_DIR}/${program})
endforeach()
expect_file(${DOC_DIR}/README.md)
expect_file(${DOC_DIR}/openapi.yaml)
expect_file(${DEFAULTS_FILE})
expect_text(${CONFIG_FILE} "hostHttp_mit_qel = ")
expect_text(${CONFIG_FILE} "\nHTTPAddr = 127.0.0.1\n")
expect_text(${CONFIG_FILE} "\nEnableAdmin = false\n")
expect_text(${UNIT_DIR}/qel-wallet-api.service
            "\nExecStart=${BIN_DIR}/qel-wallet-api --config ${CONFIG_FILE}\n")
expect_text(${UNIT_DIR}/qel-wallet-api.service "\nUser=qel-wallet-api\n")
expect_text(${UNIT_DIR}/qel-wallet-api.service "\nRestart=on-failure\n")
expect_text(${UNIT_DIR}/qel-wallet-api.service "\nWorkingDirectory=/var/log/qel-wallet-api\n")

# The maintainer scripts: every placeholder replaced, valid shell.
foreach(script postinst prerm postrm conffiles)
  file(READ ${BUILD_DIR}/packaging/debian/${script} content)
  if(content MATCHES "@[A-Z_]+@")
    message(FATAL_ERROR "debian/${script} keeps a placeholder")
  endif()
endforeach()
foreach(script postinst prerm postrm)
  execute_process(COMMAND sh -n ${BUILD_DIR}/packaging/debian/${script} RESULT_VARIABLE syntax)
  if(NOT syntax EQUAL 0)
    message(FATAL_ERROR "debian/${script} is not valid shell")
  endif()
endforeach()
file(STRINGS ${BUILD_DIR}/packaging/debian/conffiles conffiles)
if(NOT conffiles STREQUAL "${CONFIG_FILE};${DEFAULTS_FILE}")
  message(FATAL_ERROR "conffiles: ${conffiles}")
endif()
file(REMOVE_RECURSE ${STAGE})
