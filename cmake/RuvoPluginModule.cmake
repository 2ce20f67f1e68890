# ruvo_add_plugin_module(<target>
#   ENTRY <sources...>            the module's entry points
#   EXPORTS <map>                 version script of the exported symbols
#   OUTPUT_NAME <name> OUTPUT_DIRECTORY <dir> [SUFFIX <suffix>]
#   [ADAPTER <library>]           compiles the effect against this adapter
#   [EFFECT <library>]            name of that effect library (<target>_effect)
#   [EFFECT_DEFINITIONS <defs...>] compile definitions of the effect (a variant's)
#   [DEFINITIONS <defs...>]       compile definitions of the entry points (which
#                                 product they make, under which names)
#   [NO_EDITOR]                   the effect without its editor
#   [LIBRARIES <libraries...>])   further libraries the module links
#
# One plug-in module with the same link hygiene for every format: only the
# symbols of the map leave it (on Windows the entry points are marked for
# export in the source), no symbol of a static library is re-exported, and
# undefined symbols are refused at link time except under the sanitizers,
# whose runtime the loading program brings. A module variant is one call.
function(ruvo_add_plugin_module target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "NO_EDITOR" "EXPORTS;OUTPUT_NAME;OUTPUT_DIRECTORY;SUFFIX;ADAPTER;EFFECT"
                        "ENTRY;LIBRARIES;EFFECT_DEFINITIONS;DEFINITIONS")
  foreach(required ENTRY EXPORTS OUTPUT_NAME OUTPUT_DIRECTORY)
    if(NOT arg_${required})
      message(FATAL_ERROR "ruvo_add_plugin_module(${target}): ${required} missing")
    endif()
  endforeach()

  add_library(${target} MODULE ${arg_ENTRY})
  target_link_libraries(${target} PRIVATE ${arg_LIBRARIES})
  if(arg_DEFINITIONS)
    target_compile_definitions(${target} PRIVATE ${arg_DEFINITIONS})
  endif()
  if(arg_ADAPTER)
    if(NOT arg_EFFECT)
      set(arg_EFFECT ${target}_effect)
    endif()
    if(arg_NO_EDITOR OR NOT RUVO_WITH_EDITOR)
      ruvo_add_effect(${arg_EFFECT} ${arg_ADAPTER})
    else()
      ruvo_add_effect(${arg_EFFECT} ${arg_ADAPTER} EDITOR)
    endif()
    if(arg_EFFECT_DEFINITIONS)
      target_compile_definitions(${arg_EFFECT} PUBLIC ${arg_EFFECT_DEFINITIONS})
    endif()
    target_link_libraries(${target} PRIVATE ${arg_EFFECT})
  endif()

  set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME ${arg_OUTPUT_NAME}
                                             LIBRARY_OUTPUT_DIRECTORY ${arg_OUTPUT_DIRECTORY})
  if(arg_SUFFIX)
    set_target_properties(${target} PROPERTIES SUFFIX ${arg_SUFFIX})
  endif()
  if(WIN32)
    target_link_libraries(${target} PRIVATE ruvo_resources_win)
    return()
  endif()
  set(map ${CMAKE_CURRENT_SOURCE_DIR}/${arg_EXPORTS})
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${map})
  target_link_options(${target} PRIVATE -Wl,--version-script=${map} -Wl,--exclude-libs,ALL)
  if(NOT RUVO_SANITIZE)
    target_link_options(${target} PRIVATE -Wl,-z,defs)
  endif()
endfunction()

# ruvo_install_bundle(<bundle> <component> <user_install> <home_folder> <destination>):
# cmake --install puts the bundle folder into ~/<home_folder> of the user
# running it when <user_install> is ON, otherwise into <prefix>/<destination>,
# keeping the modules' permissions.
function(ruvo_install_bundle bundle component user_install home_folder destination)
  if(${user_install})
    install(CODE "file(INSTALL DESTINATION \"\$ENV{HOME}/${home_folder}\" TYPE DIRECTORY
                       FILES \"${bundle}\" USE_SOURCE_PERMISSIONS)" COMPONENT ${component})
  else()
    install(DIRECTORY ${bundle} DESTINATION ${destination} USE_SOURCE_PERMISSIONS COMPONENT ${component})
  endif()
endfunction()
