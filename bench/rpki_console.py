#!/usr/bin/env python3
"""What VRPs cost the console's address page, against references, same run.

DB is a full directory with VRPs: bench/rpki_build writes one, full.db in
its work directory (build/bench-rpki/), from 120,000 ASNs, about 1.19
million routes (each with its validation state, routes.rpki) and 800,000
VRPs. The file is copied into two folders as asn.db: as it is ("with
VRPs") and with the tables vrps and vrp_lengths dropped ("without"), not
vacuumed, so that both read the routes from the same pages. A tessarin-dev is started in each, on a free port of
its own, with a stub xdg-open first on its PATH. Every request is made from
this process with http.client, a fresh connection each (the console closes
every connection), the whole answer read; measures take turns, a warm-up
round first, and the figures are medians.

1. The page of 1,000 addresses (POST /, search_by=IP): nine in ten inside
   random routes, one in ten outside every route; on the directory with
   VRPs against the same page on the one without.
2. The page of one address on the console with VRPs against a GET / of
   the same console plus sqlite3 (in this process) opening the file,
   running the longest-prefix match address_search.py's reference runs
   (every candidate length by the primary key, the origin's directory row)
   and closing it.

Prints a table and, with --results, keeps it as the section "Origin
validation on the page" of that file. Reports; asserts nothing.

usage: rpki_console.py TESSARIN_DEV DB [--runs N] [--results FILE]
"""
import argparse
import http.client
import ipaddress
import os
import random
import shutil
import socket
import sqlite3
import sys
import tempfile
import time
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from address_search import candidates, equivalent_query  # noqa: E402
from bench import (Console, keep_section, machine, median,  # noqa: E402
                   number,
                   table, taking_turns)

SECTION = "## Origin validation on the page"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def request(port, method, body=None):
    """Seconds for one request on a fresh connection, the answer read
    whole, and its size; fails unless the status is 200."""
    headers = {}
    if body is not None:
        headers["Content-Type"] = "application/x-www-form-urlencoded"
    start = time.perf_counter()
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=60)
    try:
        connection.request(method, "/", body=body, headers=headers)
        answer = connection.getresponse()
        data = answer.read()
    finally:
        connection.close()
    elapsed = time.perf_counter() - start
    if answer.status != 200:
        raise RuntimeError("status %d for %s /" % (answer.status, method))
    return elapsed, data


def covered(db, address, lengths):
    return any(db.execute("SELECT 1 FROM routes WHERE first = ? AND bits = ?",
                          (bytes.fromhex(first), bits)).fetchone()
               for first, bits in candidates(address, lengths))


def sample_addresses(db_path, count, rng):
    """`count` addresses, nine in ten inside random routes (a fifth of
    those IPv6), one in ten IPv4 addresses no route covers; and the
    stored route lengths, longest first."""
    db = sqlite3.connect(db_path)
    lengths = [bits for (bits,) in db.execute(
        "SELECT bits FROM route_lengths ORDER BY bits DESC")]
    inside, outside = [], []
    want_outside = count // 10
    while len(outside) < want_outside:
        address = str(ipaddress.IPv4Address(
            rng.randrange(0x01000000, 0xE0000000)))
        if not covered(db, address, lengths):
            outside.append(address)
    while len(inside) < count - want_outside:
        if rng.random() < 0.2:
            point = rng.randrange(0x2000 << 112, 0x2C00 << 112)
        else:
            point = (0xFFFF << 32) | rng.randrange(0x01000000, 0xE0000000)
        found = db.execute(
            "SELECT prefix FROM routes WHERE first >= ? ORDER BY first "
            "LIMIT 1", (point.to_bytes(16, "big"),)).fetchone()
        if found is None:
            continue
        network = ipaddress.ip_network(found[0])
        inside.append(str(network.network_address +
                          rng.randrange(network.num_addresses)))
    db.close()
    addresses = inside + outside
    rng.shuffle(addresses)
    return addresses, lengths


def search_form(addresses):
    return urllib.parse.urlencode(
        {"search_by": "IP", "search_term": " ".join(addresses)})


def open_query_close(db_path, statement):
    """Seconds for sqlite3 to open the file, run `statement` to its last
    row and close."""
    start = time.perf_counter()
    db = sqlite3.connect(db_path)
    db.execute(statement).fetchall()
    db.close()
    return time.perf_counter() - start


def prepare(db, folder):
    """Folders `with` and `without` holding asn.db: `db` as it is, and
    `db` without its VRP tables."""
    folders = []
    for name in ("with", "without"):
        path = os.path.join(folder, name)
        os.makedirs(path)
        shutil.copyfile(db, os.path.join(path, "asn.db"))
        folders.append(path)
    stripped = sqlite3.connect(os.path.join(folders[1], "asn.db"))
    stripped.executescript(
        "DROP TABLE vrps; DROP TABLE vrp_lengths;")
    stripped.close()
    return folders


def run(binary, db, runs, folder):
    rng = random.Random(64511)
    addresses, lengths = sample_addresses(db, 1000, rng)
    with_vrps, without = prepare(db, folder)
    ports = [free_port(), free_port()]
    consoles = []
    rows, notes = [], []
    try:
        for path, port in zip((with_vrps, without), ports):
            console = Console(binary, path, {"TESSARIN_PORT": str(port)},
                              port=port)
            consoles.append(console)
            if console.ready is None:
                raise RuntimeError("the console in %s did not start" % path)

        thousand = search_form(addresses)
        sizes = {}

        def page(port):
            elapsed, data = request(port, "POST", thousand)
            sizes[port] = len(data)
            return elapsed

        ours, reference = taking_turns(runs, lambda: page(ports[0]),
                                       lambda: page(ports[1]))
        rows.append(("1,000 addresses, page (POST /) with VRPs", ours,
                     "the same page, directory without VRPs", reference,
                     ours / reference, "<= 1.2", ours / reference <= 1.2))
        notes.append(
            "- The page of 1,000 addresses: %s bytes with VRPs, %s without."
            % (number(sizes[ports[0]]), number(sizes[ports[1]])))

        one = next(a for a in addresses
                   if ipaddress.ip_address(a).version == 4 and
                   covered_path(db, a, lengths))
        statement = equivalent_query(one, lengths)
        db_with = os.path.join(with_vrps, "asn.db")

        parts = ([], [])

        def reference_one():
            parts[0].append(request(ports[0], "GET")[0])
            parts[1].append(open_query_close(db_with, statement))
            return parts[0][-1] + parts[1][-1]

        ours, reference = taking_turns(
            runs, lambda: request(ports[0], "POST", search_form([one]))[0],
            reference_one)
        rows.append(("One address, page (POST /) with VRPs", ours,
                     "GET / + sqlite3 open, longest-prefix match, close",
                     reference, ours / reference, "<= 1.5",
                     ours / reference <= 1.5))
        without_one = taking_turns(
            runs, lambda: request(ports[1], "POST", search_form([one]))[0])[0]
        notes.append(
            "- The one address: %s, inside a route. Its reference's parts "
            "(medians): GET / %.4f s, sqlite3 %.4f s. The same page on the "
            "directory without VRPs: %.4f s."
            % (one, median(parts[0][1:]), median(parts[1][1:]), without_one))
    finally:
        for console in consoles:
            try:
                console.stop()
            except Exception:
                console.process.kill()
                console.process.wait()
    return rows, notes


def covered_path(db_path, address, lengths):
    db = sqlite3.connect(db_path)
    try:
        return covered(db, address, lengths)
    finally:
        db.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("binary")
    parser.add_argument("db")
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--results")
    args = parser.parse_args()
    binary, db = os.path.abspath(args.binary), os.path.abspath(args.db)
    with tempfile.TemporaryDirectory() as folder:
        rows, notes = run(binary, db, args.runs, folder)
    counts = sqlite3.connect(db)
    routes, vrps = counts.execute(
        "SELECT (SELECT count(*) FROM routes), (SELECT count(*) FROM vrps)"
    ).fetchone()
    counts.close()
    report = table(rows)
    notes.insert(0, "- Directory: %s routes, %s VRPs (%s, %s bytes); "
                 "without VRPs: the same file, vrps and vrp_lengths dropped, "
                 "not vacuumed, so that both read the same routes pages."
                 % (number(routes), number(vrps), os.path.basename(db),
                    number(os.path.getsize(db))))
    notes.append("- Requests from Python's http.client, a fresh connection "
                 "each, the answer read whole; the measures take turns.")
    print(report)
    print("\n".join(notes))
    if args.results:
        keep_section(args.results, SECTION,
                     "%s\n\nMeasured on %s, medians of %d "
                     "runs, by `bench/rpki_console`.\n\n%s\n\n%s\n"
                     % (SECTION, machine(), args.runs, report,
                        "\n".join(notes)))


if __name__ == "__main__":
    main()
