#!/usr/bin/env python3
"""Corrects the Turtle files the framework writes into the LV2 bundle.

Run after the framework's manifest helper has written manifest.ttl, dsp.ttl and ui.ttl. Each
correction first checks whether it is needed, so running twice, or on metadata a newer framework
already writes correctly, changes nothing.

- Scale points of a discrete parameter are written as normalised values (0, 0.5, 1) while the
  parameter's range is its real one (0 to 2): hosts then put each label on the wrong value.
  They are moved onto the range, evenly spaced in the order written.
- The plug-in carries doap:release, whose subject must be a doap:Project: say that it is one.
- The editor lists ui:noUserResize (a feature) as extension data, and opts:interface (extension
  data) as an optional feature: both are listed where they belong already, so the stray ones go.
- Presets store the program index under a property that is never defined: define and label it.

Usage: MendLV2Metadata.py <bundle directory>
"""

import math
import re
import sys
from pathlib import Path


def format_number(value):
    """Turtle decimal or integer, independent of the locale."""
    if value == int(value):
        return str(int(value))
    return repr(value)


def mend_scale_points(text):
    blocks = text.split("\n\n")

    for index, block in enumerate(blocks):
        if "a lv2:Parameter" not in block or "lv2:scalePoint" not in block:
            continue

        minimum = re.search(r"lv2:minimum\s+(\S+?)\s*[;.]", block)
        maximum = re.search(r"lv2:maximum\s+(\S+?)\s*[;.]", block)
        values = re.findall(r"rdf:value\s+(\S+?)\s*;", block)

        if minimum is None or maximum is None or len(values) < 2:
            continue

        low, high = float(minimum.group(1)), float(maximum.group(1))
        points = [float(v) for v in values]

        # Scale points on the range already, or a 0..1 range where both readings agree.
        if (low, high) == (0.0, 1.0) or not (points[0] == 0.0 and points[-1] == 1.0):
            continue

        steps = len(points) - 1
        corrected = iter(low + (high - low) * i / steps for i in range(len(points)))

        def replace(match):
            value = next(corrected)
            if not math.isfinite(value):
                raise ValueError("non-finite scale point")
            return match.group(1) + format_number(value) + match.group(3)

        blocks[index] = re.sub(r"(rdf:value\s+)(\S+?)(\s*;)", replace, block)

    return "\n\n".join(blocks)


def mend_project_type(text):
    if "doap:release" not in text or "doap:Project" in text:
        return text
    return re.sub(r"(?m)^(\ta lv2:(?:Instrument)?Plugin)( ;)$", r"\1 , doap:Project\2", text, count=1)


def remove_object(text, predicate, unwanted):
    """Drops one object from a `predicate obj , obj ;` list written one object per line."""
    pattern = re.compile(r"(?m)^(\t" + re.escape(predicate) + r"\n)((?:\t\t[^\n]*,\n)*\t\t[^\n]*[;.]\n)")
    match = pattern.search(text)

    if match is None:
        return text

    lines = match.group(2).splitlines()
    terminator = lines[-1].rstrip()[-1]
    objects = [line.strip().rstrip(",;.").strip() for line in lines]

    if unwanted not in objects:
        return text

    objects.remove(unwanted)

    if objects:
        replacement = match.group(1) + " ,\n".join("\t\t" + o for o in objects) + " " + terminator + "\n"
    elif terminator == ";":
        replacement = ""  # the statement held only the stray object
    else:
        return text  # dropping the subject's last statement would leave it unterminated

    return text[: match.start()] + replacement + text[match.end():]


def mend_ui(text):
    text = remove_object(text, "lv2:extensionData", "ui:noUserResize")
    return remove_object(text, "lv2:optionalFeature", "opts:interface")


def mend_program_property(text):
    used = re.search(r"state:state \[ <([^>]+:Program)>", text)

    if used is None:
        return text

    iri = used.group(1)

    if re.search(r"(?m)^<" + re.escape(iri) + r">\n\ta ", text):
        return text

    return (text.rstrip("\n") + "\n\n"
            "<" + iri + ">\n"
            "\ta <http://www.w3.org/1999/02/22-rdf-syntax-ns#Property> ;\n"
            "\trdfs:label \"Program\" ;\n"
            "\trdfs:comment \"Index of the program a preset selects.\" ;\n"
            "\trdfs:range xsd:int .\n")


def rewrite(path, mend):
    if not path.exists():
        return
    before = path.read_text(encoding="utf-8")
    after = mend(before)
    if after != before:
        path.write_text(after, encoding="utf-8")


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2

    bundle = Path(argv[1])

    if not (bundle / "manifest.ttl").exists():
        sys.stderr.write("no manifest.ttl in " + str(bundle) + "\n")
        return 1

    rewrite(bundle / "dsp.ttl", lambda t: mend_project_type(mend_scale_points(t)))
    rewrite(bundle / "ui.ttl", mend_ui)
    rewrite(bundle / "manifest.ttl", mend_program_property)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
