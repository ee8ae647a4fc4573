#!/usr/bin/env python3
"""Build time and peak memory of the AS relationships.

Generates (once, in WORK_DIR) the registry's list of names for 120,000
ASNs, a CAIDA-shaped relationships file over 75,000 of them
(generate_relationships.py: 500,000 links, serial-2, bzip2), and for the full
build the RIS snapshots (generate_routes.py) and VRPs (generate_vrps.py),
then, --runs times each and as medians:

- names alone: tessarin-directory reading the 120,000 names;
- with links: the same and the relationships file: the difference is
  what the links add: decompressing and reading them, putting them in key
  order with conflicts found, counting every AS's providers, customers and
  peer networks, computing every customer cone, writing `links` and
  `link_counts` and the four columns of `asn`;
- reference: the sqlite3 shell importing the same `links` rows, already
  parsed (a CSV made here beforehand: asn, neighbour, relation, source;
  both directions, each pair once, in the table's key order, the shell's
  fastest case) with .import into the same table (base/links_table.h's
  statement; its key is the index), journal and syncing off as in the
  build; only the import is timed;
- full build: the names, both snapshots, the VRPs and the links, for its
  peak memory (VmHWM, as wait4 reports it) and the largest cones.

Nothing is asserted. Run through bench/links_build.

usage: links_build.py BINARY WORK_DIR [--runs N]
"""
import argparse
import bz2
import datetime
import os
import re
import statistics
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bench import keep_section, machine  # noqa: E402
from generate_relationships import generate  # noqa: E402
from routes_build import fresh, names_list, run  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
RESULTS = os.path.join(ROOT, "bench", "RESULTS-directory.md")
SECTION = "## AS relationships"
MEMORY_GOAL = 400
RATIO_GOAL = 1.5


def links_table():
    """The statement base/links_table.h gives the builder."""
    with open(os.path.join(ROOT, "base", "links_table.h")) as f:
        text = f.read()
    body = re.search(r"kCreateLinksTable =\s*((?:\"[^\"]*\"\s*)+);", text)
    return "".join(re.findall(r"\"([^\"]*)\"", body.group(1))) + ";"


def reference_csv(links_file, path):
    """The rows of `links` the build writes, parsed, in key order, as
    CSV; the first line of a pair wins, as in the build."""
    seen = {}
    with bz2.open(links_file, "rt") as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            fields = line.rstrip("\n").split("|")
            a, b, relation = int(fields[0]), int(fields[1]), fields[2]
            source = fields[3] if len(fields) > 3 else ""
            key = (min(a, b), max(a, b))
            if key not in seen:
                seen[key] = (a, b, relation, source)
    rows = []
    for a, b, relation, source in seen.values():
        if relation == "0":
            rows.append((a, b, "peer_network", source))
            rows.append((b, a, "peer_network", source))
        else:
            rows.append((a, b, "customer", source))
            rows.append((b, a, "provider", source))
    rows.sort()
    customers, peer_networks = {}, {}
    with open(path, "w") as out:
        for a, b, relation, source in rows:
            out.write('%d,%d,%s,"%s"\n' % (a, b, relation, source))
            if relation == "customer":
                customers[a] = customers.get(a, 0) + 1
            elif relation == "peer_network":
                peer_networks[a] = peer_networks.get(a, 0) + 1
    return "%d %d %d" % (len(rows), max(customers.values()),
                         max(peer_networks.values()))


def import_once(csv, db):
    fresh(db)
    subprocess.run(["sqlite3", db, "PRAGMA journal_mode=OFF;", links_table()],
                   check=True, stdout=subprocess.DEVNULL)
    wall, _, _ = run(["sqlite3", db, "PRAGMA journal_mode=OFF;",
                      "PRAGMA synchronous=OFF;",
                      ".import --csv %s links" % csv], os.path.dirname(db))
    return wall


def ensure(path, script, work):
    if not os.path.exists(path):
        subprocess.run([sys.executable, os.path.join(ROOT, "bench", script),
                        work], check=True)


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "--reference-csv":
        print(reference_csv(sys.argv[2], sys.argv[3]))
        return
    parser = argparse.ArgumentParser()
    parser.add_argument("binary")
    parser.add_argument("work")
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()
    work = os.path.abspath(args.work)
    binary = os.path.abspath(args.binary)
    os.makedirs(work, exist_ok=True)
    names = os.path.join(work, "asn.txt")
    if not os.path.exists(names):
        names_list(names)
    links = os.path.join(work, "links.as-rel2.txt.bz2")
    if not os.path.exists(links):
        generate(work, 3356)
    dumps = [os.path.join(work, "riswhoisdump.IPv4.gz"),
             os.path.join(work, "riswhoisdump.IPv6.gz")]
    ensure(dumps[0], "generate_routes.py", work)
    vrps = os.path.join(work, "vrps.json")
    ensure(vrps, "generate_vrps.py", work)
    csv = os.path.join(work, "links.csv")
    print("parsing the links for the reference ...", flush=True)
    # In a process of its own, so that this one stays small: a child forked
    # from it would carry its peak in its own ru_maxrss across exec.
    rows, most_customers, most_peer_networks = map(int, subprocess.run(
        [sys.executable, os.path.abspath(__file__), "--reference-csv", links,
         csv], check=True, capture_output=True, text=True).stdout.split())

    alone, added, references, peaks, summary = [], [], [], [], ""
    names_db = os.path.join(work, "names.db")
    links_db = os.path.join(work, "links.db")
    for _ in range(args.runs):
        fresh(names_db)
        wall, _, _ = run([binary, "--out", names_db, names], work)
        alone.append(wall)
        fresh(links_db)
        wall, peak, summary = run([binary, "--out", links_db, names, links],
                                  work)
        added.append(wall - alone[-1])
        peaks.append(peak)
        references.append(import_once(csv, os.path.join(work, "ref.db")))
    written = 2 * int(re.search(r"(\d+) links between", summary).group(1))
    if written != rows:
        sys.exit("the build wrote %d links rows, the reference %d" % (
            written, rows))

    full = os.path.join(work, "full.db")
    fresh(full)
    full_wall, full_peak, full_summary = run(
        [binary, "--out", full, names] + dumps + [vrps, links], work)
    cones = re.search(r"Largest customer cones: ([^.]*)\.",
                      full_summary).group(1)

    extra = statistics.median(added)
    reference = statistics.median(references)
    peak = full_peak / 1024
    lines = [
        SECTION,
        "",
        "Measured %s on %s, medians of %d runs, by `bench/links_build`: a "
        "generated CAIDA-shaped serial-2 file (`bench/generate_relationships.py`: "
        "75,000 ASes of the benchmark directory, 500,000 links, a clique of "
        "20, power-law degrees: at most %d customers and %d peer networks; "
        "bzip2, %.1f MB), %d rows of `links`. The "
        "time the links add is a build of the 120,000 names with the file "
        "less the same build without it, in the same run; the reference is "
        "the sqlite3 shell's `.import` of the same `links` rows, parsed "
        "beforehand, in key order, into the same table (base/links_table.h's "
        "statement), also in the same run." % (
            datetime.date.today().isoformat(), machine(), args.runs,
            most_customers, most_peer_networks, os.path.getsize(links) / 1e6,
            rows),
        "",
        "| Benchmark | tessarin-directory | Reference | Reference value "
        "| Ratio | Goal | Met |",
        "|---|---:|---|---:|---:|---|---|",
        "| Time the links add: decompress, read, order, count, compute every "
        "customer cone, write `links`, `link_counts` and the `asn` columns "
        "(s) | %.2f | sqlite3 shell .import of the parsed `links` rows | "
        "%.2f | %.2f | <= %.1f | %s |" % (
            extra, reference, extra / reference, RATIO_GOAL,
            "yes" if extra <= RATIO_GOAL * reference else "**no**"),
        "| Peak memory (VmHWM), full build: 120,000 names, both RIS "
        "snapshots, 800,000 VRPs, the links (MB) | %.0f | goal | %d | %.2f "
        "| <= %d MB | %s |" % (
            peak, MEMORY_GOAL, peak / MEMORY_GOAL, MEMORY_GOAL,
            "yes" if peak <= MEMORY_GOAL else "**no**"),
        "",
        "The build of the names alone took %.2f s (median); the full build "
        "%.2f s. Largest customer cones in it: %s. The relationships are "
        "read on a thread of their own while the other sources are: the time "
        "they add is this small only while the second core is free (the load "
        "average above says how busy the machine was)." % (statistics.median(alone), full_wall, cones),
        "",
    ]
    text = "\n".join(lines)
    print(text)
    keep_section(RESULTS, SECTION, text)


if __name__ == "__main__":
    main()
