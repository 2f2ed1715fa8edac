# Fails unless the library's dynamic symbol table defines exactly the four
# exports. Run as: cmake -DNM=<nm> -DLIBRARY=<libregister.so> -P CheckExports.cmake
execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY}
  OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}: ${status}")
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(found "")
foreach(line IN LISTS lines)
  # "<address> <type> <name>"; version nodes (type A) are not symbols of ours.
  if(line MATCHES "^[0-9a-fA-F]* +([A-Za-z]) +([^ ]+)$")
    if(NOT CMAKE_MATCH_1 STREQUAL "A")
      list(APPEND found "${CMAKE_MATCH_2}")
    endif()
  endif()
endforeach()
list(SORT found)
set(expected DecryptFile DecryptString EncryptFile EncryptString)
if(NOT found STREQUAL expected)
  message(FATAL_ERROR "exported: '${found}', expected: '${expected}'")
endif()
message(STATUS "exported: ${found}")
