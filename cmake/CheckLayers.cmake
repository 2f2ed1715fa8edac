# Run by the test "layering" (cmake -P): fails when a source file of a layer
# includes from a folder above it, or a target of the layer links a target
# above it. RULES: rules separated by '#', each
#   folder|forbidden folders|targets|forbidden targets|target:links,...
# as cmake/Layers.cmake makes them. A link closure comes as
# "target:a" followed by its further links as plain names.

cmake_minimum_required(VERSION 3.25)

set(violations)
string(REPLACE "#" ";" rules "${RULES}")
foreach(rule IN LISTS rules)
  string(REPLACE "|" ";" parts "${rule}")
  list(GET parts 0 folder)
  list(GET parts 1 forbidden)
  list(GET parts 3 forbiddenTargets)
  list(LENGTH parts count)
  set(links)
  if(count GREATER 4)
    list(GET parts 4 links)
  endif()
  string(REPLACE "," ";" forbidden "${forbidden}")
  string(REPLACE "," ";" forbiddenTargets "${forbiddenTargets}")
  string(REPLACE "," ";" links "${links}")

  file(GLOB_RECURSE files "${SOURCE_DIR}/${folder}/*.h" "${SOURCE_DIR}/${folder}/*.cpp")
  foreach(file IN LISTS files)
    file(STRINGS "${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
    foreach(line IN LISTS includes)
      foreach(above IN LISTS forbidden)
        if(line MATCHES "include[ \t]*[\"<]${above}/")
          file(RELATIVE_PATH shown "${SOURCE_DIR}" "${file}")
          list(APPEND violations "${shown} includes from ${above}/: ${line}")
        endif()
      endforeach()
    endforeach()
  endforeach()

  set(owner)
  foreach(entry IN LISTS links)
    if(entry MATCHES "^([^:]+):(.*)$")
      set(owner ${CMAKE_MATCH_1})
      set(entry ${CMAKE_MATCH_2})
    endif()
    if(entry AND entry IN_LIST forbiddenTargets)
      list(APPEND violations "target ${owner} (${folder}/) links ${entry}")
    endif()
  endforeach()
endforeach()

if(violations)
  list(JOIN violations "\n  " text)
  message(FATAL_ERROR "Layering broken:\n  ${text}")
endif()
message(STATUS "Layers hold")
