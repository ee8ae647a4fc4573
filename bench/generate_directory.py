#!/usr/bin/env python3
"""Writes a directory database shaped like the full public registry.

120,000 rows by default: `asn` stored as integers and as "AS"-prefixed text,
names of realistic length with commas, double quotes, apostrophes and
non-Latin letters, a handful of types, two-letter locations, some NULLs and
one extra column. The output is the same for the same seed.

usage: generate_directory.py OUT.db [ROWS] [SEED]
"""
import os
import random
import sqlite3
import sys

TYPES = ["NSP", "Content", "Cable/DSL/ISP", "Enterprise",
         "Educational/Research", "Non-Profit", "Route Server", "Government"]
COUNTRIES = ["US", "DE", "GB", "NL", "FR", "JP", "CN", "IN", "BR", "RU", "AU",
             "ZA", "NG", "KE", "EG", "AR", "CL", "MX", "CA", "SE", "PL", "IT",
             "ES", "KR", "SG", "ID", "TR", "UA", "IR", "VN"]
WORDS = ["NET", "TELECOM", "Communications", "Networks", "Internet",
         "Broadband", "Hosting", "Cloud", "Data", "Systems", "Digital",
         "Services", "Solutions", "Online", "Fiber", "Wireless", "Global",
         "Transit", "Exchange", "University", "Research", "Mobile", "Cable"]
FLAVOURS = ["Ltd.", "Inc.", "GmbH", "S.A.", "B.V.", "LLC", "AB", "Sp. z o.o.",
            "S.p.A.", "Pty Ltd", "K.K.", "OOO"]
FOREIGN = ["Связь", "Телеком", "通信", "网络", "データ", "Réseau", "Ağ",
           "Viễn thông", "Σύνδεση", "إنترنت", "Sieć", "Comunicações"]


def name(rng):
    parts = [rng.choice(WORDS).upper() + "-AS"]
    for _ in range(rng.randint(1, 4)):
        parts.append(rng.choice(WORDS))
    text = " ".join(parts)
    roll = rng.random()
    if roll < 0.25:
        text += ", " + rng.choice(FLAVOURS)
    elif roll < 0.30:
        text += ' "' + rng.choice(WORDS) + '"'
    elif roll < 0.35:
        text = "O'" + text
    elif roll < 0.45:
        text += " " + rng.choice(FOREIGN)
    return text


def main():
    out = sys.argv[1]
    rows = int(sys.argv[2]) if len(sys.argv) > 2 else 120000
    rng = random.Random(int(sys.argv[3]) if len(sys.argv) > 3 else 64496)
    if os.path.exists(out):
        os.remove(out)
    db = sqlite3.connect(out)
    db.execute("CREATE TABLE asn (asn, name TEXT, type TEXT, location TEXT,"
               " registered TEXT)")
    numbers = rng.sample(range(1, 400000), rows)
    numbers.sort()
    batch = []
    for number in numbers:
        asn = number if rng.random() < 0.5 else "AS%d" % number
        batch.append((
            asn,
            name(rng),
            None if rng.random() < 0.03 else rng.choice(TYPES),
            None if rng.random() < 0.02 else rng.choice(COUNTRIES),
            "%04d-%02d-%02d" % (rng.randint(1990, 2025), rng.randint(1, 12),
                                rng.randint(1, 28)),
        ))
    db.executemany("INSERT INTO asn VALUES (?, ?, ?, ?, ?)", batch)
    db.commit()
    db.close()


if __name__ == "__main__":
    main()
