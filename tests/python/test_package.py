"""Where the package finds libsorcom.so.1, what it says when it cannot, and the package
as `cmake --install` installs it."""

import os
import re
import shutil
import subprocess
import sys

import pytest

from conftest import end_service, private_environment

BUILD = os.environ.get("SORCOM_BUILD_DIR", "")
PACKAGE = os.path.dirname(os.path.abspath(__import__("sorcom").__file__))

PROBE = """
import sorcom
try:
    print("found", sorcom.library_path(), sorcom.synth_count())
except sorcom.LibraryNotFoundError as e:
    print("missing", e)
"""


def _probe(env, pythonpath=None):
    """PROBE's answer, run where no other sorcom package could be imported from."""
    if pythonpath is not None:
        env = dict(env, PYTHONPATH=pythonpath)
    proc = subprocess.run([sys.executable, "-c", PROBE], capture_output=True, text=True, env=env,
                          timeout=60, cwd=env["SORCOM_WINDIR"])
    assert proc.returncode == 0, proc.stderr
    return proc.stdout.strip()


def test_the_library_next_to_the_package_is_taken(sorcom):
    assert sorcom.library_path() == os.path.join(PACKAGE, "libsorcom.so.1")
    assert sorcom.synth_count() == 1


@pytest.fixture
def copied_package(base):
    """The package alone, without a library beside it."""
    where = os.path.join(base, "bare")
    shutil.copytree(PACKAGE, os.path.join(where, "sorcom"),
                    ignore=shutil.ignore_patterns("libsorcom.so*", "__pycache__"))
    return where


def test_where_the_library_comes_from(base, copied_package):
    env = private_environment(base, "off")
    library = os.path.realpath(os.path.join(PACKAGE, "libsorcom.so.1"))
    env.pop("LD_LIBRARY_PATH", None)
    env.pop("SORCOM_LIBRARY", None)
    # $SORCOM_LIBRARY first, then the system's loader for a package without one beside it.
    assert _probe(dict(env, SORCOM_LIBRARY=library), copied_package) == f"found {library} 1"
    assert _probe(dict(env, LD_LIBRARY_PATH=os.path.dirname(library)),
                  copied_package) == "found libsorcom.so.1 1"
    # $SORCOM_LIBRARY also wins over the library beside the package.
    assert _probe(dict(env, SORCOM_LIBRARY=library)) == f"found {library} 1"


def test_a_missing_library_is_a_clear_error(base, copied_package):
    env = private_environment(base, "off")
    env.pop("LD_LIBRARY_PATH", None)
    env.pop("SORCOM_LIBRARY", None)
    wav = os.path.join(base, "not-a-library.so")
    with open(wav, "wb") as f:
        f.write(b"RIFF\0\0\0\0WAVE")
    cases = [
        (dict(env), ["next to the package", "the system's loader"]),
        (dict(env, SORCOM_LIBRARY=os.path.join(base, "nowhere.so")), ["nowhere.so ($SORCOM_LIBRARY): no such file"]),
        (dict(env, SORCOM_LIBRARY=wav), ["not-a-library.so ($SORCOM_LIBRARY)"]),
    ]
    for case_env, said in cases:
        out = _probe(case_env, copied_package)
        assert out.startswith("missing loading libsorcom.so.1: libsorcom.so.1 could not be loaded")
        for text in said:
            assert text in out


def test_cmake_install_puts_the_package_in_site_packages(base):
    assert os.path.isdir(BUILD), "SORCOM_BUILD_DIR names no build directory"
    prefix = os.path.join(base, "prefix")
    subprocess.run(["cmake", "--install", BUILD, "--prefix", prefix], check=True,
                   capture_output=True, timeout=240)
    (package,) = [root for root, _, files in os.walk(prefix)
                  if root.endswith(os.sep + "sorcom") and "__init__.py" in files]
    site = os.path.dirname(package)
    relative = os.path.relpath(site, prefix)
    with open(os.path.join(BUILD, "CMakeCache.txt")) as f:
        configured = re.search(r"^CMAKE_INSTALL_PREFIX:PATH=(.*)$", f.read(), re.M).group(1)
    # The interpreter's own directory for the prefix, or the standard one where it has none.
    version = "%d.%d" % sys.version_info[:2]
    assert (os.path.join(configured, relative) in sys.path
            or relative == f"lib/python{version}/site-packages"), relative
    assert not os.path.exists(os.path.join(package, "libsorcom.so.1"))
    for mode in ("off", "service"):
        env = private_environment(os.path.join(base, mode), mode)
        env.pop("SORCOM_LIBRARY", None)
        env.pop("LD_LIBRARY_PATH", None)
        found = _probe(env, site)
        library = found.split()[1]
        assert found.startswith("found ")
        assert os.path.realpath(library).startswith(os.path.realpath(prefix) + os.sep)
        # The installed library finds the installed default bank: the synth bank is read.
        listing = subprocess.run(
            [sys.executable, "-c", "import sorcom; print(len(sorcom.synths()[0].programs))"],
            capture_output=True, text=True, env=dict(env, PYTHONPATH=site), timeout=60,
            cwd=env["SORCOM_WINDIR"])
        assert listing.stdout.strip() == "128", listing.stderr
        assert end_service(os.path.join(base, mode))
