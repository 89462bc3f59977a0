"""Finding and loading liblanrpc, and the ctypes prototypes of its session family.

The library is looked for, in this order:

1. ``liblanrpc.so.0`` inside this package's folder (a copy shipped with the
   package), then in the library folder of the prefix the package is
   installed in (``PREFIX/lib/python3/dist-packages/lanrpc`` ->
   ``PREFIX/lib``);
2. the build tree: the file named by the environment variable
   ``LANRPC_LIBRARY``, then ``../build/lanrpc/liblanrpc.so.0`` relative to the
   ``python/`` folder of a source checkout;
3. the system's loader (``ctypes.util.find_library("lanrpc")``, then
   ``liblanrpc.so.0`` by the loader's own search).

``LANRPC_LIBRARY`` naming a file that does not exist is an error of its own:
whoever set it wants that file, not another one found further down.
"""

from __future__ import annotations

import ctypes
import ctypes.util
import os
import threading
from ctypes import POINTER, c_char, c_char_p, c_int16, c_int32, c_uint32, c_void_p
from pathlib import Path
from typing import Any, Optional

SONAME = "liblanrpc.so.0"
ENVIRONMENT_VARIABLE = "LANRPC_LIBRARY"

_PACKAGE_DIR = Path(__file__).resolve().parent
# PREFIX/lib/python3/dist-packages/lanrpc/ -> PREFIX/lib/
_PREFIX_LIBRARY = _PACKAGE_DIR.parent.parent.parent / SONAME
# python/lanrpc/ -> the checkout's build/lanrpc/
_BUILD_TREE_LIBRARY = _PACKAGE_DIR.parent.parent / "build" / "lanrpc" / SONAME


class LibraryNotFoundError(OSError):
    """liblanrpc could not be found or loaded; the message lists what was tried."""


class Options(ctypes.Structure):
    """lanrpc_options: zero-filled fields take the library's defaults."""

    _fields_ = [
        ("size", c_int32),
        ("reply_timeout_ms", c_int32),
        ("connect_timeout_ms", c_int32),
        ("bind_interface", c_char_p),
    ]


# Callback types. Handles and trace lines arrive as raw pointers: a handle is
# counted bytes, not a NUL-terminated text.
SRQ_HANDLER = ctypes.CFUNCTYPE(None, c_void_p, POINTER(c_char), c_int32)
TRACE_CALLBACK = ctypes.CFUNCTYPE(None, c_void_p, c_char_p)
PROGRESS_CALLBACK = ctypes.CFUNCTYPE(None, c_void_p, c_int32, c_int32)

_session = c_void_p
_i32 = c_int32
_pi32 = POINTER(c_int32)

# name: (result type, argument types). Every export of the session family.
PROTOTYPES: dict[str, tuple[Any, list[Any]]] = {
    "lanrpc_version": (c_char_p, []),
    "lanrpc_strerror": (c_char_p, [_i32]),
    "lanrpc_open": (_i32, [c_char_p, POINTER(Options), POINTER(_session)]),
    "lanrpc_close": (None, [_session]),
    "lanrpc_set_default_options": (_i32, [POINTER(Options)]),
    "lanrpc_set_trace": (_i32, [_session, TRACE_CALLBACK, c_void_p]),
    "lanrpc_link": (_i32, [_session, _i32, _i32, _i32, _pi32]),
    "lanrpc_unlink": (_i32, [_session, _i32]),
    "lanrpc_write": (_i32, [_session, _i32, c_void_p, _i32, _i32, _pi32]),
    "lanrpc_read": (_i32, [_session, _i32, c_void_p, _i32, _i32, c_char, _pi32, _pi32]),
    "lanrpc_readstb": (_i32, [_session, _i32, _pi32]),
    "lanrpc_trigger": (_i32, [_session, _i32]),
    "lanrpc_clear": (_i32, [_session, _i32]),
    "lanrpc_remote": (_i32, [_session, _i32]),
    "lanrpc_local": (_i32, [_session, _i32]),
    "lanrpc_unlock": (_i32, [_session, _i32]),
    "lanrpc_abort": (_i32, [_session, _i32]),
    "lanrpc_lock": (_i32, [_session, _i32, _i32, _i32]),
    "lanrpc_srq_enable": (_i32, [_session, _i32, c_void_p, _i32, SRQ_HANDLER, c_void_p]),
    "lanrpc_bus_status": (_i32, [_session, _i32, _i32, _pi32]),
    "lanrpc_send_ifc": (_i32, [_session, _i32]),
    "lanrpc_send_command": (_i32, [_session, _i32, c_char_p]),
    "lanrpc_set_atn": (_i32, [_session, _i32, _i32]),
    "lanrpc_set_ren": (_i32, [_session, _i32, _i32]),
    "lanrpc_bus_address": (_i32, [_session, _i32, _pi32]),
    "lanrpc_set_bus_address": (_i32, [_session, _i32, _i32]),
    "lanrpc_find_listeners": (_i32, [_session, _i32, POINTER(c_int16), POINTER(c_int16), _i32, _pi32]),
    "lanrpc_device_present": (_i32, [_session, _i32, _i32, _i32, _pi32]),
    "lanrpc_setting_name": (c_char_p, [_i32]),
    "lanrpc_setting_is_text": (_i32, [c_char_p]),
    "lanrpc_get_setting": (_i32, [_session, c_char_p, POINTER(c_uint32)]),
    "lanrpc_set_setting": (_i32, [_session, c_char_p, c_uint32]),
    "lanrpc_get_text": (_i32, [_session, c_char_p, c_char_p, _i32]),
    "lanrpc_set_text": (_i32, [_session, c_char_p, c_char_p]),
    "lanrpc_idn": (_i32, [_session, c_char_p, _i32]),
    "lanrpc_serial_number": (_i32, [_session, _i32, c_char_p]),
    "lanrpc_mac_address": (_i32, [_session, _i32, c_char_p]),
    "lanrpc_fw_revision": (_i32, [_session, _i32, c_char_p]),
    "lanrpc_error_log": (_i32, [_session, _pi32, _i32, _pi32]),
    "lanrpc_reload_config": (_i32, [_session]),
    "lanrpc_reload_factory": (_i32, [_session]),
    "lanrpc_save_config": (_i32, [_session]),
    "lanrpc_reboot": (_i32, [_session]),
    "lanrpc_flash_file": (_i32, [_session, _i32, c_char_p, PROGRESS_CALLBACK, c_void_p]),
    "lanrpc_flash_pages": (_i32, [_session, c_char_p, PROGRESS_CALLBACK, c_void_p]),
    "lanrpc_discover": (_i32, [c_char_p, _i32, POINTER(c_char * 16), _i32, _pi32]),
}

_lock = threading.Lock()
_loaded: Optional[ctypes.CDLL] = None
_loaded_path: Optional[str] = None


def _open(path: str) -> ctypes.CDLL:
    library = ctypes.CDLL(path)
    for name, (result, arguments) in PROTOTYPES.items():
        function = getattr(library, name)
        function.restype = result
        function.argtypes = arguments
    return library


def _find_and_load() -> tuple[ctypes.CDLL, str]:
    tried: list[str] = []
    bundled = _PACKAGE_DIR / SONAME
    if bundled.is_file():
        return _open(str(bundled)), str(bundled)
    tried.append(f"{bundled} (not there)")
    if _PACKAGE_DIR.parent.name in ("dist-packages", "site-packages") and _PREFIX_LIBRARY.is_file():
        return _open(str(_PREFIX_LIBRARY)), str(_PREFIX_LIBRARY)

    named = os.environ.get(ENVIRONMENT_VARIABLE)
    if named:
        if not os.path.isfile(named):
            raise LibraryNotFoundError(f"{ENVIRONMENT_VARIABLE} names {named!r}, which is not a file")
        return _open(named), named
    tried.append(f"${ENVIRONMENT_VARIABLE} (not set)")

    if _BUILD_TREE_LIBRARY.is_file():
        return _open(str(_BUILD_TREE_LIBRARY)), str(_BUILD_TREE_LIBRARY)
    tried.append(f"{_BUILD_TREE_LIBRARY} (not there)")

    system = ctypes.util.find_library("lanrpc") or SONAME
    try:
        return _open(system), system
    except OSError as error:
        tried.append(f"{system} through the system's loader ({error})")
    raise LibraryNotFoundError(
        "liblanrpc was not found; tried: " + "; ".join(tried)
        + f". Set {ENVIRONMENT_VARIABLE} to the library's file, or install it."
    )


def library() -> ctypes.CDLL:
    """The loaded library (found and loaded on first use)."""
    global _loaded, _loaded_path
    if _loaded is not None:
        return _loaded
    with _lock:
        if _loaded is None:
            _loaded, _loaded_path = _find_and_load()
        return _loaded


def library_path() -> str:
    """The file (or loader name) the library was loaded from."""
    library()
    assert _loaded_path is not None
    return _loaded_path
