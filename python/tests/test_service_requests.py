"""Service requests as callbacks on the library's listener thread."""

from __future__ import annotations

import gc
import signal
import threading
from typing import Any

import pytest

import lanrpc
from helpers import wait_until


class Requests:
    """What the callbacks saw: (link id, status byte read inside the callback, thread)."""

    def __init__(self) -> None:
        self.seen: list[tuple[int, int, int]] = []

    def __call__(self, instrument: lanrpc.Instrument) -> None:
        # The callback may use its own gateway.
        self.seen.append((instrument.lid, instrument.read_stb(), threading.get_ident()))

    def links(self) -> list[int]:
        return [lid for lid, _, _ in self.seen]


@pytest.mark.parametrize("unit_args", [("--srq-on-enable",)])
def test_request_reaches_the_callback(gateway: lanrpc.Gateway, interface: lanrpc.Instrument) -> None:
    interface.write("BOGUS")  # something in the status byte
    requests = Requests()
    interface.on_service_request(requests)
    assert wait_until(lambda: requests.seen)
    lid, status, thread = requests.seen[0]
    assert lid == interface.lid and status & 0x04
    assert thread != threading.get_ident()


def test_each_link_gets_its_own_requests(gateway: lanrpc.Gateway, unit: Any) -> None:
    first, second = gateway.instrument(0), gateway.instrument(0)
    requests = Requests()
    first.on_service_request(requests)
    second.on_service_request(requests)
    unit.signal(signal.SIGUSR1)
    assert wait_until(lambda: len(requests.seen) == 2)
    assert sorted(requests.links()) == sorted([first.lid, second.lid])
    # Stopping one leaves the other's.
    first.on_service_request(None)
    unit.signal(signal.SIGUSR1)
    assert wait_until(lambda: len(requests.seen) == 3)
    assert requests.links()[2] == second.lid
    gateway.instrument(0).query("*STB?")  # a round trip after the requests went out
    assert requests.links().count(first.lid) == 1


def test_callback_kept_alive_while_registered(gateway: lanrpc.Gateway, unit: Any) -> None:
    seen: list[int] = []
    # Neither the link nor the callback is referenced by the test any more.
    gateway.instrument(0).on_service_request(lambda instrument: seen.append(instrument.lid))
    gc.collect()
    unit.signal(signal.SIGUSR1)
    assert wait_until(lambda: seen)


def test_callback_may_close_its_gateway(gateway: lanrpc.Gateway, unit: Any) -> None:
    closed = threading.Event()

    def close(instrument: lanrpc.Instrument) -> None:
        instrument.gateway.close()
        closed.set()

    gateway.instrument(0).on_service_request(close)
    unit.signal(signal.SIGUSR1)
    assert closed.wait(5)
    assert gateway.closed
    with pytest.raises(lanrpc.LanrpcError):
        gateway.identity()
