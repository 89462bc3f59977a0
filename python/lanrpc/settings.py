"""The unit's settings by name, as a mapping.

Names are those the library gives (``lanrpc_setting_name``): the word
settings ``comm_timeout``, ``static_ip_mode``, ``ip_number``, ``netmask``,
``gateway``, ``keepalive``, ``gpib_address``, ``system_controller``,
``ren_mode``, ``eos_8bit_mode``, ``auto_eos_mode``, ``eos_active_mode``,
``eos_char``, ``agilent_mode``, ``activate6285``, then the text settings
``interface_name`` and ``hostname``.

Values:

- word settings read as ``int`` (switches 0 or 1); a ``bool`` may be written;
- the three addresses (``ip_number``, ``netmask``, ``gateway``) read as
  dotted text ("192.168.0.254"); either dotted text or a 32-bit number with
  the first octet in the top byte (0xC0A800FE) may be written;
- text settings read and write as ``str`` (at most 32 characters).

Every read and write is an exchange with the unit; nothing is cached. An
unknown name raises LanrpcError (LANRPC_E_UNKNOWN_NAME), a value the library
or the unit refuses raises LanrpcError with its code (LANRPC_E_ARGUMENT for
a value out of range).
"""

from __future__ import annotations

import ctypes
import ipaddress
from collections.abc import Iterator, MutableMapping
from typing import TYPE_CHECKING, Optional, Union, overload

from ._library import library
from .errors import E_ARGUMENT, LanrpcError

if TYPE_CHECKING:
    from .gateway import Gateway

SettingValue = Union[int, str]

ADDRESS_SETTINGS = frozenset({"ip_number", "netmask", "gateway"})
TEXT_ROOM = 64  # the library needs at least 33 bytes


def setting_names() -> list[str]:
    """Every setting's name, in the library's order."""
    names: list[str] = []
    lib = library()
    while True:
        name = lib.lanrpc_setting_name(len(names))
        if name is None:
            return names
        names.append(name.decode("ascii"))


def address_to_text(value: int) -> str:
    """0xC0A800FE -> "192.168.0.254"."""
    return str(ipaddress.IPv4Address(value & 0xFFFFFFFF))


def address_to_number(value: Union[int, str]) -> int:
    """"192.168.0.254" (or a number) -> 0xC0A800FE."""
    if isinstance(value, str):
        try:
            return int(ipaddress.IPv4Address(value))
        except ValueError as error:
            raise LanrpcError(E_ARGUMENT, f"not a dotted address: {value!r}") from error
    return _word(value)


def _word(value: object) -> int:
    if not isinstance(value, int):
        raise TypeError(f"a word setting takes an int, not {type(value).__name__}")
    if not -(1 << 31) <= value < (1 << 32):
        raise LanrpcError(E_ARGUMENT, f"{value} does not fit 32 bits")
    return value & 0xFFFFFFFF


def _signed(value: int) -> int:
    return value - (1 << 32) if value & 0x80000000 else value


class Settings(MutableMapping[str, SettingValue]):
    """``gateway.settings``: the unit's settings by name (see the module's text)."""

    def __init__(self, gateway: "Gateway") -> None:
        self._gateway = gateway
        self._names = tuple(setting_names())

    @staticmethod
    def _is_text(name: str) -> bool:
        if not isinstance(name, str):
            raise TypeError("setting names are str")
        kind = library().lanrpc_setting_is_text(name.encode("ascii", "replace"))
        if kind < 0:
            raise LanrpcError(kind, repr(name))
        return kind == 1

    def __getitem__(self, name: str) -> SettingValue:
        lib = library()
        if self._is_text(name):
            text = ctypes.create_string_buffer(TEXT_ROOM)
            self._gateway._call(lib.lanrpc_get_text, name.encode(), text, TEXT_ROOM)
            return text.value.decode("latin-1")
        value = ctypes.c_uint32()
        self._gateway._call(lib.lanrpc_get_setting, name.encode(), ctypes.byref(value))
        if name in ADDRESS_SETTINGS:
            return address_to_text(value.value)
        return _signed(value.value)

    def __setitem__(self, name: str, value: SettingValue) -> None:
        lib = library()
        if self._is_text(name):
            if not isinstance(value, str):
                raise TypeError(f"{name} takes a str")
            try:
                encoded = value.encode("latin-1")
            except UnicodeEncodeError as error:
                raise LanrpcError(E_ARGUMENT, "texts are single-byte (latin-1)") from error
            self._gateway._call(lib.lanrpc_set_text, name.encode(), encoded)
            return
        number = address_to_number(value) if name in ADDRESS_SETTINGS else _word(value)
        self._gateway._call(lib.lanrpc_set_setting, name.encode(), number)

    def __delitem__(self, name: str) -> None:
        raise TypeError("the unit's settings cannot be deleted")

    def __iter__(self) -> Iterator[str]:
        return iter(self._names)

    def __len__(self) -> int:
        return len(self._names)

    def __contains__(self, name: object) -> bool:
        return name in self._names

    @overload
    def get(self, name: str) -> Optional[SettingValue]: ...
    @overload
    def get(self, name: str, default: SettingValue) -> SettingValue: ...
    def get(self, name: str, default: Optional[SettingValue] = None) -> Optional[SettingValue]:  # type: ignore[override]
        """The setting's value, or default for a name the library does not know."""
        if name not in self._names:
            return default
        return self[name]

    def __repr__(self) -> str:
        return f"<lanrpc settings of {self._gateway.host!r}>"
