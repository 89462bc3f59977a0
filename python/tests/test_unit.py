"""The unit itself: identity, error log, flash programming, reboot."""

from __future__ import annotations

import os
import time
from pathlib import Path
from typing import Any, Optional

import pytest

import lanrpc
from lanrpc.errors import E_ARGUMENT, E_FILE
from helpers import UNDEFINED_HEADER


@pytest.mark.parametrize(
    "unit_args",
    [("--serial", "654321", "--mac", "0a1b2c3d4e5f", "--revision", "02.03", "--fw-date", "24.01.15")],
)
def test_identity(gateway: lanrpc.Gateway) -> None:
    assert gateway.identity() == lanrpc.Identity(
        serial_number="654321",
        mac_address="0A1B2C3D4E5F",
        revision="02.03",
        identity="ARX Electronics,6240, 654321,02.03 Ver 24.01.15",
    )


def test_error_log(gateway: lanrpc.Gateway, interface: lanrpc.Instrument) -> None:
    assert gateway.error_log() == []
    interface.write("BOGUS\nNONSENSE")
    assert gateway.error_log() == [UNDEFINED_HEADER, UNDEFINED_HEADER]


class Progress:
    def __init__(self, fail_at: Optional[int] = None) -> None:
        self.calls: list[tuple[int, int]] = []
        self.fail_at = fail_at

    def __call__(self, done: int, total: int) -> None:
        self.calls.append((done, total))
        if len(self.calls) == self.fail_at:
            raise KeyboardInterrupt("from the progress callback")


@pytest.fixture
def image(tmp_path: Path) -> Path:
    path = tmp_path / "image.bin"
    path.write_bytes(bytes((i * 7 + 3) % 256 for i in range(3000)))
    return path


@pytest.fixture
def dump(tmp_path: Path) -> Path:
    path = tmp_path / "dump"
    path.mkdir()
    return path


def _flash_options(dump: Path, *more: str) -> tuple[str, ...]:
    return ("--flash-dump", str(dump), *more)


def test_flash_with_progress(net: Any, image: Path, dump: Path) -> None:
    unit = net.start_unit(*_flash_options(dump))
    progress = Progress()
    with lanrpc.Gateway(unit.address) as gateway:
        gateway.flash(lanrpc.AREA_USER, image, progress)
    done = [d for d, _ in progress.calls]
    totals = {t for _, t in progress.calls}
    assert len(totals) == 1 and len(done) >= 3
    assert done == sorted(done) and done[-1] == totals.pop()
    # The unit holds the image at the user program's place.
    assert (dump / "stream-50000.bin").read_bytes()[: len(image.read_bytes())] == image.read_bytes()


@pytest.mark.parametrize(
    "area, name, code, calls",
    [
        (lanrpc.AREA_USER, "image.bin", 9, 1),  # the unit refuses the second record with 9
        (lanrpc.AREA_USER, "missing.bin", E_FILE, 0),
        (7, "image.bin", E_ARGUMENT, 0),
    ],
    ids=["record-refused", "missing-file", "no-such-area"],
)
def test_flash_refused(net: Any, image: Path, dump: Path, area: int, name: str, code: int, calls: int) -> None:
    unit = net.start_unit(*_flash_options(dump, "--flash-status", "2:9"))
    progress = Progress()
    with lanrpc.Gateway(unit.address) as gateway:
        with pytest.raises(lanrpc.LanrpcError) as raised:
            gateway.flash(area, image.parent / name, progress)
    assert raised.value.code == code
    assert len(progress.calls) == calls


def test_progress_exception_comes_after_the_transfer(net: Any, image: Path, dump: Path) -> None:
    unit = net.start_unit(*_flash_options(dump))
    progress = Progress(fail_at=1)
    with lanrpc.Gateway(unit.address) as gateway:
        with pytest.raises(KeyboardInterrupt):
            gateway.flash(lanrpc.AREA_USER, image, progress)
        assert gateway.identity().serial_number == "123456"  # the session goes on
    assert len(progress.calls) == 1
    assert (dump / "stream-50000.bin").read_bytes()[:3000] == image.read_bytes()


def test_flash_pages_from_another_folder(net: Any, tmp_path: Path, dump: Path) -> None:
    pages = tmp_path / "pages"
    pages.mkdir()
    contents = {"index.htm": b"<html>6240</html>", "logo.gif": bytes(range(256)) * 4}
    for name, data in contents.items():
        (pages / name).write_bytes(data)
    unit = net.start_unit(*_flash_options(dump))
    progress = Progress()
    before = os.getcwd()
    with lanrpc.Gateway(unit.address) as gateway:
        gateway.flash_pages([pages / name for name in contents], progress)
    assert os.getcwd() == before
    assert progress.calls and progress.calls[-1][0] == progress.calls[-1][1]
    for name, data in contents.items():
        assert (dump / "pages" / name).read_bytes() == data


def test_reboot(net: Any) -> None:
    unit = net.start_unit("--reboot-silence-ms", "200", "--reboot-change", "1:revision=09.99")
    with lanrpc.Gateway(unit.address, timeout_ms=2000) as gateway:
        gateway.settings["comm_timeout"] = 55
        gateway.save()
        gateway.settings["comm_timeout"] = 66  # not saved: gone after the reboot
        gateway.reboot()
    # Back after the silence (the revision tells the rebooted unit), with
    # what was saved.
    deadline = time.monotonic() + 5
    while True:
        try:
            with lanrpc.Gateway(unit.address, timeout_ms=500) as gateway:
                if gateway.identity().revision == "09.99":
                    assert gateway.settings["comm_timeout"] == 55
                    return
        except lanrpc.LanrpcError:
            pass
        assert time.monotonic() < deadline, "the unit did not come back"
        time.sleep(0.05)
