"""What the figures must reach: one table of goals, each with its target and how it is measured.
The report's goal lines are made from it."""

from dataclasses import dataclass

from .figures import best_zmodem, efficiency, outcome, pct, times, zmodem_outcome
from .limits import line_rate
from .records import (CADDIS, CLEAN_2400, CLEAN_9600, CLEAN_FAST, CLEAN_SLOW, NOISY_HIGH, NOISY_LOW,
                      SLOW, USB_FTDI, VERY_NOISY, Line)


# --- how a goal is measured: each says its bar in words and judges the results against it -----
# judge gives (the figure as the report shows it, whether the goal is met), or None when the
# run has no figure for it or did not measure its section (the goal is then left out of the
# report).

def ours(transfers, upload):
    return next(t for t in transfers if t.program == CADDIS and t.upload == upload)


@dataclass(frozen=True)
class OnLine:
    """A measure of our transfer on one line in one direction, with ZMODEM's on the same line."""
    line: Line
    upload: bool

    def transfers(self, results):
        """The line's transfers and ours among them; None when the run did not measure the line."""
        transfers = results.lines.get(self.line)
        if transfers is None:
            return None
        return transfers, ours(transfers, self.upload)

    def shown(self, transfers, mine, note=""):
        """Our transfer's outcome (and the note), ZMODEM's beside it."""
        zmodem = zmodem_outcome(transfers, self.upload, self.line.baud)
        return f"{outcome(mine, self.line.baud)}{note} ({zmodem})"


@dataclass(frozen=True)
class LineShare(OnLine):
    """Our share of the line in one setting and direction, beside the better ZMODEM variant."""
    exact: bool = False   # the file must also arrive byte-exact
    ahead: bool = True    # and faster than either ZMODEM variant

    def bar(self, target):
        exact = " and byte-exact" if self.exact else ""
        ahead = ", ahead of ZMODEM" if self.ahead else ""
        return f"≥ {target:.0%} of the line{exact}{ahead}"

    def judge(self, results, target):
        found = self.transfers(results)
        if found is None:
            return None
        transfers, mine = found
        e = efficiency(mine, self.line.baud)
        z = best_zmodem(transfers, self.upload, self.line.baud)
        met = (e is not None and e >= target and (not self.ahead or z is None or e > z)
               and (mine.exact or not self.exact))
        return self.shown(transfers, mine), met


@dataclass(frozen=True)
class Completes(OnLine):
    """The transfer ends byte-exact within its bound, however long it takes; its share of the
    line is shown beside ZMODEM's, or how each ended."""

    def bar(self, target):
        return "completes byte-exact (share of the line shown)"

    def judge(self, results, target):
        found = self.transfers(results)
        if found is None:
            return None
        transfers, mine = found
        note = ", not byte-exact" if mine.finished and not mine.exact else ""
        return self.shown(transfers, mine, note), mine.finished and mine.exact


@dataclass(frozen=True)
class BatchShare:
    """A small-file batch's share of the 115200-baud line: one call per file, or one call."""
    field: str = "batch"

    def bar(self, target):
        return f"≥ {target:.0%} of the line, no failed call"

    def judge(self, results, target):
        batch = getattr(results, self.field)
        if not batch or not batch.seconds:
            return None
        e = batch.bytes / batch.seconds / line_rate(SLOW)
        return pct(e), e >= target and batch.failed == 0 and batch.exact


@dataclass(frozen=True)
class LinksRatio:
    """Several links at once against one: their payload rate together over one link's."""

    def bar(self, target):
        return f"together ≥ {target:g} × one link, byte-exact"

    def judge(self, results, target):
        pair = results.links
        if not pair or any(r is None or not r.seconds for r in pair):
            return None
        one, many = pair
        ratio = many.rate / one.rate
        return (f"{ratio:.2f} ×", ratio >= target and many.exact and one.exact
                and many.failed == 0)


@dataclass(frozen=True)
class UnpacedRatio:
    """An unpaced transfer's rate over the plain pty copy's, both the median run."""
    direction: str  # "upload" or "download"

    def bar(self, target):
        return f"≥ {target:g} × the plain pty copy's rate"

    def judge(self, results, target):
        if results.unpaced is None:
            return None
        copy = results.unpaced.copy.run
        ours = getattr(results.unpaced, self.direction).run
        if not (copy and copy.ok and ours and ours.ok):
            return None
        ratio = ours.rate / copy.rate
        return f"{ratio:.2f}", ratio >= target


@dataclass(frozen=True)
class PeakRss:
    """Peak resident memory of the driver during the large upload, in MiB."""

    def bar(self, target):
        return f"peak RSS < {target:g} MiB"

    def judge(self, results, target):
        if results.memory is None:
            return None
        run = results.memory.run
        if not (run and run.ok):
            return None
        return f"{run.max_rss_kib / 1024:.1f} MiB", run.max_rss_kib < target * 1024


@dataclass(frozen=True)
class CorpusShare:
    """One content kind's original bytes per second over the line's raw rate, with compression
    as the ends agree to it, byte-exact; ZMODEM's on the same file beside it. A target of 1 or
    more is a multiple of the line, less a share of it."""
    kind: str
    line: Line
    upload: bool

    @staticmethod
    def shown(target):
        return times if target >= 1 else pct

    def bar(self, target):
        bar = f"{target:g} × the line" if target >= 1 else f"{target:.0%} of the line"
        return f"≥ {bar}, byte-exact"

    def judge(self, results, target):
        transfers = results.corpus.get((self.kind, self.line))
        if transfers is None:
            return None
        show = self.shown(target)
        mine = ours(transfers, self.upload)
        e = efficiency(mine, self.line.baud)
        figure = mine.failure if e is None else show(e)
        if mine.finished and not mine.exact:
            figure += ", not byte-exact"
        z = best_zmodem(transfers, self.upload, self.line.baud)
        zmodem = "did not finish" if z is None else show(z)
        return f"{figure} (ZMODEM {zmodem})", e is not None and e >= target and mine.exact


@dataclass(frozen=True)
class Goal:
    what: str      # the scenario the goal is about
    target: object  # the bar, in the unit of how; None where how is the whole bar
    how: object    # one of the measures above

    def text(self):
        return f"{self.what}: {self.how.bar(self.target)}"


# The compression section's goals: compressible kinds on both of its lines, random data on the
# clean one (where nothing is lost to the line, so what compression costs would show).
CORPUS_GOAL_LINES = ((CLEAN_SLOW, "clean 115200"), (NOISY_LOW, "BER 1e-5 115200"))

GOALS = [
    Goal("clean 115200 upload", 0.98, LineShare(CLEAN_SLOW, upload=True)),
    Goal("clean 115200 download", 0.98, LineShare(CLEAN_SLOW, upload=False)),
    Goal("clean 921600 upload", 0.98, LineShare(CLEAN_FAST, upload=True)),
    Goal("clean 921600 download", 0.98, LineShare(CLEAN_FAST, upload=False)),
    Goal("BER 1e-5 upload", 0.90, LineShare(NOISY_LOW, upload=True)),
    Goal("BER 1e-5 download", 0.90, LineShare(NOISY_LOW, upload=False)),
    Goal("BER 1e-4 upload", 0.70, LineShare(NOISY_HIGH, upload=True, exact=True)),
    Goal("BER 1e-4 download", 0.70, LineShare(NOISY_HIGH, upload=False, exact=True)),
    Goal("clean 9600 upload", 0.97, LineShare(CLEAN_9600, upload=True, ahead=False)),
    Goal("clean 9600 download", 0.97, LineShare(CLEAN_9600, upload=False, ahead=False)),
    Goal("clean 2400 upload", 0.95, LineShare(CLEAN_2400, upload=True, ahead=False)),
    Goal("clean 2400 download", 0.95, LineShare(CLEAN_2400, upload=False, ahead=False)),
    Goal("BER 1e-3 64 KiB upload", None, Completes(VERY_NOISY, upload=True)),
    Goal("BER 1e-3 64 KiB download", None, Completes(VERY_NOISY, upload=False)),
    Goal("100 × 1 KiB at 115200", 0.85, BatchShare()),
    Goal("100 × 1 KiB at 115200 in one batch call", 0.97, BatchShare("batch_call")),
    Goal("4 links at once at 115200", 3.9, LinksRatio()),
    Goal("unpaced upload", 0.5, UnpacedRatio("upload")),
    Goal("unpaced download", 0.5, UnpacedRatio("download")),
    Goal("1 GiB upload", 32, PeakRss()),
    Goal("921600 behind a 16 ms FTDI adapter upload", 0.97,
         LineShare(USB_FTDI, upload=True, exact=True, ahead=False)),
    Goal("921600 behind a 16 ms FTDI adapter download", 0.97,
         LineShare(USB_FTDI, upload=False, exact=True, ahead=False)),
] + [
    Goal(f"{kind}, {where} {'upload' if upload else 'download'}", target,
         CorpusShare(kind, line, upload))
    for kind, lines, target in (("scan-log", CORPUS_GOAL_LINES, 3.0),
                                ("price-list", CORPUS_GOAL_LINES, 3.0),
                                ("random", CORPUS_GOAL_LINES[:1], 0.99))
    for line, where in lines
    for upload in (True, False)
]


def goal_rows(results, goals=GOALS):
    """(goal line, measured, met) for each goal the run has a figure for, in table order."""
    rows = []
    for goal in goals:
        judged = goal.how.judge(results, goal.target)
        if judged is not None:
            rows.append((goal.text(), *judged))
    return rows
