#!/usr/bin/env python3
"""Every include in src/ points down the house: a room names only the rooms
below it (docs/architecture.md), never one beside or above it, and never a
path that climbs out of its folder ("../").

    include_layers.py SOURCE_DIR
    include_layers.py --self-test

Lists each include that breaks the order, with its file and line; exit 1 if
there is one. --self-test runs the check over a small tree of its own whose
faults it must find, and whose sound includes it must pass.
"""
import pathlib
import re
import sys
import tempfile

# What each room may include besides itself, from the bottom up.
BELOW = {
    "platform": set(),
    "stats": set(),
    "loops": {"platform"},
    "sysinfo": {"loops", "platform"},
    "driver": {"sysinfo", "loops", "platform"},
}
CORE = {"driver", "sysinfo", "loops", "platform"}
BELOW["output"] = {"stats"} | CORE
BELOW["compare"] = {"output", "stats"} | CORE
BELOW["session"] = {"output", "stats"} | CORE
BELOW["history"] = {"compare", "output", "stats"} | CORE
BELOW["ab"] = {"session", "compare", "output", "stats"} | CORE
BELOW["cli"] = {"ab", "session", "history", "compare", "output", "stats"} | CORE

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def findings(source: pathlib.Path):
    rooms = source / "src"
    for path in sorted(rooms.rglob("*")):
        if path.suffix not in {".cpp", ".h", ".in"} or not path.is_file():
            continue
        room = path.relative_to(rooms).parts[0]
        if room not in BELOW:
            yield f"{path.relative_to(source)}: a room the check does not know ({room})"
            continue
        for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            name = match.group(1)
            where = f"{path.relative_to(source)}:{number}"
            if ".." in pathlib.PurePosixPath(name).parts:
                yield f'{where}: "{name}" climbs out of its folder'
                continue
            first = name.split("/")[0] if "/" in name else None
            if first is None or first not in BELOW:
                continue  # beside the file itself, or generated (build_info.h)
            if first != room and first not in BELOW[room]:
                yield f'{where}: {room} includes "{name}", a room not below it'


def self_test() -> int:
    files = {
        "src/loops/timer.cpp": '#include "loops.h"\n#include "platform/platform.h"\n',
        "src/sysinfo/clock.cpp": '#include "session/run.h"\n',  # up
        "src/compare/groups.cpp": '#include "output/text.h"\n#include "build_info.h"\n',
        "src/session/run.cpp": '#include "compare/groups.h"\n',  # beside, not below
        "src/stats/trend.cpp": ' #  include "platform/platform.h"\n',  # stats uses nothing
        "src/output/text.cpp": '#include "../driver/driver.h"\n',  # climbs
        "src/extras/x.cpp": "",  # unknown room
    }
    with tempfile.TemporaryDirectory() as folder:
        root = pathlib.Path(folder)
        for name, text in files.items():
            (root / name).parent.mkdir(parents=True, exist_ok=True)
            (root / name).write_text(text)
        found = list(findings(root))
    # Where each finding is: the file, and the line where there is one.
    expected = ["src/extras/x.cpp", "src/output/text.cpp:1", "src/session/run.cpp:1",
                "src/stats/trend.cpp:1", "src/sysinfo/clock.cpp:1"]
    got = sorted(":".join(f.split(": ")[0].split(":")[:2]) for f in found)
    if got != sorted(expected):
        print("self-test: expected", sorted(expected), "found", found)
        return 1
    print(f"self-test: {len(found)} faults found, the sound includes passed")
    return 0


def main() -> int:
    if sys.argv[1:] == ["--self-test"]:
        return self_test()
    if len(sys.argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    source = pathlib.Path(sys.argv[1])
    if not (source / "src").is_dir():
        print(f"no src/ in {source}", file=sys.stderr)
        return 2
    found = list(findings(source))
    for finding in found:
        print(finding)
    print(f"{len(found)} includes against the order of the rooms")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
