# What the build does to the plug-in bundles after the framework has made them.

# The LV2 bundle's Turtle files are written by the framework's manifest helper right after the
# plug-in library links. Some of what it writes is wrong (scale points of choice parameters off
# their range, stray features and extension data, an undefined preset property); this step
# corrects that in place after every link. It changes nothing where the metadata is already right.
if(TARGET Quellion_LV2)
    find_package(Python3 COMPONENTS Interpreter REQUIRED)

    # Added after juce_add_plugin, so it runs after the manifest helper's own post-build step.
    add_custom_command(TARGET Quellion_LV2 POST_BUILD
        COMMAND Python3::Interpreter "${CMAKE_CURRENT_LIST_DIR}/MendLV2Metadata.py" "$<TARGET_FILE_DIR:Quellion_LV2>"
        COMMENT "Correcting the LV2 bundle's metadata"
        VERBATIM)
endif()

# A host that finds two copies of a bundle loads both libraries, and hosts unload libraries while
# framework threads (the timer and message threads) may still be winding down. Keep the loaded
# library mapped after dlclose, so such a thread can never run into unmapped code; the cost is
# the library's pages staying mapped until the host exits.
if(CMAKE_SYSTEM_NAME MATCHES "Linux|BSD")
    foreach(format_target IN ITEMS Quellion_LV2 Quellion_VST3)
        if(TARGET ${format_target})
            target_link_options(${format_target} PRIVATE "LINKER:-z,nodelete")
        endif()
    endforeach()
endif()

# The factory presets, published from the plug-in's own table after every link: into the LV2
# bundle (after the corrections above, which the framework's rewrite of the manifest undoes) and
# as VST3 preset files beside the bundles, for `./run demo` to install. The bundles relink when
# the tool changes, so their presets never lag behind it.
add_subdirectory("${CMAKE_CURRENT_LIST_DIR}/../tools/presets" "${CMAKE_BINARY_DIR}/tools/presets")
set(QUELLION_VST3_PRESET_DIR "$<TARGET_FILE_DIR:Quellion>/Presets/VST3")

if(TARGET Quellion_LV2)
    add_dependencies(Quellion_LV2 quellion_presets)
    set_property(TARGET Quellion_LV2 APPEND PROPERTY LINK_DEPENDS "$<TARGET_FILE:quellion_presets>")
    add_custom_command(TARGET Quellion_LV2 POST_BUILD
        COMMAND quellion_presets --lv2-bundle "$<TARGET_FILE_DIR:Quellion_LV2>" --lv2-uri "${QUELLION_LV2_URI}"
        COMMENT "Adding the factory presets to the LV2 bundle"
        VERBATIM)
endif()

if(TARGET Quellion_VST3)
    add_dependencies(Quellion_VST3 quellion_presets)
    set_property(TARGET Quellion_VST3 APPEND PROPERTY LINK_DEPENDS "$<TARGET_FILE:quellion_presets>")
    add_custom_command(TARGET Quellion_VST3 POST_BUILD
        COMMAND quellion_presets --vst3-folder "${QUELLION_VST3_PRESET_DIR}"
        COMMENT "Writing the factory presets as VST3 preset files"
        VERBATIM)
endif()
