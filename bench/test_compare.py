#!/usr/bin/env python3
"""Checks compare.py on canned benchmark output: an older build that timed its engine as `new`
beside a frozen `old` copy, against a build with plain case names."""

import contextlib
import io
import json
import os
import stat
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import compare  # noqa: E402

OLD_OUTPUT = os.path.join(HERE, "testdata", "old-and-new-engines.json")
NEW_OUTPUT = os.path.join(HERE, "testdata", "plain-names.json")


def read(path):
    with open(path) as f:
        return f.read()


def scaled(json_text, factor):
    """The same output with every case's ns_per_frame multiplied by factor."""
    data = json.loads(json_text)
    for entry in data["benchmarks"]:
        entry["ns_per_frame"] *= factor
    return json.dumps(data)


# Stands in for a benchmark binary: answers --benchmark_list_tests and --benchmark_format=json
# from a canned output, honouring --benchmark_filter, and logs each call.
FAKE_BINARY = """#!{python}
import json, re, sys
args = dict(a.split("=", 1) for a in sys.argv[1:])
with open({log!r}, "a") as log:
    log.write({label!r} + " " + " ".join(sys.argv[1:]) + "\\n")
with open({output!r}) as f:
    data = json.load(f)
pattern = re.compile(args.get("--benchmark_filter", "."))
data["benchmarks"] = [b for b in data["benchmarks"] if pattern.search(b["name"])]
if args.get("--benchmark_list_tests") == "true":
    print("\\n".join(b["name"] for b in data["benchmarks"]))
else:
    print(json.dumps(data))
"""


class CaseNameTests(unittest.TestCase):
    def test_drops_run_options_and_the_new_engine_part(self):
        self.assertEqual(compare.case_name("processBlock/stereo/new/512/min_time:1.000"), "processBlock/stereo/512")
        self.assertEqual(compare.case_name("processBlock/stereo/512/min_time:1.000"), "processBlock/stereo/512")
        self.assertEqual(compare.case_name("processBlock/mono/512"), "processBlock/mono/512")

    def test_a_frozen_old_engine_case_has_no_counterpart(self):
        self.assertIsNone(compare.case_name("processBlock/stereo/old/512/min_time:1.000"))

    def test_exact_filter_escapes_the_dot_of_run_options(self):
        self.assertEqual(compare.exact_filter(["a/1/min_time:1.000", "b/2"]), "^(a/1/min_time:1\\.000|b/2)$")


class ParseResultsTests(unittest.TestCase):
    def test_reads_ns_per_frame_of_each_case(self):
        results = compare.parse_results(read(OLD_OUTPUT))
        self.assertEqual(results["processBlock/stereo/512"], [26.4])
        self.assertEqual(results["processBlock/mono/512"], [25.6])
        self.assertNotIn("processBlock/stereo/old/512", results)

    def test_ignores_aggregates_of_repetitions(self):
        data = json.loads(read(NEW_OUTPUT))
        median = dict(data["benchmarks"][0], run_type="aggregate", aggregate_name="median", ns_per_frame=1.0)
        data["benchmarks"].append(median)
        self.assertEqual(compare.parse_results(json.dumps(data))["processBlock/stereo/32"], [30.16])

    def test_a_case_that_failed_is_an_error(self):
        data = json.loads(read(NEW_OUTPUT))
        data["benchmarks"][0].update(error_occurred=True, error_message="layout refused")
        with self.assertRaisesRegex(RuntimeError, "layout refused"):
            compare.parse_results(json.dumps(data))


class CompareTests(unittest.TestCase):
    def test_ratio_of_medians_over_rounds(self):
        old_text, new_text = read(OLD_OUTPUT), read(NEW_OUTPUT)
        # One fast and one slow outlier per side: the medians are the canned figures.
        old_rounds = [compare.parse_results(t) for t in (scaled(old_text, 3.0), old_text, scaled(old_text, 0.5))]
        new_rounds = [compare.parse_results(t) for t in (new_text, scaled(new_text, 0.25), scaled(new_text, 4.0))]
        rows = {name: (old, new, ratio) for name, old, new, ratio in compare.compare(old_rounds, new_rounds)}

        self.assertEqual(sorted(rows), ["editorPaint/main/editor/1", "processBlock/mono/512",
                                        "processBlock/stereo/32", "processBlock/stereo/512"])
        old, new, ratio = rows["processBlock/stereo/32"]
        self.assertAlmostEqual(old, 37.7)
        self.assertAlmostEqual(new, 30.16)
        self.assertAlmostEqual(ratio, 1.25)
        self.assertAlmostEqual(rows["processBlock/stereo/512"][2], 1.0)
        self.assertAlmostEqual(rows["processBlock/mono/512"][2], 2.0)

    def test_median_of_an_even_count_is_the_mean_of_the_middle_two(self):
        old = [{"c": [10.0]}, {"c": [30.0]}]
        new = [{"c": [5.0]}, {"c": [15.0]}, {"c": [10.0]}, {"c": [100.0]}]
        self.assertEqual(compare.compare(old, new), [("c", 20.0, 12.5, 1.6)])


class EndToEndTests(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.log = os.path.join(self.folder.name, "calls.log")

    def tearDown(self):
        self.folder.cleanup()

    def fake(self, label, output):
        path = os.path.join(self.folder.name, label)
        with open(path, "w") as f:
            f.write(FAKE_BINARY.format(python=sys.executable, log=self.log, label=label, output=output))
        os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)
        return path

    def run_main(self, *args):
        out, err = io.StringIO(), io.StringIO()
        with contextlib.redirect_stdout(out), contextlib.redirect_stderr(err):
            status = compare.main(list(args))
        return status, out.getvalue(), err.getvalue()

    def test_runs_the_builds_in_turn_and_prints_the_ratios(self):
        status, out, _ = self.run_main(self.fake("A", OLD_OUTPUT), self.fake("B", NEW_OUTPUT), "--rounds", "2")
        self.assertEqual(status, 0)

        calls = read(self.log).splitlines()
        self.assertEqual([c.split()[0] for c in calls], ["A", "B", "A", "B", "A", "B"])
        # Each timed run asks for exactly the cases both builds have, never the frozen old engine.
        for call in calls[2:]:
            self.assertIn("--benchmark_format=json", call)
            self.assertIn("processBlock/stereo/", call)
            self.assertNotIn("/old/", call)
            self.assertNotIn("4096", call)
            self.assertNotIn("editorPaint", call)

        self.assertIn("only the old build has: processBlock/stereo/4096", out)
        self.assertIn("only the new build has: processBlock/stereo/64", out)
        rows = {line.split()[0]: line.split()[1:] for line in out.splitlines() if line.startswith("processBlock/")}
        self.assertEqual(rows["processBlock/stereo/32"], ["37.70", "30.16", "1.250x"])
        self.assertEqual(rows["processBlock/stereo/512"], ["26.40", "26.40", "1.000x"])
        self.assertEqual(rows["processBlock/mono/512"], ["25.60", "12.80", "2.000x"])
        self.assertNotIn("editorPaint", out)

    def test_no_common_case_is_an_error(self):
        status, _, err = self.run_main(self.fake("A", OLD_OUTPUT), self.fake("B", NEW_OUTPUT), "--filter", "stereo/64")
        self.assertEqual(status, 1)
        self.assertIn("no case matching", err)

    def test_a_missing_binary_is_an_error(self):
        status, _, err = self.run_main(os.path.join(self.folder.name, "absent"), self.fake("B", NEW_OUTPUT))
        self.assertEqual(status, 1)
        self.assertIn("absent", err)


if __name__ == "__main__":
    unittest.main()
