#!/usr/bin/env python3
"""Writes RIS routing snapshots shaped like RIPE's riswhoisdump files.

riswhoisdump.IPv4.gz and riswhoisdump.IPv6.gz in OUT_DIR, in the published
format: a block of `%` comment lines, a blank line, then one
`origin<TAB>prefix<TAB>peers` line per route and origin. 1.1 million IPv4
and 250,000 IPv6 lines by default, with the real data's shape:

- nesting: IPv4 aggregates from /8 to /24 (most /16 to /22) with more
  specifics down to /24 inside them, IPv6 aggregates from /19 to /48 (most
  /29 and /32) with more specifics down to /48; a more specific is
  announced by the aggregate's origin or by a customer's;
- origins drawn from the ASNs of bench/generate_directory.py's directory
  (same rows and seed), a few busy networks announcing thousands of
  routes, and a few origins the directory lacks;
- about 2% of prefixes announced by a second origin on a line of its own,
  about 0.1% of lines with an AS-set origin ("{64496,64497}"), a handful of
  exact repeats of a prefix and origin with other peers;
- peers between 10 and 400 for most lines, 1 to 9 for about 12%.

Lines come in no particular order. The output is the same for the same
seed; the default sizes take a few seconds.

usage: generate_routes.py OUT_DIR [--v4 N] [--v6 N] [--seed S]
                          [--directory-rows N] [--directory-seed S]
"""
import argparse
import gzip
import ipaddress
import os
import random

V4_SPACE = (1 << 24, 224 << 24)  # 1.0.0.0 up to the multicast block
V6_SPACE = (0x2000 << 112, 0x3000 << 112)  # 2000::/4, where routes live

HEADER = """\
% This file contains the routes seen by the RIPE NCC RIS route collectors.
% Synthetic data written by bench/generate_routes.py in the same format.
%
% Fields: origin AS, prefix, number of RIS peers seeing the route
% An origin in braces is an AS set.
%
"""


def directory_asns(rows, seed):
    """The ASN numbers bench/generate_directory.py stores: its first draw."""
    return random.Random(seed).sample(range(1, 400000), rows)


class Routes:
    """Draws routes of one family until `count` lines are written."""

    def __init__(self, rng, asns, count, width, text):
        self.rng = rng
        self.asns = asns
        self.count = count
        self.width = width
        self.text = text
        self.lines = []

    def origin(self):
        rng = self.rng
        if rng.random() < 0.03:  # an origin the directory lacks
            return rng.randrange(400000, 4200000000)
        # Skewed: a few networks announce thousands of routes.
        return self.asns[int(len(self.asns) * rng.random() ** 2.5)]

    def peers(self):
        rng = self.rng
        if rng.random() < 0.12:
            return rng.randint(1, 9)
        return rng.randint(10, 400)

    def emit(self, network, bits, origin):
        rng = self.rng
        prefix = self.text(network, bits)
        if rng.random() < 0.001:
            second = self.origin()
            while second == origin:
                second = self.origin()
            origin_text = "{%d,%d}" % (origin, second)
        else:
            origin_text = str(origin)
        self.lines.append("%s\t%s\t%d\n" % (origin_text, prefix, self.peers()))
        if rng.random() < 0.0002:  # the same route again, other peers
            self.lines.append("%s\t%s\t%d\n" % (origin_text, prefix,
                                                self.peers()))
        if rng.random() < 0.02:  # a second origin for the same prefix
            self.lines.append("%d\t%s\t%d\n" % (self.origin(), prefix,
                                                self.peers()))

    def aggregate(self, space, bits, specifics, deepest):
        """One aggregate of `bits` and up to `specifics` routes inside it."""
        rng = self.rng
        size = 1 << (self.width - bits)
        low, high = space
        network = rng.randrange(low // size, high // size) * size
        origin = self.origin()
        self.emit(network, bits, origin)
        seen = {(network, bits)}
        for _ in range(specifics):
            if len(self.lines) >= self.count:
                return
            # Most more specifics are the longest routes announced.
            inner = deepest if rng.random() < 0.6 else rng.randint(
                bits + 1, deepest)
            inner_size = 1 << (self.width - inner)
            start = network + rng.randrange(size // inner_size) * inner_size
            if (start, inner) in seen:
                continue
            seen.add((start, inner))
            self.emit(start, inner,
                      origin if rng.random() < 0.7 else self.origin())

    def written(self):
        return self.lines[:self.count]


def v4_text(network, bits):
    return "%d.%d.%d.%d/%d" % (network >> 24, (network >> 16) & 255,
                               (network >> 8) & 255, network & 255, bits)


def v6_text(network, bits):
    return "%s/%d" % (ipaddress.IPv6Address(network).compressed, bits)


def ipv4(rng, asns, count):
    routes = Routes(rng, asns, count, 32, v4_text)
    while len(routes.lines) < count:
        roll = rng.random()
        if roll < 0.005:
            bits, specifics = rng.randint(8, 12), rng.randint(20, 200)
        elif roll < 0.15:
            bits, specifics = rng.randint(13, 16), rng.randint(0, 60)
        elif roll < 0.50:
            bits, specifics = rng.randint(17, 21), rng.randint(0, 8)
        else:
            bits, specifics = rng.randint(22, 24), rng.randint(0, 2)
        if bits == 24:
            specifics = 0
        routes.aggregate(V4_SPACE, bits, specifics, 24)
    return routes.written()


def ipv6(rng, asns, count):
    routes = Routes(rng, asns, count, 128, v6_text)
    while len(routes.lines) < count:
        roll = rng.random()
        if roll < 0.01:
            bits, specifics = rng.randint(19, 28), rng.randint(10, 100)
        elif roll < 0.45:
            bits, specifics = rng.choice((29, 32, 32, 32)), rng.randint(0, 12)
        elif roll < 0.60:
            bits, specifics = rng.randint(33, 44), rng.randint(0, 4)
        else:
            bits, specifics = 48, 0
        routes.aggregate(V6_SPACE, bits, specifics, 48)
    return routes.written()


def write(path, lines, rng):
    rng.shuffle(lines)
    with gzip.open(path, "wt", encoding="ascii", compresslevel=6) as out:
        out.write(HEADER)
        out.write("\n")
        for start in range(0, len(lines), 65536):
            out.write("".join(lines[start:start + 65536]))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("out_dir")
    parser.add_argument("--v4", type=int, default=1100000)
    parser.add_argument("--v6", type=int, default=250000)
    parser.add_argument("--seed", type=int, default=64511)
    parser.add_argument("--directory-rows", type=int, default=120000)
    parser.add_argument("--directory-seed", type=int, default=64496)
    args = parser.parse_args()
    os.makedirs(args.out_dir, exist_ok=True)
    asns = directory_asns(args.directory_rows, args.directory_seed)
    rng = random.Random(args.seed)
    rng.shuffle(asns)  # busy networks anywhere in the number range
    write(os.path.join(args.out_dir, "riswhoisdump.IPv4.gz"),
          ipv4(rng, asns, args.v4), rng)
    write(os.path.join(args.out_dir, "riswhoisdump.IPv6.gz"),
          ipv6(rng, asns, args.v6), rng)


if __name__ == "__main__":
    main()
