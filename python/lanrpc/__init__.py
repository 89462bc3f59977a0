"""Python client of the 6240 LAN-to-GPIB gateway over liblanrpc.

    import lanrpc
    with lanrpc.Gateway("192.168.0.254") as gateway:
        with gateway.instrument(0) as unit:
            print(unit.query("*IDN?"))

Failures raise LanrpcError (code, name, message).
"""

from ._library import LibraryNotFoundError, library_path
from .errors import LanrpcError
from .gateway import (
    AREA_BOOT,
    AREA_FACTORY,
    AREA_USER,
    Gateway,
    Identity,
    Instrument,
    discover,
    version,
)
from .settings import Settings

__all__ = [
    "AREA_BOOT",
    "AREA_FACTORY",
    "AREA_USER",
    "Gateway",
    "Identity",
    "Instrument",
    "LanrpcError",
    "LibraryNotFoundError",
    "Settings",
    "discover",
    "library_path",
    "version",
]
