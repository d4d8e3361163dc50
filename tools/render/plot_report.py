#!/usr/bin/env python3
"""Draws the plots of one render trace (the per-block CSV that quellion-render --report writes).

    plot_report.py TRACE.csv OUT_DIR STEM [--title TITLE]

writes OUT_DIR/STEM-gains.png, -frequencies.png, -guide.png and -levels.png.
"""

import argparse
import csv
import os
import re
import sys

import matplotlib

matplotlib.use("Agg")  # files only, no display needed
import matplotlib.pyplot as plt  # noqa: E402

BAND_COLOURS = ["#8c2d04", "#d94801", "#fd8d3c", "#2171b5", "#6baed6"]
METER_FLOOR_DB = -60.0  # a meter position of 0 is -60 dBFS, 1 is 0 dBFS


def read_trace(path):
    with open(path, newline="", encoding="ascii") as f:
        reader = csv.DictReader(f)
        columns = {name: [] for name in reader.fieldnames}
        for row in reader:
            for name, text in row.items():
                columns[name].append(float(text))
    if not columns.get("end_time_s"):
        raise ValueError(f"{path} holds no blocks")
    return columns


def band_frequencies(columns):
    """The dynamic bands' base frequencies, low to high, as the trace names its columns
    (gain_320_db, ...): the renderer writes them from the engine's band table."""
    return [int(m.group(1)) for name in columns if (m := re.fullmatch(r"gain_(\d+)_db", name))]


def style(axes, ylabel):
    axes.set_ylabel(ylabel)
    axes.grid(True, color="#dddddd", linewidth=0.6)


def new_axes(title, ylabel):
    figure, axes = plt.subplots(figsize=(10, 3.6), dpi=100, layout="constrained")
    axes.set_title(title, fontsize=11, loc="left")
    axes.set_xlabel("time (s)")
    style(axes, ylabel)
    return figure, axes


def legend(axes):
    # Beside the plot, so it never hides a curve.
    axes.legend(loc="upper left", bbox_to_anchor=(1.01, 1.0), fontsize=8, frameon=False)


def save(figure, out_dir, name):
    figure.savefig(os.path.join(out_dir, name))
    plt.close(figure)


def plot_gains(t, c, title, out_dir, stem):
    figure, axes = new_axes(f"Dynamic band gains: {title}", "gain (dB)")
    for band, colour in zip(band_frequencies(c), BAND_COLOURS):
        axes.plot(t, c[f"gain_{band}_db"], color=colour, linewidth=1.1, label=f"{band} Hz")
    axes.plot(t, c["auto_gain_db"], color="#444444", linewidth=1.0, linestyle="--", label="auto gain")
    axes.axhline(0.0, color="#999999", linewidth=0.8)
    legend(axes)
    save(figure, out_dir, f"{stem}-gains.png")


def plot_frequencies(t, c, title, out_dir, stem):
    figure, axes = new_axes(f"Band centre frequencies: {title}", "centre (Hz)")
    for band, colour in zip(band_frequencies(c), BAND_COLOURS):
        axes.plot(t, c[f"freq_{band}_hz"], color=colour, linewidth=1.1, label=f"{band} Hz band")
    axes.set_yscale("log")
    axes.set_yticks(band_frequencies(c))
    axes.set_yticklabels([str(b) for b in band_frequencies(c)])
    axes.minorticks_off()
    legend(axes)
    save(figure, out_dir, f"{stem}-frequencies.png")


def plot_guide(t, c, title, out_dir, stem):
    figure, axes = new_axes(f"Focus guide range and the dial: {title}", "focus (%)")
    low = [100.0 * v for v in c["guide_low"]]
    high = [100.0 * v for v in c["guide_high"]]
    axes.fill_between(t, low, high, color="#41ab5d", alpha=0.25, linewidth=0, label="guide range")
    axes.plot(t, low, color="#41ab5d", linewidth=0.8)
    axes.plot(t, high, color="#41ab5d", linewidth=0.8)
    axes.plot(t, c["focus"], color="#222222", linewidth=1.2, label="focus dial")
    axes.plot(t, c["followed_focus"], color="#e31a1c", linewidth=1.2, label="followed focus")
    axes.plot(t, [100.0 * v for v in c["guide_amount"]], color="#777777", linewidth=0.9, linestyle=":", label="guide shown (%)")
    axes.set_ylim(0, 100)
    legend(axes)
    save(figure, out_dir, f"{stem}-guide.png")


def plot_levels(t, c, title, out_dir, stem):
    figure, (left, right) = plt.subplots(2, 1, figsize=(10, 4.8), dpi=100, layout="constrained", sharex=True)
    left.set_title(f"Meter levels in and out: {title}", fontsize=11, loc="left")

    def db(name):
        return [METER_FLOOR_DB * (1.0 - v) for v in c[name]]

    for axes, side, label in ((left, "left", "L"), (right, "right", "R")):
        axes.fill_between(t, METER_FLOOR_DB, db(f"input_level_{side}"), color="#9e9ac8", alpha=0.45, linewidth=0, label=f"in {label}")
        axes.plot(t, db(f"output_level_{side}"), color="#238b45", linewidth=1.0, label=f"out {label}")
        axes.set_ylim(METER_FLOOR_DB, 3.0)
        style(axes, "level (dBFS)")
        legend(axes)
    right.set_xlabel("time (s)")
    save(figure, out_dir, f"{stem}-levels.png")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("trace")
    parser.add_argument("out_dir")
    parser.add_argument("stem")
    parser.add_argument("--title", default=None)
    args = parser.parse_args()

    columns = read_trace(args.trace)
    title = args.title or args.stem
    t = columns["end_time_s"]
    for plot in (plot_gains, plot_frequencies, plot_guide, plot_levels):
        plot(t, columns, title, args.out_dir, args.stem)
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except Exception as error:  # one line for the renderer's message
        print(f"{type(error).__name__}: {error}", file=sys.stderr)
        sys.exit(1)
