#!/usr/bin/env python3
"""Build time of PeeringDB's Internet exchange listings.

Generates (once, in WORK_DIR) the registry's list of names for 120,000
ASNs and PeeringDB-sized exchange listings as the API answers them (1,000
exchanges, one LAN each, 1,500 peering LAN prefixes, 50,000 ports: ix.json,
ixlan.json, ixpfx.json, netixlan.json), then, --runs times each and as
medians:

- names alone: tessarin-directory reading the 120,000 names;
- with exchanges: the same and the four listings: the difference is what
  they add: reading them, checking them against each other, putting them
  in key order, writing `exchanges`, `exchange_prefixes`, `exchange_ports`
  with its index and the `exchanges` column of `asn`;
- reference: the sqlite3 shell importing the same rows, already parsed
  (CSV made here beforehand, in key order, `first` as hex text), with
  .import into the same tables (base/exchanges_table.h's statements) and
  the same index, journal and syncing off as in the build; only the import
  is timed.

Nothing is asserted. Run through bench/exchanges_build.

usage: exchanges_build.py BINARY WORK_DIR [--runs N]
"""
import argparse
import datetime
import ipaddress
import json
import os
import random
import re
import statistics
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bench import keep_section, machine  # noqa: E402
from routes_build import fresh, names_list, run  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
RESULTS = os.path.join(ROOT, "bench", "RESULTS-directory.md")
SECTION = "## Internet exchanges"
RATIO_GOAL = 1.5
EXCHANGES = 1000
PORTS = 50000


def statements():
    """The CREATE statements base/exchanges_table.h gives the builder."""
    with open(os.path.join(ROOT, "base", "exchanges_table.h")) as f:
        text = f.read()
    found = []
    for name in ("kCreateExchangesTable", "kCreateExchangePrefixesTable",
                 "kCreateExchangePortsTable", "kCreateExchangePortsIndex"):
        body = re.search(name + r" =\s*((?:\"[^\"]*\"\s*)+);", text)
        found.append("".join(re.findall(r"\"([^\"]*)\"", body.group(1))) +
                     ";")
    return found


def first_of(address):
    """The 16-byte form: IPv4 mapped into ::ffff:0:0/96."""
    if address.version == 4:
        return b"\0" * 10 + b"\xff\xff" + address.packed
    return address.packed


def generate(work, seed=64496):
    """Writes the four listings and the reference CSVs; returns the rows
    each table gets."""
    rng = random.Random(seed)
    ix, ixlan, ixpfx, netixlan = [], [], [], []
    lan_v4, lan_v6 = {}, {}
    for i in range(1, EXCHANGES + 1):
        ix.append({"id": i, "org_id": i, "name": "IX-%d" % i,
                   "name_long": "Exchange %d" % i, "city": "City %d" % i,
                   "country": "DE", "region_continent": "Europe",
                   "media": "Ethernet", "proto_unicast": True,
                   "status": "ok"})
        ixlan.append({"id": i, "ix_id": i, "name": "", "mtu": 1500,
                      "rs_asn": 0, "status": "ok"})
        lan_v4[i] = ipaddress.ip_network("10.0.0.0/22").network_address + \
            (i - 1) * 1024
        ixpfx.append({"id": 2 * i, "ixlan_id": i, "protocol": "IPv4",
                      "prefix": "%s/22" % lan_v4[i], "in_dfz": False})
        if i <= 500:
            lan_v6[i] = ipaddress.ip_network("2001:7f8:%x::/64" % i)
            ixpfx.append({"id": 2 * i + 1, "ixlan_id": i,
                          "protocol": "IPv6", "prefix": str(lan_v6[i]),
                          "in_dfz": False})
    used = {}
    for n in range(PORTS):
        lan = rng.randint(1, EXCHANGES)
        host = used.get(lan, 0) + 1
        used[lan] = host
        v4 = lan_v4[lan] + host
        v6 = lan_v6[lan].network_address + host if lan in lan_v6 else None
        netixlan.append({
            "id": n + 1, "net_id": n + 1, "ix_id": lan,
            "name": "IX-%d" % lan, "ixlan_id": lan, "notes": "",
            "speed": rng.choice([1000, 10000, 100000, 400000]),
            "asn": rng.randint(1, 400000),
            "ipaddr4": str(v4), "ipaddr6": str(v6) if v6 else None,
            "is_rs_peer": rng.random() < 0.7, "bfd_support": False,
            "operational": rng.random() < 0.97, "status": "ok"})
    for name, data in (("ix", ix), ("ixlan", ixlan), ("ixpfx", ixpfx),
                       ("netixlan", netixlan)):
        with open(os.path.join(work, name + ".json"), "w") as f:
            json.dump({"data": data, "meta": {}}, f)

    exchanges = sorted((e["id"], e["name"], e["city"], e["country"])
                       for e in ix)
    prefixes = []
    for p in ixpfx:
        net = ipaddress.ip_network(p["prefix"])
        bits = net.prefixlen + (96 if net.version == 4 else 0)
        prefixes.append((first_of(net.network_address), bits, p["ixlan_id"],
                         str(net)))
    prefixes.sort()
    ports = []
    for p in netixlan:
        for text in (p["ipaddr4"], p["ipaddr6"]):
            if text:
                address = ipaddress.ip_address(text)
                ports.append((first_of(address), p["ixlan_id"], p["asn"],
                              text, p["speed"], int(p["is_rs_peer"]),
                              int(p["operational"])))
    ports.sort()
    with open(os.path.join(work, "exchanges.csv"), "w") as f:
        for row in exchanges:
            f.write('%d,"%s","%s",%s\n' % row)
    with open(os.path.join(work, "prefixes.csv"), "w") as f:
        for first, bits, lan, text in prefixes:
            f.write("%s,%s,%d,%d,%d\n" % (text, first.hex(), bits, lan, lan))
    with open(os.path.join(work, "ports.csv"), "w") as f:
        for first, lan, asn, text, speed, rs, op in ports:
            f.write("%s,%s,%d,%d,%d,%d,%d,%d\n" % (
                text, first.hex(), lan, lan, asn, speed, rs, op))
    return len(exchanges), len(prefixes), len(ports)


def import_once(work, db):
    fresh(db)
    creates = statements()
    subprocess.run(["sqlite3", db, "PRAGMA journal_mode=OFF;"] + creates[:3],
                   check=True, stdout=subprocess.DEVNULL)
    wall, _, _ = run(["sqlite3", db, "PRAGMA journal_mode=OFF;",
                      "PRAGMA synchronous=OFF;", "BEGIN;",
                      ".import --csv exchanges.csv exchanges",
                      ".import --csv prefixes.csv exchange_prefixes",
                      ".import --csv ports.csv exchange_ports",
                      creates[3], "COMMIT;"], work)
    return wall


def main():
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
    rows = generate(work)
    listings = [os.path.join(work, n + ".json")
                for n in ("ix", "ixlan", "ixpfx", "netixlan")]

    alone, added, references, summary = [], [], [], ""
    names_db = os.path.join(work, "names.db")
    exchanges_db = os.path.join(work, "exchanges.db")
    for _ in range(args.runs):
        fresh(names_db)
        wall, _, _ = run([binary, "--out", names_db, names], work)
        alone.append(wall)
        fresh(exchanges_db)
        wall, _, summary = run([binary, "--out", exchanges_db, names] +
                               listings, work)
        added.append(wall - alone[-1])
        references.append(import_once(work, os.path.join(work, "ref.db")))
    written = tuple(int(n) for n in re.search(
        r"(\d+) exchanges, (\d+) LAN prefixes, (\d+) port addresses",
        summary).groups())
    if written != rows:
        sys.exit("the build wrote %s rows, the reference %s" % (written, rows))

    extra = statistics.median(added)
    reference = statistics.median(references)
    lines = [
        SECTION,
        "",
        "Measured %s on %s, medians of %d runs, by `bench/exchanges_build`: "
        "generated PeeringDB API answers (%d exchanges, %d LAN prefixes, "
        "%d port addresses; %.1f MB of JSON). The time they add is a build "
        "of the 120,000 names with the four listings less the same build "
        "without them, in the same run; the reference is the sqlite3 shell's "
        "`.import` of the same rows, parsed beforehand, in key order, into "
        "the same tables with the same index (base/exchanges_table.h's "
        "statements), also in the same run." % (
            datetime.date.today().isoformat(), machine(), args.runs,
            rows[0], rows[1], rows[2],
            sum(os.path.getsize(p) for p in listings) / 1e6),
        "",
        "| Benchmark | tessarin-directory | Reference | Reference value "
        "| Ratio | Goal | Met |",
        "|---|---:|---|---:|---:|---|---|",
        "| Time the exchange listings add: read, check, order, write the "
        "three tables and the `asn` column (s) | %.3f | sqlite3 shell "
        ".import of the parsed rows | %.3f | %.2f | <= %.1f | %s |" % (
            extra, reference, extra / reference, RATIO_GOAL,
            "yes" if extra <= RATIO_GOAL * reference else "**no**"),
        "",
        "The build of the names alone took %.2f s (median)." %
        statistics.median(alone),
        "",
    ]
    text = "\n".join(lines)
    print(text)
    keep_section(RESULTS, SECTION, text)


if __name__ == "__main__":
    main()
