# Linux packages: install rules for the built artefacts, and CPack's Debian package and tarball.
#
#   cmake --build build --target quellion_package_files   the man page and the icons
#   (cd build && cpack)                                      build/packages/quellion_<version>_<arch>.deb
#                                                            and Quellion-<version>-Linux-<arch>.tar.gz
#
# The same install tree serves both: the package installs it below /usr, the tarball holds it
# below its top folder together with install.sh, which copies it into the user's own folders.
# `./run package` does all of this and checks the results.

if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux" OR NOT TARGET quellion-render OR NOT TARGET quellion_icon
   OR NOT TARGET Quellion_Standalone)
    return()
endif()

set(QUELLION_PACKAGE_MAINTAINER "Kestrune <packages@kestrune.com>" CACHE STRING
    "The Maintainer field of the Debian package")

set(packaging_source "${PROJECT_SOURCE_DIR}/packaging")
set(packaging_build "${PROJECT_BINARY_DIR}/packaging")

# The renderer's man page, written by help2man from its --help and --version.
find_program(QUELLION_HELP2MAN help2man)
find_program(QUELLION_GZIP gzip REQUIRED)
set(man_page "${packaging_build}/man/quellion-render.1")
if(QUELLION_HELP2MAN)
    add_custom_command(OUTPUT "${man_page}.gz"
        COMMAND "${CMAKE_COMMAND}" -E make_directory "${packaging_build}/man"
        COMMAND "${QUELLION_HELP2MAN}" --no-info --section 1
                --name "render audio files through the Quellion clarity processor, offline"
                --output "${man_page}" "$<TARGET_FILE:quellion-render>"
        # -n: no name or time stamp in the archive, so the same page gives the same bytes.
        COMMAND "${QUELLION_GZIP}" -9 -n -f "${man_page}"
        DEPENDS quellion-render
        COMMENT "Writing the man page of quellion-render"
        VERBATIM)
else()
    message(STATUS "help2man not found: no man page for quellion-render, and no packages")
endif()

# The application icon at the hicolor theme's sizes, drawn from the editor's dial artwork.
set(icon_root "${packaging_build}/icons/hicolor")
set(QUELLION_ICON_SIZES 16 24 32 48 64 128 256)
set(icon_files "")
set(icon_arguments "")
foreach(size IN LISTS QUELLION_ICON_SIZES)
    list(APPEND icon_files "${icon_root}/${size}x${size}/apps/quellion.png")
    list(APPEND icon_arguments --size ${size})
endforeach()
add_custom_command(OUTPUT ${icon_files}
    COMMAND quellion_icon --output "${icon_root}" ${icon_arguments}
    DEPENDS quellion_icon
    COMMENT "Drawing the application icon"
    VERBATIM)

# The changelog as a native Debian package keeps it: CHANGELOG.md in Debian's changelog format,
# compressed reproducibly.
find_package(Python3 COMPONENTS Interpreter REQUIRED)
add_custom_command(OUTPUT "${packaging_build}/changelog.gz"
    COMMAND Python3::Interpreter "${packaging_source}/debian_changelog.py" "${PROJECT_SOURCE_DIR}/CHANGELOG.md"
            "${packaging_build}/changelog" quellion "${QUELLION_PACKAGE_MAINTAINER}" "${PROJECT_VERSION}"
    COMMAND "${QUELLION_GZIP}" -9 -n -f "${packaging_build}/changelog"
    DEPENDS "${PROJECT_SOURCE_DIR}/CHANGELOG.md" "${packaging_source}/debian_changelog.py"
    VERBATIM)

# The application's own man page is written by hand: it takes no options to document.
add_custom_command(OUTPUT "${packaging_build}/man/quellion.1.gz"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${packaging_build}/man"
    COMMAND "${CMAKE_COMMAND}" -E copy "${packaging_source}/quellion.1" "${packaging_build}/man/quellion.1"
    COMMAND "${QUELLION_GZIP}" -9 -n -f "${packaging_build}/man/quellion.1"
    DEPENDS "${packaging_source}/quellion.1"
    VERBATIM)

set(generated_files ${icon_files} "${packaging_build}/changelog.gz" "${packaging_build}/man/quellion.1.gz")
if(QUELLION_HELP2MAN)
    list(APPEND generated_files "${man_page}.gz")
endif()
add_custom_target(quellion_package_files ALL DEPENDS ${generated_files})

# What a package installs. Paths are below the prefix: /usr in the Debian package, the top
# folder in the tarball.
set(vst3_bundle "$<GENEX_EVAL:$<TARGET_PROPERTY:Quellion_VST3,JUCE_PLUGIN_ARTEFACT_FILE>>")
set(lv2_bundle "$<GENEX_EVAL:$<TARGET_PROPERTY:Quellion_LV2,JUCE_PLUGIN_ARTEFACT_FILE>>")
set(read_only OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
set(executable OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# Plug-in libraries are loaded, never run: Debian gives shared objects mode 644.
install(DIRECTORY "${vst3_bundle}" DESTINATION lib/vst3
        FILE_PERMISSIONS ${read_only} DIRECTORY_PERMISSIONS ${executable})
install(DIRECTORY "${lv2_bundle}" DESTINATION lib/lv2
        FILE_PERMISSIONS ${read_only} DIRECTORY_PERMISSIONS ${executable})
# The factory presets where VST3 hosts look for this plug-in's presets system-wide.
install(DIRECTORY "$<TARGET_FILE_DIR:Quellion>/Presets/VST3/" DESTINATION share/vst3/presets/Kestrune/Quellion
        FILE_PERMISSIONS ${read_only} FILES_MATCHING PATTERN "*.vstpreset")

install(PROGRAMS "$<TARGET_FILE:Quellion_Standalone>" DESTINATION bin RENAME quellion)
install(FILES "${packaging_source}/quellion.desktop" DESTINATION share/applications)
install(FILES "${packaging_build}/man/quellion.1.gz" DESTINATION share/man/man1)
install(DIRECTORY "${icon_root}" DESTINATION share/icons)

install(PROGRAMS "$<TARGET_FILE:quellion-render>" DESTINATION bin)
# The renderer looks for its plot script in ../share/quellion from its own folder.
install(PROGRAMS "${PROJECT_SOURCE_DIR}/tools/render/plot_report.py" DESTINATION share/quellion)
if(QUELLION_HELP2MAN)
    install(FILES "${man_page}.gz" DESTINATION share/man/man1)
endif()

install(FILES
    "${packaging_source}/copyright"
    "${packaging_build}/changelog.gz"
    "${PROJECT_SOURCE_DIR}/resources/Montserrat-OFL.txt"
    "${PROJECT_SOURCE_DIR}/resources/LeagueSpartan-copyright.txt"
    DESTINATION share/doc/quellion)

# Stripped as Debian's packaging tools strip: no symbols, no comment and note sections. The
# build tree keeps its symbols for debugging.
install(CODE "
    set(root \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
    file(GLOB_RECURSE libraries \"\${root}/lib/vst3/Quellion.vst3/*.so\" \"\${root}/lib/lv2/Quellion.lv2/*.so\")
    foreach(binary IN LISTS libraries ITEMS \"\${root}/bin/quellion\" \"\${root}/bin/quellion-render\")
        execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note --strip-unneeded \"\${binary}\"
                        RESULT_VARIABLE failed)
        if(failed)
            message(FATAL_ERROR \"could not strip \${binary}\")
        endif()
    endforeach()
")

# The package.
set(CPACK_PACKAGE_NAME "quellion")
set(CPACK_PACKAGE_VENDOR "Kestrune")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "${QUELLION_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://kestrune.com")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "stereo dynamic clarity processor (VST3, LV2, standalone)")
set(CPACK_PACKAGE_DIRECTORY "${PROJECT_BINARY_DIR}/packages")
set(CPACK_GENERATOR DEB TGZ)
set(CPACK_SOURCE_GENERATOR "")
set(CPACK_PACKAGE_FILE_NAME "Quellion-${PROJECT_VERSION}-Linux-${CMAKE_SYSTEM_PROCESSOR}")
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_THREADS 2)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QUELLION_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://kestrune.com")
# The libraries every binary links, found by dpkg-shlibdeps; the plots of the renderer's reports
# need Python with matplotlib, numpy and scipy, which only --report uses: Python itself is a
# dependency (the package holds a Python script), its plotting packages are recommended.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The framework opens the X11 libraries at run time (dlopen), where dpkg-shlibdeps cannot see them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "python3, libx11-6, libxext6, libxrandr2, libxinerama1, libxcursor1, libxrender1")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "python3-matplotlib, python3-numpy, python3-scipy")
# CPack puts the summary on the Description line itself; this is the long part.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Quellion listens to stereo material through six analysis bands and drives
five dynamic peak filters per channel: it cuts where low-mid and mid energy
piles up and lifts presence where the upper bands lack level or carry
transients. One Focus dial scales the processing; Soft, Balanced and Strong
modes set its intensity. Auto gain, a focus guide, focus following, meters
and an eco mode sit around the engine.
.
This package holds the VST3 and LV2 plug-ins with their factory presets,
the standalone application (quellion) and the offline renderer
(quellion-render), which processes audio files and reports what the engine
did.")

# Settings that differ between the generators are applied per generator at packaging time.
configure_file("${packaging_source}/CPackGenerators.cmake.in" "${packaging_build}/CPackGenerators.cmake" @ONLY)
set(CPACK_PROJECT_CONFIG_FILE "${packaging_build}/CPackGenerators.cmake")

include(CPack)
