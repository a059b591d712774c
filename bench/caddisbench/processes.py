"""The programs a benchmark starts: linesim and pdcsim around each scenario, linkbench in it."""

import json
import os
import selectors
import signal
import subprocess
import time

from .records import Constants


def read_line(proc, deadline, stream=None):
    """One line of proc's stdout (or of stream, another of its pipes), or None when it did not
    come by deadline (monotonic) or the pipe ended."""
    stream = stream or proc.stdout
    sel = selectors.DefaultSelector()
    sel.register(stream, selectors.EVENT_READ)
    line = b""
    try:
        while not line.endswith(b"\n"):
            left = deadline - time.monotonic()
            if left <= 0 or not sel.select(left):
                return None
            byte = os.read(stream.fileno(), 1)
            if not byte:
                return None
            line += byte
    finally:
        sel.close()
    return line.decode(errors="replace").strip()


def stop(proc, grace=5):
    if proc.poll() is None:
        proc.send_signal(signal.SIGTERM)
        try:
            proc.wait(grace)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


class Started:
    """A program that prints one ready line; stopped with SIGTERM when the block ends."""

    def __init__(self, args, what):
        self.args, self.what = args, what

    def __enter__(self):
        self.proc = subprocess.Popen(self.args, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.ready = read_line(self.proc, time.monotonic() + 10)
        if self.ready is None:
            stop(self.proc)
            raise RuntimeError(f"{self.what} did not get ready: {' '.join(self.args)}")
        return self

    def __exit__(self, *exc):
        stop(self.proc)
        self.rest = self.proc.stdout.read().decode(errors="replace")
        self.proc.stdout.close()


class Tools:
    def __init__(self, build):
        self.linesim = os.path.join(build, "sim/linesim/linesim")
        self.pdcsim = os.path.join(build, "sim/pdcsim/pdcsim")
        self.linkbench = os.path.join(build, "bench/driver/linkbench")

    def constants(self):
        """The protocol's figures, from the programs themselves."""
        done = subprocess.run([self.linkbench, "constants"], capture_output=True)
        if done.returncode != 0:
            # A tree built before linkbench had this command (bench/run --commit) cannot say.
            raise RuntimeError(f"linkbench constants failed: {done.stderr.decode().strip()}")
        return Constants.from_json(json.loads(done.stdout.decode().strip().splitlines()[-1]))

    def line(self, work, baud, ber, seed, errors="data", adapter=None):
        """adapter: a records.Adapter before end A (the PC's), or None."""
        args = [self.linesim, "--a", os.path.join(work, "line-a"), "--b",
                os.path.join(work, "line-b"), "--seed", str(seed), "--ber", repr(ber),
                "--baud", str(baud)]
        # Options left at linesim's defaults are not passed: a tree of an older commit (bench/run
        # --commit) knows neither --errors nor --latency.
        if errors != "data":
            args += ["--errors", errors]
        if adapter:
            args += ["--latency", f"{adapter.latency_ms:g}", "--packet", str(adapter.packet)]
        return Started(args, "linesim")

    def emulator(self, work, port=None, baud=None):
        """pdcsim on its own pseudo-terminal, or serving port; told the line's rate, which its
        waits and frame sizes follow."""
        args = [self.pdcsim, "--root", os.path.join(work, "pdc")]
        args += ["--port", port] if port else ["--pty", os.path.join(work, "pdc-line")]
        if baud:
            args += ["--baud", str(baud)]
        return Started(args, "pdcsim")

    def driver(self, work, args, bound, from_shell=False, env=None):
        """Runs linkbench; its JSON figures, or None when it did not finish within bound. env:
        more settings for it."""
        env = dict(os.environ, CADDIS_DRIVE_C=os.path.join(work, "pc"), **(env or {}))
        command = [self.linkbench] + args
        if from_shell:
            # The shell forks for the driver (it has more to do after it), so the driver's
            # process starts with the shell's small peak, not this script's.
            command = ["/bin/sh", "-c", '"$@"; status=$?; exit $status', "sh"] + command
        try:
            done = subprocess.run(command, env=env, capture_output=True, timeout=bound)
        except subprocess.TimeoutExpired:
            return None
        lines = done.stdout.decode(errors="replace").strip().splitlines()
        if not lines:
            raise RuntimeError(f"linkbench {args[0]} printed nothing: {done.stderr.decode()}")
        return json.loads(lines[-1])
