"""Figures derived from the records, and how the report writes them."""

from .limits import line_rate


def pct(x):
    return "n/a" if x is None else f"{100 * x:.1f}%"


def times(x):
    """A rate as a multiple of the line's: compressed data goes faster than the line."""
    return "n/a" if x is None else f"{x:.2f} ×"


def efficiency(transfer, baud):
    """Payload bytes per second as a share of the line's raw rate; None unless it finished."""
    if not transfer.finished:
        return None
    return transfer.bytes / transfer.seconds / line_rate(baud)


def best_zmodem(transfers, upload, baud):
    """The better ZMODEM variant's efficiency in one direction; None when neither finished."""
    es = [efficiency(t, baud) for t in transfers
          if t.program.startswith("ZMODEM") and t.upload == upload]
    es = [e for e in es if e is not None]
    return max(es) if es else None


def outcome(transfer, baud):
    """Its share of the line, or why it has none."""
    return pct(efficiency(transfer, baud)) if transfer.finished else transfer.failure


def zmodem_outcome(transfers, upload, baud):
    """The better ZMODEM variant's share in one direction or, when neither finished, how each
    ended: a failure shows as one, never as a figure."""
    best = best_zmodem(transfers, upload, baud)
    if best is not None:
        return f"ZMODEM {pct(best)}"
    ends = [t.failure for t in transfers if t.program.startswith("ZMODEM") and t.upload == upload]
    return "ZMODEM " + (" / ".join(dict.fromkeys(ends)) if ends else "not run")
