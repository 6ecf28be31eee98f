# Fails the build when a source file of one layer includes a header of a
# layer above it, or when a layer below the windows includes Qt. The
# code-page library (codepage/) counts as the layer below db.
# Called with -DLAYER=<name> -DDIR=<folder> -DALLOWED=<layers it may include, comma-separated>
# -DQT=<ON when the layer may include Qt> -DROOT=<the source tree, for the names shown>.
cmake_minimum_required(VERSION 3.25)
string(REPLACE "," ";" ALLOWED "${ALLOWED}")
set(layers codepage db model transfer ui)
file(GLOB_RECURSE sources "${DIR}/*.h" "${DIR}/*.cpp")
set(faults "")
foreach(source IN LISTS sources)
  file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  file(RELATIVE_PATH shown "${ROOT}" "${source}")
  foreach(line IN LISTS includes)
    if(line MATCHES "#[ \t]*include[ \t]*\"([a-z]+)/")
      set(target "${CMAKE_MATCH_1}")
      if(target IN_LIST layers AND NOT target IN_LIST ALLOWED)
        string(APPEND faults "\n  ${shown}: ${line}")
      endif()
    elseif(NOT QT AND line MATCHES "#[ \t]*include[ \t]*<Q")
      string(APPEND faults "\n  ${shown}: ${line} (no Qt below the windows)")
    endif()
  endforeach()
endforeach()
if(faults)
  string(REPLACE ";" " " allowed_text "${ALLOWED}")
  message(FATAL_ERROR "The ${LAYER} layer may include only ${allowed_text}:${faults}")
endif()
