"""The unit's settings by name through gateway.settings."""

from __future__ import annotations

from typing import Any

import pytest

import lanrpc
from lanrpc.errors import E_ARGUMENT, E_UNKNOWN_NAME

WORD_SETTINGS = [
    "comm_timeout", "static_ip_mode", "ip_number", "netmask", "gateway", "keepalive", "gpib_address",
    "system_controller", "ren_mode", "eos_8bit_mode", "auto_eos_mode", "eos_active_mode", "eos_char",
    "agilent_mode", "activate6285",
]
ADDRESSES = {"ip_number", "netmask", "gateway"}


@pytest.mark.parametrize("unit_args", [("--hostname", "bench-a", "--ifname", "gpib7")])
def test_reads_every_setting(gateway: lanrpc.Gateway) -> None:
    values = dict(gateway.settings)
    assert list(values) == WORD_SETTINGS + ["interface_name", "hostname"]
    assert values["hostname"] == "bench-a"
    assert values["interface_name"] == "gpib7"
    assert values["ip_number"] == "192.168.0.254"
    assert values["netmask"] == "255.255.255.0"
    assert values["eos_char"] == 10
    for name in WORD_SETTINGS:
        assert isinstance(values[name], str if name in ADDRESSES else int), name


@pytest.mark.parametrize(
    "name, written, read",
    [
        ("comm_timeout", 1234, 1234),
        ("eos_char", 13, 13),
        ("static_ip_mode", False, 0),
        ("gpib_address", 17, 17),
        ("ip_number", "10.1.2.3", "10.1.2.3"),
        ("netmask", 0xFFFF0000, "255.255.0.0"),
        ("gateway", "10.1.0.1", "10.1.0.1"),
        ("hostname", "bench-7", "bench-7"),
        ("interface_name", "x" * 32, "x" * 32),
    ],
)
def test_write_and_read_back(gateway: lanrpc.Gateway, unit, name: str, written: Any, read: Any) -> None:  # type: ignore[no-untyped-def]
    gateway.settings[name] = written
    # Read back through a session of its own: the unit holds the value.
    with lanrpc.Gateway(unit.address) as other:
        assert other.settings[name] == read


@pytest.mark.parametrize(
    "name, value, error",
    [
        ("no_such_setting", 1, E_UNKNOWN_NAME),
        ("eos_char", 256, E_ARGUMENT),
        ("static_ip_mode", 2, E_ARGUMENT),
        ("hostname", "x" * 33, E_ARGUMENT),
        ("ip_number", "300.1.2.3", E_ARGUMENT),
        ("comm_timeout", 1 << 32, E_ARGUMENT),
        ("hostname", 5, TypeError),
        ("eos_char", "10", TypeError),
    ],
)
def test_write_refused(gateway: lanrpc.Gateway, name: str, value: Any, error: Any) -> None:
    before = dict(gateway.settings)
    if isinstance(error, int):
        with pytest.raises(lanrpc.LanrpcError) as raised:
            gateway.settings[name] = value
        assert raised.value.code == error
        assert raised.value.name == {E_ARGUMENT: "LANRPC_E_ARGUMENT", E_UNKNOWN_NAME: "LANRPC_E_UNKNOWN_NAME"}[error]
    else:
        with pytest.raises(error):
            gateway.settings[name] = value
    assert dict(gateway.settings) == before


def test_unknown_name_on_read(gateway: lanrpc.Gateway) -> None:
    with pytest.raises(lanrpc.LanrpcError) as raised:
        gateway.settings["no_such_setting"]
    assert (raised.value.code, raised.value.name) == (E_UNKNOWN_NAME, "LANRPC_E_UNKNOWN_NAME")
    assert "no_such_setting" not in gateway.settings
    assert gateway.settings.get("no_such_setting", "absent") == "absent"


# The unit turns every eos_char call (configuration procedure 19) down with 7.
@pytest.mark.parametrize("unit_args", [("--fault", "status=7:config:19")])
def test_unit_refusal_is_a_positive_code(gateway: lanrpc.Gateway) -> None:
    for attempt in (lambda: gateway.settings["eos_char"], lambda: gateway.settings.__setitem__("eos_char", 13)):
        with pytest.raises(lanrpc.LanrpcError) as raised:
            attempt()
        assert (raised.value.code, raised.value.name) == (7, "unit error 7")
        assert "error 7" in str(raised.value)
    assert gateway.settings["comm_timeout"] == 0  # the others still answer


def test_save_and_reload(gateway: lanrpc.Gateway) -> None:
    settings = gateway.settings
    settings["comm_timeout"] = 77
    gateway.save()
    settings["comm_timeout"] = 88
    gateway.reload()
    assert settings["comm_timeout"] == 77
    gateway.reload_factory()
    assert settings["comm_timeout"] == 0
