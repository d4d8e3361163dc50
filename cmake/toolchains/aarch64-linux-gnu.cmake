# Cross-building for 64-bit Arm Linux with Debian's cross compiler, running what it builds under
# qemu-user. Libraries come from Debian's arm64 packages through multiarch (dpkg
# --add-architecture arm64); the JUCE CMake package and xsimd are the host's own (JUCE's juceaide
# runs on the build machine, xsimd is headers only). Used by ./run test-arm64.

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# The cross toolchain's own runtime (libc, libstdc++) lives in /usr/aarch64-linux-gnu; qemu finds
# everything else (the multiarch libraries) at its usual path.
set(QUELLION_ARM64_RUNTIME_PREFIX /usr/aarch64-linux-gnu)
find_program(QUELLION_QEMU_AARCH64 qemu-aarch64)
if(QUELLION_QEMU_AARCH64)
    set(CMAKE_CROSSCOMPILING_EMULATOR "${QUELLION_QEMU_AARCH64};-L;${QUELLION_ARM64_RUNTIME_PREFIX}")
endif()

# Headers, libraries and CMake packages of the target come from the multiarch folders; the
# framework's CMake package (with its host-built juceaide) and xsimd's are installed for the host.
set(QUELLION_HOST_MULTIARCH "${CMAKE_HOST_SYSTEM_PROCESSOR}-linux-gnu")
foreach(package JUCE xsimd)
    if(NOT ${package}_DIR)
        file(GLOB candidates "/usr/lib/${QUELLION_HOST_MULTIARCH}/cmake/${package}*")
        if(candidates)
            list(GET candidates 0 first)
            set(${package}_DIR "${first}" CACHE PATH "")
        endif()
    endif()
endforeach()

# pkg-config (the framework asks it for ALSA, FreeType, fontconfig, X11, GL) must describe the
# arm64 libraries, not the host's.
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# The binutils matching the target, for the object-code checks.
find_program(QUELLION_TARGET_OBJDUMP aarch64-linux-gnu-objdump)
