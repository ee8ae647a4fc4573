#!/usr/bin/env python3
"""Build time, peak memory and size of the routes from RIS snapshots.

Generates (once, in WORK_DIR) the two snapshots with generate_routes.py and
the registry's list of names for the same 120,000 ASNs, then, --runs times
each and as medians:

- routes build: tessarin-directory reading both gzip snapshots (and a
  one-line list of names, so that the time is the routes') into a new
  asn.db: reading, decompressing, parsing, sorting and writing `routes`;
- reference: the sqlite3 shell importing the same rows, already parsed (a
  CSV made here beforehand: prefix, origin, peers, first as 32 hex digits,
  bits; the rows the build keeps, in the table's key order, which is the
  shell's fastest case) with .import into the same WITHOUT ROWID table,
  journal and syncing off as in the build; only the import is timed;
- full build: the names of 120,000 ASNs and both snapshots, for its peak
  memory, and the size the routes add beside the names alone.

Nothing is asserted. Run through bench/routes_build.

usage: routes_build.py BINARY WORK_DIR [--runs N]
"""
import argparse
import datetime
import ipaddress
import os
import random
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bench import machine  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
RESULTS = os.path.join(ROOT, "bench", "RESULTS-directory.md")
SECTION = "## Routes from RIS snapshots"
VISIBLE_PEERS = 10
TABLE = ("CREATE TABLE routes (prefix TEXT NOT NULL, origin INTEGER NOT NULL, "
         "peers INTEGER NOT NULL, first BLOB NOT NULL, bits INTEGER NOT NULL, "
         "PRIMARY KEY (first, bits, origin)) WITHOUT ROWID;")


def names_list(path, rows=120000, seed=64496):
    """The registry's asn.txt for generate_directory.py's ASNs."""
    numbers = sorted(random.Random(seed).sample(range(1, 400000), rows))
    with open(path, "w") as out:
        for number in numbers:
            out.write("%d NET-%d - Example Network %d, US\n" % (
                number, number, number))


def reference_csv(dumps, path):
    """The rows the build keeps, parsed, in key order, as CSV."""
    import gzip
    kept = {}
    for dump in dumps:
        with gzip.open(dump, "rt") as f:
            for line in f:
                if not line.strip() or line.startswith("%"):
                    continue
                origin, prefix, peers = line.rstrip("\n").split("\t")
                if origin.startswith("{") or int(peers) < VISIBLE_PEERS:
                    continue
                network = ipaddress.ip_network(prefix, strict=False)
                if network.version == 4:
                    first = (0xffff << 32) | int(network.network_address)
                    bits = 96 + network.prefixlen
                else:
                    first = int(network.network_address)
                    bits = network.prefixlen
                key = (first, bits, int(origin))
                if key not in kept or kept[key][1] < int(peers):
                    kept[key] = (prefix, int(peers))
    with open(path, "w") as out:
        for (first, bits, origin) in sorted(kept):
            prefix, peers = kept[(first, bits, origin)]
            out.write("%s,%d,%d,%032X,%d\n" % (prefix, origin, peers, first,
                                               bits))
    return len(kept)


def run(command, cwd):
    """Wall time and peak resident memory (KiB) of one process."""
    start = time.perf_counter()
    child = subprocess.Popen(command, cwd=cwd, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE)
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.perf_counter() - start
    out = child.stdout.read().decode()
    err = child.stderr.read().decode()
    child.stdout.close()
    child.stderr.close()
    if status != 0:
        sys.exit("%s failed: %s%s" % (command[0], out, err))
    return wall, usage.ru_maxrss, out


def fresh(path):
    if os.path.exists(path):
        os.remove(path)


def import_once(csv, db):
    fresh(db)
    subprocess.run(["sqlite3", db, "PRAGMA journal_mode=OFF;", TABLE],
                   check=True, stdout=subprocess.DEVNULL)
    wall, _, _ = run(["sqlite3", db, "PRAGMA journal_mode=OFF;",
                      "PRAGMA synchronous=OFF;",
                      ".import --csv %s routes" % csv], os.path.dirname(db))
    return wall


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("binary")
    parser.add_argument("work")
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()
    work = os.path.abspath(args.work)
    args.binary = os.path.abspath(args.binary)
    os.makedirs(work, exist_ok=True)
    dumps = [os.path.join(work, "riswhoisdump.IPv4.gz"),
             os.path.join(work, "riswhoisdump.IPv6.gz")]
    if not all(os.path.exists(d) for d in dumps):
        subprocess.run([sys.executable,
                        os.path.join(ROOT, "bench", "generate_routes.py"),
                        work], check=True)
    names = os.path.join(work, "asn.txt")
    if not os.path.exists(names):
        names_list(names)
    one_name = os.path.join(work, "one-name.txt")
    with open(one_name, "w") as f:
        f.write("13335 CLOUDFLARENET - Cloudflare, Inc., US\n")
    csv = os.path.join(work, "routes.csv")
    if not os.path.exists(csv):
        print("parsing the snapshots for the reference ...", flush=True)
        reference_csv(dumps, csv)
    rows = sum(1 for _ in open(csv))

    built, peaks, references, summary = [], [], [], ""
    out = os.path.join(work, "routes.db")
    for _ in range(args.runs):
        fresh(out)
        wall, peak, summary = run([args.binary, "--out", out, one_name] +
                                  dumps, work)
        built.append(wall)
        peaks.append(peak)
        references.append(import_once(csv, os.path.join(work, "ref.db")))
    written = summary.split(" routes", 1)[0].rsplit(" ", 1)[1]
    if int(written) != rows:
        sys.exit("the build kept %s routes, the reference %d" % (written,
                                                                 rows))

    full = os.path.join(work, "full.db")
    names_only = os.path.join(work, "names.db")
    fresh(full)
    fresh(names_only)
    full_wall, full_peak, _ = run([args.binary, "--out", full, names] + dumps,
                                  work)
    run([args.binary, "--out", names_only, names], work)
    added = os.path.getsize(full) - os.path.getsize(names_only)

    build = statistics.median(built)
    reference = statistics.median(references)
    peak = max(peaks + [full_peak]) / 1024
    lines = [
        SECTION,
        "",
        "Measured %s on %s, medians of %d runs, by `bench/routes_build`: "
        "%s routes kept from generated snapshots of 1.1 million IPv4 and "
        "250,000 IPv6 lines (gzip, %.1f MB). The reference is the sqlite3 "
        "shell's `.import` of the same rows, parsed beforehand, in key order "
        "(`first` as hex text), into the same WITHOUT ROWID table; only the "
        "import is timed, in the same run." % (
            datetime.date.today().isoformat(), machine(), args.runs, rows,
            sum(os.path.getsize(d) for d in dumps) / 1e6),
        "",
        "| Benchmark | tessarin-directory | Reference | Reference value "
        "| Ratio | Goal | Met |",
        "|---|---:|---|---:|---:|---|---|",
        "| Read both gzip snapshots, write `routes` (s) | %.2f | sqlite3 "
        "shell .import of the parsed rows | %.2f | %.2f | <= 1.5 | %s |" % (
            build, reference, build / reference,
            "yes" if build <= 1.5 * reference else "**no**"),
        "| Peak memory, full build with 120,000 names (MB) | %.0f | goal "
        "| 300 | %.2f | < 300 MB | %s |" % (
            peak, peak / 300, "yes" if peak < 300 else "**no**"),
        "| Size the routes add to asn.db (MB) | %.1f | names alone "
        "| %.1f | | | |" % (added / 1e6, os.path.getsize(names_only) / 1e6),
        "",
        "The full build (names of 120,000 ASNs and both snapshots) took "
        "%.2f s." % full_wall,
        "",
    ]
    text = "\n".join(lines)
    print(text)
    previous = open(RESULTS).read() if os.path.exists(RESULTS) else ""
    kept = previous.split("\n" + SECTION, 1)[0].rstrip("\n")
    with open(RESULTS, "w") as f:
        f.write((kept + "\n\n" if kept else "") + text)


if __name__ == "__main__":
    main()
