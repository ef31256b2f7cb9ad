"""Builds the Python package lagkit: setuptools runs CMake on this source
tree for the one target lagkit_python (the compiled module over the core)
and puts the module beside python/lagkit/__init__.py. Metadata is in
pyproject.toml; docs/python.md gives the install lines."""

import glob
import os
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = os.path.dirname(os.path.abspath(__file__))


def version():
    with open(os.path.join(ROOT, "CMakeLists.txt")) as f:
        return re.search(r"project\(lagkit VERSION ([0-9.]+)", f.read()).group(1)


class CMakeBuild(build_ext):
    """Configures the whole tree without the Octave files and the tests, and
    builds lagkit._lagkit for the Python that runs this build."""

    def build_extension(self, ext):
        out = os.path.abspath(self.get_ext_fullpath(ext.name))
        tmp = os.path.abspath(os.path.join(self.build_temp, "cmake"))
        stage = os.path.join(tmp, "python")
        jobs = os.environ.get("JOBS") or str(min(4, os.cpu_count() or 1))
        subprocess.run(["cmake", "-S", ROOT, "-B", tmp, "-DCMAKE_BUILD_TYPE=Release",
                        "-DBUILD_TESTING=OFF", "-DLAGKIT_OCTAVE=OFF",
                        "-DLAGKIT_PYTHON_EXECUTABLE=" + sys.executable,
                        "-DLAGKIT_PYTHON_DIR=" + stage], check=True)
        subprocess.run(["cmake", "--build", tmp, "--target", "lagkit_python", "-j", jobs], check=True)
        built = glob.glob(os.path.join(stage, "lagkit", "_lagkit*.so")) + \
            glob.glob(os.path.join(stage, "lagkit", "_lagkit*.pyd"))
        if len(built) != 1:
            raise RuntimeError("lagkit: CMake built %d module files in %s, expected one" % (len(built), stage))
        os.makedirs(os.path.dirname(out), exist_ok=True)
        shutil.copyfile(built[0], out)


setup(
    version=version(),
    ext_modules=[Extension("lagkit._lagkit", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    # setuptools' own build folders, apart from the CMake builds in build/.
    options={"build": {"build_base": os.path.join("build", "pip")},
             "egg_info": {"egg_base": os.path.join("build", "pip")}},
)
