#!/usr/bin/env python3
"""What Internet exchange answers cost the address search, same run.

On the address search's directory built again by tessarin-directory with
PeeringDB-sized exchange listings beside its names and routes (1,000
exchanges, 1,500 peering LAN prefixes, 50,000 ports: exchanges_build.py's
generator; bench/exchange_answers builds it):

- the page of 1,000 addresses, half of them exchange ports (each a LAN, a
  port, its member's row), against the page of 1,000 routed addresses on
  the same directory (POST /, search_by=IP, medians, taking turns);
- tessarin-lookup on 1,000,000 addresses, one in ten an exchange port and
  the rest as bench/lookup_tool samples them: addresses per second, against
  the console answering the same 1,000 per POST /export_csv, its load on
  an empty input, and its output against the console's byte for byte.

Prints a table and, with --results, keeps it as the section "Internet
exchange answers" of that file, leaving the rest of the file as it is.

usage: exchange_answers.py BUILD_DIR DB [--runs N] [--addresses N]
                           [--results FILE] [--only pages,tool]
"""
import argparse
import http.client
import ipaddress
import os
import random
import sqlite3
import statistics
import sys
import tempfile
import time
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bench import Console, keep_section, machine, table  # noqa: E402
from lookup_tool import (free_port, sample_addresses,  # noqa: E402
                         take_turns)

SECTION = "## Internet exchange answers"
MAPPED = bytes(10) + b"\xff\xff"
PAGE_TERMS = 1000


def port_addresses(db_path):
    db = sqlite3.connect(db_path)
    ports = [address for (address,) in
             db.execute("SELECT address FROM exchange_ports")]
    db.close()
    return ports


def routed_addresses(db_path, count, rng):
    """`count` addresses, each inside a random route."""
    db = sqlite3.connect(db_path)
    routes = db.execute("SELECT DISTINCT prefix FROM routes").fetchall()
    db.close()
    addresses = []
    while len(addresses) < count:
        network = ipaddress.ip_network(rng.choice(routes)[0])
        offset = rng.randrange(network.num_addresses)
        addresses.append(str(network.network_address + offset))
    return addresses


def page_seconds(port, addresses):
    """Seconds from the request sent to the whole page read."""
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=600)
    body = urllib.parse.urlencode(
        {"search_by": "IP", "search_term": " ".join(addresses)})
    start = time.perf_counter()
    connection.request("POST", "/", body,
                       {"Content-Type": "application/x-www-form-urlencoded"})
    answer = connection.getresponse()
    page = answer.read()
    seconds = time.perf_counter() - start
    connection.close()
    if answer.status != 200 or b"address-lines" not in page:
        raise RuntimeError("the page did not answer: %d" % answer.status)
    return seconds, page


def pages(build, db, runs, rng, ports):
    routed = routed_addresses(db, PAGE_TERMS, rng)
    half = rng.sample(ports, PAGE_TERMS // 2) + routed[:PAGE_TERMS // 2]
    rng.shuffle(half)
    port = free_port()
    console = Console(os.path.join(build, "tessarin-dev"), os.path.dirname(db),
                      env={"TESSARIN_PORT": str(port)}, port=port)
    try:
        page_seconds(port, routed)  # warm the file cache
        with_ports, plain = [], []
        for _ in range(runs):
            seconds, page = page_seconds(port, half)
            with_ports.append(seconds)
            named = page.count(b"in IX peering LAN")
            plain.append(page_seconds(port, routed)[0])
    finally:
        console.stop()
    ours, reference = statistics.median(with_ports), statistics.median(plain)
    return [("Page of 1,000 addresses, half of them exchange ports (s)",
             ours, "page of 1,000 routed addresses (s)", reference,
             ours / reference, "<= 1.2", ours / reference <= 1.2)], named


def lookups(build, db, runs, count, rng, ports, folder):
    addresses = sample_addresses(db, count - count // 10, rng)
    addresses += [rng.choice(ports) for _ in range(count // 10)]
    rng.shuffle(addresses)
    whole, _, _, load, console, identical, tool_out = take_turns(
        build, db, addresses, runs, 2, folder)
    whole_s, load_s = statistics.median(whole), statistics.median(load)
    console_s = statistics.median(console)
    with open(tool_out, "rb") as f:
        lan_records = sum(1 for line in f if b",,," in line and
                          line.split(b",")[4] != b"")
    rate = count / whole_s
    return [
        ("%s addresses, 10%% exchange ports: addresses per second"
         % "{:,}".format(count), rate, "goal (addresses/s)", 2000000,
         rate / 2000000, ">= 2,000,000/s", rate >= 2000000),
        ("%s addresses, 10%% exchange ports, whole run (s)"
         % "{:,}".format(count), whole_s,
         "console, 1,000 per POST /export_csv (s)", console_s,
         console_s / whole_s, ">= 30x faster", console_s / whole_s >= 30),
        ("Reading the routes and exchanges: whole run on an empty input (s)",
         load_s, "goal (s)", 0.5, load_s / 0.5, "<= 0.5 s", load_s <= 0.5),
        ("Output identical to the console's exports", 1 if identical else 0,
         "records compared", count, 1.0 if identical else 0.0, "identical",
         identical),
    ], lan_records, len(console)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("db")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--addresses", type=int, default=1000000)
    parser.add_argument("--results")
    parser.add_argument("--only", default="pages,tool")
    args = parser.parse_args()
    only = args.only.split(",")
    build, db = os.path.abspath(args.build), os.path.abspath(args.db)
    rng = random.Random(64496)
    ports = port_addresses(db)
    rows, named, lan_records, console_runs = [], 0, 0, 0
    if "pages" in only:
        rows, named = pages(build, db, args.runs, rng, ports)
    if "tool" in only:
        with tempfile.TemporaryDirectory() as folder:
            tool_rows, lan_records, console_runs = lookups(
                build, db, args.runs, args.addresses, rng, ports, folder)
        rows += tool_rows
    report = table(rows, "Measured")
    notes = (
        "- Directory: bench/address_search's (120,000 ASNs, 1.1 million IPv4 "
        "and 250,000 IPv6 routes) built again by tessarin-directory with "
        "exchanges_build.py's listings: %s exchange ports' addresses in "
        "`exchange_ports`.\n"
        "- The page with ports named %s terms as in a peering LAN; the tool's "
        "output held %s LAN records. The console is tessarin-dev with a warm "
        "file cache; its exports ran %d time(s), the tool's runs %d.\n"
        % ("{:,}".format(len(ports)), "{:,}".format(named),
           "{:,}".format(lan_records), console_runs, args.runs))
    text = "%s\n\nMeasured on %s, medians of %d runs, by " \
        "`bench/exchange_answers`.\n\n%s\n\n%s" % (
            SECTION, machine(), args.runs, report, notes)
    print(text)
    if args.results:
        keep_section(args.results, SECTION, text)


if __name__ == "__main__":
    main()
