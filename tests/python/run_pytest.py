"""Runs the pytest suite of the Python package lagkit for ctest: pytest's
exit status, or 77 (reported as skipped) where this Python has no pytest,
numpy or built lagkit to test. Arguments go to pytest."""

import os
import sys


def main():
    for name in ("pytest", "numpy", "lagkit"):
        try:
            __import__(name)
        except ImportError as e:
            print("skipped: %s cannot import %s (%s)" % (sys.executable, name, e))
            return 77
    import pytest
    here = os.path.dirname(os.path.abspath(__file__))
    return pytest.main([here, "-p", "no:cacheprovider", "-rs"] + sys.argv[1:])


if __name__ == "__main__":
    sys.exit(main())
