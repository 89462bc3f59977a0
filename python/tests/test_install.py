"""The package installs offline into a virtual environment and imports from there."""

from __future__ import annotations

import os
import shutil
import subprocess
from pathlib import Path

import pytest

from conftest import PYTHON_DIR
from test_library_lookup import BUILT

pytestmark = pytest.mark.install


@pytest.mark.skipif(not BUILT.is_file(), reason=f"no built library at {BUILT}")
def test_pip_install_offline_into_a_venv(tmp_path: Path) -> None:
    source = tmp_path / "source"
    shutil.copytree(PYTHON_DIR, source, ignore=shutil.ignore_patterns(
        "__pycache__", "*.egg-info", "build", ".pytest_cache", "liblanrpc.so*", "tests"))
    venv = tmp_path / "venv"
    subprocess.run(["/usr/bin/python3", "-m", "venv", "--system-site-packages", str(venv)], check=True, timeout=120)
    python = venv / "bin" / "python"
    env = {k: v for k, v in os.environ.items() if k not in ("PYTHONPATH", "PIP_INDEX_URL", "PIP_FIND_LINKS")}
    install = subprocess.run(
        [str(python), "-m", "pip", "install", "--no-build-isolation", "--no-index", "--quiet", str(source)],
        env=env, cwd=tmp_path, capture_output=True, text=True, timeout=180)
    assert install.returncode == 0, install.stdout + install.stderr

    env["LANRPC_LIBRARY"] = str(BUILT)
    probe = subprocess.run(
        [str(python), "-c", "import lanrpc, pathlib; print(lanrpc.__file__); print(lanrpc.version()); "
         "print((pathlib.Path(lanrpc.__file__).parent / 'py.typed').is_file())"],
        env=env, cwd=tmp_path, capture_output=True, text=True, timeout=60)
    assert probe.returncode == 0, probe.stderr
    where, version, typed = probe.stdout.split()
    assert Path(where).is_relative_to(venv)
    assert version.count(".") == 2 and typed == "True"
