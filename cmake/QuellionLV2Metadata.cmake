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
