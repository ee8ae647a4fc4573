#!/usr/bin/env python3
"""Benchmarks of tessarin-lookup against the console, same run.

On the address search's directory (120,000 ASNs, 1.1 million IPv4 and
250,000 IPv6 routes from bench/generate_routes.py, built by
tessarin-directory): 1,000,000 addresses, nine in ten inside a random route
and one in ten outside every route, one per line.

- The whole run of tessarin-lookup on them (start, reading the routes,
  every lookup, every CSV record written to a file), against the console
  answering the same addresses 1,000 per request (POST /export_csv,
  search_by=IP, one request after the other on one connection).
- Reading the routes: the whole run on an empty input.
- Its peak memory against the routes' share of the file.
- Its output against the console's exports of the same addresses, the
  header of each export but the first left out: byte for byte.
- The longest-prefix match structures weighed for it, on the IPv4 routes
  (lookup-structures): build time, memory and lookups per second of a
  sorted interval array searched by halves, the same with tessarin-lookup's
  index by the top 20 bits (one lookup at a time, and 32 at a time with
  their reads issued ahead), DIR-24-8 and a binary trie.

Prints a table and, with --results, keeps it as the section "Lookup tool"
of that file, leaving the rest of the file as it is.

usage: lookup_tool.py BUILD_DIR DB [--runs N] [--addresses N] [--results FILE]
"""
import argparse
import bisect
import http.client
import ipaddress
import os
import random
import sqlite3
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.parse

from bench import (Console, keep_section, machine, number, table,
                   wait_for_port)

SECTION = "## Lookup tool"
MAPPED = bytes(10) + b"\xff\xff"
PER_REQUEST = 1000


def sample_addresses(db_path, count, rng):
    """`count` addresses: nine in ten inside a random route (either family,
    as often as the table holds it), one in ten an IPv4 address that no
    route covers."""
    db = sqlite3.connect(db_path)
    routes = []  # (first as a number, host bits, IPv4)
    for first, bits in db.execute("SELECT DISTINCT first, bits FROM routes"):
        is_v4 = bits >= 96 and first[:12] == MAPPED
        value = int.from_bytes(first, "big")
        routes.append((value & 0xFFFFFFFF if is_v4 else value, 128 - bits,
                       is_v4))
    db.close()
    # The IPv4 space the routes cover, as sorted disjoint intervals.
    spans = sorted((first, first + (1 << host) - 1)
                   for first, host, is_v4 in routes if is_v4)
    covered = []
    for low, high in spans:
        if covered and low <= covered[-1][1] + 1:
            covered[-1][1] = max(covered[-1][1], high)
        else:
            covered.append([low, high])
    starts = [low for low, _ in covered]

    def uncovered(value):
        at = bisect.bisect_right(starts, value) - 1
        return at < 0 or value > covered[at][1]

    addresses = []
    while len(addresses) < count:
        if rng.random() < 0.1:
            value = rng.randrange(0x01000000, 0xE0000000)
            if uncovered(value):
                addresses.append(str(ipaddress.IPv4Address(value)))
            continue
        first, host, is_v4 = rng.choice(routes)
        value = first + rng.randrange(1 << host)
        addresses.append(str(ipaddress.IPv4Address(value) if is_v4
                             else ipaddress.IPv6Address(value)))
    return addresses


def run_tool(binary, db, terms, out_path):
    """Seconds of a whole run of tessarin-lookup, the processor seconds it
    used (user and system), its peak resident memory in bytes and its exit
    status. GNU time reports the child's figures: a child forked from this
    process would count this process's memory as its own until it starts
    the program."""
    with tempfile.NamedTemporaryFile() as report, \
            open(out_path, "wb") as out:
        start = time.perf_counter()
        status = subprocess.run(
            ["/usr/bin/time", "-f", "%U %S %M", "-o", report.name, binary,
             "--db", db, terms], stdout=out,
            stderr=subprocess.DEVNULL).returncode
        seconds = time.perf_counter() - start
        user, system, kib = open(report.name).read().split()[-3:]
    return seconds, float(user) + float(system), int(kib) * 1024, status


def cpu_pressure():
    """The share of the last minute in which some runnable task waited for a
    processor (Linux PSI), in percent; None where it is not available."""
    try:
        with open("/proc/pressure/cpu") as f:
            return float(f.readline().split()[2].split("=")[1])
    except OSError:
        return None


def console_exports(build, db, addresses, out_path):
    """Seconds the console takes to answer `addresses` 1,000 per request, one
    request after the other; the records are written to `out_path`, the
    header once."""
    port = free_port()
    folder = os.path.dirname(db)
    console = Console(os.path.join(build, "tessarin-dev"), folder,
                      env={"TESSARIN_PORT": str(port)}, port=port)
    try:
        connection = http.client.HTTPConnection("127.0.0.1", port, timeout=600)
        start = time.perf_counter()
        with open(out_path, "wb") as out:
            for at in range(0, len(addresses), PER_REQUEST):
                body = urllib.parse.urlencode({
                    "search_by": "IP",
                    "search_term": " ".join(addresses[at:at + PER_REQUEST])})
                connection.request(
                    "POST", "/export_csv", body,
                    {"Content-Type": "application/x-www-form-urlencoded"})
                answer = connection.getresponse()
                data = answer.read()
                if answer.status != 200:
                    raise RuntimeError("status %d" % answer.status)
                if at > 0:
                    data = data[data.index(b"\r\n") + 2:]
                out.write(data)
                if answer.will_close:
                    connection.close()
                    connection = http.client.HTTPConnection(
                        "127.0.0.1", port, timeout=600)
        seconds = time.perf_counter() - start
        connection.close()
    finally:
        console.stop()
    return seconds


def free_port():
    import socket
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def structures(build, db, count):
    out = subprocess.run(
        [os.path.join(build, "lookup-structures"), db, str(count)],
        check=True, capture_output=True, text=True).stdout.split()
    return dict(zip(out[::2], [float(v) for v in out[1::2]]))


def routes_share(db):
    con = sqlite3.connect(db)
    pages = dict(con.execute(
        "SELECT name, sum(pgsize) FROM dbstat GROUP BY name").fetchall())
    con.close()
    return sum(size for name, size in pages.items()
               if name in ("routes", "route_lengths"))


def same_bytes(a, b):
    with open(a, "rb") as x, open(b, "rb") as y:
        while True:
            one, two = x.read(1 << 20), y.read(1 << 20)
            if one != two:
                return False
            if not one:
                return True


def take_turns(build, db, addresses, runs, console_runs, folder):
    """Writes `addresses` one a line in `folder`, then runs tessarin-lookup
    on them `runs` times, each followed by a run on an empty input and, the
    first `console_runs` times, by the console's exports of the same
    addresses: the tool's runs take turns with the console's, so that a busy
    moment of the machine weighs on both alike. Returns the lists of whole
    runs (seconds), processor seconds, peak memory, empty-input runs and
    console runs, whether every run ended with status 0 and the tool's last
    output equals the console's byte for byte, and that output's path."""
    terms = os.path.join(folder, "addresses.txt")
    with open(terms, "w") as f:
        f.write("\n".join(addresses) + "\n")
    empty = os.path.join(folder, "empty.txt")
    open(empty, "w").close()
    tool = os.path.join(build, "tessarin-lookup")
    tool_out = os.path.join(folder, "tool.csv")
    console_out = os.path.join(folder, "console.csv")
    run_tool(tool, db, terms, tool_out)  # warm the file cache
    whole, cpu, peak, load, console, statuses = [], [], [], [], [], set()
    for turn in range(runs):
        seconds, processor, memory, status = run_tool(tool, db, terms,
                                                      tool_out)
        whole.append(seconds)
        cpu.append(processor)
        peak.append(memory)
        statuses.add(status)
        load.append(run_tool(tool, db, empty, os.devnull)[0])
        if turn < max(1, min(runs, console_runs)):
            console.append(console_exports(build, db, addresses, console_out))
    identical = statuses == {0} and same_bytes(tool_out, console_out)
    return whole, cpu, peak, load, console, identical, tool_out


def run(build, db, runs, count, folder):
    rng = random.Random(64496)
    addresses = sample_addresses(db, count, rng)
    whole, cpu, peak, load, console, identical, _ = take_turns(
        build, db, addresses, runs, 3, folder)
    whole_s = statistics.median(whole)
    load_s = statistics.median(load)
    peak_bytes = max(peak)
    console_s = statistics.median(console)
    share = routes_share(db)
    rate = count / whole_s
    rows = [
        ("%s addresses, whole run: addresses per second" % number(count),
         rate, "goal (addresses/s)", 2000000, rate / 2000000,
         ">= 2,000,000/s", rate >= 2000000),
        ("%s addresses, whole run (s)" % number(count), whole_s,
         "console, 1,000 per POST /export_csv (s)", console_s,
         console_s / whole_s, ">= 30x faster", console_s / whole_s >= 30),
        ("Reading the routes: whole run on an empty input (s)", load_s,
         "goal (s)", 0.5, load_s / 0.5, "<= 0.5 s", load_s <= 0.5),
        ("Peak memory, whole run (bytes)", peak_bytes,
         "the routes' share of asn.db (bytes)", share, peak_bytes / share,
         "<= 4", peak_bytes <= 4 * share),
        ("Output identical to the console's exports", 1 if identical else 0,
         "records compared", count, 1.0 if identical else 0.0, "identical",
         identical),
    ]
    measured = structures(build, db, count)
    baseline = measured["sorted_intervals_lookups_per_second"]
    names = [
        ("sorted_intervals", "sorted interval array, by halves"),
        ("indexed_intervals", "the same with the 20-bit index (chosen)"),
        ("indexed_intervals_batched",
         "the same, 32 at a time, reads issued ahead (as run)"),
        ("dir_24_8", "DIR-24-8 (2^24 entries and 256-entry chunks)"),
        ("binary_trie", "binary trie"),
    ]
    structure_rows = []
    for key, name in names:
        structure_rows.append(
            "| %s | %s | %s | %s | %.2f |" % (
                name, number(measured[key + "_build_seconds"]),
                number(measured[key + "_bytes"]),
                number(measured[key + "_lookups_per_second"]),
                measured[key + "_lookups_per_second"] / baseline))
    structure_table = "\n".join(
        ["| IPv4 longest-prefix match | Build (s, beyond the load) | Bytes "
         "| Lookups/s | Ratio to the sorted array |",
         "|---|---:|---:|---:|---:|"] + structure_rows)
    spread = {"whole_best": min(whole), "whole_worst": max(whole),
              "cpu": statistics.median(cpu), "load_best": min(load),
              "console_runs": len(console)}
    return rows, structure_table, measured, spread


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("db")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--addresses", type=int, default=1000000)
    parser.add_argument("--results")
    args = parser.parse_args()
    build, db = os.path.abspath(args.build), os.path.abspath(args.db)
    pressure_before = cpu_pressure()
    with tempfile.TemporaryDirectory() as folder:
        rows, structure_table, measured, spread = run(
            build, db, args.runs, args.addresses, folder)
    pressure_after = cpu_pressure()
    report = table(rows, "Measured")
    notes = (
        "- Directory: built by tessarin-directory from 120,000 ASNs and "
        "bench/generate_routes.py's snapshots; %s routes (%s IPv4, of "
        "which %s intervals) held by tessarin-lookup in %s bytes, read in "
        "%.3f s inside the structures timer.\n"
        "- Whole runs are the program from exec to exit, timed from Python, "
        "the records written to a file, taking turns with the console's "
        "runs: best %.3f s, worst %.3f s, median processor time (user and "
        "system, both loading threads) %.3f s; on an empty input best "
        "%.3f s. Peak memory is the run's maximum resident set (GNU time). "
        "The console is tessarin-dev, the shipped console's code on a port "
        "of its own, with a warm file cache, %d run(s); its time is from "
        "the first request sent to the last answer read, each answer read "
        "whole before the next request.\n"
        "- The structures are timed on the same %s IPv4 addresses, best of "
        "three passes each; tessarin-lookup's is built during the load, the "
        "other two after it from its intervals.\n"
        "- Processor pressure (share of the last minute in which a runnable "
        "task waited for a processor, /proc/pressure/cpu): %s%% before the "
        "run, %s%% after it."
        % (number(measured["routes"]), number(measured["v4_routes"]),
           number(measured["v4_intervals"]),
           number(measured["route_table_bytes"]), measured["load_seconds"],
           spread["whole_best"], spread["whole_worst"], spread["cpu"],
           spread["load_best"], spread["console_runs"],
           number(args.addresses), pressure_before, pressure_after))
    print(report)
    print()
    print(structure_table)
    print()
    print(notes)
    if args.results:
        keep_section(args.results, SECTION,
                     "%s\n\nMeasured on %s, medians of %d "
                     "runs, by `bench/lookup_tool`.\n\n%s\n\n%s\n\n%s\n"
                     % (SECTION, machine(), args.runs, report,
                        structure_table, notes))


if __name__ == "__main__":
    main()
