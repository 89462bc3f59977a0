"""Where the package finds liblanrpc, in order; each case in a fresh interpreter."""

from __future__ import annotations

import json
import os
import shutil
import subprocess
import sys
from pathlib import Path
from typing import Optional

import pytest

from conftest import CHECKOUT, PYTHON_DIR

SONAME = "liblanrpc.so.0"
BUILT = Path(os.environ.get("LANRPC_LIBRARY") or CHECKOUT / "build" / "lanrpc" / SONAME)

PROBE = """
import json, lanrpc
try:
    print(json.dumps({"path": lanrpc.library_path(), "version": lanrpc.version()}))
except lanrpc.LibraryNotFoundError as error:
    print(json.dumps({"error": str(error)}))
"""


def _place_library(folder: Path) -> Path:
    folder.mkdir(parents=True, exist_ok=True)
    shutil.copy(BUILT, folder / SONAME)
    return folder / SONAME


@pytest.mark.skipif(not BUILT.is_file(), reason=f"no built library at {BUILT}")
@pytest.mark.parametrize(
    "bundled, environment, build_tree, loader, found",
    [
        (True, "other", True, True, "bundled"),
        (False, "other", True, True, "other"),
        (False, None, True, True, "build_tree"),
        (False, None, False, True, "loader"),
        (False, "missing", True, True, None),
        (False, None, False, False, None),
    ],
    ids=["bundled-first", "environment-before-build-tree", "build-tree", "system-loader",
         "environment-names-no-file", "nowhere"],
)
def test_lookup_order(tmp_path: Path, bundled: bool, environment: Optional[str], build_tree: bool,
                      loader: bool, found: Optional[str]) -> None:
    # A checkout's layout: python/lanrpc/ and build/lanrpc/ side by side.
    package = tmp_path / "checkout" / "python" / "lanrpc"
    shutil.copytree(PYTHON_DIR / "lanrpc", package, ignore=shutil.ignore_patterns("__pycache__", "liblanrpc.so*"))
    places = {}
    if bundled:
        places["bundled"] = _place_library(package)
    if build_tree:
        places["build_tree"] = _place_library(tmp_path / "checkout" / "build" / "lanrpc")
    env = {k: v for k, v in os.environ.items() if k not in ("LANRPC_LIBRARY", "LD_LIBRARY_PATH", "PYTHONPATH")}
    if environment == "other":
        places["other"] = _place_library(tmp_path / "other")
        env["LANRPC_LIBRARY"] = str(places["other"])
    elif environment == "missing":
        env["LANRPC_LIBRARY"] = str(tmp_path / "nothing" / SONAME)
    if loader:
        env["LD_LIBRARY_PATH"] = str(_place_library(tmp_path / "system").parent)
    env["PYTHONPATH"] = str(package.parent)

    result = subprocess.run([sys.executable, "-c", PROBE], env=env, cwd=tmp_path, capture_output=True,
                            text=True, timeout=60)
    assert result.returncode == 0, result.stderr
    outcome = json.loads(result.stdout)
    if found is None:
        assert "path" not in outcome
        if environment == "missing":
            assert "LANRPC_LIBRARY" in outcome["error"] and "nothing" in outcome["error"]
        else:
            assert "was not found" in outcome["error"] and str(package / SONAME) in outcome["error"]
        return
    assert outcome["version"].count(".") == 2
    if found == "loader":
        assert not Path(outcome["path"]).is_absolute()  # a name the loader resolved
    else:
        assert outcome["path"] == str(places[found])
