"""The measuring half of bench/run: workspaces, the scenarios, and the records they give."""

import concurrent.futures
import contextlib
import dataclasses
import datetime
import filecmp
import json
import os
import shutil
import subprocess
import tempfile
import termios
import time

from .limits import line_rate
from .records import (CADDIS, CADDIS_PLAIN, CLEAN_2400, CLEAN_9600, CLEAN_FAST, CLEAN_SLOW,
                      CORPUS_KINDS, CORPUS_LINES, CORPUS_PLAIN, KIB, MIB, NOISY_2400, NOISY_9600,
                      NOISY_HIGH, NOISY_HIGH_UART, NOISY_LOW, NOISY_LOW_UART, SLOW,
                      USB_CDC_ACM, USB_FTDI, VERY_NOISY, VERY_NOISY_UART, Batch, Codec, Latency,
                      Links, Median, Memory, Results, Run, Setup, Transfer, Unpaced, from_figures)


def log(text):
    print(f"[{datetime.datetime.now():%H:%M:%S}] {text}", flush=True)


# --- workspaces --------------------------------------------------------------------------------

def make_data(path, size):
    """Random (incompressible) bytes."""
    with open(path, "wb") as out:
        left = size
        while left:
            piece = min(left, 4 * MIB)
            out.write(os.urandom(piece))
            left -= piece


def workspace(scratch, name):
    """A folder with the emulator's drives (pdc/C, pdc/D) and the PC's C:\\ (pc)."""
    work = tempfile.mkdtemp(prefix=name + "-", dir=scratch)
    for sub in ("pdc/C/IN", "pdc/D", "pc", "zmodem-in"):
        os.makedirs(os.path.join(work, sub))
    return work


def same(a, b):
    return os.path.exists(b) and filecmp.cmp(a, b, shallow=False)


# --- transfers over linesim --------------------------------------------------------------------

def ours_over_line(tools, constants, scratch, data, size, line, seed, upload, bound,
                   program=CADDIS, env=None):
    """env: settings for the library beside the usual ones (LINK_RT_COMPRESSION=0)."""
    work = workspace(scratch, f"ours-{line.baud}")
    if upload:
        os.link(data, os.path.join(work, "pdc/C/DATA.BIN"))
        args = ["upload", "--pdc", "C:\\DATA.BIN", "--pc", "C:\\DATA.BIN"]
        dst = os.path.join(work, "pc/DATA.BIN")
    else:
        os.link(data, os.path.join(work, "pc/DATA.BIN"))
        args = ["download", "--pdc", "C:\\IN\\DATA.BIN", "--pc", "C:\\DATA.BIN"]
        dst = os.path.join(work, "pdc/C/IN/DATA.BIN")
    with tools.line(work, line.baud, line.ber, seed, line.errors, line.adapter) as sim:
        with tools.emulator(work, port=os.path.join(work, "line-b"), baud=line.baud):
            figures = tools.driver(
                work, args + ["--port", os.path.join(work, "line-a"), "--baud-code",
                              str(constants.baud_codes[line.baud])], bound, env=env)
    finished = figures is not None and figures.get("result") == 1
    failure = ("did not finish" if figures is None else
               None if finished else f"failed: {figures.get('result')}")
    out = Transfer(program, upload, size, figures["seconds"] if finished else None,
                   finished and same(data, dst), failure, sim.rest.strip())
    shutil.rmtree(work, ignore_errors=True)
    return out


def set_speed(port, baud):
    """A pseudo-terminal reports whatever speed it was last set to (38400 when new); lrzsz reads
    it to size its subpackets, so the ports say the line's rate as a real port would."""
    speed = getattr(termios, f"B{baud}", None)
    if speed is None:
        return
    attributes = termios.tcgetattr(port)
    attributes[4] = attributes[5] = speed
    termios.tcsetattr(port, termios.TCSANOW, attributes)


def zmodem_over_line(tools, scratch, data, size, line, seed, upload, label, sz_options, bound):
    """sz on the device's end (B) and rz on the PC's (A) for an upload; the other way round
    for a download, so each direction meets the same faults as our link does."""
    work = workspace(scratch, f"zmodem-{line.baud}")
    name = "DATA.BIN"
    os.link(data, os.path.join(work, name))
    sender_end, receiver_end = ("line-b", "line-a") if upload else ("line-a", "line-b")
    dst = os.path.join(work, "zmodem-in", name)
    with tools.line(work, line.baud, line.ber, seed, line.errors, line.adapter) as sim:
        with open(os.path.join(work, receiver_end), "r+b", buffering=0) as rx_port, \
                open(os.path.join(work, sender_end), "r+b", buffering=0) as tx_port:
            for port in (rx_port, tx_port):
                set_speed(port, line.baud)
            receiver = subprocess.Popen(["rz", "-b", "-y", "-q"], cwd=os.path.join(work, "zmodem-in"),
                                        stdin=rx_port, stdout=rx_port, stderr=subprocess.DEVNULL)
            start = time.monotonic()
            sender = subprocess.Popen(["sz", "-b", "-q"] + sz_options + [name], cwd=work,
                                      stdin=tx_port, stdout=tx_port, stderr=subprocess.DEVNULL)
            try:
                sender.wait(bound)
                finished = True
            except subprocess.TimeoutExpired:
                finished = False
            seconds = time.monotonic() - start
            # sz ends once rz has confirmed the end of the session (rz has closed the file by
            # then). sz flushes its port as it exits, which on a pty can swallow its final "OO"
            # before the line has read it; rz would then wait 30 s for it. So rz is given a
            # moment and then stopped.
            try:
                receiver.wait(2)
            except subprocess.TimeoutExpired:
                receiver.terminate()
            for proc in (sender, receiver):
                if proc.poll() is None:
                    proc.kill()
                proc.wait()
    ok = finished and sender.returncode == 0
    failure = None if ok else "did not finish" if not finished else f"failed: sz {sender.returncode}"
    out = Transfer(label, upload, size, seconds if ok else None, ok and same(data, dst), failure,
                   sim.rest.strip())
    shutil.rmtree(work, ignore_errors=True)
    return out


ZMODEM_VARIANTS = [("ZMODEM 1 KiB", ["-L", "1024"]), ("ZMODEM 8 KiB (-8)", ["-8"])]


def line_runs(tools, constants, scratch, data, size, line, seed, bound):
    """The six transfers of one line setting: ours and both ZMODEM variants, both ways."""
    runs = []
    for upload in (True, False):
        runs.append(lambda upload=upload: ours_over_line(
            tools, constants, scratch, data, size, line, seed, upload, bound))
        for label, options in ZMODEM_VARIANTS:
            runs.append(lambda upload=upload, label=label, options=options: zmodem_over_line(
                tools, scratch, data, size, line, seed, upload, label, options, bound))
    return runs


# --- compressed data: the corpus ------------------------------------------------------------

# One ZMODEM variant on the corpus: the one with 8 KiB subpackets was the better of the two at
# 115200 baud, clean and at BER 1e-5.
CORPUS_ZMODEM = ZMODEM_VARIANTS[1]


def corpus_files(tools, scratch, size, seed=1):
    """kind -> a file of size bytes of that kind, written by `linkbench corpus`."""
    files = {}
    for kind in CORPUS_KINDS:
        path = os.path.join(scratch, f"corpus-{kind}.bin")
        figures = tools.driver(scratch, ["corpus", "--kind", kind, "--size", str(size), "--seed",
                                         str(seed), "--out", path], 60)
        if figures is None or figures.get("result") != 1:
            raise RuntimeError(f"linkbench corpus --kind {kind} failed: {figures}")
        files[kind] = path
    return files


def corpus_runs(tools, constants, scratch, files, size, seed, bound):
    """(kind, line) -> the transfers of that kind on that line: ours, ours without compression
    on the kinds of CORPUS_PLAIN, and ZMODEM, both ways."""
    label, options = CORPUS_ZMODEM
    runs = {}
    for kind, data in files.items():
        for line in CORPUS_LINES:
            todo = runs.setdefault((kind, line), [])
            for upload in (True, False):
                todo.append(lambda data=data, line=line, upload=upload: ours_over_line(
                    tools, constants, scratch, data, size, line, seed, upload, bound))
                if kind in CORPUS_PLAIN:
                    todo.append(lambda data=data, line=line, upload=upload: ours_over_line(
                        tools, constants, scratch, data, size, line, seed, upload, bound,
                        program=CADDIS_PLAIN, env={"LINK_RT_COMPRESSION": "0"}))
                todo.append(lambda data=data, line=line, upload=upload: zmodem_over_line(
                    tools, scratch, data, size, line, seed, upload, label, options, bound))
    return runs


def codec_costs(tools, scratch, size, rounds=21):
    """Each kind's processor time per MiB on both ends, measured alone (before the lines)."""
    costs = []
    for kind in CORPUS_KINDS:
        figures = tools.driver(scratch, ["codec", "--kind", kind, "--size", str(size),
                                         "--rounds", str(rounds)], 600)
        costs.append(Codec(kind) if figures is None else from_figures(Codec, figures))
    return costs


def corpus(args, tools, constants, scratch):
    size = args.corpus_size
    files = corpus_files(tools, scratch, size)
    log(f"corpus: processor time per MiB, {size} bytes of each kind")
    codec = codec_costs(tools, scratch, size)
    runs = corpus_runs(tools, constants, scratch, files, size, args.seed,
                       time_bound(size, CLEAN_SLOW))
    log(f"corpus: {sum(len(r) for r in runs.values())} transfers of {size} bytes, "
        f"{args.jobs} at a time")
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        futures = {key: [pool.submit(fn) for fn in fns] for key, fns in runs.items()}
        transfers = {key: [f.result() for f in fs] for key, fs in futures.items()}
    return transfers, codec


# --- the other scenarios -----------------------------------------------------------------------

LINKS = 4              # links at once
LINKS_SIZE = 256 * KIB  # each one's file: about 23 s of a 115200-baud line

def small_files(tools, scratch, count, size, baud, bound, one_call=False):
    """count files of size bytes from the PDC: one Req_UploadFile each, or with one_call all
    in one pdclink_get_files."""
    work = workspace(scratch, "small")
    src, dst = os.path.join(work, "pdc/C/SMALL"), os.path.join(work, "pc/BATCH")
    os.makedirs(src)
    os.makedirs(dst)
    for i in range(count):
        make_data(os.path.join(src, f"F{i:04d}.BIN"), size)
    args = (["batch-call", "--pc-dir", dst] if one_call else ["batch", "--pc-dir", "C:\\BATCH"])
    with tools.line(work, baud, 0, 1):
        with tools.emulator(work, port=os.path.join(work, "line-b"), baud=baud):
            figures = tools.driver(work, args + ["--port", os.path.join(work, "line-a"),
                                                 "--pdc-dir", "C:\\SMALL"], bound)
    exact = figures is not None and all(
        filecmp.cmp(os.path.join(src, f), os.path.join(dst, f), shallow=False)
        for f in os.listdir(src) if os.path.exists(os.path.join(dst, f))) and \
        len(os.listdir(dst)) == count
    shutil.rmtree(work, ignore_errors=True)
    return None if figures is None else from_figures(Batch, figures, exact=exact)


def several_links(tools, scratch, data, count, baud, bound):
    """The same PDC file to the PC over count links at once, each on its own line and
    emulator."""
    works = [workspace(scratch, f"links-{i}") for i in range(count)]
    dst = os.path.join(works[0], "pc/LINKS")
    os.makedirs(dst)
    for work in works:
        os.link(data, os.path.join(work, "pdc/C/DATA.BIN"))
    with contextlib.ExitStack() as stack:
        for i, work in enumerate(works):
            stack.enter_context(tools.line(work, baud, 0, 1 + i))
            stack.enter_context(tools.emulator(work, port=os.path.join(work, "line-b"),
                                               baud=baud))
        ports = [arg for work in works for arg in ("--port", os.path.join(work, "line-a"))]
        figures = tools.driver(works[0], ["links", *ports, "--pdc", "C:\\DATA.BIN",
                                          "--pc-dir", dst], bound)
    exact = figures is not None and all(same(data, os.path.join(dst, f"{i}.BIN"))
                                        for i in range(count))
    for work in works:
        shutil.rmtree(work, ignore_errors=True)
    return None if figures is None else from_figures(Links, figures, exact=exact)


def median_of(runs, exact):
    done = sorted((r for r in runs if r and r.ok), key=lambda r: r.seconds)
    return Median(done[len(done) // 2] if len(done) == len(runs) else None, exact, runs)


def unpaced(tools, scratch, data, bound, rounds=3):
    """Ours both ways on pdcsim's own pseudo-terminal, and the plain copy through a pty pair,
    in alternating rounds so that the three meet the same moments of the machine's load; each
    figure is the run with the median time, byte-exact only if every run was."""
    runs = {"copy": [], "upload": [], "download": []}
    exact = dict.fromkeys(runs, True)
    work = workspace(scratch, "unpaced")
    os.link(data, os.path.join(work, "pdc/C/DATA.BIN"))
    os.link(data, os.path.join(work, "pc/SRC.BIN"))
    copy_out = os.path.join(work, "copy.bin")
    uploaded = os.path.join(work, "pc/DATA.BIN")
    downloaded = os.path.join(work, "pdc/C/IN/SRC.BIN")

    def record(key, figures, produced):
        runs[key].append(None if figures is None else from_figures(Run, figures))
        exact[key] &= figures is not None and filecmp.cmp(data, produced, shallow=False)
        if os.path.exists(produced):
            os.remove(produced)

    with tools.emulator(work):
        port = os.path.join(work, "pdc-line")
        for _ in range(rounds):
            record("copy", tools.driver(work, ["pty-copy", "--file", data, "--out", copy_out],
                                        bound), copy_out)
            record("upload", tools.driver(work, ["upload", "--port", port, "--pdc", "C:\\DATA.BIN",
                                                 "--pc", "C:\\DATA.BIN"], bound), uploaded)
            record("download", tools.driver(work, ["download", "--port", port, "--pdc",
                                                   "C:\\IN\\SRC.BIN", "--pc", "C:\\SRC.BIN"],
                                            bound), downloaded)
    shutil.rmtree(work, ignore_errors=True)
    return Unpaced(rounds, **{key: median_of(runs[key], exact[key]) for key in runs})


def memory(tools, scratch, data, bound):
    """ru_maxrss keeps the peak of whatever process called exec, so the driver is started
    from a small shell rather than from this script, which holds far more."""
    work = workspace(scratch, "memory")
    os.link(data, os.path.join(work, "pdc/C/HUGE.BIN"))
    with tools.emulator(work):
        figures = tools.driver(work, ["upload", "--port", os.path.join(work, "pdc-line"),
                                      "--pdc", "C:\\HUGE.BIN", "--pc", "C:\\HUGE.BIN"], bound,
                               from_shell=True)
    exact = figures is not None and same(data, os.path.join(work, "pc/HUGE.BIN"))
    shutil.rmtree(work, ignore_errors=True)
    return Memory(None if figures is None else from_figures(Run, figures), exact)


def latency(tools, scratch, entries, repeats, bound):
    work = workspace(scratch, "latency")
    os.makedirs(os.path.join(work, "pdc/C/MANY"))
    for i in range(entries):
        open(os.path.join(work, f"pdc/C/MANY/F{i:04d}.BIN"), "wb").close()
    with tools.emulator(work):
        figures = tools.driver(work, ["latency", "--port", os.path.join(work, "pdc-line"),
                                      "--repeats", str(repeats), "--exists",
                                      f"C:\\MANY\\F{entries // 2:04d}.BIN", "--list", "C:\\MANY"],
                               bound)
    shutil.rmtree(work, ignore_errors=True)
    return None if figures is None else from_figures(Latency, figures)


# --- the whole run -----------------------------------------------------------------------------

def time_bound(size, line):
    """Three times the line time and never less than 30 s: a run past it has stalled. At BER
    1e-3 most of the line's time goes to frames sent again, so there the floor is two minutes."""
    least = 120.0 if line.ber >= 1e-3 else 30.0
    return max(least, 3 * size / line_rate(line.baud))


def line_settings(args):
    """(section, line, bytes) of every line setting, in the order the report shows them."""
    return [("clean", CLEAN_SLOW, args.slow_size), ("clean", CLEAN_FAST, args.fast_size),
            ("noisy", NOISY_LOW, args.slow_size), ("noisy", NOISY_HIGH, args.slow_size),
            ("noisy", NOISY_LOW_UART, args.slow_size), ("noisy", NOISY_HIGH_UART, args.slow_size),
            ("low-baud", CLEAN_9600, args.size_9600), ("low-baud", NOISY_9600, args.size_9600),
            ("low-baud", CLEAN_2400, args.size_2400), ("low-baud", NOISY_2400, args.size_2400),
            ("very-noisy", VERY_NOISY, args.very_noisy_size),
            ("very-noisy", VERY_NOISY_UART, args.very_noisy_size),
            ("usb-adapter", USB_FTDI, args.fast_size),
            ("usb-adapter", USB_CDC_ACM, args.fast_size)]


def measure_all(args, tools, constants, scratch):
    """The sections args.sections names, in the order the report shows them; args are
    bench/run's options. The records of a section left out stay empty."""
    sections = args.sections
    settings = [(line, size) for section, line, size in line_settings(args) if section in sections]
    sizes = {size for _, size in settings}
    if "unpaced" in sections:
        sizes.add(args.unpaced_size)
    if "memory-latency" in sections:
        sizes.add(args.memory_size)
    data = {}
    for size in sizes:
        data[size] = os.path.join(scratch, f"data-{size}.bin")
        make_data(data[size], size)

    # Paced runs at 115200 and below go side by side, each on a line of its own; 921600 ones
    # alone.
    lines, bounds = {}, {}
    for line, size in settings:
        usb = f", behind {line.adapter.text()}" if line.adapter else ""
        log(f"{line.kind} line, {line.baud} baud, BER {line.ber:g} ({line.errors} bits){usb}, "
            f"{size} bytes")
        bounds[line] = time_bound(size, line)
        runs = line_runs(tools, constants, scratch, data[size], size, line, args.seed,
                         bounds[line])
        jobs = args.jobs if line.baud <= SLOW else 1
        with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
            futures = [pool.submit(fn) for fn in runs]
            lines[line] = [f.result() for f in futures]

    batch = batch_call = links = free = mem = lat = None
    if "small-files" in sections:
        log("100 small files")
        batch = small_files(tools, scratch, 100, KIB, SLOW, 120)
        log("100 small files, one batch call")
        batch_call = small_files(tools, scratch, 100, KIB, SLOW, 120, one_call=True)
    if "links" in sections:
        log(f"one link, then {LINKS} at once, {LINKS_SIZE} bytes each")
        data[LINKS_SIZE] = data.get(LINKS_SIZE) or os.path.join(scratch, "data-links.bin")
        if not os.path.exists(data[LINKS_SIZE]):
            make_data(data[LINKS_SIZE], LINKS_SIZE)
        links = (several_links(tools, scratch, data[LINKS_SIZE], 1, SLOW, 120),
                 several_links(tools, scratch, data[LINKS_SIZE], LINKS, SLOW, 120))
    if "unpaced" in sections:
        log(f"unpaced, {args.unpaced_size} bytes")
        free = unpaced(tools, scratch, data[args.unpaced_size], 600)
    if "memory-latency" in sections:
        log(f"memory, {args.memory_size} bytes")
        mem = memory(tools, scratch, data[args.memory_size], 900)
        log("latency")
        lat = latency(tools, scratch, 1000, args.repeats, 300)
    compressed, codec = {}, None
    if "corpus" in sections:
        compressed, codec = corpus(args, tools, constants, scratch)
    log("done")
    setup = Setup(args.seed, args.jobs, args.unpaced_size, args.memory_size, bounds,
                  corpus_size=args.corpus_size)
    return Results(setup, constants, lines, batch, free, mem, lat, tuple(sections),
                   batch_call=batch_call, links=links, corpus=compressed, codec=codec)


def write_raw(results, path):
    """Every run's figures as JSON, for a closer look than the report gives."""
    def plain(record):
        return None if record is None else dataclasses.asdict(record)

    raw = {"constants": plain(results.constants),
           "lines": {line.key(): [plain(t) for t in transfers]
                     for line, transfers in results.lines.items()},
           "batch": plain(results.batch), "batch_call": plain(results.batch_call),
           "links": [plain(r) for r in results.links] if results.links else None,
           "unpaced": plain(results.unpaced),
           "memory": plain(results.memory), "latency": plain(results.latency),
           "corpus": {f"{kind} {line.key()}": [plain(t) for t in transfers]
                      for (kind, line), transfers in results.corpus.items()},
           "codec": [plain(c) for c in results.codec] if results.codec else None}
    with open(path, "w") as out:
        json.dump(raw, out, indent=1)
