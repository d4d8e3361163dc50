#!/usr/bin/env python3
"""Draws the plots of one render trace (the per-block CSV that quellion-render --report writes).

    plot_report.py TRACE.csv OUT_DIR STEM [--title TITLE]
        [--input-samples IN.f32 --output-samples OUT.f32 --sample-rate RATE --channels N [--note TEXT]]

writes OUT_DIR/STEM-gains.png, -frequencies.png, -guide.png and -levels.png; given the samples
(raw interleaved 32-bit floats, as they went into and came out of the engine) also
-spectrum.png (long-term average spectra in and out, third-octave smoothed, and their
difference; the same numbers in -spectrum.csv) and -change.png (output over input, over time and frequency).
"""

import argparse
import csv
import os
import re
import sys

import matplotlib

matplotlib.use("Agg")  # files only, no display needed
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402
from matplotlib.ticker import FixedLocator, NullLocator  # noqa: E402
from scipy import signal  # noqa: E402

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


FREQUENCY_TICKS = [20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000, 50000]
LOWEST_HZ = 20.0
POWER_FLOOR = 1e-20  # -200 dB, so that digital silence has a logarithm
QUIET_BELOW_DB = 70.0  # a level this far under the loudest carries noise and dither, not music


def quiet_stretches(grid, audible):
    """The frequency ranges where audible is false, as (start, end) pairs."""
    stretches, start = [], None
    for frequency, loud in zip(grid, audible):
        if not loud and start is None:
            start = frequency
        elif loud and start is not None:
            stretches.append((start, frequency))
            start = None
    if start is not None:
        stretches.append((start, grid[-1]))
    return stretches


def read_samples(path, channels):
    """The raw floats as a (frames, channels) array, mapped rather than read: a long render's
    samples need not fit in memory at once."""
    data = np.memmap(path, dtype="<f4", mode="r")
    return data[: (data.size // channels) * channels].reshape(-1, channels)


def segment_length(rate, frames, per_second):
    """A power of two near rate / per_second, no longer than the material."""
    length = 2 ** int(round(np.log2(rate / per_second)))
    while length > 256 and length > frames:
        length //= 2
    return max(16, min(length, frames))


def mean_power(samples, rate, length):
    """Welch's average power spectrum over all frames and channels, in pieces of about a million
    frames so that memory stays bounded. Returns frequencies and power."""
    total, weight, frequencies = None, 0, None
    step = max(length, (1 << 20) // length * length)
    for start in range(0, samples.shape[0], step):
        piece = np.asarray(samples[start : start + step], dtype=np.float64)
        if piece.shape[0] < length:
            if total is not None:
                break  # a last scrap shorter than one segment adds nothing but noise
            length = piece.shape[0]
        frequencies, power = signal.welch(piece, fs=rate, window="hann", nperseg=length, axis=0, detrend=False)
        power = power.mean(axis=1)
        total = power * piece.shape[0] if total is None else total + power * piece.shape[0]
        weight += piece.shape[0]
    return frequencies, total / weight


def third_octave_grid(rate, points=240):
    return np.geomspace(LOWEST_HZ, rate / 2.0, points)


def smooth_third_octave(frequencies, power, grid):
    """The mean power in a third of an octave around each grid frequency (a sixth either side),
    from the running sum over the linear bins; at least one bin each."""
    running = np.concatenate(([0.0], np.cumsum(power, axis=-1)), axis=-1) if power.ndim == 1 else np.concatenate(
        (np.zeros(power.shape[:-1] + (1,)), np.cumsum(power, axis=-1)), axis=-1
    )
    low = np.searchsorted(frequencies, grid * 2.0 ** (-1.0 / 6.0))
    high = np.maximum(np.searchsorted(frequencies, grid * 2.0 ** (1.0 / 6.0)), low + 1)
    high = np.minimum(high, frequencies.size)
    low = np.minimum(low, high - 1)
    return (running[..., high] - running[..., low]) / (high - low)


def db(power):
    return 10.0 * np.log10(np.maximum(power, POWER_FLOOR))


def frequency_axis(axes, rate, vertical=False):
    ticks = [f for f in FREQUENCY_TICKS if LOWEST_HZ <= f <= rate / 2.0]
    labels = [f"{f // 1000}k" if f >= 1000 else str(f) for f in ticks]
    if vertical:
        axes.set_yscale("log")
        axes.set_ylim(LOWEST_HZ, rate / 2.0)
        axes.yaxis.set_major_locator(FixedLocator(ticks))
        axes.set_yticklabels(labels)
        axes.yaxis.set_minor_locator(NullLocator())
        axes.set_ylabel("frequency (Hz)")
    else:
        axes.set_xscale("log")
        axes.set_xlim(LOWEST_HZ, rate / 2.0)
        axes.xaxis.set_major_locator(FixedLocator(ticks))
        axes.set_xticklabels(labels)
        axes.xaxis.set_minor_locator(NullLocator())
        axes.set_xlabel("frequency (Hz)")


def mark_bands(axes, bands, horizontal=False):
    """Dotted lines at the dynamic bands' base frequencies, in the band colours of the gain plot."""
    for i, (band, colour) in enumerate(zip(bands, BAND_COLOURS)):
        line = axes.axhline if horizontal else axes.axvline
        line(band, color=colour, linewidth=0.8, linestyle=":", alpha=0.9, label="band bases" if i == 0 else None)


def plot_spectrum(samples_in, samples_out, rate, bands, title, note, out_dir, stem):
    length = segment_length(rate, samples_in.shape[0], 6.0)  # about 6 Hz per bin
    frequencies, power_in = mean_power(samples_in, rate, length)
    _, power_out = mean_power(samples_out, rate, length)
    grid = third_octave_grid(rate)
    level_in = db(smooth_third_octave(frequencies, power_in, grid))
    level_out = db(smooth_third_octave(frequencies, power_out, grid))
    difference = level_out - level_in
    # Where the input holds next to nothing (above an old recording's bandwidth, say), a ratio
    # says nothing about the processing; those frequencies are left blank, here and in the CSV.
    audible = level_in >= level_in.max() - QUIET_BELOW_DB
    difference = np.where(audible, difference, np.nan)
    with open(os.path.join(out_dir, f"{stem}-spectrum.csv"), "w", encoding="ascii", newline="\n") as f:
        f.write("frequency_hz,input_db,output_db,difference_db\n")
        for row in zip(grid, level_in, level_out, difference):
            f.write(("%.2f,%.3f,%.3f," % row[:3]) + ("%.3f\n" % row[3] if np.isfinite(row[3]) else "\n"))  # ignores the locale

    figure, (levels, change) = plt.subplots(
        2, 1, figsize=(10, 6.4), dpi=100, layout="constrained", sharex=True, gridspec_kw={"height_ratios": [3, 2]}
    )
    levels.set_title(f"Long-term average spectrum, third-octave smoothed\n{title}", fontsize=10, loc="left")
    if note:
        figure.suptitle(note, fontsize=10, color="#b00000", x=0.01, horizontalalignment="left")
    levels.plot(grid, level_in, color="#6a51a3", linewidth=1.3, label="input")
    levels.plot(grid, level_out, color="#238b45", linewidth=1.3, label="output")
    top = max(level_in.max(), level_out.max())
    levels.set_ylim(max(min(level_in.min(), level_out.min()), top - 100.0) - 3.0, top + 6.0)
    mark_bands(levels, bands)
    style(levels, "power (dB re full scale)")
    legend(levels)

    change.plot(grid, difference, color="#222222", linewidth=1.5, label="output - input")
    change.fill_between(grid, 0.0, difference, where=difference >= 0, color="#2171b5", alpha=0.25, linewidth=0, label="raised")
    change.fill_between(grid, 0.0, difference, where=difference < 0, color="#cb181d", alpha=0.25, linewidth=0, label="lowered")
    change.axhline(0.0, color="#999999", linewidth=0.8)
    mark_bands(change, bands)
    for i, (start, end) in enumerate(quiet_stretches(grid, audible)):
        change.axvspan(start, end, color="#e5e5e5", linewidth=0, label="input too quiet" if i == 0 else None)
    change.legend(loc="upper left", bbox_to_anchor=(1.01, 1.0), fontsize=8, frameon=False)
    reach = max(1.0, float(np.nanmax(np.abs(difference))) * 1.15) if np.any(audible) else 1.0
    change.set_ylim(-reach, reach)
    style(change, "difference (dB)")
    frequency_axis(change, rate)
    save(figure, out_dir, f"{stem}-spectrum.png")


def plot_change(samples_in, samples_out, rate, bands, title, out_dir, stem):
    """Output over input per time slice and frequency: each slice is Welch's average over its
    frames, smoothed in third octaves; where the input is too quiet to say, it stays grey."""
    frames = samples_in.shape[0]
    length = segment_length(rate, frames, 24.0)  # about 24 Hz per bin, 42 ms at 48 kHz
    slices = int(max(1, min(400, frames // length)))
    edges = np.linspace(0, frames, slices + 1).astype(np.int64)
    grid = third_octave_grid(rate, 160)
    ratio = np.full((grid.size, slices), np.nan)
    level = np.full((grid.size, slices), -200.0)
    for k in range(slices):
        a, b = edges[k], edges[k + 1]
        piece_in = np.asarray(samples_in[a:b], dtype=np.float64)
        piece_out = np.asarray(samples_out[a:b], dtype=np.float64)
        n = min(length, piece_in.shape[0])
        frequencies, power_in = signal.welch(piece_in, fs=rate, window="hann", nperseg=n, axis=0, detrend=False)
        _, power_out = signal.welch(piece_out, fs=rate, window="hann", nperseg=n, axis=0, detrend=False)
        smooth_in = smooth_third_octave(frequencies, power_in.mean(axis=1), grid)
        smooth_out = smooth_third_octave(frequencies, power_out.mean(axis=1), grid)
        level[:, k] = db(smooth_in)
        ratio[:, k] = db(smooth_out) - db(smooth_in)
    ratio[level < level.max() - QUIET_BELOW_DB] = np.nan

    times = (edges[:-1] + edges[1:]) / (2.0 * rate)  # slice centres
    finite = np.abs(ratio[np.isfinite(ratio)])
    reach = float(min(12.0, max(1.0, np.percentile(finite, 99.5)))) if finite.size else 1.0
    figure, axes = plt.subplots(figsize=(10, 4.6), dpi=100, layout="constrained")
    axes.set_title(f"Change over time, output over input (grey: input too quiet to tell)\n{title}", fontsize=10, loc="left")
    axes.set_facecolor("#d9d9d9")
    # Lowered in red and raised in blue, as in the spectrum plot.
    mesh = axes.pcolormesh(times, grid, ratio, cmap="RdBu", vmin=-reach, vmax=reach, shading="nearest")
    colourbar = figure.colorbar(mesh, ax=axes, pad=0.01)
    colourbar.set_label("output - input (dB)")
    mark_bands(axes, bands, horizontal=True)
    axes.set_xlabel("time (s)")
    frequency_axis(axes, rate, vertical=True)
    save(figure, out_dir, f"{stem}-change.png")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("trace")
    parser.add_argument("out_dir")
    parser.add_argument("stem")
    parser.add_argument("--title", default=None)
    parser.add_argument("--input-samples", default=None)
    parser.add_argument("--output-samples", default=None)
    parser.add_argument("--sample-rate", type=float, default=None)
    parser.add_argument("--channels", type=int, default=1)
    parser.add_argument("--note", default="")
    args = parser.parse_args()

    columns = read_trace(args.trace)
    title = args.title or args.stem
    t = columns["end_time_s"]
    for plot in (plot_gains, plot_frequencies, plot_guide, plot_levels):
        plot(t, columns, title, args.out_dir, args.stem)

    if args.input_samples and args.output_samples and args.sample_rate:
        samples_in = read_samples(args.input_samples, args.channels)
        samples_out = read_samples(args.output_samples, args.channels)
        if samples_in.shape != samples_out.shape or samples_in.shape[0] == 0:
            raise ValueError("the input and output samples for the spectrum do not match")
        bands = sorted(band_frequencies(columns))
        plot_spectrum(samples_in, samples_out, args.sample_rate, bands, title, args.note, args.out_dir, args.stem)
        plot_change(samples_in, samples_out, args.sample_rate, bands, title, args.out_dir, args.stem)
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except Exception as error:  # one line for the renderer's message
        print(f"{type(error).__name__}: {error}", file=sys.stderr)
        sys.exit(1)
