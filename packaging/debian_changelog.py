#!/usr/bin/env python3
"""Writes CHANGELOG.md as a Debian changelog, which a native package carries as changelog.gz.

    debian_changelog.py CHANGELOG.md OUTPUT PACKAGE "Name <address>" VERSION

VERSION is the package's; the newest released version in CHANGELOG.md must be the same.

Each released version (## [x.y.z]) becomes one entry, its items (- ...) bullet points, prefixed
with their heading (### Added). The entries' date is that of the last commit that changed
CHANGELOG.md (SOURCE_DATE_EPOCH wins when set), so the same tree gives the same file.
"""

import os
import re
import subprocess
import sys
import textwrap
import time

DAYS = ["Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"]
MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"]


def release_time(changelog):
    if os.environ.get("SOURCE_DATE_EPOCH", "").isdigit():
        return int(os.environ["SOURCE_DATE_EPOCH"])
    folder = os.path.dirname(os.path.abspath(changelog))
    try:
        out = subprocess.run(["git", "-C", folder, "log", "-1", "--format=%ct", "--", os.path.basename(changelog)],
                             capture_output=True, text=True, check=True).stdout.strip()
        if out.isdigit():
            return int(out)
    except (OSError, subprocess.CalledProcessError):
        pass
    return int(time.time())


def rfc2822(seconds):
    # Spelt out by hand: strftime's day and month names follow the locale.
    t = time.gmtime(seconds)
    return "%s, %02d %s %04d %02d:%02d:%02d +0000" % (DAYS[t.tm_wday], t.tm_mday, MONTHS[t.tm_mon - 1], t.tm_year,
                                                    t.tm_hour, t.tm_min, t.tm_sec)


def releases(lines):
    """[(version, [item text, ...])] in file order, Unreleased left out."""
    found, version, heading, item = [], None, None, None

    def finish_item():
        nonlocal item
        if version is not None and item is not None:
            found[-1][1].append(((heading + ": ") if heading else "") + " ".join(item))
        item = None

    for line in lines:
        release = re.match(r"^## \[([^\]]+)\]", line)
        if release or line.startswith("## "):
            finish_item()
            version = release.group(1) if release and release.group(1).lower() != "unreleased" else None
            heading = None
            if version is not None:
                found.append((version, []))
        elif line.startswith("### "):
            finish_item()
            heading = line[4:].strip()
        elif line.startswith("- "):
            finish_item()
            item = [line[2:].strip()]
        elif item is not None and line.startswith("  ") and line.strip():
            item.append(line.strip())
        elif not line.strip():
            finish_item()
    finish_item()
    return found


def main():
    source, output, package, maintainer, version = sys.argv[1:6]
    with open(source, encoding="utf-8") as f:
        entries = releases(f.read().splitlines())
    if not entries:
        sys.exit("debian_changelog.py: no released version in " + source)
    if entries[0][0] != version:
        sys.exit("debian_changelog.py: the newest version in %s is %s, but the project's is %s"
                 % (source, entries[0][0], version))
    date = rfc2822(release_time(source))
    text = []
    for version, items in entries:
        text.append("%s (%s) unstable; urgency=medium\n\n" % (package, version))
        for item in items or ["Release " + version + "."]:
            text.append(textwrap.fill(item.replace("`", ""), width=78, initial_indent="  * ",
                                      subsequent_indent="    ", break_on_hyphens=False) + "\n")
        text.append("\n -- %s  %s\n\n" % (maintainer, date))
    with open(output, "w", encoding="utf-8") as f:
        f.write("".join(text).rstrip("\n") + "\n")


if __name__ == "__main__":
    main()
