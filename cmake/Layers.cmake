# The layers of the program, checked by the test "layering": the engine
# (check/) and the POP3 client (pop3/) include and link nothing above them, and
# skarrow-check (cli/) nothing of the desktop program. Included by the
# top-level CMakeLists.txt once every target exists.

# The targets `target` links, directly or through the targets it links.
function(skarrow_link_closure target out)
  set(seen)
  set(todo ${target})
  while(todo)
    list(POP_FRONT todo current)
    foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
      get_target_property(libs ${current} ${property})
      if(NOT libs)
        continue()
      endif()
      foreach(lib IN LISTS libs)
        if(TARGET ${lib} AND NOT lib IN_LIST seen)
          list(APPEND seen ${lib})
          list(APPEND todo ${lib})
        endif()
      endforeach()
    endforeach()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# folder | the folders it must not include from | its targets | the targets
# they must not link (a folder's own targets and everything built on them).
set(skarrow_layer_rules
  "pop3|check,settings,filter,ui,app,cli|pop3,pop3_tcp|check,settings,settings_keyring,filter,settings_ui,filter_ui,ui_common,app,check_tool"
  "check|settings,filter,ui,app,cli|check|settings,settings_keyring,filter,settings_ui,filter_ui,ui_common,app,check_tool"
  "cli|app|check_tool,skarrow-check|app,settings_ui,filter_ui,ui_common"
  "oauth|check,filter,ui,app,cli|oauth|check_tool,settings_ui,filter_ui,ui_common,app"
)

set(skarrow_layer_args)
foreach(rule IN LISTS skarrow_layer_rules)
  string(REPLACE "|" ";" parts "${rule}")
  list(GET parts 2 targets)
  string(REPLACE "," ";" targets "${targets}")
  set(links)
  foreach(target IN LISTS targets)
    if(TARGET ${target})
      skarrow_link_closure(${target} closure)
      list(APPEND links ${target}:${closure})
    endif()
  endforeach()
  string(REPLACE ";" "," links "${links}")
  list(APPEND skarrow_layer_args "${rule}|${links}")
endforeach()
string(REPLACE ";" "#" skarrow_layer_args "${skarrow_layer_args}")

add_test(NAME layering
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
          "-DRULES=${skarrow_layer_args}" -P ${PROJECT_SOURCE_DIR}/cmake/CheckLayers.cmake)
set_tests_properties(layering PROPERTIES LABELS "layering")
