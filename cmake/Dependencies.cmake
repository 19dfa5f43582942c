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

include(LinkOnFirstCall)

if(TBX_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
if(TBX_BUILD_BENCHMARKS)
  find_package(benchmark REQUIRED)
endif()
