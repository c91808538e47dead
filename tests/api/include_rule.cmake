# The include rule inside the service, one way:
#   json, log, amount  <- http <- metrics <- admin
#   json, log, amount  <- wallet
#   the envelope, the controller, the route table (top of src/api) on top.
# Fails, naming every offending line, when a file includes against it.
#
#   cmake -DSRC=<repo>/src/api -P include_rule.cmake

set(allowed_json json)
set(allowed_log log)
set(allowed_amount amount)
set(allowed_http http json log amount)
set(allowed_metrics metrics http json log amount)
set(allowed_admin admin metrics http json log amount)
set(allowed_wallet wallet json log amount)
# Top-level files a sub-system may use: the configuration reader only.
set(allowed_top config)

file(GLOB folders RELATIVE ${SRC} ${SRC}/*)
set(offences "")
foreach(folder IN LISTS folders)
  if(NOT IS_DIRECTORY ${SRC}/${folder})
    continue()
  endif()
  if(NOT DEFINED allowed_${folder})
    string(APPEND offences "src/api/${folder}/ is a folder the rule does not know\n")
    continue()
  endif()
  file(GLOB_RECURSE sources ${SRC}/${folder}/*.hpp ${SRC}/${folder}/*.cpp)
  foreach(source IN LISTS sources)
    file(STRINGS ${source} includes REGEX "^#include \"api/")
    foreach(line IN LISTS includes)
      if(line MATCHES "^#include \"api/([a-z_]+)/")
        set(target ${CMAKE_MATCH_1})
        list(FIND allowed_${folder} ${target} found)
      elseif(line MATCHES "^#include \"api/([a-z_]+)\\.hpp\"")
        list(FIND allowed_top ${CMAKE_MATCH_1} found)
      else()
        set(found -1)
      endif()
      if(found EQUAL -1)
        file(RELATIVE_PATH where ${SRC} ${source})
        string(APPEND offences "src/api/${where}: ${line}\n")
      endif()
    endforeach()
  endforeach()
endforeach()

if(offences)
  message(FATAL_ERROR "includes against the rule:\n${offences}")
endif()
