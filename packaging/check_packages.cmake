# Checks the Debian packages that packaging/build-packages.sh built in
# PACKAGES: qel-wallet-api without the dev node, qel-devnode with it, the
# programs stripped, their debug files in the -dbgsym packages, and what
# debhelper wrote for the unit, the service user and the log directory.
#
#   cmake -DPACKAGES=DIR -P packaging/check_packages.cmake

function(package_file pattern out)
  file(GLOB found ${PACKAGES}/${pattern})
  list(LENGTH found count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "want one ${pattern} in ${PACKAGES}, found: ${found}")
  endif()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# What `dpkg-deb OPTION <package> [MEMBER]` prints about the one package of
# `pattern`.
function(dpkg_deb pattern out option)
  package_file(${pattern} deb)
  execute_process(COMMAND dpkg-deb ${option} ${deb} ${ARGN} OUTPUT_VARIABLE text
                  RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "dpkg-deb ${option} ${deb} ${ARGN} failed")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()
macro(package_listing pattern out)
  dpkg_deb(${pattern} ${out} --contents)
endmacro()
macro(control_file pattern member out)
  dpkg_deb(${pattern} ${out} --info ${member})
endmacro()

# `entry` is a regular expression for one line of dpkg-deb --contents.
function(expect_entry listing package entry)
  if(NOT listing MATCHES "${entry}")
    message(FATAL_ERROR "${package} lacks ${entry}:\n${listing}")
  endif()
endfunction()
function(expect_no_entry listing package entry)
  if(listing MATCHES "${entry}")
    message(FATAL_ERROR "${package} holds ${entry}")
  endif()
endfunction()

package_listing(qel-wallet-api_*.deb service)
package_listing(qel-devnode_*.deb devnode)
package_listing(qel-wallet-api-dbgsym_*.deb service_dbgsym)
package_listing(qel-devnode-dbgsym_*.deb devnode_dbgsym)
foreach(entry
    "-rwxr-xr-x root/root [^\n]* \\./usr/bin/qel-wallet-api\n"
    "-rwxr-xr-x root/root [^\n]* \\./usr/bin/qel-keygen\n"
    "-rw-r----- root/root [^\n]* \\./etc/qel-wallet-api/app\\.conf\n"
    " \\./etc/default/qel-wallet-api\n"
    " \\./lib/systemd/system/qel-wallet-api\\.service\n"
    " \\./usr/lib/sysusers\\.d/qel-wallet-api\\.conf\n"
    " \\./usr/lib/tmpfiles\\.d/qel-wallet-api\\.conf\n"
    " \\./usr/share/doc/qel-wallet-api/copyright\n"
    " \\./usr/share/doc/qel-wallet-api/changelog\\.gz\n"
    " \\./usr/share/doc/qel-wallet-api/README\\.md\n"
    " \\./usr/share/doc/qel-wallet-api/openapi\\.yaml\n"
    " \\./usr/share/lintian/overrides/qel-wallet-api\n"
    " \\./usr/share/man/man1/qel-wallet-api\\.1\\.gz\n"
    " \\./usr/share/man/man1/qel-keygen\\.1\\.gz\n"
    " \\./usr/share/qel-wallet-api/monitoring/qel-wallet-api\\.rules\\.yml\n"
    " \\./usr/share/qel-wallet-api/monitoring/qel-wallet-api\\.dashboard\\.json\n")
  expect_entry("${service}" qel-wallet-api "${entry}")
endforeach()
expect_no_entry("${service}" qel-wallet-api "qel-devnode")
foreach(entry
    "-rwxr-xr-x root/root [^\n]* \\./usr/bin/qel-devnode\n"
    " \\./usr/share/doc/qel-devnode/copyright\n"
    " \\./usr/share/doc/qel-devnode/changelog\\.gz\n"
    " \\./usr/share/lintian/overrides/qel-devnode\n"
    " \\./usr/share/man/man1/qel-devnode\\.1\\.gz\n")
  expect_entry("${devnode}" qel-devnode "${entry}")
endforeach()
expect_no_entry("${devnode}" qel-devnode "qel-wallet-api|qel-keygen|app\\.conf|systemd")

# Two programs' debug files in one, one in the other.
set(debug_file "[^\n]*/usr/lib/debug/\\.build-id/[0-9a-f][0-9a-f]/[0-9a-f]+\\.debug\n")
string(REGEX MATCHALL "${debug_file}" service_debug "${service_dbgsym}")
string(REGEX MATCHALL "${debug_file}" devnode_debug "${devnode_dbgsym}")
list(LENGTH service_debug service_debug_files)
list(LENGTH devnode_debug devnode_debug_files)
if(NOT service_debug_files EQUAL 2 OR NOT devnode_debug_files EQUAL 1)
  message(FATAL_ERROR "debug files: ${service_debug_files} and ${devnode_debug_files}:\n"
                      "${service_dbgsym}${devnode_dbgsym}")
endif()

# What debhelper wrote: the user before the directory, the unit enabled and
# started (restarted after an upgrade), stopped before removal.
control_file(qel-wallet-api_*.deb postinst postinst)
foreach(text "systemd-sysusers" "--create qel-wallet-api.conf"
             "deb-systemd-helper enable 'qel-wallet-api.service'" "deb-systemd-invoke $_dh_action")
  string(FIND "${postinst}" "${text}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "postinst lacks ${text}:\n${postinst}")
  endif()
endforeach()
string(FIND "${postinst}" "systemd-sysusers" users_at)
string(FIND "${postinst}" "systemd-tmpfiles" dirs_at)
if(dirs_at LESS users_at)
  message(FATAL_ERROR "postinst makes the log directory before the user:\n${postinst}")
endif()
control_file(qel-wallet-api_*.deb prerm prerm)
string(FIND "${prerm}" "deb-systemd-invoke stop" at)
if(at EQUAL -1)
  message(FATAL_ERROR "prerm does not stop the unit:\n${prerm}")
endif()
control_file(qel-wallet-api_*.deb postrm postrm)
string(FIND "${postrm}" "rm -rf /var/log/qel-wallet-api" at)
if(at EQUAL -1)
  message(FATAL_ERROR "postrm does not remove the logs on purge:\n${postrm}")
endif()
control_file(qel-wallet-api_*.deb conffiles conffiles)
if(NOT conffiles STREQUAL "/etc/default/qel-wallet-api\n/etc/qel-wallet-api/app.conf\n")
  message(FATAL_ERROR "conffiles:\n${conffiles}")
endif()

# The programs in the packages carry no debug information of their own.
set(root ${PACKAGES}/root)
file(REMOVE_RECURSE ${root})
foreach(pattern qel-wallet-api_*.deb qel-devnode_*.deb)
  package_file(${pattern} deb)
  execute_process(COMMAND dpkg-deb --extract ${deb} ${root})
endforeach()
file(GLOB programs ${root}/usr/bin/*)
list(LENGTH programs count)
if(NOT count EQUAL 3)
  message(FATAL_ERROR "programs in the packages: ${programs}")
endif()
foreach(program ${programs})
  execute_process(COMMAND readelf -S -W ${program} OUTPUT_VARIABLE sections)
  if(sections MATCHES "\\.debug_|\\.symtab" OR NOT sections MATCHES "\\.gnu_debuglink|\\.note\\.gnu\\.build-id")
    message(FATAL_ERROR "${program} is not stripped:\n${sections}")
  endif()
endforeach()
file(REMOVE_RECURSE ${root})
message(STATUS "packages checked: ${PACKAGES}")
