"""Small helpers the test files share."""

from __future__ import annotations

import struct
import time
from typing import Callable

# unitsim's default identity.
DEFAULT_IDN = "ARX Electronics,6240, 123456,01.09 Ver 17.11.02"
# The unit's error word for a command it does not know.
UNDEFINED_HEADER = -113


def wait_until(condition: Callable[[], object], timeout_s: float = 5.0) -> bool:
    deadline = time.monotonic() + timeout_s
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(0.01)
    return bool(condition())


def procedure(record: bytes) -> int:
    """The procedure number of a call record (with its record mark)."""
    return struct.unpack_from(">I", record, 24)[0]


def argument_words(record: bytes, count: int) -> tuple[int, ...]:
    """The first argument words of a call record (after the 44-byte header)."""
    return struct.unpack_from(f">{count}I", record, 44)
