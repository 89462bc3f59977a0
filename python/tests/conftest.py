"""Network namespaces, simulated units and sessions for the package's tests.

How the tests reach their units: every test runs in network namespaces it
makes itself. The `net` fixture creates a namespace (lrt-<pid>-pyN, loopback
up) and moves the test's thread into it with setns(2); the library makes its
sockets in the calling thread's namespace, and the threads a test starts
(and the library's own listener thread) inherit it, so every connection,
broadcast and address a test uses lives there. More namespaces and veth
pairs between them build the networks the discovery tests search. Units run
as `ip netns exec NS unitsim ...`. At the end the units are stopped, the
thread moves back and the namespaces are deleted, also when the test failed;
a run that is killed leaves namespaces that tests/support/netns-cleanup.sh
removes (their names carry this process's id).

setns() per test rather than one `ip netns exec` around pytest: each test
gets a namespace of its own (its own port 111 on 127.0.0.1, nothing left
over from the test before), and the discovery tests still get several.
"""

from __future__ import annotations

import ctypes
import itertools
import os
import select
import shutil
import signal
import subprocess
import sys
import threading
import time
from pathlib import Path
from typing import Iterator, Optional

import pytest

TESTS_DIR = Path(__file__).resolve().parent
PYTHON_DIR = TESTS_DIR.parent
CHECKOUT = PYTHON_DIR.parent
# The package under test is the one of this checkout.
sys.path.insert(0, str(PYTHON_DIR))

import lanrpc  # noqa: E402

UNITSIM = os.environ.get("UNITSIM") or str(CHECKOUT / "build" / "unitsim" / "unitsim")
CLONE_NEWNET = 0x40000000
READY_TIMEOUT_S = 5.0

_libc = ctypes.CDLL(None, use_errno=True)
_names = itertools.count()


def _setns(fd: int) -> None:
    if _libc.setns(fd, CLONE_NEWNET) != 0:
        code = ctypes.get_errno()
        raise OSError(code, f"setns: {os.strerror(code)}")


def _die_with_parent() -> None:
    PR_SET_PDEATHSIG = 1
    _libc.prctl(PR_SET_PDEATHSIG, signal.SIGKILL)


def _run(*argv: str) -> None:
    result = subprocess.run(argv, capture_output=True, text=True, timeout=10)
    if result.returncode != 0:
        raise RuntimeError(f"{' '.join(argv)} failed ({result.returncode}): {result.stderr.strip()}")


class Netns:
    """A named network namespace with its loopback up."""

    def __init__(self) -> None:
        self.name = f"lrt-{os.getpid()}-py{next(_names)}"
        _run("ip", "netns", "add", self.name)
        self.fd = os.open(f"/run/netns/{self.name}", os.O_RDONLY | os.O_CLOEXEC)
        self.ip("link", "set", "lo", "up")

    def ip(self, *args: str) -> None:
        _run("ip", "-n", self.name, *args)

    def delete(self) -> None:
        os.close(self.fd)
        _run("ip", "netns", "delete", self.name)


class Unit:
    """A unitsim process serving at `address` in a namespace."""

    def __init__(self, ns: Netns, address: str, args: tuple[str, ...], log: Path) -> None:
        self.address = address
        self.log = log
        argv = ["ip", "netns", "exec", ns.name, UNITSIM, "--listen", address, "--log", str(log), *args]
        # Killed with this process, also when a crash leaves no time to stop it.
        self.process = subprocess.Popen(argv, stdout=subprocess.PIPE, stdin=subprocess.DEVNULL,
                                        preexec_fn=_die_with_parent)
        assert self.process.stdout is not None
        seen = b""
        deadline = time.monotonic() + READY_TIMEOUT_S
        while b"ready\n" not in seen:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.process.stdout], [], [], left)[0]:
                self.stop()
                raise RuntimeError(f"unitsim {' '.join(args)} did not get ready; it printed {seen!r}")
            chunk = os.read(self.process.stdout.fileno(), 4096)
            if not chunk:
                self.stop()
                raise RuntimeError(f"unitsim {' '.join(args)} ended ({self.process.wait()}); it printed {seen!r}")
            seen += chunk
        # Whatever it prints later must not fill the pipe and stall it.
        threading.Thread(target=self.process.stdout.read, daemon=True).start()

    def signal(self, number: int) -> None:
        self.process.send_signal(number)

    def calls(self, channel: str) -> list[bytes]:
        """The call records the unit received on a channel (core, config, ...)."""
        records = []
        for line in self.log.read_text().splitlines():
            name, _, data = line.partition(" ")
            if name == channel:
                records.append(bytes.fromhex(data))
        return records

    def stop(self) -> None:
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


class Net:
    """A test's network world; the test's thread is in `primary` until close()."""

    def __init__(self, scratch: Path) -> None:
        self._scratch = scratch
        self._original = os.open("/proc/thread-self/ns/net", os.O_RDONLY | os.O_CLOEXEC)
        self._namespaces: list[Netns] = []
        self._units: list[Unit] = []
        self._veths = itertools.count()
        self.primary = self.add_namespace()
        _setns(self.primary.fd)

    def add_namespace(self) -> Netns:
        ns = Netns()
        self._namespaces.append(ns)
        return ns

    def add_veth(self, a: Netns, cidr_a: str, b: Netns, cidr_b: str) -> tuple[str, str]:
        """A veth pair from a to b, each end with its address (CIDR), up; the two names."""
        n = next(self._veths)
        name_a, name_b = f"lrt{n}a", f"lrt{n}b"
        a.ip("link", "add", name_a, "type", "veth", "peer", "name", name_b, "netns", b.name)
        a.ip("addr", "add", cidr_a, "dev", name_a)
        b.ip("addr", "add", cidr_b, "dev", name_b)
        a.ip("link", "set", name_a, "up")
        b.ip("link", "set", name_b, "up")
        return name_a, name_b

    def start_unit(self, *args: str, ns: Optional[Netns] = None, address: str = "127.0.0.1") -> Unit:
        log = self._scratch / f"unit-{len(self._units)}.log"
        unit = Unit(ns or self.primary, address, args, log)
        self._units.append(unit)
        return unit

    def inside(self) -> bool:
        """True while the calling thread is in a namespace of this test, not the machine's own."""
        here = os.stat("/proc/thread-self/ns/net").st_ino
        return here != os.fstat(self._original).st_ino and here in {os.fstat(ns.fd).st_ino for ns in self._namespaces}

    def close(self) -> None:
        for unit in self._units:
            unit.stop()
        try:
            _setns(self._original)
        finally:
            os.close(self._original)
            for ns in self._namespaces:
                ns.delete()


def _root_and_unitsim() -> Optional[str]:
    if os.geteuid() != 0:
        return "network namespaces need root"
    if not shutil.which("ip"):
        return "ip (iproute2) is missing"
    if not os.access(UNITSIM, os.X_OK):
        return f"unitsim not found at {UNITSIM} (set UNITSIM)"
    return None


@pytest.fixture
def net(tmp_path: Path) -> Iterator[Net]:
    reason = _root_and_unitsim()
    if reason:
        pytest.skip(reason)
    world = Net(tmp_path)
    try:
        yield world
    finally:
        world.close()


@pytest.fixture
def unit_args() -> tuple[str, ...]:
    """unitsim's options for the `unit` fixture; a test overrides it with parametrize."""
    return ()


@pytest.fixture
def unit(net: Net, unit_args: tuple[str, ...]) -> Unit:
    """One simulated unit on 127.0.0.1 in the test's namespace."""
    return net.start_unit(*unit_args)


@pytest.fixture
def gateway(unit: Unit) -> Iterator[lanrpc.Gateway]:
    with lanrpc.Gateway(unit.address, timeout_ms=5000) as opened:
        yield opened


@pytest.fixture
def interface(gateway: lanrpc.Gateway) -> Iterator[lanrpc.Instrument]:
    """A link to the gateway's own interface: the unit's command interpreter."""
    with gateway.instrument(0) as link:
        yield link
