# What keeps the build short (docs/build-time.md has the figures): most of
# the compiler's time goes into code generation for template code, Asio's,
# Beast's and the project's own, and up to a third of that into full debug
# information for it. Asio and Beast are compiled once (src/asio/); here the
# debug information.
#
# Debug and RelWithDebInfo builds (the sanitizer trees, build/) carry line
# tables only (-g1): file, line and function names, all that the failing
# handlers' stack traces and the sanitizers' reports read. A debugger that
# shows local variables needs -DQEL_DEBUG_INFO=full (-g). Release builds are
# left alone: the packages ask for -g themselves.
set(QEL_DEBUG_INFO lines CACHE STRING
  "Debug information of Debug and RelWithDebInfo builds: lines (-g1) or full (-g)")
set_property(CACHE QEL_DEBUG_INFO PROPERTY STRINGS lines full)
if(QEL_DEBUG_INFO STREQUAL "lines")
  foreach(config DEBUG RELWITHDEBINFO)
    foreach(lang C CXX)
      string(REGEX REPLACE "(^| )-g( |$)" "\\1-g1\\2" CMAKE_${lang}_FLAGS_${config}
                           "${CMAKE_${lang}_FLAGS_${config}}")
    endforeach()
  endforeach()
elseif(NOT QEL_DEBUG_INFO STREQUAL "full")
  message(FATAL_ERROR "QEL_DEBUG_INFO is lines or full, not '${QEL_DEBUG_INFO}'")
endif()
