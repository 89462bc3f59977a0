"""Sessions: failures, closing, threads, the trace, and discovery."""

from __future__ import annotations

import re
import threading
import time
from typing import Any, Callable

import pytest

import lanrpc
from lanrpc.errors import E_CONNECT, E_HOST, E_INTERFACE, E_NOT_OPEN, E_PEER_CLOSED, E_TIMEOUT
from helpers import DEFAULT_IDN


def _nothing_listening(net: Any) -> str:
    return "127.0.0.1"


def _silent_unit(net: Any) -> str:
    return net.start_unit("--fault", "silence:portmap:*").address


def _no_host_there(net: Any) -> str:
    # A network of the test's own with nobody at .2: the connection attempt
    # waits for an answer that never comes.
    net.add_veth(net.primary, "10.79.0.1/24", net.add_namespace(), "10.79.0.3/24")
    return "10.79.0.2"


@pytest.mark.parametrize(
    "place, options, code",
    [
        (_nothing_listening, {}, E_CONNECT),
        (_silent_unit, {"timeout_ms": 300}, E_TIMEOUT),
        (_no_host_there, {"timeout_ms": 300}, E_CONNECT),
        (lambda net: "", {}, E_HOST),
        (_nothing_listening, {"interface": "no-such-if0"}, E_INTERFACE),
    ],
    ids=["refused", "silent-unit", "unreachable", "empty-host", "no-such-interface"],
)
def test_open_fails(net: Any, place: Callable[[Any], str], options: dict[str, Any], code: int) -> None:
    host = place(net)
    started = time.monotonic()
    with pytest.raises(lanrpc.LanrpcError) as raised:
        lanrpc.Gateway(host, **options)
    assert raised.value.code == code
    assert raised.value.name == lanrpc.LanrpcError(code).name
    assert str(raised.value).startswith(raised.value.name + ":")
    assert time.monotonic() - started < 3  # the short time-outs held


def test_closed_gateway(unit: Any) -> None:
    with lanrpc.Gateway(unit.address) as gateway:
        link = gateway.instrument(0)
    assert gateway.closed
    for operation in (gateway.identity, lambda: gateway.instrument(0), lambda: link.query("*IDN?"),
                      lambda: gateway.settings["eos_char"]):
        with pytest.raises(lanrpc.LanrpcError) as raised:
            operation()
        assert (raised.value.code, raised.value.name) == (E_NOT_OPEN, "LANRPC_E_NOT_OPEN")
    gateway.close()
    link.close()


# The unit closes the connection instead of answering the first device_write.
@pytest.mark.parametrize("unit_args", [("--fault", "close:core:11:1")])
def test_lost_connection_then_a_fresh_link(gateway: lanrpc.Gateway) -> None:
    link = gateway.instrument(0)
    with pytest.raises(lanrpc.LanrpcError) as raised:
        link.write("*IDN?")
    assert raised.value.code == E_PEER_CLOSED
    assert gateway.instrument(0).query("*IDN?") == DEFAULT_IDN


def _two_units(net: Any, *first_options: str) -> tuple[Any, Any]:
    """Two units, each in a namespace of its own behind a veth pair."""
    units = []
    for n, options in ((1, first_options), (2, ())):
        ns = net.add_namespace()
        net.add_veth(net.primary, f"10.80.{n}.1/24", ns, f"10.80.{n}.2/24")
        units.append(net.start_unit("--serial", f"{n}{n}{n}{n}", *options, ns=ns, address=f"10.80.{n}.2"))
    return units[0], units[1]


def test_two_gateways_from_two_threads(net: Any) -> None:
    units = _two_units(net)
    results: dict[str, list[str]] = {}
    failures: list[BaseException] = []

    def work(unit: Any) -> None:
        try:
            with lanrpc.Gateway(unit.address) as gateway, gateway.instrument(0) as link:
                results[unit.address] = [link.query("*IDN?") for _ in range(40)]
        except BaseException as error:
            failures.append(error)

    threads = [threading.Thread(target=work, args=(unit,)) for unit in units]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join(30)
    assert not failures
    for n, unit in ((1, units[0]), (2, units[1])):
        assert set(results[unit.address]) == {DEFAULT_IDN.replace("123456", f"{n}{n}{n}{n}")}


def test_a_waiting_gateway_does_not_hold_up_another(net: Any) -> None:
    # The first unit never answers a device_write: its gateway waits out its
    # reply time-out in one thread while the other is used in this one.
    slow_unit, unit = _two_units(net, "--fault", "silence:core:11")
    outcome: list[Any] = []
    with lanrpc.Gateway(slow_unit.address, timeout_ms=1500) as slow, lanrpc.Gateway(unit.address) as fast:
        slow_link, link = slow.instrument(0), fast.instrument(0)

        def wait_out() -> None:
            try:
                slow_link.write("*IDN?")
            except lanrpc.LanrpcError as error:
                outcome.append(error.code)

        waiting = threading.Thread(target=wait_out)
        waiting.start()
        time.sleep(0.1)
        done = 0
        while waiting.is_alive() and done < 20:
            assert link.query("*IDN?").startswith("ARX")
            done += 1
        waiting.join(10)
    assert done == 20, "queries on the other gateway waited for the first"
    assert outcome == [E_TIMEOUT]


def test_trace(gateway: lanrpc.Gateway, interface: lanrpc.Instrument) -> None:
    lines: list[str] = []
    gateway.trace(lines.append)
    interface.trigger()
    assert any(re.search(r"\bdevice_trigger\b.*: 0\b", line) for line in lines), lines
    gateway.trace(None)
    count = len(lines)
    interface.trigger()
    assert len(lines) == count


def test_discover_through_veth_pairs(net: Any) -> None:
    # Two units, each behind a veth pair of its own; the search runs in the
    # test's namespace and never leaves these namespaces.
    interfaces = []
    for n in (0, 1):
        ns = net.add_namespace()
        interfaces.append(net.add_veth(net.primary, f"192.168.{n}.10/24", ns, f"192.168.{n}.254/24")[0])
        net.start_unit("--serial", f"77770{n}", ns=ns, address=f"192.168.{n}.254")
    assert net.inside()
    assert sorted(lanrpc.discover(wait_ms=500)) == ["192.168.0.254", "192.168.1.254"]
    assert lanrpc.discover(interfaces[1], wait_ms=500) == ["192.168.1.254"]
    with lanrpc.Gateway(lanrpc.discover(interfaces[0], wait_ms=500)[0]) as gateway:
        assert gateway.identity().serial_number == "777700"
    with pytest.raises(lanrpc.LanrpcError) as raised:
        lanrpc.discover("no-such-if0", wait_ms=100)
    assert raised.value.code == E_INTERFACE
