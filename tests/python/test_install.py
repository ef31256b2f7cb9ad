"""pip install --no-build-isolation . from a copy of the source tree, offline
(--no-index), in the three ways docs/python.md shows: a virtual environment
that sees the system's packages, --user, and --target DIR. Each install then
tracks a 200 Hz tone in a fresh interpreter started elsewhere."""

import os
import shutil
import subprocess
import sys
import sysconfig

import pytest

pytestmark = pytest.mark.install

SOURCE = os.environ.get("LAGKIT_SOURCE_DIR") or os.path.abspath(
    os.path.join(os.path.dirname(__file__), "..", ".."))

CHECK = ("import numpy as np, lagkit; fs = 16000; "
         "x = np.sin(2 * np.pi * 200 * np.arange(fs) / fs); "
         "r = lagkit.track(x, fs); print(lagkit.__file__); print(float(np.nanmedian(r.f0)))")


def _clean_env(**extra):
    """This environment without the build's PYTHONPATH, plus extra."""
    env = dict(os.environ, **extra)
    if "PYTHONPATH" not in extra:
        env.pop("PYTHONPATH", None)
    return env


def _run(cmd, env=None, **kw):
    p = subprocess.run(cmd, env=env or _clean_env(), stdout=subprocess.PIPE, stderr=subprocess.STDOUT, universal_newlines=True, **kw)
    assert p.returncode == 0, "%s failed:\n%s" % (" ".join(cmd), p.stdout[-4000:])
    return p.stdout


def _tracks_a_tone(python, where, env=None):
    out = _run([python, "-c", CHECK], cwd=os.path.dirname(where), env=env).split("\n")
    assert out[0].startswith(where), out
    assert abs(float(out[1]) - 200) < 0.5, out


@pytest.fixture(scope="module")
def source(tmp_path_factory):
    if shutil.which("cmake") is None:
        pytest.skip("no cmake")
    dst = str(tmp_path_factory.mktemp("src") / "lagkit")
    def skip(folder, names):
        # The build folders, releases and git's data at the top, caches anywhere.
        top = os.path.samefile(folder, SOURCE)
        return [n for n in names if n == "__pycache__" or top and (
            n in (".git", "dist") or n.startswith("build") and os.path.isdir(os.path.join(folder, n)))]

    shutil.copytree(SOURCE, dst, ignore=skip)
    return dst


def _pip(python, source, *args, env=None):
    return _run([python, "-m", "pip", "install", "--no-build-isolation", "--no-index", "--no-cache-dir",
                 "--disable-pip-version-check"] + list(args) + ["."], cwd=source, env=env)


def test_venv_with_system_site_packages(source, tmp_path):
    venv = str(tmp_path / "env")
    p = subprocess.run([sys.executable, "-m", "venv", "--system-site-packages", venv],
                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    if p.returncode != 0:
        pytest.skip("no venv with pip here (Debian: python3-venv)")
    python = os.path.join(venv, "bin", "python")
    _pip(python, source)
    _tracks_a_tone(python, venv)


def test_user(source, tmp_path):
    if sys.prefix != sys.base_prefix:
        pytest.skip("a virtual environment has no user site")
    env = _clean_env(PYTHONUSERBASE=str(tmp_path / "user"))
    # Debian's Python is externally managed (PEP 668): pip refuses --user
    # without --break-system-packages.
    managed = os.path.exists(os.path.join(sysconfig.get_path("stdlib"), "EXTERNALLY-MANAGED"))
    _pip(sys.executable, source, "--user", *(["--break-system-packages"] if managed else []), env=env)
    _tracks_a_tone(sys.executable, str(tmp_path / "user"), env=env)


def test_target(source, tmp_path):
    target = str(tmp_path / "target")
    _pip(sys.executable, source, "--no-deps", "--target", target)
    _tracks_a_tone(sys.executable, target, env=_clean_env(PYTHONPATH=target))
