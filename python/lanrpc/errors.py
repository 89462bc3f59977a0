"""The package's one exception, carrying the library's status codes."""

from __future__ import annotations

from typing import Optional

# The library's own codes (negative); positive codes are the unit's or the
# device's error words as they arrived.
OK = 0
E_ARGUMENT = -1
E_NOT_OPEN = -2
E_TIMEOUT = -3
E_SOCKET = -4
E_PEER_CLOSED = -5
E_REJECTED = -6
E_INEXACT = -7
E_HOST = -8
E_CONNECT = -9
E_INTERFACE = -10
E_FILE = -11
E_NO_MEMORY = -12
E_INTERRUPT = -13
E_CLOSING = -14
E_UNKNOWN_NAME = -15
E_NOT_FOUND = -16


class LanrpcError(Exception):
    """A call failed with a status code of the library.

    ``code`` is the code (negative: the library's own, positive: the unit's
    or the device's error word), ``name`` its name ("LANRPC_E_TIMEOUT", or
    "unit error 17" for a positive code) and ``message`` the library's text
    for it, with what the package adds after a colon.
    """

    def __init__(self, code: int, detail: Optional[str] = None) -> None:
        from ._library import library

        self.code = code
        text = library().lanrpc_strerror(code).decode("latin-1")
        if code > 0:
            self.name = f"unit error {code}"
        elif text.startswith("LANRPC_"):
            self.name = text.split(":", 1)[0]
        else:
            self.name = f"code {code}"
        self.message = text if detail is None else f"{text} ({detail})"
        super().__init__(self.message)

    def __repr__(self) -> str:
        return f"LanrpcError({self.code}, {self.message!r})"


def check(code: int, detail: Optional[str] = None) -> None:
    """Raises LanrpcError for any code but 0."""
    if code != OK:
        raise LanrpcError(code, detail)
