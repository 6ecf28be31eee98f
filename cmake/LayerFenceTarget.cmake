# dravel_layer_fence(<target> <layer> <layers it may include...> [QT])
# Checks the layer's includes before its target is built (see LayerFence.cmake).
function(dravel_layer_fence target layer)
  set(allowed ${ARGN})
  set(qt OFF)
  if("QT" IN_LIST allowed)
    list(REMOVE_ITEM allowed QT)
    set(qt ON)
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
