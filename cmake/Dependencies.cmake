# The libraries the system links, found once for every folder.
# Folders link the imported targets named here; later additions go through scripts/packages.txt
# and this file.

find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(CURL REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(Boost 1.74 REQUIRED COMPONENTS regex date_time)
find_package(ZLIB REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(ICU REQUIRED COMPONENTS uc i18n data)
pkg_check_modules(LIBRAW REQUIRED IMPORTED_TARGET libraw_r)
pkg_check_modules(LIBJPEG REQUIRED IMPORTED_TARGET libjpeg)
pkg_check_modules(LIBPNG REQUIRED IMPORTED_TARGET libpng)
pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo)
pkg_check_modules(PIXMAN REQUIRED IMPORTED_TARGET pixman-1)
pkg_check_modules(PANGOCAIRO REQUIRED IMPORTED_TARGET pangocairo)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
# Ghostscript's library ships no pkg-config file.
find_library(GHOSTSCRIPT_LIBRARY gs REQUIRED)
find_path(GHOSTSCRIPT_INCLUDE_DIR ghostscript/iapi.h REQUIRED)
add_library(Ghostscript::gs UNKNOWN IMPORTED)
set_target_properties(Ghostscript::gs PROPERTIES IMPORTED_LOCATION ${GHOSTSCRIPT_LIBRARY}
                      INTERFACE_INCLUDE_DIRECTORIES ${GHOSTSCRIPT_INCLUDE_DIR})

# tbx_open_on_first_use(<target> <imported target> <library name>...)
# The target reaches the named libraries ("avformat" for libavformat.so) through dlopen when it
# first needs them (compat/CoreFoundation's CFLibraryOnFirstUse.h) instead of linking them, so that
# a process that never needs them never loads them: it gets the imported target's headers and,
# for each library, its soname as the compile definition TBX_SONAME_LIB<NAME>
# ("poppler-glib" gives TBX_SONAME_LIBPOPPLER_GLIB).
function(tbx_open_on_first_use target imported)
  target_include_directories(${target} SYSTEM PRIVATE
                             $<TARGET_PROPERTY:${imported},INTERFACE_INCLUDE_DIRECTORIES>)
  target_compile_options(${target} PRIVATE $<TARGET_PROPERTY:${imported},INTERFACE_COMPILE_OPTIONS>)
  foreach(name IN LISTS ARGN)
    string(MAKE_C_IDENTIFIER ${name} identifier)
    string(TOUPPER ${identifier} identifier)
    find_library(TBX_LIBRARY_${identifier} ${name} REQUIRED)
    execute_process(COMMAND ${CMAKE_OBJDUMP} -p ${TBX_LIBRARY_${identifier}} OUTPUT_VARIABLE dump
                    RESULT_VARIABLE failed ERROR_QUIET)
    string(REGEX MATCH "SONAME +([^ \n]+)" found "${dump}")
    if(failed OR NOT found)
      message(FATAL_ERROR "${TBX_LIBRARY_${identifier}} names no soname to open it by")
    endif()
    target_compile_definitions(${target} PRIVATE TBX_SONAME_LIB${identifier}="${CMAKE_MATCH_1}")
  endforeach()
endfunction()

if(TBX_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
if(TBX_BUILD_BENCHMARKS)
  find_package(benchmark REQUIRED)
endif()
