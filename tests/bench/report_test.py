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
from caddisbench.records import (CADDIS, CADDIS_PLAIN, CLEAN_2400, CLEAN_9600,  # noqa: E402
                                 CLEAN_FAST, CLEAN_SLOW, CORPUS_KINDS, CORPUS_LINES, KIB, MIB,
                                 NOISY_2400, NOISY_9600, NOISY_HIGH, NOISY_HIGH_UART,
                                 NOISY_LOW, SECTIONS, USB_CDC_ACM, USB_FTDI, USB_LINES,
                                 VERY_NOISY, VERY_NOISY_UART, Batch, Codec, Constants, Latency,
                                 Links, Median, Memory, Occasion, Results, Run, Setup, Transfer, Unpaced,
                                 pick_sections)

SIZE = 115200  # ten seconds of a 115200-baud line


def transfers(ours_seconds, zmodem_seconds, exact=True, size=SIZE, ours_failure="did not finish"):
    """Ours and both ZMODEM variants, both ways; None seconds for a run that did not finish."""
    out = []
    for upload in (True, False):
        out.append(Transfer(CADDIS, upload, size, ours_seconds, exact,
                            None if ours_seconds else ours_failure))
        for label in ("ZMODEM 1 KiB", "ZMODEM 8 KiB (-8)"):
            out.append(Transfer(label, upload, size, zmodem_seconds, zmodem_seconds is not None,
                                None if zmodem_seconds else "did not finish"))
    return out


def shares(line, size, ours, zmodem, **more):
    """transfers() from shares of the line (None: did not finish) rather than seconds."""
    def seconds(share):
        return None if share is None else size / (line.baud / 10) / share
    return transfers(seconds(ours), seconds(zmodem), size=size, **more)


LOW_BAUD_LINES = {CLEAN_9600: shares(CLEAN_9600, 32 * KIB, 0.985, 0.96),
                  NOISY_9600: shares(NOISY_9600, 32 * KIB, 0.91, 0.5),
                  CLEAN_2400: shares(CLEAN_2400, 8 * KIB, 0.97, 0.95),
                  NOISY_2400: shares(NOISY_2400, 8 * KIB, 0.9, 0.45)}
VERY_NOISY_RUNS = shares(VERY_NOISY, 64 * KIB, 0.4, None)
USB_RUNS = {USB_FTDI: shares(USB_FTDI, 4 * MIB, 0.975, 0.9),
            USB_CDC_ACM: shares(USB_CDC_ACM, 4 * MIB, 0.99, 0.95)}


def corpus_runs(line, ours, zmodem, plain=None, exact=True, size=512 * KIB):
    """One kind on one line from shares (None: did not finish): ours, ours without compression
    when plain is given, and ZMODEM 8 KiB, both ways."""
    def run(program, upload, share, ok=True):
        seconds = None if share is None else size / (line.baud / 10) / share
        return Transfer(program, upload, size, seconds, seconds is not None and ok,
                        None if seconds else "failed: 2000")
    out = []
    for upload in (True, False):
        out.append(run(CADDIS, upload, ours, exact))
        if plain is not None:
            out.append(run(CADDIS_PLAIN, upload, plain))
        out.append(run("ZMODEM 8 KiB (-8)", upload, zmodem))
    return out


CORPUS_SHARES = {"scan-log": 3.9, "price-list": 4.4, "text": 3.5, "firmware": 1.55,
                 "random": 0.992}
CORPUS = {(kind, line): corpus_runs(line, share * (1 if line.ber == 0 else 0.93),
                                    0.97 if line.ber == 0 else 0.5,
                                    plain=0.993 if kind == "random" else None)
          for kind, share in CORPUS_SHARES.items() for line in CORPUS_LINES}
CODEC = [Codec(kind, 1, 524288, int(524288 / CORPUS_SHARES[kind]), 130, CORPUS_SHARES[kind],
               5, 40.0, 8.0, 0.5, 3.5, 6, 131072) for kind in CORPUS_KINDS]


def results(**changes):
    """A run that meets every goal, with the given parts replaced."""
    run = Results(
        setup=Setup(seed=1, jobs=6, unpaced_size=8 * MIB, memory_size=16 * MIB,
                    bounds={VERY_NOISY: 120.0}, corpus_size=512 * KIB),
        constants=Constants(frame_overhead=16, max_chunk=4096, baud_codes={115200: 13}),
        lines={CLEAN_SLOW: transfers(10.1, 10.4), CLEAN_FAST: transfers(1.26, 1.3),
               NOISY_LOW: transfers(10.8, 20.0), NOISY_HIGH: transfers(13.0, None),
               NOISY_HIGH_UART: transfers(14.0, None),
               **LOW_BAUD_LINES, VERY_NOISY: VERY_NOISY_RUNS,
               VERY_NOISY_UART: shares(VERY_NOISY_UART, 64 * KIB, None, None, exact=False,
                                       ours_failure="failed: 2000"),
               **USB_RUNS},
        batch=Batch(exact=True, result=1, files=100, bytes=102400, seconds=9.5, failed=0),
        batch_call=Batch(exact=True, result=1, files=100, bytes=102400, seconds=9.1, failed=0),
        links=(Links(True, 1, 1, 0, 262144, 23.0), Links(True, 1, 4, 0, 4 * 262144, 23.2)),
        unpaced=Unpaced(3, Median(Run(1, 100 * MIB, 1.0), True, []),
                        Median(Run(1, 100 * MIB, 1.5), True, []),
                        Median(Run(1, 100 * MIB, 1.6), True, [])),
        memory=Memory(Run(1, 16 * MIB, 0.5, max_rss_kib=5000, hwm_kib=5000, hwm_open_kib=4000),
                      True),
        latency=Latency(5, 0, 0.0002, 0.004, 0.015, 1000),
        corpus=CORPUS, codec=CODEC)
    return dataclasses.replace(run, **changes)


OCCASION = Occasion(datetime.datetime(2026, 1, 2, 3, 4), "abc1234", "a machine", 1.0, 2.0, 3.5)


def met(rows, goal_text):
    return {text: m for text, _, m in rows}[goal_text]


def measured(rows, goal_text):
    return {text: shown for text, shown, _ in rows}[goal_text]


def only(*sections):
    """A run of some sections: the others' records are empty."""
    run = results(sections=sections, batch=None, batch_call=None, links=None, unpaced=None,
                  memory=None, latency=None)
    if "corpus" not in sections:
        run.corpus, run.codec = {}, None
    run.lines = {line: runs for line, runs in run.lines.items()
                 if (line in LOW_BAUD_LINES and "low-baud" in sections)
                 or (line in (VERY_NOISY, VERY_NOISY_UART) and "very-noisy" in sections)
                 or (line in USB_LINES and "usb-adapter" in sections)}
    return run


CLEAN_9600_UP = "clean 9600 upload: ≥ 97% of the line"
CLEAN_2400_DOWN = "clean 2400 download: ≥ 95% of the line"
VERY_NOISY_UP = "BER 1e-3 64 KiB upload: completes byte-exact (share of the line shown)"
VERY_NOISY_DOWN = "BER 1e-3 64 KiB download: completes byte-exact (share of the line shown)"
SCAN_CLEAN_UP = "scan-log, clean 115200 upload: ≥ 3 × the line, byte-exact"
PRICE_NOISY_DOWN = "price-list, BER 1e-5 115200 download: ≥ 3 × the line, byte-exact"
RANDOM_CLEAN_UP = "random, clean 115200 upload: ≥ 99% of the line, byte-exact"
FTDI_UP = "921600 behind a 16 ms FTDI adapter upload: ≥ 97% of the line and byte-exact"
FTDI_DOWN = "921600 behind a 16 ms FTDI adapter download: ≥ 97% of the line and byte-exact"


def with_corpus(kind, line, runs):
    return {"corpus": {**CORPUS, (kind, line): runs}}


class ReportTest(unittest.TestCase):
    def test_sections_in_order(self):
        text = report.render(results(), OCCASION, "## What the traces show\n\nnotes")
        headings = [line for line in text.splitlines() if line.startswith("#")]
        self.assertEqual(headings, [
            "# Benchmarks", "## Setup", "## 1. Clean line", "## 2. Noisy line",
            "## 3. Low baud rates", "## 4. A very noisy line", "## 5. Many small files",
            "## 6. Several links at once", "## 7. Unpaced pseudo-terminal",
            "## 8. Memory and latency", "## 9. Compressed data", "## 10. A USB serial adapter",
            "## Goals", "## What the traces show"])
        self.assertIn("The whole run took 3.5 minutes.", text)
        self.assertNotIn("Only some sections were measured", text)

    def test_a_run_of_some_sections_shows_only_them_and_their_goals(self):
        text = report.render(only("low-baud", "very-noisy"), OCCASION)
        headings = [line for line in text.splitlines() if line.startswith("#")]
        self.assertEqual(headings, ["# Benchmarks", "## Setup", "## 3. Low baud rates",
                                    "## 4. A very noisy line", "## Goals"])
        self.assertIn("Only some sections were measured in this run: low-baud, very-noisy.", text)
        rows = goal_rows(only("low-baud", "very-noisy"))
        self.assertEqual([text for text, _, _ in rows], [
            CLEAN_9600_UP, "clean 9600 download: ≥ 97% of the line",
            "clean 2400 upload: ≥ 95% of the line", CLEAN_2400_DOWN, VERY_NOISY_UP,
            VERY_NOISY_DOWN])
        self.assertEqual([g.text() for g in GOALS if "1e-3" in g.what],
                         [VERY_NOISY_UP, VERY_NOISY_DOWN])
        self.assertEqual([text for text, _, _ in goal_rows(only("very-noisy"))],
                         [VERY_NOISY_UP, VERY_NOISY_DOWN])

    def test_low_baud_and_very_noisy_sections_say_sizes_and_bound(self):
        text = report.render(results(), OCCASION)
        self.assertIn("32 KiB at 9600 baud (34 s of line time), 8 KiB at 2400 baud (34 s of line "
                      "time)", text)
        self.assertIn("| 2,400 | 0 | upload (PDC→PC) | **Caddis** | 8,192 | 35.19 | 233 | 97.0% "
                      "| 1.021 | yes |", text)
        self.assertIn("64 KiB each way at 115200 baud with BER 0.001: 0.8% of bytes arrive "
                      "damaged; each run had 120 s before it was stopped.", text)
        self.assertIn("| 115,200 | 0.001 | data | download (PC→PDC) | ZMODEM 1 KiB | 65,536 | did "
                      "not finish | - | n/a | n/a | no |", text)

    def test_noisy_sections_show_each_error_model_beside_its_limit(self):
        text = report.render(results(), OCCASION)
        self.assertIn("| 115,200 | 0.0001 | uart | upload (PDC→PC) | **Caddis** | 115,200 | 14.00 "
                      "| 8,229 | 71.4% | n/a | yes |", text)
        self.assertIn("| 115,200 | 0.001 | uart | upload (PDC→PC) | **Caddis** | 65,536 | failed: "
                      "2000 | - | n/a | n/a | no |", text)
        # Noise on ten bits a character rather than eight: a lower limit for the same BER.
        self.assertIn("- BER 0.0001 (data): with selective repeat and the best fixed frame (128 "
                      "data bytes), at most 79.2% of the line.", text)
        self.assertIn("- BER 0.0001 (uart): with selective repeat and the best fixed frame (128 "
                      "data bytes), at most 77.0% of the line.", text)
        self.assertNotIn("- BER 1e-05 (uart)", text)  # a line not measured has no limit line

    def test_section_names(self):
        cases = [("low-baud", ("low-baud",)),
                 ("very-noisy, low-baud", ("low-baud", "very-noisy")),
                 (",".join(reversed(SECTIONS)), SECTIONS)]
        for text, expected in cases:
            with self.subTest(text):
                self.assertEqual(pick_sections(text), expected)
        for text in ("", " , ", "low-baud,slow"):
            with self.subTest(text):
                with self.assertRaises(ValueError):
                    pick_sections(text)

    def test_limits_follow_the_constants(self):
        cases = [(Constants(16, 4096, {}), "4096 data bytes in 4112 on the line, 99.6%."),
                 (Constants(8, 1024, {}), "1024 data bytes in 1032 on the line, 99.2%.")]
        for constants, expected in cases:
            with self.subTest(constants=constants):
                self.assertIn(expected, report.render(results(constants=constants), OCCASION))

    def test_a_run_past_its_bound_is_shown_as_such(self):
        text = report.render(results(batch=None, memory=Memory(None, False)), OCCASION)
        self.assertIn("| ZMODEM 1 KiB | 115,200 | did not finish | - | n/a | n/a | no |", text)
        self.assertIn("| one `Req_UploadFile` per file | did not finish within 120 s |", text)
        self.assertIn("- The 16 MiB upload did not finish.", text)

    def test_every_goal_has_a_line_when_every_figure_is_there(self):
        rows = goal_rows(results())
        self.assertEqual([text for text, _, _ in rows], [g.text() for g in GOALS])
        self.assertTrue(all(m for _, _, m in rows), rows)

    def test_goals_judged(self):
        slow_up = "clean 115200 upload: ≥ 98% of the line, ahead of ZMODEM"
        noisy_up = "BER 1e-4 upload: ≥ 70% of the line and byte-exact, ahead of ZMODEM"
        batch = "100 × 1 KiB at 115200: ≥ 85% of the line, no failed call"
        batch_call = "100 × 1 KiB at 115200 in one batch call: ≥ 97% of the line, no failed call"
        links = "4 links at once at 115200: together ≥ 3.9 × one link, byte-exact"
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
            ("one call below its share", {"batch_call": Batch(True, 1, 100, 102400, 9.5)},
             batch_call),
            ("one call not byte-exact", {"batch_call": Batch(False, 1, 100, 102400, 9.1)},
             batch_call),
            ("four links share one line's worth",
             {"links": (Links(True, 1, 1, 0, 262144, 23.0), Links(True, 1, 4, 0, 4 * 262144, 30.0))},
             links),
            ("a link not byte-exact",
             {"links": (Links(True, 1, 1, 0, 262144, 23.0), Links(False, 1, 4, 0, 4 * 262144, 23.2))},
             links),
            ("slower than half the copy", {"unpaced": fast_copy}, unpaced),
            ("too much memory", {"memory": Memory(Run(1, 16 * MIB, 0.5, max_rss_kib=40000), True)},
             memory),
            ("9600 below its share", {"lines": {
                **results().lines, CLEAN_9600: shares(CLEAN_9600, 32 * KIB, 0.965, 0.9)}},
             CLEAN_9600_UP),
            ("2400 past its bound", {"lines": {
                **results().lines, CLEAN_2400: shares(CLEAN_2400, 8 * KIB, None, 0.95)}},
             CLEAN_2400_DOWN),
            ("1e-3 link gave up", {"lines": {
                **results().lines,
                VERY_NOISY: shares(VERY_NOISY, 64 * KIB, None, None, ours_failure="failed: 2000")}},
             VERY_NOISY_DOWN),
            ("1e-3 not byte-exact", {"lines": {
                **results().lines, VERY_NOISY: shares(VERY_NOISY, 64 * KIB, 0.4, None,
                                                      exact=False)}}, VERY_NOISY_UP),
        ]
        for name, change, goal in cases:
            with self.subTest(name):
                self.assertTrue(met(goal_rows(results()), goal))
                self.assertFalse(met(goal_rows(results(**change)), goal))

    def test_low_baud_goals_ask_for_a_share_only_and_show_how_each_ended(self):
        behind_zmodem = results(lines={**results().lines,
                                       CLEAN_9600: shares(CLEAN_9600, 32 * KIB, 0.975, 0.98)})
        cases = [(results(), VERY_NOISY_UP, "40.0% (ZMODEM did not finish)", True),
                 (behind_zmodem, CLEAN_9600_UP, "97.5% (ZMODEM 98.0%)", True),
                 (results(lines={**results().lines, CLEAN_2400: shares(CLEAN_2400, 8 * KIB, None,
                                                                       0.95)}),
                  CLEAN_2400_DOWN, "did not finish (ZMODEM 95.0%)", False),
                 (results(lines={**results().lines, VERY_NOISY: shares(
                     VERY_NOISY, 64 * KIB, None, None, ours_failure="failed: 2000")}),
                  VERY_NOISY_DOWN, "failed: 2000 (ZMODEM did not finish)", False),
                 (results(lines={**results().lines, VERY_NOISY: shares(
                     VERY_NOISY, 64 * KIB, 0.4, 0.1, exact=False)}),
                  VERY_NOISY_UP, "40.0%, not byte-exact (ZMODEM 10.0%)", False)]
        for run, goal, shown, expected in cases:
            with self.subTest(shown):
                rows = goal_rows(run)
                self.assertEqual(measured(rows, goal), shown)
                self.assertEqual(met(rows, goal), expected)

    def test_corpus_section_shows_multiples_of_the_line_and_processor_time(self):
        text = report.render(results(), OCCASION)
        self.assertIn("512 KiB of each kind of seeded content", text)
        # 512 KiB at 3.9 times 11,520 B/s: 11.67 s.
        self.assertIn("| scan-log | 0 | upload (PDC→PC) | **Caddis** | 524,288 | 11.67 | 44,928 "
                      "| 3.90 × | yes |", text)
        self.assertIn("| random | 1e-05 | download (PC→PDC) | Caddis, compression off | 524,288 |",
                      text)
        self.assertIn("- random, clean, upload: 99.2% of the line with compression offered, 99.3% "
                      "with `LINK_RT_COMPRESSION=0` (with ÷ without: 0.999).", text)
        # 524288 / (134432 + 130 × 16) = 3.84: the frames' overhead bounds what the ratio gives.
        self.assertIn("| scan-log | 3.90 | 3.84 × | 40.0 | 8.0 | 0.5 | 3.5 | yes |", text)
        self.assertIn("zstd level 6, a 128 KiB window", text)
        self.assertIn("the median of 5 rounds", text)

    def test_a_failed_corpus_run_shows_how_it_ended(self):
        failed = Codec("text", result=0)
        run = results(codec=[failed] + CODEC[1:],
                      **with_corpus("scan-log", CLEAN_SLOW, corpus_runs(CLEAN_SLOW, None, 0.97)))
        text = report.render(run, OCCASION)
        self.assertIn("| scan-log | 0 | upload (PDC→PC) | **Caddis** | 524,288 | failed: 2000 | - "
                      "| n/a | no |", text)
        self.assertIn("| text | failed | | | | | | no |", text)
        self.assertEqual(measured(goal_rows(run), SCAN_CLEAN_UP), "failed: 2000 (ZMODEM 0.97 ×)")

    def test_corpus_goals_judged(self):
        cases = [
            ("scan log below three times the line",
             with_corpus("scan-log", CLEAN_SLOW, corpus_runs(CLEAN_SLOW, 2.95, 0.97)),
             SCAN_CLEAN_UP, "2.95 × (ZMODEM 0.97 ×)"),
            ("price list not byte-exact",
             with_corpus("price-list", NOISY_LOW, corpus_runs(NOISY_LOW, 4.0, 0.5, exact=False)),
             PRICE_NOISY_DOWN, "4.00 ×, not byte-exact (ZMODEM 0.50 ×)"),
            ("random below 99% of the line",
             with_corpus("random", CLEAN_SLOW, corpus_runs(CLEAN_SLOW, 0.985, 0.97, plain=0.99)),
             RANDOM_CLEAN_UP, "98.5% (ZMODEM 97.0%)"),
        ]
        for name, change, goal, shown in cases:
            with self.subTest(name):
                self.assertTrue(met(goal_rows(results()), goal))
                rows = goal_rows(results(**change))
                self.assertFalse(met(rows, goal))
                self.assertEqual(measured(rows, goal), shown)

    def test_a_run_of_the_corpus_alone_has_only_its_goals(self):
        run = only("corpus")
        text = report.render(run, OCCASION)
        headings = [line for line in text.splitlines() if line.startswith("#")]
        self.assertEqual(headings, ["# Benchmarks", "## Setup", "## 9. Compressed data",
                                    "## Goals"])
        goal_texts = [text for text, _, _ in goal_rows(run)]
        self.assertEqual(len(goal_texts), 10)
        self.assertTrue(all(t.split(",")[0] in ("scan-log", "price-list", "random")
                            for t in goal_texts), goal_texts)
        self.assertIn(SCAN_CLEAN_UP, goal_texts)
        self.assertIn(RANDOM_CLEAN_UP, goal_texts)

    def test_usb_adapter_section_shows_each_adapter_beside_zmodem(self):
        run = only("usb-adapter")
        text = report.render(run, OCCASION)
        headings = [line for line in text.splitlines() if line.startswith("#")]
        self.assertEqual(headings, ["# Benchmarks", "## Setup", "## 10. A USB serial adapter",
                                    "## Goals"])
        self.assertIn("4 MiB each way on a clean line at 921600 baud", text)
        # 4 MiB at 97.5% of 92,160 B/s: 46.68 s; ZMODEM's best at 90%.
        self.assertIn("| 921,600 | FTDI (62-byte packets, 16 ms) | upload (PDC→PC) | **Caddis** | "
                      "4,194,304 | 46.68 | 89,856 | 97.5% | 1.083 | yes |", text)
        self.assertIn("| 921,600 | CDC-ACM (64-byte packets, 1 ms) | download (PC→PDC) | ZMODEM "
                      "8 KiB (-8) |", text)
        self.assertEqual([text for text, _, _ in goal_rows(run)], [FTDI_UP, FTDI_DOWN])

    def test_usb_adapter_goals_judged(self):
        cases = [("below 97%", shares(USB_FTDI, 4 * MIB, 0.965, 0.9), FTDI_UP,
                  "96.5% (ZMODEM 90.0%)"),
                 ("not byte-exact", shares(USB_FTDI, 4 * MIB, 0.98, 0.9, exact=False), FTDI_DOWN,
                  "98.0% (ZMODEM 90.0%)"),
                 ("past its bound", shares(USB_FTDI, 4 * MIB, None, 0.9), FTDI_UP,
                  "did not finish (ZMODEM 90.0%)")]
        # Behind ZMODEM is no failure here: the goal is a share of the line.
        behind = goal_rows(results(lines={**results().lines,
                                          USB_FTDI: shares(USB_FTDI, 4 * MIB, 0.975, 0.98)}))
        self.assertTrue(met(behind, FTDI_UP))
        for name, runs, goal, shown in cases:
            with self.subTest(name):
                rows = goal_rows(results(lines={**results().lines, USB_FTDI: runs}))
                self.assertFalse(met(rows, goal))
                self.assertEqual(measured(rows, goal), shown)

    def test_a_goal_without_a_figure_is_left_out(self):
        rows = goal_rows(results(memory=Memory(None, False)))
        self.assertNotIn("1 GiB upload: peak RSS < 32 MiB", [text for text, _, _ in rows])
        self.assertEqual(len(rows), len(GOALS) - 1)


if __name__ == "__main__":
    unittest.main()
