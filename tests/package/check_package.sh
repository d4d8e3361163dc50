#!/usr/bin/env bash
# Installs Quellion's packages as a user would, uses what they installed, removes them and checks
# that nothing of them is left.
#
#   check_package.sh deb DEB HOSTING_TESTS          into a scratch root with a dpkg database of its own
#   check_package.sh system DEB HOSTING_TESTS       for real (root only): dpkg -i, then dpkg --purge
#   check_package.sh tarball TARBALL HOSTING_TESTS  install.sh into a scratch home, then --uninstall
#
# HOSTING_TESTS is the hosting test program; it loads the installed VST3 and LV2 bundles through
# real plug-in hosting. Every mode also runs the installed renderer on a short file, with plots.

set -euo pipefail

mode=${1:?mode}
archive=$(realpath "${2:?package file}")
hosting_tests=$(realpath "${3:?hosting test program}")
version=${QUELLION_EXPECTED_VERSION:-}

scratch=$(mktemp -d "${TMPDIR:-/tmp}/quellion-package-check.XXXXXX")
step() { printf '== %s\n' "$*"; }
fail() { printf 'FAIL: %s\n' "$*" >&2; exit 1; }

cleanup_steps=()
cleanup() {
    local status=$? i
    for ((i = ${#cleanup_steps[@]} - 1; i >= 0; i--)); do
        eval "${cleanup_steps[i]}" || status=1
    done
    rm -rf "$scratch"
    exit $status
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

# What a package put on disk, checked file by file. $1 is the root of the install tree (where usr/
# or the tarball's own top folder is), $2 the prefix below it.
check_tree() {
    local bin=$1/bin share=$1/share lib=$1/lib
    step "checking the installed files below $1"
    local so
    for so in "$lib/vst3/Quellion.vst3/Contents/$(uname -m)-linux/Quellion.so" "$lib/lv2/Quellion.lv2/libQuellion.so"; do
        [ -f "$so" ] || fail "$so is missing"
        file -L "$so" | grep -q "shared object.*, stripped" || fail "$so is not a stripped shared object: $(file -L "$so")"
    done
    [ -f "$lib/lv2/Quellion.lv2/manifest.ttl" ] || fail "the LV2 bundle has no manifest.ttl"
    local program
    for program in quellion quellion-render; do
        [ -x "$bin/$program" ] || fail "$bin/$program is missing or not executable"
        file -L "$bin/$program" | grep -q ", stripped" || fail "$bin/$program is not stripped"
    done
    local presets
    presets=$(find "$share/vst3/presets/Kestrune/Quellion" -name '*.vstpreset' 2>/dev/null | wc -l)
    [ "$presets" -ge 8 ] || fail "expected the 8 factory presets in $share/vst3/presets/Kestrune/Quellion, found $presets"
    desktop-file-validate "$share/applications/quellion.desktop" || fail "the desktop entry does not validate"
    local size icon
    for size in 16 32 48 128 256; do
        icon=$share/icons/hicolor/${size}x${size}/apps/quellion.png
        file "$icon" | grep -q "PNG image data, $size x $size," || fail "$icon is not a $size x $size PNG"
    done
    [ -f "$share/quellion/plot_report.py" ] || fail "the renderer's plot script is missing"
    zcat "$share/man/man1/quellion-render.1.gz" | grep -q '^\.SH OPTIONS' || fail "the renderer's man page has no OPTIONS section"
    zcat "$share/man/man1/quellion.1.gz" | grep -q '^\.SH NAME' || fail "the application's man page is missing"
    local doc
    for doc in copyright changelog.gz Montserrat-OFL.txt LeagueSpartan-copyright.txt; do
        [ -s "$share/doc/quellion/$doc" ] || fail "$share/doc/quellion/$doc is missing"
    done
}

# The installed bundles, loaded by a host; then the installed renderer, on a short real file with
# its plots (which need the plot script installed beside it).
use_installed() {
    local vst3=$1 lv2=$2 renderer=$3
    step "hosting the installed bundles: $vst3, $lv2"
    QUELLION_VST3_BUNDLE=$vst3 QUELLION_LV2_BUNDLE=$lv2 "$hosting_tests" --gtest_brief=1 \
        || fail "the hosting tests failed on the installed bundles"

    step "running the installed renderer $renderer"
    local said
    said=$("$renderer" --version) || fail "$renderer --version failed"
    [ -z "$version" ] || grep -qF "$version" <<<"$said" || fail "$renderer --version says '$said', not $version"
    sox -n -r 48000 -c 2 -b 24 "$scratch/input.wav" synth 1.5 pinknoise vol 0.3 \
        || fail "could not make the test input with sox"
    "$renderer" "$scratch/input.wav" -o "$scratch/output.wav" --report "$scratch/report" --focus 60 >"$scratch/render.log" 2>&1 \
        || { cat "$scratch/render.log"; fail "the installed renderer failed"; }
    soxi -D "$scratch/output.wav" | grep -q '^1\.5' || fail "the rendered file is not 1.5 s long"
    [ -n "$(find "$scratch/report" -name '*.png')" ] || fail "the report has no plots"
    rm -rf "$scratch/output.wav" "$scratch/report"
}

# Every file and folder the package listed must be gone, except folders other packages share.
check_removed() {
    local list=$1 root=$2 path left=0
    while IFS= read -r path; do
        [ -e "$root$path" ] || continue
        if [ -d "$root$path" ] && [ -n "$(ls -A "$root$path")" ] && ! [[ "$path" =~ [Qq]uellion ]]; then
            continue # a shared folder such as /usr/bin, which holds other packages' files
        fi
        printf 'left behind: %s\n' "$root$path" >&2
        left=1
    done <"$list"
    [ $left -eq 0 ] || fail "the package left files behind"
}

deb_fields() {
    dpkg-deb --field "$archive" Package Version Architecture Section Maintainer Homepage Depends
}

case "$mode" in
    deb)
        root=$scratch/root
        mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
        : >"$root/var/lib/dpkg/status"
        dpkg_root=(dpkg --root="$root" --log=/dev/null --force-not-root --force-script-chrootless)
        deb_fields
        [ -z "$version" ] || [ "$(dpkg-deb --field "$archive" Version)" = "$version" ] || fail "the package's version is not $version"

        step "installing $archive into $root"
        # The scratch database knows no other package: the libraries the package depends on are
        # the host's.
        "${dpkg_root[@]}" --force-depends -i "$archive" >"$scratch/dpkg.log" 2>&1 \
            || { cat "$scratch/dpkg.log"; fail "dpkg could not install the package into $root"; }
        "${dpkg_root[@]}" -L quellion >"$scratch/files"
        check_tree "$root/usr"
        use_installed "$root/usr/lib/vst3/Quellion.vst3" "$root/usr/lib/lv2/Quellion.lv2" "$root/usr/bin/quellion-render"

        step "removing the package"
        "${dpkg_root[@]}" --force-depends --purge quellion >"$scratch/dpkg.log" 2>&1 \
            || { cat "$scratch/dpkg.log"; fail "dpkg could not remove the package from $root"; }
        check_removed "$scratch/files" "$root"
        left=$(find "$root" -mindepth 1 -not -path "$root/var" -not -path "$root/var/lib" -not -path "$root/var/lib/dpkg*")
        [ -z "$left" ] || fail "left in the scratch root: $left"
        ;;

    system)
        [ "$(id -u)" -eq 0 ] || fail "a real install needs root"
        if dpkg-query -W -f='${Status}' quellion 2>/dev/null | grep -q "installed"; then
            fail "a quellion package is installed already; this check installs and removes its own"
        fi
        for path in /usr/lib/vst3/Quellion.vst3 /usr/lib/lv2/Quellion.lv2 /usr/bin/quellion /usr/bin/quellion-render; do
            [ ! -e "$path" ] || fail "$path exists already; this check would replace it"
        done

        step "installing $archive with dpkg -i"
        # Removed even when a check fails.
        cleanup_steps+=("if dpkg-query -W quellion >/dev/null 2>&1; then dpkg --purge quellion >/dev/null; fi")
        dpkg -i "$archive" >/dev/null
        dpkg -L quellion >"$scratch/files"
        check_tree /usr
        [ "$(command -v quellion-render)" = /usr/bin/quellion-render ] || fail "quellion-render is not the one on the PATH"
        use_installed /usr/lib/vst3/Quellion.vst3 /usr/lib/lv2/Quellion.lv2 quellion-render

        step "removing the package with dpkg --purge"
        dpkg --purge quellion >/dev/null
        check_removed "$scratch/files" ""
        ;;

    tarball)
        home=$scratch/home
        # The user's own things, which install and uninstall must leave alone.
        mkdir -p "$home/.vst3/presets/Kestrune/Quellion" "$home/.local/bin" "$home/.lv2/Other.lv2"
        echo mine >"$home/.vst3/presets/Kestrune/Quellion/My Own.vstpreset"
        echo mine >"$home/.local/bin/another-tool"
        echo "# mine" >"$home/.lv2/Other.lv2/manifest.ttl"
        (cd "$home" && find . | sort) >"$scratch/before"

        step "unpacking $archive"
        mkdir "$scratch/unpacked"
        tar -xzf "$archive" -C "$scratch/unpacked"
        top=$(find "$scratch/unpacked" -mindepth 1 -maxdepth 1 -type d)
        [ "$(wc -l <<<"$top")" -eq 1 ] || fail "the tarball has more than one top folder"
        check_tree "$top"

        step "installing into $home with install.sh (run by dash, a plain POSIX shell)"
        HOME=$home dash "$top/install.sh"
        # Twice: installing again replaces the first install.
        HOME=$home dash "$top/install.sh" >/dev/null
        for path in .vst3/Quellion.vst3 .lv2/Quellion.lv2 .local/bin/quellion .local/share/applications/quellion.desktop \
            .local/share/icons/hicolor/256x256/apps/quellion.png .local/share/man/man1/quellion-render.1.gz \
            .local/share/quellion/plot_report.py .local/share/doc/quellion/copyright; do
            [ -e "$home/$path" ] || fail "install.sh did not install ~/$path"
        done
        [ "$(find "$home/.vst3/presets/Kestrune/Quellion" -name '*.vstpreset' | wc -l)" -eq 9 ] \
            || fail "expected the 8 factory presets beside the user's own"
        grep -qx "Exec=\"$home/.local/bin/quellion\"" "$home/.local/share/applications/quellion.desktop" \
            || fail "the installed desktop entry does not start the installed application"
        desktop-file-validate "$home/.local/share/applications/quellion.desktop" || fail "the installed desktop entry does not validate"
        rm -rf "$scratch/unpacked" # uninstalling must not need the unpacked folder
        use_installed "$home/.vst3/Quellion.vst3" "$home/.lv2/Quellion.lv2" "$home/.local/bin/quellion-render"

        step "uninstalling"
        HOME=$home dash "$home/.local/share/quellion/install.sh" --uninstall
        (cd "$home" && find . | sort) >"$scratch/after"
        diff -u "$scratch/before" "$scratch/after" || fail "uninstalling did not restore the home folder exactly"
        [ "$(cat "$home/.vst3/presets/Kestrune/Quellion/My Own.vstpreset")" = mine ] || fail "the user's preset changed"
        ;;

    *)
        fail "unknown mode $mode (deb, system or tarball)"
        ;;
esac

step "$mode: passed"
