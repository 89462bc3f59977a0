"""Device operations on links, against the unit's own command interpreter."""

from __future__ import annotations

from typing import Any, Callable

import pytest

import lanrpc
import lanrpc.gateway
from lanrpc.errors import E_ARGUMENT, E_NOT_OPEN
from helpers import DEFAULT_IDN, argument_words, procedure

I = lanrpc.Instrument


def _bad_command_sets_error_bit(i: I) -> int:
    i.write("BOGUS")
    return i.read_stb() & 0x04


def _waiting_reply_sets_message_bit(i: I) -> int:
    i.write("*IDN?")
    return i.read_stb() & 0x10


def _clear_drops_waiting_reply(i: I) -> int:
    i.write("*IDN?")
    i.clear()
    return i.read_stb() & 0x10


def _read_up_to_max_then_rest(i: I) -> tuple[bytes, bytes]:
    i.write("*IDN?")
    return i.read(max=10), i.read()


def _read_to_term(i: I) -> bytes:
    i.write("*IDN?")
    return i.read(term=b",")


def _line_in_two_writes(i: I) -> str:
    i.write(b"*ID", end=False)
    i.write(b"N?\n")
    return i.read().decode()


def _other_operations(i: I) -> None:
    i.trigger()
    i.remote()
    i.local()


@pytest.mark.parametrize(
    "operation, expected",
    [
        (lambda i: i.query("*IDN?"), DEFAULT_IDN),
        (lambda i: i.query("*idn?\n"), DEFAULT_IDN),
        (lambda i: i.query("*STB?"), "0"),
        (_bad_command_sets_error_bit, 0x04),
        (_waiting_reply_sets_message_bit, 0x10),
        (_clear_drops_waiting_reply, 0),
        (_read_up_to_max_then_rest, (DEFAULT_IDN[:10].encode(), DEFAULT_IDN[10:].encode() + b"\n")),
        (_read_to_term, b"ARX Electronics,"),
        (_line_in_two_writes, DEFAULT_IDN + "\n"),
        (lambda i: i.write("*IDN?\n"), 6),
        (_other_operations, None),
    ],
    ids=[
        "query", "query-lower-case-with-newline", "query-status", "error-bit", "message-bit", "clear",
        "read-max", "read-term", "write-without-end", "write-count", "trigger-remote-local",
    ],
)
def test_operation(interface: I, operation: Callable[[I], Any], expected: Any) -> None:
    assert operation(interface) == expected


def test_read_gathers_a_reply_over_several_calls(interface: I, monkeypatch: pytest.MonkeyPatch) -> None:
    # Seven bytes a call: the identity (48 bytes with its line feed) takes
    # seven calls, and the last one ends at the end indicator.
    monkeypatch.setattr(lanrpc.gateway, "READ_CHUNK", 7)
    interface.write("*IDN?")
    assert interface.read() == DEFAULT_IDN.encode() + b"\n"
    assert interface.read_stb() & 0x10 == 0


def test_write_longer_than_one_call(interface: I, unit) -> None:  # type: ignore[no-untyped-def]
    # 3000 bytes take three calls; only the last carries the end indicator,
    # so the unit runs the command line once, after the last part.
    line = "*IDN?" + " " * 2994 + "\n"
    assert interface.write(line) == 3000
    assert interface.read() == DEFAULT_IDN.encode() + b"\n"
    writes = [r for r in unit.calls("core") if procedure(r) == 11]
    flags = [argument_words(r, 4)[3] & lanrpc.gateway.FLAG_END for r in writes]
    assert flags == [0, 0, lanrpc.gateway.FLAG_END]


@pytest.mark.parametrize("unit_args", [("--instrument", "5")])
@pytest.mark.parametrize(
    "operation, code",
    [
        (lambda g: g.instrument(5).write("X"), 17),  # I/O error: nothing on the bus answers data
        (lambda g: g.instrument(0).read(), 15),  # I/O time-out: no reply waiting
        (lambda g: g.instrument(40), E_ARGUMENT),
    ],
    ids=["bus-device-write", "read-nothing-waiting", "primary-out-of-range"],
)
def test_device_errors(gateway: lanrpc.Gateway, operation: Callable[[lanrpc.Gateway], Any], code: int) -> None:
    with pytest.raises(lanrpc.LanrpcError) as raised:
        operation(gateway)
    assert raised.value.code == code
    assert raised.value.name == (f"unit error {code}" if code > 0 else "LANRPC_E_ARGUMENT")


@pytest.mark.parametrize("timeout_ms, flags", [(0, 0), (300, lanrpc.gateway.FLAG_WAITLOCK)])
def test_lock_keeps_other_links_out(gateway: lanrpc.Gateway, unit, timeout_ms: int, flags: int) -> None:  # type: ignore[no-untyped-def]
    holder = gateway.instrument(0)
    other = gateway.instrument(0)
    holder.lock(timeout_ms=timeout_ms)
    with pytest.raises(lanrpc.LanrpcError) as raised:
        other.write("*CLS")
    assert raised.value.code == 11  # locked by another link
    holder.write("*CLS")
    holder.unlock()
    other.write("*CLS")
    lock_calls = [r for r in unit.calls("core") if procedure(r) == 18]
    assert argument_words(lock_calls[0], 3) == (holder.lid, flags, timeout_ms)


def test_closed_link(gateway: lanrpc.Gateway, unit) -> None:  # type: ignore[no-untyped-def]
    with gateway.instrument(0) as link:
        assert link.query("*STB?") == "0"
    with pytest.raises(lanrpc.LanrpcError) as raised:
        link.query("*IDN?")
    assert raised.value.code == E_NOT_OPEN
    link.close()  # again: nothing happens
    # The unit was told to release it, once.
    releases = [r for r in unit.calls("core") if procedure(r) == 23]
    assert [argument_words(r, 1) for r in releases].count((link.lid,)) == 1
