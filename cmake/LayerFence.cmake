# Fails the build when a source file of one layer includes a header of a
# layer above it, in any spelling ("transfer/Runs.h", <transfer/Runs.h>,
# "../transfer/Runs.h", or a header of the library's entry points beside
# the layers), or when a layer below the windows includes Qt. Each fault is
# named by file and line. The code-page library (codepage/) counts as the
# layer below db.
# Called with -DLAYER=<name> -DDIR=<folder> -DALLOWED=<layers it may include, comma-separated>
# -DQT=<ON when the layer may include Qt> -DROOT=<the source tree, for the names shown>.
cmake_minimum_required(VERSION 3.25)
string(REPLACE "," ";" ALLOWED "${ALLOWED}")
set(layers codepage db model transfer ui)
file(GLOB_RECURSE sources "${DIR}/*.h" "${DIR}/*.cpp")
set(faults "")
foreach(source IN LISTS sources)
  file(RELATIVE_PATH shown "${ROOT}" "${source}")
  get_filename_component(folder "${source}" DIRECTORY)
  # One list element per line: brackets and semicolons would upset CMake's
  # lists, and no include needs them.
  file(READ "${source}" text)
  string(REGEX REPLACE "[][;]" "_" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*([<\"])([^\">]*)[\">]")
      continue()
    endif()
    set(quoted "${CMAKE_MATCH_1}")
    set(path "${CMAKE_MATCH_2}")
    set(why "")
    if(path MATCHES "(^|/)\\.\\.(/|$)")
      set(why " (a header is named from its layer's root, without \"..\")")
    elseif(path MATCHES "^([a-z]+)/")
      if(CMAKE_MATCH_1 IN_LIST layers AND NOT CMAKE_MATCH_1 IN_LIST ALLOWED)
        set(why " (a layer above)")
      endif()
    elseif(quoted STREQUAL "\"" AND NOT EXISTS "${folder}/${path}"
           AND EXISTS "${DIR}/../${path}")
      set(why " (the library's entry points, above every layer)")
    elseif(NOT QT AND quoted STREQUAL "<" AND path MATCHES "^Q")
      set(why " (no Qt below the windows)")
    endif()
    if(why)
      string(STRIP "${line}" line)
      string(APPEND faults "\n  ${shown}:${number}: ${line}${why}")
    endif()
  endforeach()
endforeach()
if(faults)
  string(REPLACE ";" " " allowed_text "${ALLOWED}")
  message(FATAL_ERROR "The ${LAYER} layer may include only ${allowed_text}:${faults}")
endif()
