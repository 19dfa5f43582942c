# Helpers that turn a folder of sources into a library, a test executable or a benchmark.

# tbx_add_folders(<dir>...): adds each listed folder that has a CMakeLists.txt.
function(tbx_add_folders)
  foreach(dir IN LISTS ARGN)
    if(EXISTS ${PROJECT_SOURCE_DIR}/${dir}/CMakeLists.txt)
      add_subdirectory(${PROJECT_SOURCE_DIR}/${dir} ${PROJECT_BINARY_DIR}/${dir})
    endif()
  endforeach()
endfunction()

# tbx_folder_sources(<var>): the C and C++ sources present in the calling folder.
function(tbx_folder_sources var)
  file(GLOB sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  set(${var} ${sources} PARENT_SCOPE)
endfunction()

# tbx_add_library(<target> [SHARED] [SOURCES <files>...] [LINKS <public deps>...]
#                 [PRIVATE_LINKS <deps>...])
# Builds the sources of the calling folder (or only SOURCES, in a folder that also builds a
# bundle) into one library (static unless SHARED). Headers are
# included from the repository root ("mailplugin/text/UCString.h"); stand-ins under compat/ are
# included as on macOS (<CoreFoundation/CoreFoundation.h>).
function(tbx_add_library target)
  cmake_parse_arguments(ARG "SHARED" "" "SOURCES;LINKS;PRIVATE_LINKS" ${ARGN})
  if(ARG_SOURCES)
    set(sources ${ARG_SOURCES})
  else()
    tbx_folder_sources(sources)
  endif()
  if(ARG_SHARED)
    add_library(${target} SHARED ${sources})
    # A library's calls of its own functions, and its tables of them, are bound when it is linked
    # rather than looked up by name at every start of every process.
    target_link_options(${target} PRIVATE -Wl,-Bsymbolic-functions)
  else()
    add_library(${target} STATIC ${sources})
  endif()
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  if(CMAKE_CURRENT_SOURCE_DIR MATCHES "/compat/")
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/compat)
  endif()
  target_link_libraries(${target} PUBLIC ${ARG_LINKS} PRIVATE ${ARG_PRIVATE_LINKS})
endfunction()

# tbx_link_whole(<target> <static libraries>...)
# Links every object of each library, so that the static initialisers that fill another library's
# hook table run, also where the library reaches the target through other links.
function(tbx_link_whole target)
  foreach(library IN LISTS ARGN)
    target_link_libraries(${target} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${library}>")
    set_property(TARGET ${target} PROPERTY LINK_LIBRARY_OVERRIDE_${library} WHOLE_ARCHIVE)
  endforeach()
endfunction()

# tbx_add_unit_tests(<name> LINKS <libraries under test>...)
# One GoogleTest executable from the sources of the calling tests/ folder, each test registered
# with CTest as <name>.<Suite>.<Case>.
function(tbx_add_unit_tests name)
  cmake_parse_arguments(ARG "" "" "LINKS" ${ARGN})
  tbx_folder_sources(sources)
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_LINKS} tbx_test_support GTest::gmock GTest::gtest_main)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tests
                                           UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 6)
  # Test files spend most of their compile time instantiating GoogleTest and the stand-ins'
  # templates, not in code whose speed the tests depend on: they are optimised for debugging.
  target_compile_options(${name} PRIVATE $<$<CONFIG:RelWithDebInfo>:-Og>)
  # Tests find fixtures and built artefacts through these two paths.
  target_compile_definitions(${name} PRIVATE TBX_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                                             TBX_BUILD_DIR="${PROJECT_BINARY_DIR}")
  gtest_discover_tests(${name}
    TEST_PREFIX "${name}."
    DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
endfunction()

# tbx_add_benchmark(<name> SOURCES <files>... LINKS <libraries>...)
function(tbx_add_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LINKS} benchmark::benchmark benchmark::benchmark_main)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)
endfunction()
