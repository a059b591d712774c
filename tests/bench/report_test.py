"""bench/run's report from fixed records: its sections, the figures it derives from the
protocol's constants, and the goal lines judged from the goals table."""

import dataclasses
import datetime
import os
import sys
import unittest

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../bench"))

from caddisbench import report  # noqa: E402
from caddisbench.goals import GOALS, goal_rows  # noqa: E402
from caddisbench.records import (CADDIS, CLEAN_FAST, CLEAN_SLOW, MIB, NOISY_HIGH,  # noqa: E402
                                 NOISY_LOW, Batch, Constants, Latency, Median, Memory, Occasion,
                                 Results, Run, Setup, Transfer, Unpaced)

SIZE = 115200  # ten seconds of a 115200-baud line


def transfers(ours_seconds, zmodem_seconds, exact=True):
    """Ours and both ZMODEM variants, both ways; None seconds for a run that did not finish."""
    out = []
    for upload in (True, False):
        out.append(Transfer(CADDIS, upload, SIZE, ours_seconds, exact,
                            None if ours_seconds else "did not finish"))
        for label in ("ZMODEM 1 KiB", "ZMODEM 8 KiB (-8)"):
            out.append(Transfer(label, upload, SIZE, zmodem_seconds, zmodem_seconds is not None,
                                None if zmodem_seconds else "did not finish"))
    return out


def results(**changes):
    """A run that meets every goal, with the given parts replaced."""
    run = Results(
        setup=Setup(seed=1, jobs=6, unpaced_size=8 * MIB, memory_size=16 * MIB),
        constants=Constants(frame_overhead=16, max_chunk=4096, baud_codes={115200: 13}),
        lines={CLEAN_SLOW: transfers(10.1, 10.4), CLEAN_FAST: transfers(1.26, 1.3),
               NOISY_LOW: transfers(10.8, 20.0), NOISY_HIGH: transfers(13.0, None)},
        batch=Batch(exact=True, result=1, files=100, bytes=102400, seconds=9.5, failed=0),
        unpaced=Unpaced(3, Median(Run(1, 100 * MIB, 1.0), True, []),
                        Median(Run(1, 100 * MIB, 1.5), True, []),
                        Median(Run(1, 100 * MIB, 1.6), True, [])),
        memory=Memory(Run(1, 16 * MIB, 0.5, max_rss_kib=5000, hwm_kib=5000, hwm_open_kib=4000),
                      True),
        latency=Latency(5, 0, 0.0002, 0.004, 0.015, 1000))
    return dataclasses.replace(run, **changes)


OCCASION = Occasion(datetime.datetime(2026, 1, 2, 3, 4), "abc1234", "a machine", 1.0, 2.0, 3.5)


def met(rows, goal_text):
    return {text: m for text, _, m in rows}[goal_text]


class ReportTest(unittest.TestCase):
    def test_sections_in_order(self):
        text = report.render(results(), OCCASION, "## What the traces show\n\nnotes")
        headings = [line for line in text.splitlines() if line.startswith("#")]
        self.assertEqual(headings, [
            "# Benchmarks", "## Setup", "## 1. Clean line", "## 2. Noisy line",
            "## 3. Many small files", "## 4. Unpaced pseudo-terminal", "## 5. Memory and latency",
            "## Goals", "## What the traces show"])
        self.assertIn("The whole run took 3.5 minutes.", text)

    def test_limits_follow_the_constants(self):
        cases = [(Constants(16, 4096, {}), "4096 data bytes in 4112 on the line, 99.6%."),
                 (Constants(8, 1024, {}), "1024 data bytes in 1032 on the line, 99.2%.")]
        for constants, expected in cases:
            with self.subTest(constants=constants):
                self.assertIn(expected, report.render(results(constants=constants), OCCASION))

    def test_a_run_past_its_bound_is_shown_as_such(self):
        text = report.render(results(batch=None, memory=Memory(None, False)), OCCASION)
        self.assertIn("| ZMODEM 1 KiB | 115,200 | did not finish | - | n/a | n/a | no |", text)
        self.assertIn("The batch did not finish within 120 s.", text)
        self.assertIn("- The 16 MiB upload did not finish.", text)

    def test_every_goal_has_a_line_when_every_figure_is_there(self):
        rows = goal_rows(results())
        self.assertEqual([text for text, _, _ in rows], [g.text() for g in GOALS])
        self.assertTrue(all(m for _, _, m in rows), rows)

    def test_goals_judged(self):
        slow_up = "clean 115200 upload: ≥ 98% of the line, ahead of ZMODEM"
        noisy_up = "BER 1e-4 upload: ≥ 70% of the line and byte-exact, ahead of ZMODEM"
        batch = "100 × 1 KiB at 115200: ≥ 85% of the line, no failed call"
        unpaced = "unpaced download: ≥ 0.5 × the plain pty copy's rate"
        memory = "1 GiB upload: peak RSS < 32 MiB"
        fast_copy = Unpaced(3, Median(Run(1, 100 * MIB, 0.5), True, []),
                            Median(Run(1, 100 * MIB, 0.9), True, []),
                            Median(Run(1, 100 * MIB, 1.1), True, []))
        cases = [
            ("below the share", {"lines": {**results().lines, CLEAN_SLOW: transfers(10.3, 10.6)}},
             slow_up),
            ("behind ZMODEM", {"lines": {**results().lines, CLEAN_SLOW: transfers(10.1, 10.05)}},
             slow_up),
            ("not byte-exact", {"lines": {**results().lines,
                                          NOISY_HIGH: transfers(13.0, None, exact=False)}},
             noisy_up),
            ("a failed call", {"batch": Batch(True, 1, 100, 102400, 9.5, failed=1)}, batch),
            ("slower than half the copy", {"unpaced": fast_copy}, unpaced),
            ("too much memory", {"memory": Memory(Run(1, 16 * MIB, 0.5, max_rss_kib=40000), True)},
             memory),
        ]
        for name, change, goal in cases:
            with self.subTest(name):
                self.assertTrue(met(goal_rows(results()), goal))
                self.assertFalse(met(goal_rows(results(**change)), goal))

    def test_a_goal_without_a_figure_is_left_out(self):
        rows = goal_rows(results(memory=Memory(None, False)))
        self.assertNotIn("1 GiB upload: peak RSS < 32 MiB", [text for text, _, _ in rows])
        self.assertEqual(len(rows), len(GOALS) - 1)


if __name__ == "__main__":
    unittest.main()
