"""What a benchmark run measured, as typed records: measure.py makes them, report.py reads them."""

import dataclasses
import datetime
from dataclasses import dataclass
from typing import Optional

KIB = 1024
MIB = 1024 * KIB

SLOW, FAST = 115200, 921600
CADDIS = "Caddis"

# The report's sections in their order; bench/run --sections measures some of them alone.
SECTIONS = ("clean", "noisy", "low-baud", "very-noisy", "small-files", "links", "unpaced",
            "memory-latency", "corpus", "usb-adapter")


def pick_sections(text):
    """Section names separated by commas, in the report's order whatever order they came in."""
    names = {name.strip() for name in text.split(",") if name.strip()}
    if not names:
        raise ValueError("no section named")
    unknown = names - set(SECTIONS)
    if unknown:
        raise ValueError(f"unknown section {', '.join(sorted(unknown))}; "
                         f"choose from {', '.join(SECTIONS)}")
    return tuple(name for name in SECTIONS if name in names)


def from_figures(cls, figures, **more):
    """A record of cls from a linkbench figures line, taking the fields it names."""
    names = {f.name for f in dataclasses.fields(cls)}
    return cls(**{k: v for k, v in figures.items() if k in names}, **more)


@dataclass(frozen=True)
class Constants:
    """The protocol's figures, as `linkbench constants` reports them."""
    frame_overhead: int
    max_chunk: int
    baud_codes: dict  # rate -> TX_OpenPort's code

    @classmethod
    def from_json(cls, figures):
        return cls(frame_overhead=int(figures["frame_overhead"]),
                   max_chunk=int(figures["max_chunk"]),
                   baud_codes={int(rate): int(code)
                               for rate, code in figures["baud_codes"].items()})


@dataclass(frozen=True)
class Adapter:
    """A USB serial adapter before the PC's end (linesim --latency, --packet)."""
    name: str
    latency_ms: float
    packet: int

    def text(self):
        return f"{self.name} ({self.packet}-byte packets, {self.latency_ms:g} ms)"


FTDI = Adapter("FTDI", 16, 62)      # its latency timer's default
CDC_ACM = Adapter("CDC-ACM", 1, 64)


@dataclass(frozen=True)
class Line:
    """A simulated line setting; clean lines have ber 0. errors: the bits noise reaches (linesim
    --errors): "data", the eight data bits, or "uart", all ten read by a modelled UART.
    adapter: a USB serial adapter before the PC's end, or None."""
    kind: str  # "clean" or "noisy"
    baud: int
    ber: float
    errors: str = "data"
    adapter: Optional[Adapter] = None

    def key(self):
        model = " uart" if self.errors == "uart" else ""
        usb = f" {self.adapter.name} {self.adapter.latency_ms:g} ms" if self.adapter else ""
        return f"{self.kind} {self.baud} {self.ber:g}{model}{usb}"


CLEAN_SLOW = Line("clean", SLOW, 0.0)
CLEAN_FAST = Line("clean", FAST, 0.0)
NOISY_LOW = Line("noisy", SLOW, 1e-5)
NOISY_HIGH = Line("noisy", SLOW, 1e-4)
CLEAN_9600 = Line("clean", 9600, 0.0)
NOISY_9600 = Line("noisy", 9600, 1e-5)
CLEAN_2400 = Line("clean", 2400, 0.0)
NOISY_2400 = Line("noisy", 2400, 1e-5)
LOW_BAUD = (CLEAN_9600, NOISY_9600, CLEAN_2400, NOISY_2400)
VERY_NOISY = Line("noisy", SLOW, 1e-3)
# The same noise on all ten bits of each character, read by a UART (framing errors, slips).
NOISY_LOW_UART = Line("noisy", SLOW, 1e-5, "uart")
NOISY_HIGH_UART = Line("noisy", SLOW, 1e-4, "uart")
VERY_NOISY_UART = Line("noisy", SLOW, 1e-3, "uart")
# 921600 baud behind the adapters most PCs meet: an FTDI chip at its default latency timer and
# a CDC-ACM device.
USB_FTDI = Line("clean", FAST, 0.0, adapter=FTDI)
USB_CDC_ACM = Line("clean", FAST, 0.0, adapter=CDC_ACM)
USB_LINES = (USB_FTDI, USB_CDC_ACM)

# The compression section: seeded content of these kinds (linkbench corpus) on these lines, ours
# with compression as the library offers it, and without it on the kinds of CORPUS_PLAIN.
CORPUS_KINDS = ("scan-log", "price-list", "text", "firmware", "random")
CORPUS_LINES = (CLEAN_SLOW, NOISY_LOW)
CORPUS_PLAIN = ("random",)
CADDIS_PLAIN = "Caddis, compression off"


@dataclass
class Transfer:
    """One file over a simulated line, by our link or a ZMODEM variant."""
    program: str           # CADDIS or a ZMODEM variant's label
    upload: bool           # PDC to PC; else PC to PDC
    bytes: int
    seconds: Optional[float]  # None unless it finished
    exact: bool
    failure: Optional[str]    # "did not finish" or "failed: N"; None when it finished
    line: str = ""            # what linesim printed as it stopped

    @property
    def finished(self):
        return self.seconds is not None


@dataclass
class Run:
    """One linkbench figures line: a transfer through the library, or the plain pty copy."""
    result: Optional[int] = None  # 1 is success; None when the link did not open
    bytes: int = 0
    seconds: float = 0.0
    max_rss_kib: Optional[int] = None
    hwm_kib: Optional[int] = None
    hwm_open_kib: Optional[int] = None

    @property
    def ok(self):
        return self.result == 1

    @property
    def rate(self):
        return self.bytes / self.seconds


@dataclass
class Batch:
    """Many small files, one call each, on one open link."""
    exact: bool
    result: Optional[int] = None  # 1, or the last failure's code; None if the link did not open
    files: int = 0
    bytes: int = 0
    seconds: Optional[float] = None  # None when the link did not open
    failed: int = 0


@dataclass
class Links:
    """One file over several links at once, one line and one emulator each."""
    exact: bool
    result: Optional[int] = None
    links: int = 0
    failed: int = 0
    bytes: int = 0  # of all the links together
    seconds: Optional[float] = None

    @property
    def rate(self):
        return self.bytes / self.seconds


@dataclass
class Median:
    """The run with the median time of several, byte-exact only if every run was."""
    run: Optional[Run]  # None unless every run succeeded
    exact: bool
    runs: list          # every run, None for one past its time bound


@dataclass
class Unpaced:
    rounds: int
    copy: Median
    upload: Median
    download: Median


@dataclass
class Memory:
    run: Optional[Run]  # None when it did not finish
    exact: bool


@dataclass
class Latency:
    repeats: int
    failures: int
    open_median_seconds: float
    exists_median_seconds: float
    list_median_seconds: float
    list_entries: int


@dataclass
class Codec:
    """`linkbench codec`: one kind's stream made and taken in memory, processor time per MiB of
    the original data on each end (median of the rounds), compressed and plain."""
    kind: str
    result: Optional[int] = None  # 1 when every round came out byte-exact
    bytes: int = 0
    payload_bytes: int = 0        # the compressed stream's frame payloads together
    frames: int = 0
    ratio: float = 0.0            # bytes / payload_bytes
    rounds: int = 0
    compress_ms_per_mib: float = 0.0  # the sender, compressing
    expand_ms_per_mib: float = 0.0    # the receiver, expanding
    plain_send_ms_per_mib: float = 0.0
    plain_receive_ms_per_mib: float = 0.0
    level: int = 0
    window_bytes: int = 0

    @property
    def ok(self):
        return self.result == 1


@dataclass
class Setup:
    """How the run was made, as the report states it."""
    seed: int
    jobs: int
    unpaced_size: int
    memory_size: int
    bounds: dict = dataclasses.field(default_factory=dict)  # Line -> each transfer's bound in s
    corpus_size: int = 0  # bytes of each kind in the compression section


@dataclass
class Results:
    """One run's records. A section the run left out (see sections) has no lines and None."""
    setup: Setup
    constants: Constants
    lines: dict                # Line -> list of Transfer, in run order
    batch: Optional[Batch]     # None when it did not finish within its bound
    unpaced: Optional[Unpaced]
    memory: Optional[Memory]
    latency: Optional[Latency]
    sections: tuple = SECTIONS  # the sections measured, in report order
    batch_call: Optional[Batch] = None  # the same files in one pdclink_get_files call
    links: Optional[tuple] = None       # (one link, four links), or None
    corpus: dict = dataclasses.field(default_factory=dict)  # (kind, Line) -> list of Transfer
    codec: Optional[list] = None  # a Codec for each kind, or None


@dataclass
class Occasion:
    """Where and when the run was made: the report's first lines."""
    when: datetime.datetime
    revision: str
    machine: str
    load_at_start: float
    load_at_end: float
    minutes: float
