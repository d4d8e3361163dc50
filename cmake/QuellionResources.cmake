# The panel's images and fonts, embedded as the BinaryData unit.
#
# The editor asks for every resource by a fixed identifier, which JUCE's generator derives from
# the embedded file's name. Some committed files are named after the font they really hold, so
# each file is first copied into the build tree under the name the editor expects; the copies,
# in this order, become the unit (the order is the order of the unit's name lists).

set(QUELLION_RESOURCE_DIR "${CMAKE_CURRENT_LIST_DIR}/../resources")
get_filename_component(QUELLION_RESOURCE_DIR "${QUELLION_RESOURCE_DIR}" ABSOLUTE)

# Pairs of "embedded name" and "committed file".
set(QUELLION_RESOURCES
    quellion_background.png              quellion_background.png
    quellion_logo.png                    quellion_logo.png
    kestrune_logo.png                    kestrune_logo.png
    quellion_knob.png                    quellion_knob.png
    orbel_logo.png                       orbel_logo.png
    Montserrat-Regular.ttf               Montserrat-Regular.ttf
    Montserrat-SemiBold.ttf              Montserrat-SemiBold.ttf
    TruenoRg.otf                         LeagueSpartan-Regular.otf
    TruenoUltBlk.otf                     LeagueSpartan-Black.otf
    ql_faceplate2_075.png                ql_faceplate2_075.png
    ql_ring_dial2_075.png                ql_ring_dial2_075.png
    ql_dial_interior_075.png             ql_dial_interior_075.png
    ql_button_container_075.png          ql_button_container_075.png
    ql_button_backplate_nonac_075.png    ql_button_backplate_nonac_075.png
    ql_button_backplate_ac_075.png       ql_button_backplate_ac_075.png
    ql_button_soft_nonac_075.png         ql_button_soft_nonac_075.png
    ql_button_soft_ac_075.png            ql_button_soft_ac_075.png
    ql_button_balanced_nonac_075.png     ql_button_balanced_nonac_075.png
    ql_button_balanced_ac_075.png        ql_button_balanced_ac_075.png
    ql_button_strong_nonac_075.png       ql_button_strong_nonac_075.png
    ql_button_strong_ac_075.png          ql_button_strong_ac_075.png
    ql_button_guide_nonac_075.png        ql_button_guide_nonac_075.png
    ql_button_guide_ac_075.png           ql_button_guide_ac_075.png
    ql_button_follow_nonac_075.png       ql_button_follow_nonac_075.png
    ql_button_follow_ac_075.png          ql_button_follow_ac_075.png
    ql_button_autogain_nonac_075.png     ql_button_autogain_nonac_075.png
    ql_button_autogain_ac_075.png        ql_button_autogain_ac_075.png
    ql_button_eco_nonac_075.png          ql_button_eco_nonac_075.png
    ql_button_eco_ac_075.png             ql_button_eco_ac_075.png)

set(QUELLION_EMBEDDED_DIR "${CMAKE_BINARY_DIR}/embedded_resources")
set(QUELLION_EMBEDDED_FILES)

list(LENGTH QUELLION_RESOURCES quellion_resource_count)
math(EXPR quellion_resource_last "${quellion_resource_count} - 1")
foreach(index RANGE 0 ${quellion_resource_last} 2)
    math(EXPR source_index "${index} + 1")
    list(GET QUELLION_RESOURCES ${index} embedded_name)
    list(GET QUELLION_RESOURCES ${source_index} committed_name)
    # A fresh checkout being bootstrapped by the artwork generator may not have the images yet;
    # the resource tests report anything that is missing from the unit.
    if(NOT EXISTS "${QUELLION_RESOURCE_DIR}/${committed_name}")
        message(WARNING "Quellion: resources/${committed_name} is missing and is not embedded")
        continue()
    endif()
    # configure_file re-runs the configuration when a committed file changes, which also
    # refreshes the generator's input list, so regenerated artwork always reaches the unit.
    configure_file("${QUELLION_RESOURCE_DIR}/${committed_name}"
                   "${QUELLION_EMBEDDED_DIR}/${embedded_name}" COPYONLY)
    list(APPEND QUELLION_EMBEDDED_FILES "${QUELLION_EMBEDDED_DIR}/${embedded_name}")
endforeach()

juce_add_binary_data(QuellionBinaryData
    NAMESPACE BinaryData
    HEADER_NAME BinaryData.h
    SOURCES ${QUELLION_EMBEDDED_FILES})
