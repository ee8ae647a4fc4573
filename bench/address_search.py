#!/usr/bin/env python3
"""Benchmarks of the address search against the sqlite3 shell, same run.

On a directory of 120,000 ASNs with 1.1 million IPv4 and 250,000 IPv6
routes, built by tessarin-directory (bench/address_search): the page of one address against the
sqlite3 shell running the equivalent indexed query; the page of 1,000
addresses against the shell running the 1,000 queries from one script; and
the lookups per second of the console's own lookup code
(address-lookups, the function the handler calls, without HTTP and page);
bench.py's page of every row, table export and selective search on the
same directory, beside their sqlite3 references; and the largest address
answers with the memory they leave behind (address_answers.py).
Prints a table and, with --results, keeps it as the section "Address
search" of that file, leaving the rest of the file as it is.

usage: address_search.py BUILD_DIR DB [--runs N] [--results FILE]
                         [--only search,pages,answers] [--label TEXT]

--label keeps the run as the subsection "### TEXT" of the section (for
figures taken before a change), beside the section's own latest run.
"""
import argparse
import ipaddress
import os
import random
import re
import sqlite3
import subprocess
import sys
import tempfile

import address_answers
from bench import (Console, URL, PORT, bench_search_pages, curl, machine,
                   number, repeat, table, wait_for_port, wall)

MAPPED = bytes(10) + b"\xff\xff"
SECTION = "## Address search"


def sample_addresses(db_path, count, rng):
    """`count` addresses: inside random routes (nine in ten, a fifth of them
    IPv6), and some that no route may cover."""
    db = sqlite3.connect(db_path)
    addresses = []
    while len(addresses) < count:
        if rng.random() < 0.1:
            addresses.append(str(ipaddress.IPv4Address(
                rng.randrange(0x01000000, 0xE0000000))))
            continue
        # The route at or after a random point of the family's space.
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
        offset = rng.randrange(network.num_addresses)
        addresses.append(str(network.network_address + offset))
    lengths = [bits for (bits,) in db.execute(
        "SELECT bits FROM route_lengths ORDER BY bits DESC")]
    db.close()
    return addresses, lengths


def candidates(address, lengths):
    """(first, bits) of every stored length that could cover `address`."""
    ip = ipaddress.ip_address(address)
    if ip.version == 4:
        value = int.from_bytes(MAPPED + ip.packed, "big")
        shortest = 96
    else:
        value = int(ip)
        shortest = 0
    pairs = []
    for bits in lengths:
        if bits < shortest:
            continue
        first = value >> (128 - bits) << (128 - bits) if bits else 0
        pairs.append((first.to_bytes(16, "big").hex().upper(), bits))
    return pairs


def equivalent_query(address, lengths):
    """One statement doing what the console does for `address`: the longest
    stored (first, bits) with a row, all its origins, their directory rows
    by the stored forms of the ASN. Every step is a search of the primary
    key or of asn_by_asn (the shell probes every candidate length, where
    the console stops at the first that answers)."""
    values = ", ".join("(X'%s', %d)" % pair
                       for pair in candidates(address, lengths))
    return ("SELECT r.prefix, r.origin, r.peers, a.* FROM routes AS r "
            "LEFT JOIN asn AS a ON a.asn IN (r.origin, CAST(r.origin AS TEXT),"
            " 'AS' || r.origin) "
            "WHERE (r.first, r.bits) = (SELECT routes.first, routes.bits "
            "FROM (VALUES %s) AS c CROSS JOIN routes ON routes.first = "
            "c.column1 AND routes.bits = c.column2 "
            "ORDER BY routes.bits DESC LIMIT 1);" % values)


def lookups_rate(build, db, terms_file, runs):
    out = subprocess.run(
        [os.path.join(build, "address-lookups"), db, terms_file,
         str(max(runs, 5))],
        check=True, capture_output=True, text=True).stdout.split()
    fields = dict(zip(out[::2], out[1::2]))
    return (float(fields["lookups_per_second"]),
            float(fields["search_seconds"]), float(fields["match_seconds"]))


def run(build, db, runs, folder):
    rng = random.Random(64496)
    addresses, lengths = sample_addresses(db, 1000, rng)
    rows = []

    one = addresses[0]
    one_sql = os.path.join(folder, "one.sql")
    with open(one_sql, "w") as f:
        f.write(equivalent_query(one, lengths) + "\n")
    thousand_sql = os.path.join(folder, "thousand.sql")
    with open(thousand_sql, "w") as f:
        for address in addresses:
            f.write(equivalent_query(address, lengths) + "\n")
    thousand_form = os.path.join(folder, "thousand.form")
    with open(thousand_form, "w") as f:
        f.write("search_by=IP&search_term=" + "+".join(addresses))
    terms_file = os.path.join(folder, "terms.txt")
    with open(terms_file, "w") as f:
        f.write(" ".join(addresses))

    console = Console(os.path.join(build, "tessarin"), os.path.dirname(db))
    try:
        page = repeat(runs, lambda: curl(
            ["-X", "POST", "-d", "search_by=IP&search_term=" + one,
             URL + "/"])[0])
        page_ref = repeat(runs, lambda: wall(["sqlite3", db, ".read " +
                                              one_sql]))
        rows.append(("One address, page (POST /)", page,
                     "sqlite3, the equivalent indexed query", page_ref,
                     page / page_ref, "<= 1.5", page / page_ref <= 1.5))

        many = repeat(runs, lambda: curl(
            ["-X", "POST", "--data-binary", "@" + thousand_form,
             URL + "/"])[0])
        many_ref = repeat(runs, lambda: wall(["sqlite3", db, ".read " +
                                              thousand_sql]))
        rows.append(("1,000 addresses, page (POST /)", many,
                     "sqlite3, the 1,000 queries in one script", many_ref,
                     many / many_ref, "<= 1.5", many / many_ref <= 1.5))
    finally:
        console.stop()

    rate, seconds, match_seconds = lookups_rate(build, db, terms_file, runs)
    rows.append(("1,000 addresses: lookups per second in the console's "
                 "lookup (address-lookups)", rate, "goal (lookups/s)", 20000,
                 rate / 20000, ">= 20,000/s", rate >= 20000))
    return rows, (seconds, match_seconds)


def sizes(db):
    con = sqlite3.connect(db)
    pages = dict(con.execute(
        "SELECT name, sum(pgsize) FROM dbstat GROUP BY name").fetchall())
    counts = con.execute(
        "SELECT sum(bits >= 96 AND substr(first, 1, 12) = ?), "
        "sum(NOT (bits >= 96 AND substr(first, 1, 12) = ?)) FROM routes",
        (MAPPED, MAPPED)).fetchone()
    con.close()
    routes = sum(size for name, size in pages.items()
                 if name in ("routes", "route_lengths"))
    return routes, os.path.getsize(db), counts


def keep_section(path, text, label=None):
    """Replaces this benchmark's section of `path` (or appends it). With a
    `label`, `text` replaces only the subsection "### label" of the section;
    without, the section's own text. Other subsections are kept either way,
    so that a run kept under a label (figures before a change) stays beside
    later ones."""
    old = open(path).read() if os.path.exists(path) else ""
    pattern = re.compile(re.escape(SECTION) + r"\n.*?(?=\n## |\Z)", re.S)
    found = pattern.search(old)
    block = found.group(0) if found else SECTION + "\n"
    parts = re.split(r"\n(?=### )", block)
    head, subsections = parts[0], parts[1:]
    if label is None:
        head = text.rstrip("\n")
    else:
        heading = "### %s\n" % label
        body = (heading + "\n" + text).rstrip("\n")
        kept = [part for part in subsections if not part.startswith(heading)]
        at = [i for i, part in enumerate(subsections)
              if part.startswith(heading)]
        kept.insert(at[0] if at else len(kept), body)
        subsections = kept
    block = "\n\n".join([head.rstrip("\n")] +
                         [part.rstrip("\n") for part in subsections])
    if found:
        new = old[:found.start()] + block + old[found.end():]
    else:
        new = old.rstrip("\n") + "\n\n" + block
    with open(path, "w") as f:
        f.write(new.rstrip("\n") + "\n")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("db")
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--results")
    parser.add_argument("--only", default="search,pages,answers")
    parser.add_argument("--label")
    args = parser.parse_args()
    only = set(args.only.split(","))
    if wait_for_port(PORT, timeout=0.05) is not None:
        sys.exit("port %d is in use: stop the console first" % PORT)
    build, db = os.path.abspath(args.build), os.path.abspath(args.db)
    rows, seconds, answer_notes = [], (0, 0), []
    if "search" in only:
        with tempfile.TemporaryDirectory() as folder:
            rows, seconds = run(build, db, args.runs, folder)
    if "pages" in only:
        bench_search_pages(build, os.path.dirname(db), args.runs, rows)
    if "answers" in only:
        address_answers.run(build, db, args.runs, rows, answer_notes)
    routes_bytes, file_bytes, (v4, v6) = sizes(args.db)
    report = table(rows)
    notes = (
        "- Directory: built by tessarin-directory from 120,000 ASNs and "
        "bench/generate_routes.py's snapshots; %s IPv4 plus %s IPv6 route "
        "rows kept; the routes take %s bytes of the %s-byte file.\n"
        "- address-lookups runs `search_addresses`, the lookup the handler "
        "calls: one connection, the longest-prefix match of each of the "
        "1,000 addresses, the directory rows of their origins; median %.4f s "
        "for the 1,000, of which the longest-prefix matches alone, on a warm "
        "connection, take %.4f s.\n"
        "- The pages are whole requests timed by curl; the sqlite3 figures "
        "are whole runs of the shell, start-up included, over the same file."
        % (number(v4), number(v6), number(routes_bytes), number(file_bytes),
           seconds[0], seconds[1]))
    if answer_notes:
        notes += "\n" + "\n".join(answer_notes)
    print(report)
    print(notes)
    if args.results:
        measured = ("Measured on %s, medians of %d runs, by "
                    "`bench/address_search`.\n\n%s\n\n%s\n"
                    % (machine(), args.runs, report, notes))
        if args.label:
            keep_section(args.results, measured, args.label)
        else:
            keep_section(args.results, SECTION + "\n\n" + measured)


if __name__ == "__main__":
    main()
