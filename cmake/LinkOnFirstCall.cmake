# Two ways for a stand-in to reach a system library only when it first needs it, so that a
# process that never needs the library never maps it, nor the libraries it pulls in.

# tbx_use_headers_of(<target> <imported target>)
# The imported target's headers and compile options, without linking its libraries.
function(tbx_use_headers_of target imported)
  target_include_directories(${target} SYSTEM PRIVATE
                             $<TARGET_PROPERTY:${imported},INTERFACE_INCLUDE_DIRECTORIES>)
  target_compile_options(${target} PRIVATE $<TARGET_PROPERTY:${imported},INTERFACE_COMPILE_OPTIONS>)
endfunction()

# tbx_find_soname(<library name> <path variable> <soname variable>)
# The installed library ("cairo" for libcairo.so) and the soname a process opens it by.
function(tbx_find_soname name path_var soname_var)
  string(MAKE_C_IDENTIFIER ${name} identifier)
  string(TOUPPER ${identifier} identifier)
  find_library(TBX_LIBRARY_${identifier} ${name} REQUIRED)
  execute_process(COMMAND ${CMAKE_OBJDUMP} -p ${TBX_LIBRARY_${identifier}} OUTPUT_VARIABLE dump
                  RESULT_VARIABLE failed ERROR_QUIET)
  string(REGEX MATCH "SONAME +([^ \n]+)" found "${dump}")
  if(failed OR NOT found)
    message(FATAL_ERROR "${TBX_LIBRARY_${identifier}} names no soname to open it by")
  endif()
  set(${path_var} ${TBX_LIBRARY_${identifier}} PARENT_SCOPE)
  set(${soname_var} ${CMAKE_MATCH_1} PARENT_SCOPE)
endfunction()

# tbx_open_on_first_use(<target> <imported target> <library name>...)
# The target reaches the named libraries ("avformat" for libavformat.so) through a table of
# functions it opens itself (compat/CoreFoundation's CFLibraryOnFirstUse.h), and can go on without
# them when they are missing: it gets the imported target's headers and, for each library, its
# soname as the compile definition TBX_SONAME_LIB<NAME> ("poppler-glib" gives
# TBX_SONAME_LIBPOPPLER_GLIB).
function(tbx_open_on_first_use target imported)
  tbx_use_headers_of(${target} ${imported})
  foreach(name IN LISTS ARGN)
    tbx_find_soname(${name} path soname)
    string(MAKE_C_IDENTIFIER ${name} identifier)
    string(TOUPPER ${identifier} identifier)
    target_compile_definitions(${target} PRIVATE TBX_SONAME_LIB${identifier}="${soname}")
  endforeach()
endfunction()

# tbx_link_on_first_call(<target> <imported target> <library name>...)
# The target calls the named libraries' functions as if it linked them, but the library is opened
# by the first call of any of them: the target gets the imported target's headers and, for each
# library, an entry point of its own (hidden, not exported) for every function the library exports
# (cmake/LinkOnFirstCall.cpp.in). For libraries the target cannot work without: when one is
# missing, the first call ends the process as the dynamic loader would have at its start. Only
# functions are reached this way; a variable of the library (such as GLib's g_utf8_skip, behind
# g_utf8_next_char) is not, and a target that uses one fails to load with an undefined symbol.
function(tbx_link_on_first_call target imported)
  tbx_use_headers_of(${target} ${imported})
  foreach(name IN LISTS ARGN)
    tbx_find_soname(${name} path SONAME)
    execute_process(COMMAND ${CMAKE_NM} -D --defined-only ${path} OUTPUT_VARIABLE listing
                    RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "cannot list the functions that ${path} exports")
    endif()
    # "0000000000006e70 T png_access_version_number@@PNG16_0": text and indirect functions, by
    # their names without a version.
    string(REGEX MATCHALL "[0-9a-f]+ [Ti] [^@\n]+" entries "${listing}")
    set(functions)
    foreach(entry IN LISTS entries)
      string(REGEX REPLACE "^[0-9a-f]+ [Ti] " "" function "${entry}")
      list(APPEND functions ${function})
    endforeach()
    list(REMOVE_DUPLICATES functions)
    list(SORT functions)
    list(LENGTH functions COUNT)
    if(COUNT EQUAL 0)
      message(FATAL_ERROR "${path} exports no function")
    endif()

    string(MAKE_C_IDENTIFIER ${name} identifier)
    set(PREFIX tbx_first_call_${identifier})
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

    set(generated ${CMAKE_CURRENT_BINARY_DIR}/first_call/${target}_${identifier}.cpp)
    # Written only when it changes, so that configuring again rebuilds nothing.
    configure_file(${PROJECT_SOURCE_DIR}/cmake/LinkOnFirstCall.cpp.in ${generated} @ONLY)
    target_sources(${target} PRIVATE ${generated})
    set_source_files_properties(${generated} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${path})
  endforeach()
endfunction()
