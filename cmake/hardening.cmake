# Debian's hardening flags for every program and library of the project:
# stack protector (strong), _FORTIFY_SOURCE=2, format checks, PIE, and
# -z relro -z now, taken from dpkg-buildflags (hardening=+all) where it
# exists so that the build follows Debian's choice (the same list is written
# out for machines without it); and stack clash protection and control-flow
# protection, which hardening-check also asks for and which Debian 13's
# dpkg-buildflags adds. Optimising and debug flags stay with the build type.
# Off under the sanitizers and for the fuzz targets, whose runtimes bring
# their own checks.

option(QEL_HARDENING "Build with Debian's hardening flags" ON)
if(QEL_SANITIZE OR QEL_SANITIZE_THREAD OR QEL_BUILD_FUZZ)
  set(QEL_HARDENING OFF)
endif()

function(qel_dpkg_buildflags kind out)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                          ${QEL_DPKG_BUILDFLAGS} --get ${kind}
                  OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
  if(failed)
    set(flags "")
  endif()
  separate_arguments(flags UNIX_COMMAND "${flags}")
  set(${out} ${flags} PARENT_SCOPE)
endfunction()

if(QEL_HARDENING)
  find_program(QEL_DPKG_BUILDFLAGS dpkg-buildflags)
  if(QEL_DPKG_BUILDFLAGS)
    qel_dpkg_buildflags(CPPFLAGS cppflags)
    qel_dpkg_buildflags(CXXFLAGS cxxflags)
    qel_dpkg_buildflags(LDFLAGS ldflags)
  else()
    set(cppflags -D_FORTIFY_SOURCE=2)
    set(cxxflags -fstack-protector-strong -Wformat -Werror=format-security)
    set(ldflags -Wl,-z,relro -Wl,-z,now)
  endif()
  # Only the hardening part of what dpkg-buildflags gives.
  set(hardening_compile)
  foreach(flag IN LISTS cppflags cxxflags)
    if(flag MATCHES "^-D_FORTIFY_SOURCE=")
      # glibc's fortified functions need an optimised build.
      if(NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
        list(APPEND hardening_compile -U_FORTIFY_SOURCE ${flag})
      endif()
    elseif(flag MATCHES "^-f(stack-protector|stack-clash-protection|cf-protection)"
           OR flag MATCHES "^-W(format|error=format-security)")
      list(APPEND hardening_compile ${flag})
    endif()
  endforeach()
  include(CheckCXXCompilerFlag)
  foreach(flag -fstack-clash-protection -fcf-protection)
    string(MAKE_C_IDENTIFIER "QEL_HAS${flag}" supported)
    check_cxx_compiler_flag(${flag} ${supported})
    if(${supported})
      list(APPEND hardening_compile ${flag})
    endif()
  endforeach()
  set(hardening_link)
  foreach(flag IN LISTS ldflags)
    if(flag MATCHES "^-Wl,-z,")
      list(APPEND hardening_link ${flag})
    endif()
  endforeach()
  if(NOT hardening_link)
    set(hardening_link -Wl,-z,relro -Wl,-z,now)
  endif()
  list(REMOVE_DUPLICATES hardening_compile)
  add_compile_options(${hardening_compile})
  add_link_options(${hardening_link})

  include(CheckPIESupported)
  check_pie_supported()
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  message(STATUS "Hardening: ${hardening_compile} ${hardening_link} PIE")
endif()
