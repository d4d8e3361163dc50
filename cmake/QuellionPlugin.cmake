# The plug-in itself: one shared-code target ("Quellion") holding the processor, the editor,
# the embedded artwork and the JUCE modules, and one thin wrapper target per plug-in format.
# Tests, benchmarks and tools link the shared-code target, so nothing is compiled twice.

set(QUELLION_LV2_URI "https://kestrune.com/plugins/quellion")

set(QUELLION_FORMATS VST3 LV2 Standalone)
if(APPLE)
    list(APPEND QUELLION_FORMATS AU)
endif()

juce_add_plugin(Quellion
    PRODUCT_NAME "Quellion"
    COMPANY_NAME "Kestrune"
    COMPANY_WEBSITE "https://kestrune.com"
    DESCRIPTION "Quellion"
    VERSION "${PROJECT_VERSION}"
    BUNDLE_ID "com.kestrune.quellion"
    PLUGIN_MANUFACTURER_CODE Kstr
    PLUGIN_CODE Qlln
    # The AU wrapper exports JuceAUFactory and <prefix>Factory: QuellionAUFactory.
    AU_EXPORT_PREFIX QuellionAU
    AU_MAIN_TYPE kAudioUnitType_Effect
    LV2URI "${QUELLION_LV2_URI}"
    VST3_CATEGORIES Fx EQ
    FORMATS ${QUELLION_FORMATS}
    IS_SYNTH FALSE
    NEEDS_MIDI_INPUT FALSE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS FALSE
    COPY_PLUGIN_AFTER_BUILD FALSE)

target_sources(Quellion PRIVATE
    # The processor as the host sees it, and its parameters.
    plugin/PluginProcessor.cpp
    plugin/Parameters.cpp
    # What a session keeps beside the parameters, and settings as a whole (compare, presets).
    plugin/session/Setting.cpp
    plugin/session/UserFiles.cpp
    # The factory presets: their table, and applying one to the parameters.
    plugin/presets/FactoryPresetTable.h
    plugin/presets/FactoryPresets.cpp
    # The focus engine: the processor's engine steps by subject, and the state they share.
    plugin/engine/EngineState.cpp
    plugin/engine/Lifecycle.cpp
    plugin/engine/FilterDesign.cpp
    plugin/engine/ControlLaw.cpp
    plugin/engine/SampleLoops.cpp
    plugin/engine/Recovery.cpp
    # The analysis bands' sample loop: four lanes everywhere, eight (AVX) where the processor has it.
    plugin/engine/AnalysisLanes.cpp
    plugin/engine/AnalysisLanesAvx.cpp
    plugin/PluginEditor.cpp
    plugin/editor/EditorAccessibility.cpp
    # What the editor paints, one file per subject.
    plugin/editor/PanelLayout.h
    plugin/editor/EditorGeometry.h
    plugin/editor/PanelState.h
    plugin/editor/PanelArtwork.cpp
    plugin/editor/ImageDrawing.cpp
    plugin/editor/TextDrawing.cpp
    plugin/editor/MeterDrawing.cpp
    plugin/editor/GuideRingDrawing.cpp
    plugin/editor/BackplateDrawing.cpp
    plugin/editor/GuideOverlayDrawing.cpp
    plugin/editor/DeltaBadgeDrawing.cpp
    plugin/editor/PanelMenu.cpp
    plugin/editor/PanelPainter.cpp
    plugin/editor/RepaintAreas.h
    plugin/editor/RepaintAreas.cpp)

target_include_directories(Quellion PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}/plugin")

# The version lives in the CMake project alone: the framework gives it to every format's identity,
# and the backplate shows it (as the renderer's --version does).
set_source_files_properties(plugin/editor/BackplateDrawing.cpp PROPERTIES COMPILE_DEFINITIONS QUELLION_VERSION="${PROJECT_VERSION}")

target_compile_definitions(Quellion
    PUBLIC
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=0
        JUCE_VST3_CAN_REPLACE_VST2=0
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_REPORT_APP_USAGE=0
        JUCE_USE_FLAC=0
        JUCE_USE_OGGVORBIS=0
        JUCE_USE_MP3AUDIOFORMAT=0
        JUCE_USE_LAME_AUDIO_FORMAT=0
        JUCE_USE_WINDOWS_MEDIA_FORMAT=0
        JUCE_MODAL_LOOPS_PERMITTED=1
        # Debian's JUCE drops the LV2URI argument on the way to the plug-in code; without this
        # the plug-in announces its bare name as URI and LV2 hosts cannot find it.
        JucePlugin_LV2URI="${QUELLION_LV2_URI}")

target_link_libraries(Quellion
    PRIVATE
        juce::juce_audio_utils
    PUBLIC
        juce::juce_recommended_config_flags
        juce::juce_recommended_warning_flags)

# The engine's sample loops run on four-lane float vectors through xsimd (SSE2 on x86-64, NEON on
# arm64).
# Only its headers are used: Debian's package names a library of xtl (its optional complex-number
# types) that the engine never links.
find_package(xsimd CONFIG REQUIRED)
target_include_directories(Quellion SYSTEM PUBLIC $<TARGET_PROPERTY:xsimd,INTERFACE_INCLUDE_DIRECTORIES>)

# The eight-lane analysis kernel is the only code built for AVX, and it runs only after a check
# at run time; everything else stays at the x86-64 baseline (SSE2). Not on macOS, whose builds
# may hold arm64 and x86-64 in one binary.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$" AND NOT APPLE
   AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang" AND NOT CMAKE_CXX_COMPILER_FRONTEND_VARIANT STREQUAL "MSVC")
    set_source_files_properties(plugin/engine/AnalysisLanesAvx.cpp PROPERTIES COMPILE_OPTIONS "-mavx")
    target_compile_definitions(Quellion PRIVATE QUELLION_AVX_LANES=1)
else()
    target_compile_definitions(Quellion PRIVATE QUELLION_AVX_LANES=0)
endif()

# No fused multiply-adds: a fused step rounds once where the engine's arithmetic rounds twice, and
# Apple's clang fuses by default on arm64. Everything that links the shared code (the tests'
# second implementation of the engine too) computes the same results on every platform.
if(CMAKE_CXX_COMPILER_ID STREQUAL "MSVC")
    target_compile_options(Quellion PUBLIC /fp:precise)
elseif(CMAKE_CXX_COMPILER_FRONTEND_VARIANT STREQUAL "MSVC")
    target_compile_options(Quellion PUBLIC /clang:-ffp-contract=off)
else()
    target_compile_options(Quellion PUBLIC -ffp-contract=off)
endif()

# The embedded artwork and fonts (BinaryData), visible to everything that links the shared code.
include("${CMAKE_CURRENT_LIST_DIR}/QuellionResources.cmake")
target_link_libraries(Quellion PUBLIC QuellionBinaryData)

# Everything else that links the shared code sees the JUCE module headers the same way the
# format wrappers do.
function(quellion_link_shared_code target)
    target_link_libraries(${target} PRIVATE Quellion)
    target_include_directories(${target} PRIVATE $<TARGET_PROPERTY:Quellion,INCLUDE_DIRECTORIES>)
endfunction()

# Corrections to the bundles the framework makes.
include("${CMAKE_CURRENT_LIST_DIR}/QuellionBundles.cmake")
