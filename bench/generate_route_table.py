#!/usr/bin/env python3
"""Adds routes shaped like RIPE RIS's visible routes to a directory database.

Writes the `routes` and `route_lengths` tables with the DDL of
base/routes_table.h (read from that header, so that the layout cannot drift
from the one the console reads), the index asn_by_asn on asn(asn) and the
columns routes_v4 and routes_v6, as tessarin-directory leaves a built
directory. The routes nest the way the real table does: aggregates from /8
to /20 (IPv6 /19 to /32), most with more specifics inside them down to /24
(IPv6 /48), lone /24s (/48s) between them, a few prefixes announced by two
origins, nine origins in ten from the directory's own ASNs. Peers are drawn
from 10 up, since only routes seen by at least that many are kept. The
output is the same for the same seed.

usage: generate_route_table.py DB [IPV4_ROUTES] [IPV6_ROUTES] [SEED]
"""
import ipaddress
import os
import random
import re
import sqlite3
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
MAPPED = bytes(10) + b"\xff\xff"


def shared_ddl(name):
    """The string constant `name` of base/routes_table.h."""
    with open(os.path.join(ROOT, "base", "routes_table.h")) as f:
        header = f.read()
    match = re.search(name + r"\s*=\s*((?:\s*\"[^\"]*\")+)\s*;", header)
    return "".join(re.findall(r"\"([^\"]*)\"", match.group(1)))


def first_bytes(network):
    if network.version == 4:
        return MAPPED + network.network_address.packed, 96 + network.prefixlen
    return network.network_address.packed, network.prefixlen


class Family:
    def __init__(self, version, aggregate_lengths, longest, space):
        self.version = version
        self.aggregate_lengths = aggregate_lengths  # (length, weight)
        self.longest = longest
        self.space = space  # (lowest, highest) integer address

    def random_network(self, rng, length):
        width = 32 if self.version == 4 else 128
        low, high = self.space
        value = rng.randrange(low, high) >> (width - length) << (width - length)
        return ipaddress.ip_network((value, length))


IPV4 = Family(4, [(8, 1), (12, 2), (14, 3), (16, 20), (17, 6), (18, 8),
                  (19, 10), (20, 14), (21, 8), (22, 20)], 24,
              (int(ipaddress.IPv4Address("1.0.0.0")),
               int(ipaddress.IPv4Address("224.0.0.0"))))
IPV6 = Family(6, [(19, 1), (20, 2), (24, 3), (28, 6), (29, 10), (32, 40),
                  (36, 6), (40, 6), (44, 6)], 48,
              (int(ipaddress.IPv6Address("2000::")),
               int(ipaddress.IPv6Address("2c00::"))))


def routes_of(family, count, origins, rng):
    """`count` (prefix, origin, peers) rows, nested as the real table is."""
    seen = set()
    networks = set()
    rows = []
    lengths = [length for length, _ in family.aggregate_lengths]
    weights = [weight for _, weight in family.aggregate_lengths]

    def add(network, origin, second=False):
        key = (network, origin)
        if key in seen or (network in networks and not second):
            return
        seen.add(key)
        networks.add(network)
        peers = rng.choice((10, 12, 40, 80, 150, 250, 300, 320, 340))
        rows.append((network, origin, peers + rng.randrange(5)))
        # A few prefixes have a second origin.
        if rng.random() < 0.01:
            add(network, rng.choice(origins), True)

    while len(rows) < count:
        if rng.random() < 0.3:
            # A lone route of the longest usual length.
            add(family.random_network(rng, family.longest), rng.choice(origins))
            continue
        length = rng.choices(lengths, weights)[0]
        aggregate = family.random_network(rng, length)
        origin = rng.choice(origins)
        add(aggregate, origin)
        if rng.random() < 0.6:
            for _ in range(rng.randint(1, 24)):
                inner = rng.randint(length + 1, family.longest)
                inside = family.random_network(rng, inner)
                # Moved into the aggregate: keep its host part below it.
                offset = int(inside.network_address) % aggregate.num_addresses
                network = ipaddress.ip_network(
                    (int(aggregate.network_address) + offset
                     >> (inside.max_prefixlen - inner)
                     << (inside.max_prefixlen - inner), inner))
                add(network, origin if rng.random() < 0.7
                    else rng.choice(origins))
    return rows[:count]


def main():
    path = sys.argv[1]
    v4_count = int(sys.argv[2]) if len(sys.argv) > 2 else 1100000
    v6_count = int(sys.argv[3]) if len(sys.argv) > 3 else 250000
    rng = random.Random(int(sys.argv[4]) if len(sys.argv) > 4 else 64500)
    db = sqlite3.connect(path)
    numbers = []
    for (asn,) in db.execute("SELECT asn FROM asn"):
        text = str(asn)
        numbers.append(int(text[2:] if text[:2].upper() == "AS" else text))
    # One origin in ten is not in the directory.
    origins = numbers + [400000 + i for i in range(len(numbers) // 9)]

    rows = []
    counts = {}
    for family, count in ((IPV4, v4_count), (IPV6, v6_count)):
        for network, origin, peers in routes_of(family, count, origins, rng):
            first, bits = first_bytes(network)
            rows.append((first, bits, origin, str(network), peers))
            key = (origin, family.version)
            counts[key] = counts.get(key, 0) + 1
    rows.sort()
    db.execute(shared_ddl("kCreateRoutesTable"))
    db.execute(shared_ddl("kCreateRouteLengthsTable"))
    db.executemany("INSERT INTO routes (first, bits, origin, prefix, peers) "
                   "VALUES (?, ?, ?, ?, ?)", rows)
    db.execute("INSERT INTO route_lengths SELECT DISTINCT bits FROM routes")
    db.execute("CREATE INDEX IF NOT EXISTS asn_by_asn ON asn(asn)")
    columns = [row[1] for row in db.execute("PRAGMA table_info(asn)")]
    for column, version in (("routes_v4", 4), ("routes_v6", 6)):
        if column not in columns:
            db.execute("ALTER TABLE asn ADD COLUMN %s INTEGER NOT NULL "
                       "DEFAULT 0" % column)
        db.executemany(
            "UPDATE asn SET %s = ? WHERE asn IN (?, ?)" % column,
            [(n, origin, "AS%d" % origin)
             for (origin, v), n in counts.items() if v == version])
    db.commit()
    db.execute("VACUUM")
    db.close()


if __name__ == "__main__":
    main()
