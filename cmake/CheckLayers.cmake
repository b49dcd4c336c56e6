# Fails when a source file includes a header of a layer above its own.
#   cmake -DSOURCE_DIR=<tree> -P CheckLayers.cmake
# Layers from the bottom: support and platform side by side (platform may use support),
# similarity, collections, engine, board, window, demo, installer, ui, app. tests, bench
# and fuzz may use every layer; no layer may use them.
if(NOT DEFINED SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR is not set")
endif()

set(order support platform similarity collections engine board window demo installer ui app)
set(free tests bench fuzz)

# The layers a file of `layer` may include, in `out`.
function(allowed_layers layer out)
  if(layer STREQUAL "support")
    set(${out} support PARENT_SCOPE)
    return()
  endif()
  list(FIND order ${layer} rank)
  if(rank LESS 0)  # tests, bench, fuzz
    set(${out} ${order} ${free} PARENT_SCOPE)
    return()
  endif()
  list(SUBLIST order 0 ${rank} below)
  set(${out} ${below} ${layer} PARENT_SCOPE)
endfunction()

set(checked 0)
set(faults "")
foreach(layer IN LISTS order free)
  file(GLOB_RECURSE sources LIST_DIRECTORIES false
       "${SOURCE_DIR}/${layer}/*.h" "${SOURCE_DIR}/${layer}/*.cpp" "${SOURCE_DIR}/${layer}/*.in")
  allowed_layers(${layer} allowed)
  foreach(source IN LISTS sources)
    # The planted examples of this check are data, not sources of the tree around them.
    if(source MATCHES "/tests/layers/planted/" AND NOT SOURCE_DIR MATCHES "/planted$")
      continue()
    endif()
    math(EXPR checked "${checked} + 1")
    file(STRINGS "${source}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+\"")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" header "${line}")
      if(NOT header MATCHES "^([a-z]+)/")
        continue()
      endif()
      set(target_layer ${CMAKE_MATCH_1})
      list(FIND order ${target_layer} in_order)
      list(FIND free ${target_layer} in_free)
      if(in_order LESS 0 AND in_free LESS 0)
        continue()  # a library's own folder, such as "curl/curl.h"
      endif()
      list(FIND allowed ${target_layer} ok)
      if(ok LESS 0)
        file(RELATIVE_PATH relative "${SOURCE_DIR}" "${source}")
        string(APPEND faults "  ${relative} (${layer}) includes ${header} (${target_layer})\n")
      endif()
    endforeach()
  endforeach()
endforeach()

if(checked EQUAL 0)
  message(FATAL_ERROR "no source file found under ${SOURCE_DIR}")
endif()
if(NOT faults STREQUAL "")
  message(FATAL_ERROR "includes that point up the layers:\n${faults}")
endif()
message(STATUS "${checked} files, every include points down the layers")
