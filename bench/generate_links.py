#!/usr/bin/env python3
"""Adds AS relationships shaped like CAIDA's serial-2 files to a directory.

Writes the tables `links` and `link_counts` (base/links_table.h) and the
four counts of the `asn` table into DB, as tessarin-directory does for a
directory built with relationships, without the builder: 75,000 ASes and
500,000 links by default, in CAIDA's shape:

- a clique of 20 at the top, peering with each other; then 1,500 large and
  8,000 small transit networks, then stubs; a provider always sits higher
  than its customer, so that the provider links hold no cycle;
- providers drawn with a power law of their rank, so that the largest AS
  (the first of the clique, "most connected" below) has about 6,000
  customers and a cone of some 50,000, most stubs one to three providers;
- the rest peer networks, drawn with a power law too, the largest AS
  having about 10,000; sources "bgp", "mlp" and "bgp,mlp";
- the ASNs those of the directory's rows, in whichever form it stores
  them, and 2,000 the directory lacks.

Prints the ASN of the most connected AS and of one AS with exactly two
providers (and no customers), for the benchmark. The output is the same
for the same seed.

usage: generate_links.py DB [--ases N] [--links N] [--seed S]
"""
import argparse
import random
import sqlite3

CREATE_LINKS = ("CREATE TABLE links (asn INTEGER NOT NULL, neighbour INTEGER "
                "NOT NULL, relation TEXT NOT NULL, source TEXT, PRIMARY KEY "
                "(asn, neighbour)) WITHOUT ROWID")
CREATE_COUNTS = ("CREATE TABLE link_counts (asn INTEGER PRIMARY KEY, "
                 "providers INTEGER NOT NULL, customers INTEGER NOT NULL, "
                 "peer_networks INTEGER NOT NULL, customer_cone INTEGER NOT "
                 "NULL)")


def directory_numbers(db):
    numbers = []
    for (value,) in db.execute("SELECT asn FROM asn"):
        text = str(value)
        if text[:2].upper() == "AS":
            text = text[2:]
        if text.isdigit():
            numbers.append(int(text))
    return numbers


def weighted_picker(rng, count, alpha):
    """Draws ranks 0..count-1 with weight 1/(rank+1)^alpha."""
    weights = [1.0 / (rank + 1) ** alpha for rank in range(count)]
    cumulative = []
    total = 0.0
    for weight in weights:
        total += weight
        cumulative.append(total)

    def pick(below=count):
        # A rank below `below`: the cumulative weights cut there.
        point = rng.random() * cumulative[below - 1]
        low, high = 0, below - 1
        while low < high:
            middle = (low + high) // 2
            if cumulative[middle] < point:
                low = middle + 1
            else:
                high = middle
        return low
    return pick


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("db")
    parser.add_argument("--ases", type=int, default=75000)
    parser.add_argument("--links", type=int, default=500000)
    parser.add_argument("--seed", type=int, default=64496)
    args = parser.parse_args()
    rng = random.Random(args.seed)
    db = sqlite3.connect(args.db)

    known = directory_numbers(db)
    rng.shuffle(known)
    unknown = set()
    known_set = set(known)
    while len(unknown) < 2000:
        number = rng.randrange(400000, 4200000000)
        if number not in known_set:
            unknown.add(number)
    ases = known[:args.ases - len(unknown)] + sorted(unknown)
    rng.shuffle(ases)
    count = len(ases)
    clique, large, small = 20, 1500, 8000
    transit = clique + large + small

    # Ranks: 0..19 the clique, then the large and small transit networks,
    # then the stubs. A provider's rank is below its customer's.
    customers = [[] for _ in range(count)]
    providers = [0] * count
    pairs = set()
    pick_provider = weighted_picker(rng, transit, 0.84)

    def add_customer(provider, customer):
        key = (min(provider, customer), max(provider, customer))
        if provider == customer or key in pairs:
            return False
        pairs.add(key)
        customers[provider].append(customer)
        providers[customer] += 1
        return True

    for rank in range(clique, count):
        wanted = (rng.choice([1, 1, 1, 2, 2, 3]) if rank >= transit
                  else rng.randint(1, 3))
        tries = 0
        while wanted > 0 and tries < 50:
            tries += 1
            if add_customer(pick_provider(min(rank, transit)), rank):
                wanted -= 1

    # The clique's full mesh, then peer networks up to the number of links;
    # the largest AS first takes its share.
    peer_networks = [0] * count
    peer_pairs = []

    def add_peering(a, b):
        key = (min(a, b), max(a, b))
        if a == b or key in pairs:
            return False
        pairs.add(key)
        peer_pairs.append(key)
        peer_networks[a] += 1
        peer_networks[b] += 1
        return True

    for a in range(clique):
        for b in range(a + 1, clique):
            add_peering(a, b)
    while peer_networks[0] < 10000:
        add_peering(0, rng.randrange(clique, count))
    pick_peer = weighted_picker(rng, count, 0.75)
    links = sum(len(c) for c in customers)
    while links + len(peer_pairs) < args.links:
        a, b = pick_peer(), pick_peer()
        if a == 0 or b == 0:
            continue  # the largest AS has its share already
        add_peering(a, b)

    # Cones, from the bottom up: a transit network's cone as a bit set of
    # ranks, a stub's its own bit alone.
    cones = [1] * count
    bits = [0] * transit
    for rank in range(transit - 1, -1, -1):
        mask = 1 << rank
        for customer in customers[rank]:
            mask |= bits[customer] if customer < transit else 1 << customer
        bits[rank] = mask
        cones[rank] = mask.bit_count()

    db.execute("DROP TABLE IF EXISTS links")
    db.execute("DROP TABLE IF EXISTS link_counts")
    db.execute(CREATE_LINKS)
    db.execute(CREATE_COUNTS)
    rows = []
    for provider in range(count):
        for customer in customers[provider]:
            source = "bgp" if rng.random() < 0.97 else "mlp"
            rows.append((ases[provider], ases[customer], "customer", source))
            rows.append((ases[customer], ases[provider], "provider", source))
    for a, b in peer_pairs:
        roll = rng.random()
        source = "bgp" if roll < 0.4 else "mlp" if roll < 0.9 else "bgp,mlp"
        rows.append((ases[a], ases[b], "peer_network", source))
        rows.append((ases[b], ases[a], "peer_network", source))
    rows.sort()
    db.executemany("INSERT INTO links VALUES (?, ?, ?, ?)", rows)
    db.executemany(
        "INSERT INTO link_counts VALUES (?, ?, ?, ?, ?)",
        sorted((ases[r], providers[r], len(customers[r]), peer_networks[r],
                cones[r]) for r in range(count)))

    # The asn table's four counts, as a directory built with relationships
    # has them; 0, 0, 0 and 1 for a row whose AS has no link.
    columns = [row[1] for row in db.execute("PRAGMA table_info(asn)")]
    for column, default in (("providers", 0), ("customers", 0),
                            ("peer_networks", 0), ("customer_cone", 1)):
        if column not in columns:
            db.execute("ALTER TABLE asn ADD COLUMN %s INTEGER NOT NULL "
                       "DEFAULT %d" % (column, default))
    db.execute(
        "UPDATE asn SET (providers, customers, peer_networks, customer_cone)"
        " = (SELECT providers, customers, peer_networks, customer_cone FROM "
        "link_counts WHERE link_counts.asn = CAST(replace(replace(asn.asn, "
        "'AS', ''), 'as', '') AS INTEGER))"
        " WHERE CAST(replace(replace(asn.asn, 'AS', ''), 'as', '') AS INTEGER)"
        " IN (SELECT asn FROM link_counts)")
    db.commit()

    two = next(r for r in range(transit, count)
               if providers[r] == 2 and ases[r] in known_set)
    print("most_connected %d customers %d peer_networks %d cone %d" % (
        ases[0], len(customers[0]), peer_networks[0], cones[0]))
    print("two_providers %d" % ases[two])
    print("links %d ases %d largest_cones %s" % (
        links + len(peer_pairs), count,
        sorted(cones, reverse=True)[:5]))
    db.close()


if __name__ == "__main__":
    main()
