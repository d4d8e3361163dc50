#!/bin/sh
# Installs Quellion from this folder into your own folders, no root needed:
#   ~/.vst3/Quellion.vst3, ~/.lv2/Quellion.lv2, ~/.vst3/presets/Kestrune/Quellion (factory presets),
#   ~/.local/bin/{quellion,quellion-render}, ~/.local/share/{applications,icons,man,quellion,doc}.
#
#   ./install.sh               install (a previous install from a tarball is removed first)
#   ./install.sh --uninstall   remove what the last install put there, and nothing else
#
# The list of what was installed is kept in ~/.local/share/quellion/installed-files, beside a copy
# of this script; uninstalling removes those files and the folders the install created, if they
# are empty by then (your own presets beside the factory ones stay, and so do their folders).

set -eu

here=$(cd "$(dirname "$0")" && pwd)
[ -n "${HOME:-}" ] || { echo "install.sh: HOME is not set" >&2; exit 1; }
data="$HOME/.local/share"
manifest="$data/quellion/installed-files"

say() { printf '%s\n' "$*"; }
fail() { printf 'install.sh: %s\n' "$*" >&2; exit 1; }

uninstall() {
    [ -f "$manifest" ] || { say "Nothing to remove: $manifest does not exist"; return 0; }
    # Files first (the list itself among them), then the folders the install created, deepest
    # first; a folder that holds anything else stays.
    list=$(mktemp)
    cp "$manifest" "$list"
    rm -f "$manifest"
    while IFS= read -r line; do
        case "$line" in
            "f "*) rm -f "${line#f }" ;;
        esac
    done < "$list"
    sed -n 's/^d //p' "$list" | sort -r | while IFS= read -r folder; do
        rmdir "$folder" 2>/dev/null || true
    done
    rm -f "$list"
    say "Removed Quellion from $HOME"
}

# Creates a folder and its missing parents, noting each one it made.
make_folder() {
    [ -d "$1" ] && return 0
    make_folder "$(dirname "$1")"
    mkdir "$1"
    printf 'd %s\n' "$1" >> "$list"
}

# Copies one file, noting it.
put_file() { # source destination mode
    make_folder "$(dirname "$2")"
    rm -f "$2"
    cp "$1" "$2"
    chmod "$3" "$2"
    printf 'f %s\n' "$2" >> "$list"
}

# Copies a folder's tree below a destination folder.
put_tree() { # source destination
    make_folder "$2"
    (cd "$1" && find . -type f) | while IFS= read -r file; do
        file=${file#./}
        if [ -x "$1/$file" ]; then mode=755; else mode=644; fi
        put_file "$1/$file" "$2/$file" "$mode"
    done
}

install_all() {
    if [ ! -f "$here/bin/quellion" ] || [ ! -d "$here/lib/vst3/Quellion.vst3" ] || [ ! -d "$here/lib/lv2/Quellion.lv2" ]; then
        fail "run me from the unpacked Quellion folder ($here holds no bin/quellion and lib/)"
    fi

    [ -f "$manifest" ] && uninstall
    for other in /usr/lib/lv2/Quellion.lv2 /usr/local/lib/lv2/Quellion.lv2; do
        [ -e "$other" ] && say "Note: another copy of the LV2 bundle is installed at $other; hosts load both. Keep one."
    done
    # A bundle left by another way of installing would mix with this one's files: replace it.
    rm -rf "$HOME/.vst3/Quellion.vst3" "$HOME/.lv2/Quellion.lv2"

    list=$(mktemp)
    trap 'rm -f "$list"' EXIT

    put_tree "$here/lib/vst3/Quellion.vst3" "$HOME/.vst3/Quellion.vst3"
    put_tree "$here/lib/lv2/Quellion.lv2" "$HOME/.lv2/Quellion.lv2"
    put_tree "$here/share/vst3/presets/Kestrune/Quellion" "$HOME/.vst3/presets/Kestrune/Quellion"
    put_file "$here/bin/quellion" "$HOME/.local/bin/quellion" 755
    put_file "$here/bin/quellion-render" "$HOME/.local/bin/quellion-render" 755
    # The renderer finds its plot script in ../share/quellion from where it runs.
    put_file "$here/share/quellion/plot_report.py" "$data/quellion/plot_report.py" 644
    put_tree "$here/share/icons/hicolor" "$data/icons/hicolor"
    put_tree "$here/share/man/man1" "$data/man/man1"
    put_tree "$here/share/doc/quellion" "$data/doc/quellion"
    # A copy of this script, to uninstall after the unpacked folder is gone.
    put_file "$here/install.sh" "$data/quellion/install.sh" 755

    # The menu entry starts this copy, whether or not ~/.local/bin is on the PATH.
    make_folder "$data/applications"
    sed "s|^Exec=quellion|Exec=\"$HOME/.local/bin/quellion\"|" "$here/share/applications/quellion.desktop" \
        > "$data/applications/quellion.desktop"
    printf 'f %s\n' "$data/applications/quellion.desktop" >> "$list"

    make_folder "$(dirname "$manifest")"
    cp "$list" "$manifest"
    chmod 644 "$manifest"
    say "Installed Quellion into $HOME:"
    say "  VST3 $HOME/.vst3/Quellion.vst3, LV2 $HOME/.lv2/Quellion.lv2"
    say "  factory presets $HOME/.vst3/presets/Kestrune/Quellion"
    say "  quellion and quellion-render in $HOME/.local/bin"
    case ":${PATH:-}:" in
        *":$HOME/.local/bin:"*) ;;
        *) say "  ($HOME/.local/bin is not on your PATH)" ;;
    esac
    say "Remove it again with: $data/quellion/install.sh --uninstall"
}

case "${1:-}" in
    "") install_all ;;
    --uninstall) uninstall ;;
    -h | --help) sed -n '2,/^$/p' "$0" | sed 's/^# \{0,1\}//' ;;
    *) fail "unknown option $1 (use --uninstall to remove)" ;;
esac
