#!/usr/bin/env python3
"""Benchmarks of the AS page against references measured in the same run.

On the address search's directory (120,000 ASNs, 1.35 million routes,
built by tessarin-directory) with CAIDA-shaped relationships added by
generate_links.py (75,000 ASes, 500,000 links), copied twice: with the
index routes_by_origin on routes(origin) and without it.

- The page of the most connected AS (GET /as/<asn>) against the sqlite3
  shell printing, as HTML, the rows the page lists: the AS's row, each
  relation joined with the neighbours' cones and rows, ordered and limited
  as the page is, and the AS's routes.
- The page of an AS with two providers against a GET / of the same
  console plus SQLite opening the file, reading the AS's row and closing
  it, timed in this process.
- The same page on the copy without the index, against the same
  reference: what a pass over the routes costs.
- The JSON and the CSV of the most connected AS, every neighbour and
  route, against the sqlite3 shell printing the same rows as JSON and CSV.

Prints a table and, with --results, keeps it as the section "AS page" of
that file.

usage: as_page.py BUILD_DIR DATA_DIR [--runs N] [--results FILE]

DATA_DIR holds `indexed/asn.db` and `scan/asn.db` (bench/as_page makes
them).
"""
import argparse
import os
import sqlite3
import sys
import tempfile
import time

from bench import (Console, URL, PORT, curl, keep_section, machine,
                   table, taking_turns, wait_for_port, wall)

SECTION = "## AS page"
FORMS = "a.asn IN (%d, '%d', 'AS%d')"


def chosen_ases(db_path):
    """The most connected AS, and an AS with two providers, a row and
    routes."""
    db = sqlite3.connect(db_path)
    top = db.execute(
        "SELECT asn, providers, customers, peer_networks, customer_cone "
        "FROM link_counts ORDER BY providers + customers + peer_networks DESC "
        "LIMIT 1").fetchone()
    two = None
    for (asn,) in db.execute(
            "SELECT asn FROM link_counts WHERE providers = 2 AND customers = 0"
            " ORDER BY asn"):
        has_row = db.execute("SELECT 1 FROM asn AS a WHERE " + FORMS %
                             (asn, asn, asn)).fetchone()
        routes = db.execute("SELECT count(*) FROM routes WHERE origin = ?",
                            (asn,)).fetchone()[0]
        if has_row and routes > 0:
            two = asn
            break
    top_routes = db.execute("SELECT count(*) FROM routes WHERE origin = ?",
                            (top[0],)).fetchone()[0]
    shape = db.execute(
        "SELECT (SELECT count(*) FROM asn), (SELECT count(*) FROM routes), "
        "(SELECT count(*) FROM link_counts), (SELECT count(*) FROM links) / 2"
    ).fetchone()
    db.close()
    return top, top_routes, two, shape


def page_rows_sql(asn, limit=1000):
    """What the page lists, as the shell would print it."""
    parts = ["SELECT a.* FROM asn AS a WHERE %s;" % (FORMS % (asn, asn, asn))]
    for relation in ("provider", "customer", "peer_network"):
        parts.append(
            "SELECT l.neighbour, c.customer_cone, a.* FROM links AS l "
            "LEFT JOIN link_counts AS c ON c.asn = l.neighbour "
            "LEFT JOIN asn AS a ON a.asn IN (l.neighbour, "
            "CAST(l.neighbour AS TEXT), 'AS' || l.neighbour) "
            "WHERE l.asn = %d AND l.relation = '%s' "
            "ORDER BY c.customer_cone DESC, l.neighbour%s;"
            % (asn, relation, " LIMIT %d" % limit if limit else ""))
    parts.append("SELECT prefix, peers, rpki FROM routes WHERE origin = %d "
                 "ORDER BY first, bits%s;"
                 % (asn, " LIMIT %d" % limit if limit else ""))
    return "\n".join(parts) + "\n"


def look_up_in_process(db_path, asn):
    """SQLite opening the file, reading the AS's row and closing it."""
    start = time.perf_counter()
    db = sqlite3.connect(db_path)
    db.execute("SELECT * FROM asn AS a WHERE " + FORMS % (asn, asn, asn)
               ).fetchall()
    db.close()
    return time.perf_counter() - start


def run(build, data, runs, folder):
    indexed = os.path.join(data, "indexed")
    scan = os.path.join(data, "scan")
    db = os.path.join(indexed, "asn.db")
    top, top_routes, two, shape = chosen_ases(db)
    asn = top[0]
    rows = []

    page_sql = os.path.join(folder, "page.sql")
    with open(page_sql, "w") as f:
        f.write(page_rows_sql(asn))
    every_sql = os.path.join(folder, "every.sql")
    with open(every_sql, "w") as f:
        f.write(page_rows_sql(asn, limit=None))

    console = Console(os.path.join(build, "tessarin"), indexed)
    try:
        page, page_ref = taking_turns(
            runs, lambda: curl([URL + "/as/%d" % asn])[0],
            lambda: wall(["sqlite3", "-html", db, ".read " + page_sql]))
        rows.append(("Page of the most connected AS (GET /as/%d)" % asn, page,
                     "sqlite3 -html, the rows the page lists", page_ref,
                     page / page_ref, "<= 1.5", page / page_ref <= 1.5))

        small, home, lookup = taking_turns(
            runs, lambda: curl([URL + "/as/%d" % two])[0],
            lambda: curl([URL + "/"])[0],
            lambda: look_up_in_process(db, two))
        small_ref = home + lookup
        rows.append(("Page of an AS with two providers (GET /as/%d)" % two,
                     small, "GET / plus SQLite opening, looking up, closing",
                     small_ref, small / small_ref, "<= 1.5",
                     small / small_ref <= 1.5))

        json, json_ref = taking_turns(
            runs, lambda: curl([URL + "/as_json/%d" % asn])[0],
            lambda: wall(["sqlite3", "-json", db, ".read " + every_sql]))
        rows.append(("JSON of the most connected AS, every entry", json,
                     "sqlite3 -json, the same rows", json_ref,
                     json / json_ref, "(report)", True))
        csv, csv_ref = taking_turns(
            runs, lambda: curl(["-d", "asn=%d" % asn,
                                URL + "/export_links_csv"])[0],
            lambda: wall(["sqlite3", "-csv", db, ".read " + every_sql]))
        rows.append(("Links CSV of the most connected AS", csv,
                     "sqlite3 -csv, the same rows", csv_ref, csv / csv_ref,
                     "(report)", True))
        sizes = (curl([URL + "/as/%d" % asn])[1],
                 curl([URL + "/as_json/%d" % asn])[1])
    finally:
        console.stop()

    console = Console(os.path.join(build, "tessarin"), scan)
    try:
        scanned, home, lookup = taking_turns(
            runs, lambda: curl([URL + "/as/%d" % two])[0],
            lambda: curl([URL + "/"])[0],
            lambda: look_up_in_process(os.path.join(scan, "asn.db"), two))
        scanned_ref = home + lookup
        rows.append(("The same, without an index on routes(origin)", scanned,
                     "GET / plus SQLite opening, looking up, closing",
                     scanned_ref, scanned / scanned_ref,
                     "(report: what the index saves)", True))
    finally:
        console.stop()
    return rows, top, top_routes, shape, sizes


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("data")
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--results")
    args = parser.parse_args()
    if wait_for_port(PORT, timeout=0.05) is not None:
        sys.exit("port %d is in use: stop the console first" % PORT)
    build, data = os.path.abspath(args.build), os.path.abspath(args.data)
    with tempfile.TemporaryDirectory() as folder:
        rows, top, top_routes, shape, sizes = run(build, data, args.runs,
                                                  folder)
    report = table(rows)
    notes = (
        "- Directory: bench/address_search's ({:,} ASNs, {:,} route rows) "
        "with bench/generate_links.py's {:,} ASes and {:,} links; the most "
        "connected AS, {}, has {:,} providers, {:,} customers, {:,} peer "
        "networks, a customer cone of {:,} and {:,} routes; its page is {:,} "
        "bytes, its JSON {:,} bytes.\n"
        "- The page lists at most 1,000 neighbours of each relation and "
        "1,000 routes; the shell's script lists the same (its row, each "
        "relation joined with link_counts and the neighbours' rows by the "
        "stored forms of the ASN, through asn_by_asn, and the routes "
        "through routes_by_origin).\n"
        "- Times are whole requests timed by curl, and whole runs of the "
        "shell; the in-process lookup is timed by Python around "
        "sqlite3.connect, one SELECT and close.").format(
            *shape, *top, top_routes, *sizes)
    print(report)
    print(notes)
    if args.results:
        keep_section(args.results, SECTION,
                     "%s\n\nMeasured on %s, medians of %d runs, by "
                     "`bench/as_page`.\n\n%s\n\n%s\n"
                     % (SECTION, machine(), args.runs, report, notes))


if __name__ == "__main__":
    main()
