"""numpy and scipy for the reference scripts beside this file, or NOT RUN.

Debian's python3-scipy belongs to the system's python3; a python3 found first
on PATH (pyenv, a virtual environment) may not see it, so the script is
started again under /usr/bin/python3 once. Without scipy: exit status 77
(test not run), 1 instead when CI=true.
"""
import os
import sys

try:
    import numpy as np
    from scipy import special, stats
except ImportError:
    system_python = "/usr/bin/python3"
    if (os.access(system_python, os.X_OK) and "WHET_SCIPY_RETRIED" not in os.environ
            and os.path.realpath(sys.executable) != os.path.realpath(system_python)):
        os.environ["WHET_SCIPY_RETRIED"] = "1"
        os.execv(system_python, [system_python] + sys.argv)
    print("NOT RUN: scipy is missing (apt-get install python3-scipy)")
    sys.exit(1 if os.environ.get("CI") == "true" else 77)

__all__ = ["np", "special", "stats"]
