#!/usr/bin/env python3
"""Build time and peak memory of the VRPs and the routes' validation.

Generates (once, in WORK_DIR) the RIS snapshots with generate_routes.py, the
VRPs with generate_vrps.py (800,000, rpki-client's JSON form) and the
registry's list of names for the same 120,000 ASNs, then, --runs times each
and as medians:

- routes alone: tessarin-directory reading both gzip snapshots (and a
  one-line list of names) into a new asn.db;
- with VRPs: the same and vrps.json: the difference is what the VRPs add:
  reading them, sorting them, validating every route, writing `vrps` and
  the routes' states;
- reference: the sqlite3 shell importing the same VRP rows, already parsed
  (a CSV made here beforehand: prefix, asn, max_length, ta, first as 32 hex
  digits, bits; each distinct row once, in the table's key order, the
  shell's fastest case) with .import into the same WITHOUT ROWID table,
  journal and syncing off as in the build; only the import is timed;
- full build: the names of 120,000 ASNs, both snapshots and the VRPs, for
  its peak memory and the routes in each state.

With --rtrlib-compare, also runs that program (bench/rtrlib_compare.cc) on
the built file: the builder's validation beside RTRlib's prefix table.
Nothing is asserted. Run through bench/rpki_build.

usage: rpki_build.py BINARY WORK_DIR [--runs N] [--rtrlib-compare PROGRAM]
"""
import argparse
import datetime
import ipaddress
import json
import os
import re
import statistics
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bench import machine  # noqa: E402
from routes_build import fresh, names_list, run  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
RESULTS = os.path.join(ROOT, "bench", "RESULTS-directory.md")
SECTION = "## RPKI validation data"
TABLE = ("CREATE TABLE vrps (prefix TEXT NOT NULL, asn INTEGER NOT NULL, "
         "max_length INTEGER NOT NULL, ta TEXT NOT NULL, first BLOB NOT NULL, "
         "bits INTEGER NOT NULL, PRIMARY KEY (first, bits, asn, max_length)) "
         "WITHOUT ROWID;")
MEMORY_GOAL = 400
RATIO_GOAL = 1.5


def reference_csv(vrps_json, path):
    """The rows the build keeps, parsed, in key order, as CSV."""
    with open(vrps_json) as f:
        roas = json.load(f)["roas"]
    kept = {}
    for roa in roas:
        network = ipaddress.ip_network(roa["prefix"], strict=False)
        length = roa["maxLength"]
        if network.version == 4:
            first = (0xffff << 32) | int(network.network_address)
            bits = 96 + network.prefixlen
        else:
            first = int(network.network_address)
            bits = network.prefixlen
        key = (first, bits, int(roa["asn"]), length)
        if key not in kept:
            kept[key] = (roa["prefix"], roa["ta"])
    with open(path, "w") as out:
        for (first, bits, asn, length) in sorted(kept):
            prefix, ta = kept[(first, bits, asn, length)]
            out.write("%s,%d,%d,%s,%032X,%d\n" % (prefix, asn, length, ta,
                                                  first, bits))
    return len(kept)


def import_once(csv, db):
    fresh(db)
    subprocess.run(["sqlite3", db, "PRAGMA journal_mode=OFF;", TABLE],
                   check=True, stdout=subprocess.DEVNULL)
    wall, _, _ = run(["sqlite3", db, "PRAGMA journal_mode=OFF;",
                      "PRAGMA synchronous=OFF;",
                      ".import --csv %s vrps" % csv], os.path.dirname(db))
    return wall


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "--reference-csv":
        print(reference_csv(sys.argv[2], sys.argv[3]))
        return
    parser = argparse.ArgumentParser()
    parser.add_argument("binary")
    parser.add_argument("work")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--rtrlib-compare")
    args = parser.parse_args()
    work = os.path.abspath(args.work)
    binary = os.path.abspath(args.binary)
    os.makedirs(work, exist_ok=True)
    dumps = [os.path.join(work, "riswhoisdump.IPv4.gz"),
             os.path.join(work, "riswhoisdump.IPv6.gz")]
    if not all(os.path.exists(d) for d in dumps):
        subprocess.run([sys.executable,
                        os.path.join(ROOT, "bench", "generate_routes.py"),
                        work], check=True)
    vrps = os.path.join(work, "vrps.json")
    if not os.path.exists(vrps):
        subprocess.run([sys.executable,
                        os.path.join(ROOT, "bench", "generate_vrps.py"),
                        work], check=True)
    names = os.path.join(work, "asn.txt")
    if not os.path.exists(names):
        names_list(names)
    one_name = os.path.join(work, "one-name.txt")
    with open(one_name, "w") as f:
        f.write("13335 CLOUDFLARENET - Cloudflare, Inc., US\n")
    csv = os.path.join(work, "vrps.csv")
    print("parsing the VRPs for the reference ...", flush=True)
    # In a process of its own: the whole document parsed takes this one to
    # half a gigabyte, and a child forked from it would carry that peak in
    # its own ru_maxrss across exec.
    rows = int(subprocess.run(
        [sys.executable, os.path.abspath(__file__), "--reference-csv", vrps,
         csv], check=True, capture_output=True, text=True).stdout)

    alone, added, references, peaks, summary = [], [], [], [], ""
    routes_db = os.path.join(work, "routes.db")
    vrps_db = os.path.join(work, "vrps.db")
    for _ in range(args.runs):
        fresh(routes_db)
        wall, _, _ = run([binary, "--out", routes_db, one_name] + dumps, work)
        alone.append(wall)
        fresh(vrps_db)
        wall, peak, summary = run(
            [binary, "--out", vrps_db, one_name] + dumps + [vrps], work)
        added.append(wall - alone[-1])
        peaks.append(peak)
        references.append(import_once(csv, os.path.join(work, "ref.db")))
    kept = int(re.search(r"(\d+) VRPs \(", summary).group(1))
    if kept != rows:
        sys.exit("the build kept %d VRPs, the reference %d" % (kept, rows))

    full = os.path.join(work, "full.db")
    fresh(full)
    full_wall, full_peak, full_summary = run(
        [binary, "--out", full, names] + dumps + [vrps], work)
    states = re.search(r"Route origin validation: ([^.]*)\.",
                       full_summary).group(1)
    compare = []
    if args.rtrlib_compare:
        out = subprocess.run([args.rtrlib_compare, full], check=True,
                             capture_output=True, text=True).stdout
        compare = [line.strip() for line in out.splitlines() if line.strip()]

    extra = statistics.median(added)
    reference = statistics.median(references)
    peak = max(peaks + [full_peak]) / 1024
    lines = [
        SECTION,
        "",
        "Measured %s on %s, medians of %d runs, by `bench/rpki_build`: %d "
        "distinct VRPs from a generated rpki-client vrps.json of 800,000 "
        "(%.1f MB, `bench/generate_vrps.py`) over the routes of "
        "`bench/routes_build`'s snapshots. The time the VRPs add is a build "
        "with them less the same build without them, in the same run; the "
        "reference is the sqlite3 shell's `.import` of the same VRP rows, "
        "parsed beforehand, in key order (`first` as hex text), into the same "
        "WITHOUT ROWID table (its key is the index), also in the same run." % (
            datetime.date.today().isoformat(), machine(), args.runs, rows,
            os.path.getsize(vrps) / 1e6),
        "",
        "| Benchmark | tessarin-directory | Reference | Reference value "
        "| Ratio | Goal | Met |",
        "|---|---:|---|---:|---:|---|---|",
        "| Time the VRPs add: read, sort, validate every route, write `vrps` "
        "and `routes.rpki` (s) | %.2f | sqlite3 shell .import of the parsed "
        "VRP rows | %.2f | %.2f | <= %.1f | %s |" % (
            extra, reference, extra / reference, RATIO_GOAL,
            "yes" if extra <= RATIO_GOAL * reference else "**no**"),
        "| Peak memory, full build with 120,000 names (MB) | %.0f | goal "
        "| %d | %.2f | <= %d MB | %s |" % (
            peak, MEMORY_GOAL, peak / MEMORY_GOAL, MEMORY_GOAL,
            "yes" if peak <= MEMORY_GOAL else "**no**"),
        "",
        "The build without VRPs took %.2f s (median); the full build %.2f s. "
        "Routes by state in the full build: %s." % (
            statistics.median(alone), full_wall, states),
        "",
    ]
    if compare:
        lines += ["RTRlib's prefix table (librtr 0.8.0, as FRR validates) on "
                  "the same VRPs and routes, by `rtrlib-compare` "
                  "(`bench/rtrlib_compare.cc`; routes already in key order, "
                  "only the VRPs' side and the validation timed):", ""]
        lines += ["    " + line for line in compare]
        lines.append("")
    text = "\n".join(lines)
    print(text)
    previous = open(RESULTS).read() if os.path.exists(RESULTS) else ""
    before, _, after = previous.partition("\n" + SECTION)
    after = after.split("\n## ", 1)
    rest = ("\n## " + after[1]) if len(after) > 1 else ""
    with open(RESULTS, "w") as f:
        f.write(before.rstrip("\n") + "\n\n" + text + rest)


if __name__ == "__main__":
    main()
