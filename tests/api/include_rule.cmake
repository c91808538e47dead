# The include rule inside the service, one way:
#   json, log, amount          leaves
#   http                       json, log, amount
#   wallet                     json, log, amount
#   settings                   http, json, log, amount (below http's users)
#   metrics                    http, settings, json, log, amount
#   admin                      metrics, http, settings, json, log, amount
#   handlers                   wallet, metrics, http, settings, json, log, amount
#   service                    everything
# No file lies at the top of src/api, and nothing in it includes a program
# (src/apps sits above the service). Fails, naming every offending line or
# file, when a file includes against it.
#
#   cmake -DSRC=<repo>/src/api -P include_rule.cmake

get_filename_component(SRC "${SRC}" ABSOLUTE)

set(allowed_json json)
set(allowed_log log)
set(allowed_amount amount)
set(allowed_http http json log amount)
set(allowed_wallet wallet json log amount)
set(allowed_settings settings http json log amount)
set(allowed_metrics metrics http settings json log amount)
set(allowed_admin admin metrics http settings json log amount)
set(allowed_handlers handlers wallet metrics http settings json log amount)
set(allowed_service service admin metrics handlers wallet http settings json log amount)

set(offences "")
file(GLOB loose RELATIVE ${SRC} ${SRC}/*.hpp ${SRC}/*.cpp ${SRC}/*.h)
foreach(file IN LISTS loose)
  string(APPEND offences "src/api/${file}: a file at the top of src/api belongs in a folder\n")
endforeach()

file(GLOB folders RELATIVE ${SRC} ${SRC}/*)
foreach(folder IN LISTS folders)
  if(NOT IS_DIRECTORY ${SRC}/${folder})
    continue()
  endif()
  if(NOT DEFINED allowed_${folder})
    string(APPEND offences "src/api/${folder}/ is a folder the rule does not know\n")
    continue()
  endif()
  file(GLOB_RECURSE sources ${SRC}/${folder}/*.hpp ${SRC}/${folder}/*.cpp ${SRC}/${folder}/*.h)
  foreach(source IN LISTS sources)
    file(STRINGS ${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"(api|apps)/")
    foreach(line IN LISTS includes)
      if(line MATCHES "include[ \t]*\"api/([a-z_]+)/")
        list(FIND allowed_${folder} ${CMAKE_MATCH_1} found)
      else()
        set(found -1)  # a top-level api header, or a program's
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
