"""Sessions with a gateway, links to its instruments, discovery."""

from __future__ import annotations

import ctypes
import os
import threading
import weakref
from collections.abc import Sequence
from ctypes import byref, c_int32
from dataclasses import dataclass
from typing import Any, Callable, Optional, Union

from ._library import (
    PROGRESS_CALLBACK,
    SRQ_HANDLER,
    TRACE_CALLBACK,
    Options,
    library,
)
from .errors import E_ARGUMENT, E_INEXACT, E_NOT_OPEN, LanrpcError, check
from .settings import Settings

StrPath = Union[str, "os.PathLike[str]"]
ProgressCallback = Callable[[int, int], Any]

# Device flags of the core calls.
FLAG_WAITLOCK = 0x01
FLAG_END = 0x08
FLAG_TERMCHRSET = 0x80
# Why a read ended (the reason bits).
REASON_REQUEST_COUNT = 1
REASON_TERM_CHAR = 2
REASON_END = 4

# The most one call carries: what fits the call and reply buffers.
WRITE_CHUNK = 1129
READ_CHUNK = 1076
DEFAULT_READ_MAX = 1 << 20

# Flash areas.
AREA_BOOT = -1
AREA_FACTORY = 0
AREA_USER = 1

ERROR_LOG_ROOM = 270
DISCOVER_ROOM = 256
IDN_ROOM = 1100

# Callback objects of gateways closed from their own listener thread: that
# thread is still inside one of them when close() returns, so they are
# never freed.
_retired: list[object] = []
_in_callback = threading.local()
# flash_pages reads its files from the working directory; one change of it
# at a time.
_directory_lock = threading.Lock()


def _text(value: Union[str, bytes], what: str) -> bytes:
    if isinstance(value, bytes):
        return value
    if isinstance(value, str):
        try:
            return value.encode("latin-1")
        except UnicodeEncodeError as error:
            raise LanrpcError(E_ARGUMENT, f"{what} must be single-byte (latin-1) text") from error
    raise TypeError(f"{what} must be str or bytes, not {type(value).__name__}")


@dataclass(frozen=True)
class Identity:
    """What the unit says about itself."""

    serial_number: str
    mac_address: str  # 12 upper-case hexadecimal digits
    revision: str  # firmware revision
    identity: str  # the identification string ("maker,model, serial,revision Ver date")


def version() -> str:
    """The library's version, "major.minor.patch"."""
    return library().lanrpc_version().decode("ascii")


def discover(interface: Optional[str] = None, wait_ms: int = 0) -> list[str]:
    """Broadcasts a search for servers and returns the addresses that answered.

    interface: search through this interface only (None: every interface that
    is up, not loopback). wait_ms: how long to wait for answers (0: the
    search's own passes). This sends broadcasts on the local networks.
    """
    if wait_ms < 0:
        raise LanrpcError(E_ARGUMENT, "wait_ms must not be negative")
    addresses = (ctypes.c_char * 16 * DISCOVER_ROOM)()
    count = c_int32()
    name = interface.encode() if interface else None
    check(library().lanrpc_discover(name, wait_ms, addresses, DISCOVER_ROOM, byref(count)))
    return [addresses[i].value.decode("ascii") for i in range(min(count.value, DISCOVER_ROOM))]


def _srq_dispatch(reference: "weakref.ReferenceType[Gateway]") -> Callable[..., None]:
    def dispatch(_context: Optional[int], handle: Any, length: int) -> None:
        gateway = reference()
        if gateway is None:
            return
        entry = gateway._srq_callbacks.get(ctypes.string_at(handle, max(length, 0)))
        if entry is None:
            return
        instrument, callback = entry
        _in_callback.active = True
        try:
            callback(instrument)
        finally:
            _in_callback.active = False

    return dispatch


def _trace_dispatch(reference: "weakref.ReferenceType[Gateway]") -> Callable[..., None]:
    def dispatch(_context: Optional[int], line: Optional[bytes]) -> None:
        gateway = reference()
        callback = gateway._trace_callback if gateway is not None else None
        if callback is not None:
            callback((line or b"").decode("latin-1"))

    return dispatch


def _progress_thunk(progress: Optional[ProgressCallback]) -> tuple[Any, list[BaseException]]:
    """A progress callback for the library, and the list that keeps what it raised."""
    raised: list[BaseException] = []
    if progress is None:
        return PROGRESS_CALLBACK(), raised  # a null pointer

    def call(_context: Optional[int], done: int, total: int) -> None:
        if raised:
            return
        try:
            progress(done, total)
        except BaseException as error:  # raised again once the library returns
            raised.append(error)

    return PROGRESS_CALLBACK(call), raised


class Gateway:
    """A session with one gateway (lanrpc_open ... lanrpc_close).

    host: the unit's address or name. timeout_ms: how long each reply (and
    each send) is awaited, and the connect time-out unless connect_timeout_ms
    is given (None: the library's 30 s and 5 s). interface: bind every socket
    of the session to this network interface.

    Each Gateway is a session of its own: two gateways may be used from two
    threads at once; calls on one gateway from several threads are
    serialized by the library. Failures raise LanrpcError.
    """

    def __init__(
        self,
        host: str,
        *,
        timeout_ms: Optional[int] = None,
        connect_timeout_ms: Optional[int] = None,
        interface: Optional[str] = None,
    ) -> None:
        self.host = host
        self._lib = library()
        self._handle: Optional[int] = None
        self._state = threading.Condition()
        self._in_flight: dict[int, int] = {}  # thread id -> calls under way
        self._settings: Optional[Settings] = None
        self._srq_callbacks: dict[bytes, tuple[Instrument, Callable[[Instrument], Any]]] = {}
        self._trace_callback: Optional[Callable[[str], Any]] = None
        reference = weakref.ref(self)
        # Alive as long as the gateway (or for ever, see _retired): the
        # library may call them until lanrpc_close returns.
        self._srq_thunk = SRQ_HANDLER(_srq_dispatch(reference))
        self._trace_thunk = TRACE_CALLBACK(_trace_dispatch(reference))

        for name, value in (("timeout_ms", timeout_ms), ("connect_timeout_ms", connect_timeout_ms)):
            if value is not None and not 1 <= value < (1 << 31):
                raise LanrpcError(E_ARGUMENT, f"{name} must be from 1 to 2**31-1")
        options = Options()
        options.size = ctypes.sizeof(Options)
        options.reply_timeout_ms = timeout_ms or 0
        options.connect_timeout_ms = connect_timeout_ms or timeout_ms or 0
        options.bind_interface = interface.encode() if interface else None
        session = ctypes.c_void_p()
        check(self._lib.lanrpc_open(_text(host, "host"), byref(options), byref(session)), f"host {host!r}")
        self._handle = session.value

    # ---- the session's life -------------------------------------------------

    @property
    def closed(self) -> bool:
        return self._handle is None

    def _enter(self) -> int:
        with self._state:
            if self._handle is None:
                raise LanrpcError(E_NOT_OPEN, "the gateway is closed")
            me = threading.get_ident()
            self._in_flight[me] = self._in_flight.get(me, 0) + 1
            return self._handle

    def _leave(self) -> None:
        with self._state:
            me = threading.get_ident()
            if self._in_flight[me] == 1:
                del self._in_flight[me]
                self._state.notify_all()
            else:
                self._in_flight[me] -= 1

    def _call(self, function: Any, *arguments: Any) -> None:
        """Calls a session export with this session first; raises on a failure."""
        handle = self._enter()
        try:
            code = function(handle, *arguments)
        finally:
            self._leave()
        check(code)

    def close(self) -> None:
        """Ends the session: its links, channels and listener. Closing twice is harmless.

        May be called from any thread, also from a service-request callback;
        calls other threads have under way finish first.
        """
        me = threading.get_ident()
        with self._state:
            if self._handle is None:
                return
            handle, self._handle = self._handle, None
            # The handle is freed below; no call of another thread may still
            # be about to use it.
            self._state.wait_for(lambda: all(thread == me for thread in self._in_flight))
        self._lib.lanrpc_close(handle)
        if getattr(_in_callback, "active", False):
            _retired.append((self._srq_thunk, self._trace_thunk))
        self._srq_callbacks.clear()

    def __enter__(self) -> "Gateway":
        return self

    def __exit__(self, *exc_info: object) -> None:
        self.close()

    def __del__(self) -> None:
        try:
            self.close()
        except Exception:
            pass

    def __repr__(self) -> str:
        return f"<lanrpc.Gateway {self.host!r}{' closed' if self.closed else ''}>"

    # ---- instruments --------------------------------------------------------

    def instrument(self, primary: int, secondary: Optional[int] = None, *, lock_timeout_ms: int = 0) -> "Instrument":
        """A link to the instrument at GPIB address primary[,secondary].

        primary 0 is the gateway's own interface (its command interpreter).
        secondary None (or 0) means none.
        """
        lid = c_int32()
        self._call(self._lib.lanrpc_link, primary, secondary or 0, lock_timeout_ms, byref(lid))
        return Instrument(self, lid.value, primary, secondary)

    # ---- the unit -----------------------------------------------------------

    @property
    def settings(self) -> Settings:
        """The unit's settings by name (see lanrpc.settings)."""
        if self._settings is None:
            self._settings = Settings(self)
        return self._settings

    def identity(self) -> Identity:
        """Serial number, MAC address, firmware revision and identification string."""
        serial = ctypes.create_string_buffer(9)
        mac = ctypes.create_string_buffer(13)
        revision = ctypes.create_string_buffer(8)
        idn = ctypes.create_string_buffer(IDN_ROOM)
        self._call(self._lib.lanrpc_serial_number, 0, serial)
        self._call(self._lib.lanrpc_mac_address, 0, mac)
        self._call(self._lib.lanrpc_fw_revision, 0, revision)
        self._call(self._lib.lanrpc_idn, idn, IDN_ROOM)
        return Identity(
            serial_number=serial.value.decode("latin-1").strip(),
            mac_address=mac.value.decode("latin-1"),
            revision=revision.value.decode("latin-1"),
            identity=idn.value.decode("latin-1"),
        )

    def error_log(self) -> list[int]:
        """The unit's error log (at most 270 values)."""
        values = (c_int32 * ERROR_LOG_ROOM)()
        count = c_int32()
        self._call(self._lib.lanrpc_error_log, values, ERROR_LOG_ROOM, byref(count))
        return list(values[: count.value])

    def save(self) -> None:
        """Makes the unit save its settings."""
        self._call(self._lib.lanrpc_save_config)

    def reload(self) -> None:
        """Makes the unit reload its saved settings."""
        self._call(self._lib.lanrpc_reload_config)

    def reload_factory(self) -> None:
        """Makes the unit reset its settings to the factory's."""
        self._call(self._lib.lanrpc_reload_factory)

    def reboot(self) -> None:
        """Makes the unit reboot; it answers, then drops every connection."""
        self._call(self._lib.lanrpc_reboot)

    def flash(self, area: int, path: StrPath, progress: Optional[ProgressCallback] = None) -> None:
        """Programs the file at path into a flash area (AREA_BOOT, AREA_FACTORY, AREA_USER, 100, 101).

        progress(done, total) is called with the bytes sent so far after each
        record the unit accepted. What progress raises is raised again once
        the transfer ended (it does not stop the transfer).
        """
        thunk, raised = _progress_thunk(progress)
        self._flash_call(self._lib.lanrpc_flash_file, area, os.fsencode(path), thunk, None, raised=raised)

    def flash_pages(self, pages: Union[str, Sequence[StrPath]], progress: Optional[ProgressCallback] = None) -> None:
        """Programs web pages into the unit's page area.

        pages: a ':'-separated list of file names in the working directory (as
        the library takes it), or a sequence of paths. A page is stored under
        its file name; the library reads the files from the working directory,
        so paths in another folder (one folder for all) are read with the
        process's working directory changed to that folder during the call.
        """
        thunk, raised = _progress_thunk(progress)
        if isinstance(pages, str):
            self._flash_call(self._lib.lanrpc_flash_pages, pages.encode(), thunk, None, raised=raised)
            return
        paths = [os.fsdecode(page) for page in pages]
        folders = {os.path.dirname(path) for path in paths}
        if len(folders) > 1:
            raise LanrpcError(E_ARGUMENT, "all pages must be in one folder")
        names = ":".join(os.path.basename(path) for path in paths)
        folder = folders.pop() if folders else ""
        with _directory_lock:
            previous = os.getcwd()
            if folder:
                os.chdir(folder)
            try:
                self._flash_call(self._lib.lanrpc_flash_pages, names.encode(), thunk, None, raised=raised)
            finally:
                os.chdir(previous)

    def _flash_call(self, function: Any, *arguments: Any, raised: list[BaseException]) -> None:
        handle = self._enter()
        try:
            code = function(handle, *arguments)
        finally:
            self._leave()
        if code != 0:
            raise LanrpcError(code) from (raised[0] if raised else None)
        if raised:
            raise raised[0]

    def trace(self, callback: Optional[Callable[[str], Any]]) -> None:
        """Sends the session's trace lines (one per exchange, and what else the
        library has to say) to callback(line); None stops them."""
        self._trace_callback = callback
        self._call(self._lib.lanrpc_set_trace, self._trace_thunk if callback else TRACE_CALLBACK(), None)


class Instrument:
    """A link to one instrument behind the gateway; see Gateway.instrument."""

    def __init__(self, gateway: Gateway, lid: int, primary: int, secondary: Optional[int]) -> None:
        self.gateway = gateway
        self.lid = lid
        self.primary = primary
        self.secondary = secondary
        self._open = True
        self._srq_key = b"lanrpc-py:%d" % lid

    def _call(self, function: Any, *arguments: Any) -> None:
        if not self._open:
            raise LanrpcError(E_NOT_OPEN, "the instrument's link is closed")
        self.gateway._call(function, self.lid, *arguments)

    @property
    def _lib(self) -> ctypes.CDLL:
        return self.gateway._lib

    def write(self, data: Union[str, bytes], *, end: bool = True) -> int:
        """Sends data (str as latin-1), with the end indicator on its last byte
        unless end is False; the number of bytes the device took."""
        payload = _text(data, "data")
        written = c_int32()
        total = 0
        offset = 0
        while True:
            chunk = payload[offset : offset + WRITE_CHUNK]
            last = offset + len(chunk) >= len(payload)
            self._call(self._lib.lanrpc_write, chunk, len(chunk), FLAG_END if (last and end) else 0, byref(written))
            total += written.value
            if written.value != len(chunk):
                raise LanrpcError(E_INEXACT, f"the device took {total} of {len(payload)} bytes")
            offset += len(chunk)
            if last:
                return total

    def read(self, max: int = DEFAULT_READ_MAX, *, term: Union[bytes, int, None] = None) -> bytes:
        """Reads up to the device's end indicator (or term, when given), at most max bytes.

        Reads as many calls as it takes (each carries at most 1076 bytes).
        """
        if max < 0:
            raise LanrpcError(E_ARGUMENT, "max must not be negative")
        flags = 0
        term_char = b"\0"
        if term is not None:
            term_char = bytes([term]) if isinstance(term, int) else term
            if len(term_char) != 1:
                raise LanrpcError(E_ARGUMENT, "term is one byte")
            flags |= FLAG_TERMCHRSET
        chunk = READ_CHUNK
        buffer = ctypes.create_string_buffer(chunk)
        count = c_int32()
        reason = c_int32()
        parts: list[bytes] = []
        got = 0
        while got < max:
            self._call(self._lib.lanrpc_read, buffer, min(max - got, chunk), flags, term_char, byref(count), byref(reason))
            parts.append(buffer.raw[: count.value])
            got += count.value
            if reason.value & (REASON_END | REASON_TERM_CHAR) or count.value == 0:
                break
        return b"".join(parts)

    def query(self, text: str, *, max: int = DEFAULT_READ_MAX) -> str:
        """Sends one command line and reads its reply, without the line end."""
        self.write(text if text.endswith("\n") else text + "\n")
        return self.read(max).decode("latin-1").rstrip("\r\n")

    def read_stb(self) -> int:
        """The device's status byte."""
        status = c_int32()
        self._call(self._lib.lanrpc_readstb, byref(status))
        return status.value & 0xFF

    def clear(self) -> None:
        """Device clear."""
        self._call(self._lib.lanrpc_clear)

    def trigger(self) -> None:
        """Group execute trigger."""
        self._call(self._lib.lanrpc_trigger)

    def remote(self) -> None:
        self._call(self._lib.lanrpc_remote)

    def local(self) -> None:
        self._call(self._lib.lanrpc_local)

    def abort(self) -> None:
        """Aborts this link's call in progress (on the abort channel)."""
        self._call(self._lib.lanrpc_abort)

    def lock(self, timeout_ms: int = 0) -> None:
        """Takes the device's lock for this link, waiting up to timeout_ms for it (0: not at all)."""
        self._call(self._lib.lanrpc_lock, FLAG_WAITLOCK if timeout_ms > 0 else 0, timeout_ms)

    def unlock(self) -> None:
        self._call(self._lib.lanrpc_unlock)

    def on_service_request(self, callback: Optional[Callable[["Instrument"], Any]]) -> None:
        """Calls callback(instrument) for each service request of this link, on
        the library's listener thread (it may use the gateway); None stops it.

        A session has one service-request handler for all its links: while
        other links of the gateway keep a callback, stopping this one only
        drops its requests here; the last one stopped disables them at the unit.
        """
        gateway = self.gateway
        key = self._srq_key
        if callback is not None:
            # Registered first: a request may come before the call returns.
            gateway._srq_callbacks[key] = (self, callback)
            try:
                self._call(self._lib.lanrpc_srq_enable, key, len(key), gateway._srq_thunk, None)
            except BaseException:
                gateway._srq_callbacks.pop(key, None)
                raise
            return
        if gateway._srq_callbacks.pop(key, None) is not None and not gateway._srq_callbacks:
            self._call(self._lib.lanrpc_srq_enable, None, 0, SRQ_HANDLER(), None)

    def close(self) -> None:
        """Releases the link (nothing happens if it or its gateway is closed)."""
        if not self._open:
            return
        try:
            if not self.gateway.closed:
                if self._srq_key in self.gateway._srq_callbacks:
                    self.on_service_request(None)
                self._call(self._lib.lanrpc_unlink)
        finally:
            self._open = False

    def __enter__(self) -> "Instrument":
        return self

    def __exit__(self, *exc_info: object) -> None:
        self.close()

    def __repr__(self) -> str:
        address = f"{self.primary}" + (f",{self.secondary}" if self.secondary else "")
        return f"<lanrpc.Instrument {address} on {self.gateway.host!r} link {self.lid}>"
