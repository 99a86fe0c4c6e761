#!/usr/bin/env python3
"""compare --junit as CI servers read it: every file written validates
against docs/schemas/junit.xsd (xmllint --schema), with a test case per
group judged: within the limit a pass, slower a failure, not judged an error
(one group; a file that could not be read); the counts agree with the cases
and the exit status with the gate's; a group name with XML's special
characters and a control character comes back as given, the control
character made a ? as on the console. Exit 77 (NOT RUN) without xmllint; under CI=true that fails.

Usage: junit_check.py PROGRAM SOURCE_DIR SCRATCH_DIR
"""
import json
import os
import pathlib
import shutil
import subprocess
import sys
import xml.etree.ElementTree as ET

program, source, scratch = (pathlib.Path(a).resolve() for a in sys.argv[1:4])
xmllint = shutil.which("xmllint")
if not xmllint:
    print("NOT RUN: xmllint is missing (package libxml2-utils; tools/setup.sh test installs it)")
    sys.exit(1 if os.environ.get("CI") == "true" else 77)
fixtures = source / "tests" / "program" / "fixtures"
schema = source / "docs" / "schemas" / "junit.xsd"
shutil.rmtree(scratch, ignore_errors=True)
scratch.mkdir(parents=True)
for name in ("base.json", "same.json", "slower.json"):
    shutil.copy(fixtures / name, scratch / name)
# The runs of slower.json under a label with XML's special characters and a
# control character, grouped by label.
hostile = 'new <build> & "fast" \'one\'\x01'
for name, label in (("base.json", "old"), ("slower.json", hostile)):
    document = json.loads((fixtures / name).read_text())
    document["label"] = label
    (scratch / f"labelled-{name}").write_text(json.dumps(document))
failures = 0


def expect(what, ok, detail=""):
    global failures
    print(("ok: " if ok else "FAILED: ") + what + ("" if ok or not detail else f"\n  {detail}"))
    failures += 0 if ok else 1


cases = [
    # files, extra options, status, {case name: outcome}
    (["base.json", "same.json", "slower.json"], [], 4,
     {"same.json": "passed", "slower.json": "failure"}),
    (["base.json", "same.json"], [], 0, {"same.json": "passed"}),
    (["base.json"], [], 5, {"base.json": "error"}),
    (["base.json", "missing.json"], [], 1, {"whetstone compare": "error"}),
    (["labelled-base.json", "labelled-slower.json"], ["--group-by", "label"], 4,
     {hostile.replace("\x01", "?"): "failure"}),
]
for files, options, status, outcomes in cases:
    what = " ".join(files + options)
    report = scratch / "junit.xml"
    report.unlink(missing_ok=True)
    done = subprocess.run([str(program), "compare", *files, *options, "--fail-if-slower", "2",
                           "--junit", str(report)], cwd=scratch, capture_output=True, text=True)
    expect(f"{what}: status {status}", done.returncode == status, f"status {done.returncode}")
    valid = subprocess.run([xmllint, "--noout", "--schema", str(schema), str(report)],
                           capture_output=True, text=True)
    expect(f"{what}: xmllint --schema junit.xsd: {valid.stderr.strip()}", valid.returncode == 0)
    root = ET.parse(report).getroot()
    suite = root.find("testsuite")
    got = {}
    for case in suite.findall("testcase"):
        kinds = [k for k in ("failure", "error", "skipped") if case.find(k) is not None]
        got[case.get("name")] = kinds[0] if kinds else "passed"
        if kinds:
            expect(f"{what}: {kinds[0]} of {case.get('name')!r} says why",
                   bool(case.find(kinds[0]).get("message")))
    expect(f"{what}: cases {outcomes}", got == outcomes, f"got {got}")
    for element in (root, suite):
        counts = {k: int(element.get(k)) for k in ("tests", "failures", "errors", "skipped")}
        expect(f"{what}: <{element.tag}> counts {counts}",
               counts == {"tests": len(got),
                          "failures": list(got.values()).count("failure"),
                          "errors": list(got.values()).count("error"),
                          "skipped": list(got.values()).count("skipped")})
    expect(f"{what}: no temporary file left",
           not [p for p in scratch.iterdir() if p.name.startswith(".")])

print("all checks passed" if not failures else f"{failures} checks failed")
sys.exit(1 if failures else 0)
