# The levels of the libraries: for every merovan target, the merovan libraries it may link
# directly. merovan_check_levels(), called at the end of the top CMakeLists.txt, fails the
# configure step when a merovan target links a merovan library its line does not name, or when a
# merovan target has no line here.
#   merovan_allow(<target> [<library> ...])
# A UI part <name>_ui may always link its core part <name> and whatever <name> may link; its line
# names only what it adds. A new library gets its own line; a new link between two libraries is
# added to the line of the one that links.

macro(merovan_allow target)
  list(APPEND MEROVAN_LEVEL_TARGETS ${target})
  set(MEROVAN_ALLOWED_${target} ${ARGN})
endmacro()

# Level 0
merovan_allow(merovan_core)
merovan_allow(merovan_core_ui)
merovan_allow(merovan_resources)
# Level 1
merovan_allow(merovan_device            merovan_core)
merovan_allow(merovan_bluetooth         merovan_core)
# Level 2
merovan_allow(merovan_project           merovan_core merovan_device)
merovan_allow(merovan_project_ui        merovan_core_ui)
merovan_allow(merovan_plot              merovan_core merovan_device)
merovan_allow(merovan_plot_ui           merovan_core_ui)
merovan_allow(merovan_macro             merovan_core merovan_device)
merovan_allow(merovan_macro_ui          merovan_core_ui)
merovan_allow(merovan_bluetooth_backend merovan_bluetooth)
# Level 3
merovan_allow(merovan_operations        merovan_core merovan_device merovan_project)
merovan_allow(merovan_table             merovan_core merovan_device merovan_project)
merovan_allow(merovan_table_ui          merovan_project_ui)
merovan_allow(merovan_import            merovan_core merovan_device merovan_project)
merovan_allow(merovan_import_ui         merovan_core_ui)
merovan_allow(merovan_migration         merovan_core merovan_device merovan_project)
merovan_allow(merovan_migration_ui      merovan_core_ui)
merovan_allow(merovan_bluetooth_sim     merovan_bluetooth merovan_bluetooth_backend)
merovan_allow(merovan_bluetooth_le      merovan_core merovan_bluetooth merovan_bluetooth_backend)
# Level 4
merovan_allow(merovan_mail              merovan_core merovan_device merovan_project merovan_import)
merovan_allow(merovan_bluetooth_panel   merovan_core merovan_bluetooth merovan_bluetooth_backend
                                        merovan_bluetooth_le merovan_bluetooth_sim)
merovan_allow(merovan_bluetooth_panel_ui)
merovan_allow(merovan_bluetooth_qt      merovan_bluetooth_backend merovan_bluetooth_sim)
# Level 5: the application and its executable
merovan_allow(merovan_app               merovan_core merovan_core_ui merovan_device merovan_operations
                                        merovan_plot_ui merovan_project_ui merovan_table_ui merovan_import_ui
                                        merovan_migration_ui merovan_mail merovan_macro_ui
                                        merovan_bluetooth_panel_ui)
merovan_allow(merovan                   merovan_app merovan_core merovan_resources merovan_bluetooth_qt)

# Tests, benchmarks and fuzz targets
merovan_allow(merovan_testsupport       merovan_core merovan_device merovan_project)
merovan_allow(merovan_testsupport_app   merovan_testsupport merovan_app merovan_resources)
merovan_allow(merovan_shots             merovan_app merovan_resources merovan_testsupport)
merovan_allow(merovan_killshim)
merovan_allow(merovan_killstepshim)
merovan_allow(merovan_benchfixtures)
merovan_allow(merovan_fuzz_seeds        merovan_testsupport merovan_import merovan_bluetooth_sim)

function(_merovan_targets_below dir out)
  get_property(_found DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(_subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${_subdirs})
    _merovan_targets_below(${sub} _sub)
    list(APPEND _found ${_sub})
  endforeach()
  set(${out} ${_found} PARENT_SCOPE)
endfunction()

# Whether name is a merovan target that the table is about; object libraries are the
# generated resources of a target.
function(_merovan_is_level_target name out)
  set(_is FALSE)
  if(name MATCHES "^merovan(_[A-Za-z0-9_]+)?$" AND TARGET ${name})
    get_target_property(_type ${name} TYPE)
    if(NOT _type STREQUAL "OBJECT_LIBRARY" AND NOT _type STREQUAL "UTILITY")
      set(_is TRUE)
    endif()
  endif()
  set(${out} ${_is} PARENT_SCOPE)
endfunction()

function(merovan_check_levels)
  _merovan_targets_below(${PROJECT_SOURCE_DIR} _targets)
  set(_errors)
  foreach(target ${_targets})
    _merovan_is_level_target(${target} _checked)
    if(NOT _checked)
      continue()
    endif()
    if(NOT target IN_LIST MEROVAN_LEVEL_TARGETS)
      list(APPEND _errors "${target} has no line in cmake/levels.cmake: add merovan_allow(${target} ...) naming the libraries it links")
      continue()
    endif()
    set(_allowed ${MEROVAN_ALLOWED_${target}})
    if(target MATCHES "^(.+)_ui$" AND CMAKE_MATCH_1 IN_LIST MEROVAN_LEVEL_TARGETS)
      list(APPEND _allowed ${CMAKE_MATCH_1} ${MEROVAN_ALLOWED_${CMAKE_MATCH_1}})
    endif()
    merovan_direct_links(${target} _links)
    list(REMOVE_DUPLICATES _links)
    foreach(link ${_links})
      if(link MATCHES "^\\$<LINK_ONLY:(.+)>$")
        set(link ${CMAKE_MATCH_1})
      endif()
      _merovan_is_level_target("${link}" _is_library)
      if(_is_library AND NOT link IN_LIST _allowed)
        list(APPEND _errors "${target} links ${link}, which its line in cmake/levels.cmake does not allow")
      endif()
    endforeach()
  endforeach()
  if(_errors)
    list(REMOVE_DUPLICATES _errors)
    list(JOIN _errors "\n  " _text)
    message(FATAL_ERROR "Library levels:\n  ${_text}\nA link the design wants is added to the target's line in cmake/levels.cmake.")
  endif()
endfunction()
