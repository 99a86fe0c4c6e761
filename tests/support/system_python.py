"""What a test script does when a package it needs cannot be imported.

Debian's python3 packages (numpy, scipy) belong to the system's python3; a
python3 found first on PATH (pyenv, a virtual environment) may not see them.
"""
import os
import sys

SYSTEM_PYTHON = "/usr/bin/python3"


def retry_or_not_run(package, marker):
    """Starts the script again with the system's python3, once (`marker` is
    the environment variable that says it was); else says NOT RUN and exits
    77, or 1 when CI=true."""
    if (os.access(SYSTEM_PYTHON, os.X_OK) and marker not in os.environ
            and os.path.realpath(sys.executable) != os.path.realpath(SYSTEM_PYTHON)):
        os.environ[marker] = "1"
        os.execv(SYSTEM_PYTHON, [SYSTEM_PYTHON] + sys.argv)
    print("NOT RUN: %s is missing (apt-get install python3-%s)" % (package, package))
    sys.exit(1 if os.environ.get("CI") == "true" else 77)
