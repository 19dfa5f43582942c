# Writes the entry points through which a target reaches a library's functions on their first
# call (cmake/LinkOnFirstCall.cpp.in). Included when the build is configured, for installed
# libraries, and run as a script (cmake -P) once a stand-in library built here is linked:
#   cmake -DNM=<nm> -DLIBRARY=<path> -DSONAME=<file name> -DPREFIX=<symbol prefix>
#         -DOUTPUT=<file> -P FirstCallEntryPoints.cmake
# A stand-in is opened from beside the Core Foundation stand-in, which opens it ($ORIGIN).

# tbx_write_first_call_entry_points(<library path> <soname> <prefix> <weak regex> <output>)
function(tbx_write_first_call_entry_points path SONAME PREFIX weak_matching output)
  if(NOT NM)
    set(NM ${CMAKE_NM})
  endif()
  execute_process(COMMAND ${NM} -D --defined-only ${path} OUTPUT_VARIABLE listing
                  RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "cannot list the functions that ${path} exports")
  endif()
  # "0000000000006e70 T png_access_version_number@@PNG16_0": text and indirect functions, and
  # weak text where asked for, by their names without a version.
  string(REGEX MATCHALL "[0-9a-f]+ [TWi] [^@\n]+" entries "${listing}")
  set(functions)
  foreach(entry IN LISTS entries)
    string(REGEX MATCH "^[0-9a-f]+ ([TWi]) (.+)$" ignored "${entry}")
    set(kind ${CMAKE_MATCH_1})
    set(function ${CMAKE_MATCH_2})
    if(kind STREQUAL "W" AND (NOT weak_matching OR NOT function MATCHES "${weak_matching}"))
      continue()
    endif()
    list(APPEND functions ${function})
  endforeach()
  list(REMOVE_DUPLICATES functions)
  list(SORT functions)
  list(LENGTH functions COUNT)
  if(COUNT EQUAL 0)
    message(FATAL_ERROR "${path} exports no function")
  endif()

  set(NAMES)
  set(OFFSETS)
  set(ENTRY_POINTS)
  set(offset 0)
  set(index 0)
  foreach(function IN LISTS functions)
    string(APPEND NAMES "\n    \"${function}\\0\"")
    string(APPEND OFFSETS "${offset}, ")
    string(LENGTH "${function}" length)
    math(EXPR offset "${offset} + ${length} + 1")
    math(EXPR slot "${index} * 8")
    string(APPEND ENTRY_POINTS
           "  .p2align 4\n  .globl ${function}\n  .hidden ${function}\n"
           "  .type ${function}, %function\n${function}:\n"
           "  movq ${PREFIX}_functions+${slot}(%rip), %r11\n  testq %r11, %r11\n  jz 1f\n"
           "  jmpq *%r11\n1:\n  movl $${index}, %r11d\n  jmp ${PREFIX}_resolve\n"
           "  .size ${function}, .-${function}\n")
    math(EXPR index "${index} + 1")
  endforeach()
  # Written only when it changes, so that configuring or linking the library again rebuilds
  # nothing.
  configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/LinkOnFirstCall.cpp.in ${output} @ONLY)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  tbx_write_first_call_entry_points(${LIBRARY} "$ORIGIN/${SONAME}" ${PREFIX} "" ${OUTPUT})
endif()
