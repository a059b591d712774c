"""What the line and the framing allow at best: the report's reference figures."""


def line_rate(baud):
    """Raw bytes per second of an 8N1 line: 10 bit times a byte."""
    return baud / 10


def framing_limit(constants):
    return constants.max_chunk / (constants.max_chunk + constants.frame_overhead)


def noisy_limit(constants, ber, bits=8):
    """Best share of the line with selective repeat at this bit-error rate: every frame with a
    flipped bit is lost and sent again, so a frame of n data bytes carries n / (n + overhead)
    of its line time and arrives whole with (1 - p)^(n + overhead), p the byte error rate.
    bits: those of a byte that noise reaches, 8 on the data-bits model, 10 on the UART's."""
    p = 1 - (1 - ber) ** bits
    over = constants.frame_overhead
    best = max(range(32, constants.max_chunk + 1, 32),
               key=lambda n: n / (n + over) * (1 - p) ** (n + over))
    return best, best / (best + over) * (1 - p) ** (best + over)


SMALL_PATH = "C:\\SMALL\\F0000.BIN"  # as long as each path of the batch


def small_file_limit(constants, size, pdc_path=SMALL_PATH):
    """One file per request, the next asked only once the last has arrived: the line carries
    GET one way, then GET_R and the file's DATA_END the other, one after the other. The next
    GET stands for the last ACK (only the batch's last file is acknowledged)."""
    get = constants.frame_overhead + 1 + len(pdc_path) + 8
    get_r = constants.frame_overhead + 1 + 8
    data_end = constants.frame_overhead + 4 + size
    return size / (get + get_r + data_end)


def batch_call_limit(constants, size):
    """Files streamed back to back (GET_FILES): each carries a 9-byte header and its 4-byte CRC,
    and the stream's frames their overhead; requests go the other way."""
    record = 9 + size + 4
    return size / (record * (1 + constants.frame_overhead / constants.max_chunk))
