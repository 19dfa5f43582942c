# Compiler settings shared by every target: warnings, ccache, sanitizers.

find_program(TBX_CCACHE ccache)
if(TBX_CCACHE)
  set(CMAKE_C_COMPILER_LAUNCHER ${TBX_CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${TBX_CCACHE})
endif()

add_compile_options(-Wall -Wextra)

# g++ 12.2 vectorises a pair of double-to-float-to-double conversions into a plain copy, so values
# that must be kept in single precision (as AppKit and Core Animation keep geometry) silently keep
# their double precision. Straight-line vectorisation is off for g++; loops are still vectorised.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options(-fno-tree-slp-vectorize)
endif()

if(TBX_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

if(TBX_SANITIZE_THREAD)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# The fuzz preset instruments every library for libFuzzer's coverage feedback; only the fuzz
# targets themselves link libFuzzer's driver (fuzz/CMakeLists.txt).
if(TBX_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
