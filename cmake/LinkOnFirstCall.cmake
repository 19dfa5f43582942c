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

include(${CMAKE_CURRENT_LIST_DIR}/FirstCallEntryPoints.cmake)

# tbx_first_call_source(<target> <generated file>)
# Adds a generated file of entry points to the target.
function(tbx_first_call_source target generated)
  target_sources(${target} PRIVATE ${generated})
  # Compiled to machine code even under link-time optimisation: the entry points are assembly,
  # which an archive's index lists only from a real object, and a static target's archive must
  # offer them to whatever links it.
  set_source_files_properties(${generated} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON
                              COMPILE_OPTIONS -fno-lto)
endfunction()

# tbx_link_on_first_call(<target> <imported target> <library name>... [WEAK_MATCHING <regex>])
# The target calls the named libraries' functions as if it linked them, but the library is opened
# by the first call of any of them: the target gets the imported target's headers and, for each
# library, an entry point of its own (hidden, not exported) for every function the library exports
# (cmake/LinkOnFirstCall.cpp.in). For libraries the target cannot work without: when one is
# missing, the first call ends the process as the dynamic loader would have at its start. Only
# functions are reached this way; a variable of the library (such as GLib's g_utf8_skip, behind
# g_utf8_next_char) is not, and a target that uses one fails to load with an undefined symbol.
# A C++ library's inline functions and templates are weak; those whose names match the regex get
# entry points too (a library's own namespace, never the standard library's, whose instances the
# target has of its own). The sanitizer builds link such a library instead: UBSan checks its
# objects' dynamic types against its classes' type information, which are variables.
function(tbx_link_on_first_call target imported)
  cmake_parse_arguments(ARG "" "WEAK_MATCHING" "" ${ARGN})
  if(ARG_WEAK_MATCHING AND (TBX_SANITIZE OR TBX_FUZZ))
    target_link_libraries(${target} PUBLIC ${imported})
    return()
  endif()
  tbx_use_headers_of(${target} ${imported})
  foreach(name IN LISTS ARG_UNPARSED_ARGUMENTS)
    tbx_find_soname(${name} path soname)
    string(MAKE_C_IDENTIFIER ${name} identifier)
    set(generated ${CMAKE_CURRENT_BINARY_DIR}/first_call/${target}_${identifier}.cpp)
    tbx_write_first_call_entry_points(${path} ${soname} tbx_first_call_${identifier}
                                      "${ARG_WEAK_MATCHING}" ${generated})
    tbx_first_call_source(${target} ${generated})
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${path})
  endforeach()
endfunction()

# tbx_link_stand_in_on_first_call(<target> <stand-in library target>...)
# The same for stand-in libraries built here: the entry points are written once the library is
# built, from the functions it exports, and the library is opened from the folder that holds
# the Core Foundation stand-in, where every stand-in library is built and installed. The
# stand-in's variables, too, stay out of reach: its headers define its constants in the target
# itself (inline variables).
function(tbx_link_stand_in_on_first_call target)
  # The sanitizer builds link the stand-ins, for UBSan's check of dynamic types (see above).
  if(TBX_SANITIZE OR TBX_FUZZ)
    target_link_libraries(${target} PUBLIC ${ARGN})
    return()
  endif()
  foreach(library IN LISTS ARGN)
    target_include_directories(${target} PRIVATE
                               $<TARGET_PROPERTY:${library},INTERFACE_INCLUDE_DIRECTORIES>)
    string(MAKE_C_IDENTIFIER ${library} identifier)
    set(generated ${CMAKE_CURRENT_BINARY_DIR}/first_call/${target}_${identifier}.cpp)
    add_custom_command(OUTPUT ${generated}
      COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DLIBRARY=$<TARGET_FILE:${library}>
              -DSONAME=$<TARGET_SONAME_FILE_NAME:${library}> -DPREFIX=tbx_first_call_${identifier}
              -DOUTPUT=${generated} -P ${PROJECT_SOURCE_DIR}/cmake/FirstCallEntryPoints.cmake
      DEPENDS ${library} ${PROJECT_SOURCE_DIR}/cmake/FirstCallEntryPoints.cmake
              ${PROJECT_SOURCE_DIR}/cmake/LinkOnFirstCall.cpp.in
      COMMENT "Writing the entry points of ${library} for ${target}"
      VERBATIM)
    tbx_first_call_source(${target} ${generated})
    set_property(TARGET ${target} APPEND PROPERTY TBX_LINKS_ON_FIRST_CALL ${library})
  endforeach()
endfunction()
