# dravel_layer_fence(<target> <layer> <layers it may include...> [QT])
# Gives the layer's target an include root that holds only the layers it may
# include (a folder of links in the build tree: db/, model/, ... each to its
# source folder), so that a header of a layer above is not found whatever
# its spelling, and checks the layer's includes before its target is built
# (see LayerFence.cmake), naming file and line. The code-page library has
# an include root of its own (codepage/include).
function(dravel_layer_fence target layer)
  set(allowed ${ARGN})
  set(qt OFF)
  if("QT" IN_LIST allowed)
    list(REMOVE_ITEM allowed QT)
    set(qt ON)
  endif()
  if(NOT layer STREQUAL "codepage")
    set(root ${PROJECT_BINARY_DIR}/layers/${layer})
    file(REMOVE_RECURSE ${root})
    file(MAKE_DIRECTORY ${root})
    foreach(below IN LISTS allowed)
      if(NOT below STREQUAL "codepage")
        file(CREATE_LINK ${PROJECT_SOURCE_DIR}/dravel/${below} ${root}/${below} SYMBOLIC)
      endif()
    endforeach()
    target_include_directories(${target} PUBLIC ${root})
  endif()
  string(REPLACE ";" "," allowed_arg "${allowed}")
  add_custom_target(${target}_layer_fence
      COMMAND ${CMAKE_COMMAND} -DLAYER=${layer} -DDIR=${CMAKE_CURRENT_SOURCE_DIR}
              "-DALLOWED=${allowed_arg}" -DQT=${qt} -DROOT=${PROJECT_SOURCE_DIR}
              -P ${PROJECT_SOURCE_DIR}/cmake/LayerFence.cmake
      COMMENT "Checking the includes of the ${layer} layer"
      VERBATIM)
  add_dependencies(${target} ${target}_layer_fence)
endfunction()
