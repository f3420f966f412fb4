# Writes OUT, a header naming the GNU build-id of the program IN (its
# .note.gnu.build-id, as readelf shows it) as kOwnDoorBuildId, in hex; empty
# when IN has none. Run with cmake -DIN=... -DOUT=... -DREADELF=... -P.
execute_process(COMMAND ${READELF} -n --wide ${IN} OUTPUT_VARIABLE notes RESULT_VARIABLE failed
                ERROR_QUIET)
set(id "")
if(NOT failed AND notes MATCHES "Build ID: ([0-9a-fA-F]+)")
  string(TOLOWER "${CMAKE_MATCH_1}" id)
else()
  message(WARNING "${IN} carries no GNU build-id: tlvn-bridge will always load the door afresh")
endif()
set(text "// Generated from the door program's GNU build-id: do not edit.\n#pragma once\n\nnamespace tv::bridge {\ninline constexpr const char* kOwnDoorBuildId = \"${id}\";\n}  // namespace tv::bridge\n")
set(old "")
if(EXISTS ${OUT})
  file(READ ${OUT} old)
endif()
if(NOT old STREQUAL text)
  file(WRITE ${OUT} "${text}")
endif()
