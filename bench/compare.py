#!/usr/bin/env python3
"""Times two builds of quellion_bench side by side and prints, per case, each build's median
nanoseconds per frame and the ratio old / new.

    compare.py OLD_BINARY NEW_BINARY [--rounds N] [--filter REGEX]

The binaries run in turn (old, new, old, new, ...), so drift in the machine's speed hits both
alike. Cases are matched by name; an older build that timed its engine as `.../new/...` beside a
frozen `.../old/...` copy contributes its `new` cases under the plain name.
"""

import argparse
import json
import statistics
import subprocess
import sys

# Options Google Benchmark appends to a case's name; they are not part of what is measured.
RUN_OPTIONS = ("min_time:", "min_warmup_time:", "iterations:", "repeats:")


def case_name(benchmark_name):
    """The name a case is matched by across builds, or None for a frozen `old` engine's case."""
    parts = benchmark_name.split("/")
    if "old" in parts:
        return None
    return "/".join(p for p in parts if p != "new" and not p.startswith(RUN_OPTIONS))


def exact_filter(names):
    """A benchmark filter (POSIX extended regex) matching exactly the given names."""
    def escape(name):
        return "".join("\\" + c if c in ".[]()*+?{}|^$\\" else c for c in name)
    return "^(" + "|".join(escape(n) for n in names) + ")$"


def run_binary(binary, args):
    result = subprocess.run([binary] + args, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            universal_newlines=True)
    if result.returncode != 0:
        raise RuntimeError("{} {} failed (exit {}):\n{}".format(
            binary, " ".join(args), result.returncode, result.stderr.strip()))
    return result.stdout


def list_cases(binary, name_filter):
    """Maps each comparable case's matching name to the binary's own name for it."""
    listed = run_binary(binary, ["--benchmark_list_tests=true", "--benchmark_filter=" + name_filter])
    cases = {}
    for line in listed.split():
        name = case_name(line)
        if name is not None:
            cases[name] = line
    return cases


def parse_results(json_text):
    """Nanoseconds per frame of each case in one run's JSON output, as lists (one per repetition)."""
    results = {}
    for entry in json.loads(json_text)["benchmarks"]:
        if entry.get("run_type", "iteration") != "iteration":
            continue
        name = case_name(entry["name"])
        if name is None:
            continue
        if entry.get("error_occurred"):
            raise RuntimeError("{}: {}".format(entry["name"], entry.get("error_message", "failed")))
        if "ns_per_frame" not in entry:
            raise RuntimeError("{} reports no ns_per_frame".format(entry["name"]))
        results.setdefault(name, []).append(float(entry["ns_per_frame"]))
    return results


def compare(old_rounds, new_rounds):
    """Rows of (case, old median, new median, old / new) for cases both sides measured, in the new
    side's order; each argument is a list of parse_results() dictionaries, one per round."""
    def pooled(rounds):
        samples = {}
        for results in rounds:
            for name, values in results.items():
                samples.setdefault(name, []).extend(values)
        return samples

    old, new = pooled(old_rounds), pooled(new_rounds)
    rows = []
    for name in new:
        if name in old:
            old_median, new_median = statistics.median(old[name]), statistics.median(new[name])
            rows.append((name, old_median, new_median, old_median / new_median))
    return rows


def format_table(rows):
    width = max([len("case")] + [len(r[0]) for r in rows])
    lines = ["{:<{w}}  {:>12}  {:>12}  {:>8}".format("case", "old ns/frame", "new ns/frame", "old/new", w=width)]
    for name, old, new, ratio in rows:
        lines.append("{:<{w}}  {:>12.2f}  {:>12.2f}  {:>7.3f}x".format(name, old, new, ratio, w=width))
    return "\n".join(lines)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("old", help="the benchmark binary built from the earlier revision")
    parser.add_argument("new", help="the benchmark binary built from the current tree")
    parser.add_argument("--rounds", type=int, default=5, help="runs of each binary (default 5)")
    parser.add_argument("--filter", default="^processBlock/",
                        help="which cases to consider, a benchmark filter (default ^processBlock/)")
    options = parser.parse_args(argv)
    if options.rounds < 1:
        parser.error("--rounds must be at least 1")

    try:
        old_cases = list_cases(options.old, options.filter)
        new_cases = list_cases(options.new, options.filter)
        common = [name for name in new_cases if name in old_cases]
        for side, cases in (("old", old_cases), ("new", new_cases)):
            alone = [name for name in cases if name not in common]
            if alone:
                print("only the {} build has: {}".format(side, ", ".join(alone)))
        if not common:
            print("no case matching '{}' exists in both builds".format(options.filter), file=sys.stderr)
            return 1

        rounds = {"old": [], "new": []}
        for round_number in range(1, options.rounds + 1):
            for side, binary, cases in (("old", options.old, old_cases), ("new", options.new, new_cases)):
                print("round {}/{}: {}".format(round_number, options.rounds, side), file=sys.stderr, flush=True)
                output = run_binary(binary, ["--benchmark_format=json",
                                             "--benchmark_filter=" + exact_filter(cases[n] for n in common)])
                rounds[side].append(parse_results(output))
    except (OSError, RuntimeError, ValueError, KeyError) as error:
        print("compare.py: {}".format(error), file=sys.stderr)
        return 1

    print("median of {} rounds per build".format(options.rounds))
    print(format_table(compare(rounds["old"], rounds["new"])))
    return 0


if __name__ == "__main__":
    sys.exit(main())
