# tbx_add_bundle: builds the sources of the calling folder into a bundle folder laid out as on
# macOS, <Name>.<ext>/Contents/{Info.plist, MacOS/<Name>, Resources/}, exporting only the named
# entry points.
#
# tbx_add_bundle(<Name>
#   EXTENSION   tbplugin | bundle | xpc
#   IDENTIFIER  <CFBundleIdentifier>
#   VERSION     <CFBundleVersion>
#   DESTINATION <folder that receives <Name>.<ext>>
#   EXPORTS     <symbol>...
#   [EXECUTABLE]                 build a program (an XPC service) instead of a loadable module
#   [SOURCES    <file>...]       the bundle's own sources, where the folder also builds a library
#                                (by default every source of the folder)
#   [LINKS      <library>...]
#   [RESOURCES  <file or folder>...])
# The target is named <Name>; its folder is in the target property TBX_BUNDLE_DIR.
function(tbx_add_bundle name)
  cmake_parse_arguments(ARG "EXECUTABLE" "EXTENSION;IDENTIFIER;VERSION;DESTINATION"
                        "SOURCES;EXPORTS;LINKS;RESOURCES" ${ARGN})
  set(bundle_dir ${ARG_DESTINATION}/${name}.${ARG_EXTENSION})
  if(ARG_SOURCES)
    set(sources ${ARG_SOURCES})
  else()
    tbx_folder_sources(sources)
  endif()

  if(ARG_EXECUTABLE)
    add_executable(${name} ${sources})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${bundle_dir}/Contents/MacOS)
    set(package_type XPC!)
  else()
    add_library(${name} MODULE ${sources})
    set_target_properties(${name} PROPERTIES
      PREFIX "" SUFFIX ""
      LIBRARY_OUTPUT_DIRECTORY ${bundle_dir}/Contents/MacOS)
    set(package_type BNDL)
    target_link_options(${name} PRIVATE -Wl,-z,defs)
  endif()

  # Only the entry points leave the bundle: everything else, the static libraries linked in
  # included, stays local so that two bundles in one host never resolve each other's symbols.
  set(export_map ${CMAKE_CURRENT_BINARY_DIR}/${name}.exports.map)
  list(JOIN ARG_EXPORTS "; " export_list)
  file(WRITE ${export_map} "{\n  global: ${export_list};\n  local: *;\n};\n")
  set_target_properties(${name} PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    C_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    LINK_DEPENDS ${export_map}
    TBX_BUNDLE_DIR ${bundle_dir})
  target_link_options(${name} PRIVATE -Wl,--version-script=${export_map} -Wl,--exclude-libs,ALL)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_LINKS})

  # A manifest of what a loadable bundle must export, read by the end-to-end check of exported
  # symbols: the binary's path, then one symbol a line.
  if(NOT ARG_EXECUTABLE)
    list(JOIN ARG_EXPORTS "\n" export_lines)
    file(WRITE ${PROJECT_BINARY_DIR}/bundle-exports/${name}.txt
         "${bundle_dir}/Contents/MacOS/${name}\n${export_lines}\n")
  endif()

  set(TBX_BUNDLE_NAME ${name})
  set(TBX_BUNDLE_IDENTIFIER ${ARG_IDENTIFIER})
  set(TBX_BUNDLE_VERSION ${ARG_VERSION})
  set(TBX_BUNDLE_PACKAGE_TYPE ${package_type})
  configure_file(${PROJECT_SOURCE_DIR}/cmake/Info.plist.in ${bundle_dir}/Contents/Info.plist @ONLY)
  file(MAKE_DIRECTORY ${bundle_dir}/Contents/Resources)

  foreach(resource IN LISTS ARG_RESOURCES)
    if(IS_DIRECTORY ${resource})
      set(copy_command copy_directory)
    else()
      set(copy_command copy)
    endif()
    add_custom_command(TARGET ${name} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E ${copy_command} ${resource} ${bundle_dir}/Contents/Resources/
      VERBATIM)
  endforeach()
endfunction()
