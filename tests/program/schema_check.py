#!/usr/bin/env python3
"""The published JSON Schemas against every JSON document the program writes.

Validates, with python3-jsonschema (draft 2020-12), the sample documents in
docs/samples, the documents of every shape the writer takes (the
json_documents fixture program) and the documents of short real runs; then
shows that the schemas refuse a document with one required member removed or
one member of the wrong type. Exit 77 (NOT RUN) without python3-jsonschema; under CI=true that fails.

Usage: schema_check.py PROGRAM FIXTURE_PROGRAM SOURCE_DIR SCRATCH_DIR
"""
import copy
import json
import os
import pathlib
import shutil
import subprocess
import sys

try:
    import jsonschema
    import referencing
except ImportError:
    print("NOT RUN: python3-jsonschema is missing (tools/setup.sh test installs it)")
    sys.exit(1 if os.environ.get("CI") == "true" else 77)

program, fixtures, source, scratch = (pathlib.Path(a).resolve() for a in sys.argv[1:5])
schemas = {p.name: json.loads(p.read_text()) for p in (source / "docs" / "schemas").glob("*.json")}
registry = referencing.Registry().with_resources(
    (s["$id"], referencing.Resource.from_contents(s)) for s in schemas.values())
failures = 0


def validator(name):
    schema = schemas[name]
    jsonschema.Draft202012Validator.check_schema(schema)
    return jsonschema.Draft202012Validator(schema, registry=registry)


results = validator("whetstone-results.schema.json")
cluster = validator("whetstone-cluster-results.schema.json")


def expect(what, ok, detail=""):
    global failures
    print(("ok: " if ok else "FAILED: ") + what + (f" ({detail})" if detail and not ok else ""))
    failures += 0 if ok else 1


def errors(v, document):
    return ["/".join(map(str, e.absolute_path)) + ": " + e.message for e in v.iter_errors(document)]


shutil.rmtree(scratch, ignore_errors=True)
(scratch / "fixtures").mkdir(parents=True)
subprocess.run([str(fixtures), str(scratch / "fixtures")], check=True)

documents = {}
for path in sorted((source / "docs" / "samples").rglob("*.json")):
    sample = json.loads(path.read_text())
    # Only the results documents have a schema here yet (ab's and history's
    # are their own formats).
    if sample.get("schema") == "whetstone-results":
        documents["sample " + str(path.relative_to(source / "docs" / "samples"))] = sample
    else:
        print(f"not covered: sample {path.name} is a {sample.get('schema')!r} document")
# A document of version 1.1.0, whose run dates were the report's ctime text.
documents["stored by 1.1.0"] = json.loads(
    (source / "tests" / "program" / "fixtures" / "results-1.1.0.json").read_text())
# A real cluster job's (mpirun -np 2 on this machine), as rank 0 wrote it.
documents["cluster job of 2 ranks"] = json.loads(
    (source / "tests" / "program" / "fixtures" / "cluster-job.json").read_text())
for path in sorted((scratch / "fixtures").glob("*.json")):
    documents["fixture " + path.name] = json.loads(path.read_text())

# Short real runs, on at most two of the CPUs this test may use.
cpus = sorted(os.sched_getaffinity(0))[:2]
runs = {
    "one run": ["--seconds", "0.5"],
    "threads, label, context": ["--seconds", "0.5", "--threads", str(len(cpus)), "--label", "nightly",
                                "--context", "build=42"],
    "repeats": ["--seconds", "0.5", "--repeat", "2"],
    "each CPU": ["--seconds", "0.5", "--each-cpu"],
}
for what, options in runs.items():
    name = scratch / (what.replace(" ", "_").replace(",", "") + ".json")
    done = subprocess.run([str(program), *options, "--no-results", "--quiet", "--json", str(name)],
                          preexec_fn=lambda: os.sched_setaffinity(0, cpus), cwd=scratch)
    expect(f"real run ({what}) wrote its document", done.returncode in (0, 3) and name.exists())
    if name.exists():
        documents["real run: " + what] = json.loads(name.read_text())

for what, document in documents.items():
    found = errors(results, document)
    expect(f"{what} is a valid whetstone-results document", not found, "; ".join(found[:3]))
    is_cluster = "cluster" in document["runs"][0]
    found = errors(cluster, document)
    expect(f"{what} {'is' if is_cluster else 'is not'} a cluster document",
           not found if is_cluster else bool(found), "; ".join(found[:3]))

# One change at a time to full documents: each must be refused.
full = documents["fixture threads.json"]
job = documents["fixture cluster_repeated.json"]


def without(document, *path):
    changed = copy.deepcopy(document)
    node = changed
    for key in path[:-1]:
        node = node[key]
    del node[path[-1]]
    return changed


def retyped(document, value, *path):
    changed = copy.deepcopy(document)
    node = changed
    for key in path[:-1]:
        node = node[key]
    node[path[-1]] = value
    return changed


changes = [(results, f"without {key}", without(full, key)) for key in results.schema["required"]]
changes += [
    (results, "without runs[0].mwips", without(full, "runs", 0, "mwips")),
    (results, "without runs[0].loops[3].rate", without(full, "runs", 0, "loops", 3, "rate")),
    (results, "without fingerprint.cpu_brand", without(full, "fingerprint", "cpu_brand")),
    (results, "without runs[0].single_thread", without(full, "runs", 0, "single_thread")),
    (results, "schema_version as a string", retyped(full, "1", "schema_version")),
    (results, "runs[0].mwips as a string", retyped(full, "fast", "runs", 0, "mwips")),
    (results, "settings.threads as a fraction", retyped(full, 1.5, "settings", "threads")),
    (results, "self_check.pass as a number", retyped(full, 1, "runs", 0, "self_check", "pass")),
    (results, "verdict.result not a verdict", retyped(full, "fine", "verdict", "result")),
    (results, "context.date without its offset",
     retyped(full, "2026-12-14T07:00:00", "context", "date")),
    (cluster, "cluster job without settings.ranks", without(job, "settings", "ranks")),
    (cluster, "cluster job without a rank's host", without(job, "runs", 0, "ranks", 1, "host")),
    (cluster, "cluster job with slow as a string", retyped(job, "yes", "runs", 0, "ranks", 2, "slow")),
]
for v, what, document in changes:
    expect(f"refused: {what}", bool(errors(v, document)))

print(f"{len(documents)} documents validated, {len(changes)} changed documents refused"
      if not failures else f"{failures} checks failed")
sys.exit(1 if failures else 0)
