#!/usr/bin/env python3
"""Writes a list of VRPs shaped like rpki-client's vrps.json.

vrps.json in OUT_DIR, in the form `rpki-client -j` and its console publish:
an object with "metadata", then "roas", one object per line
({ "asn": 13335, "prefix": "1.0.0.0/24", "maxLength": 24, "ta": "apnic",
"expires": 1767225600 }), then "aspas" and "bgpsec_keys". 800,000 VRPs by
default, drawn on the routes of generate_routes.py's snapshots (read from
OUT_DIR, where they must already be) so that they cover them as real ones
cover real routes:

- about 45% of the routes have a VRP of their own prefix and origin, some
  with a maximum length above the prefix;
- one aggregate route in eight has a VRP whose maximum length reaches the
  longest routes (/24, /48), covering every more specific inside it: those
  from the same origin valid, a customer's invalid unless it has its own;
- about 10% of the routes made invalid: a VRP of their prefix for another
  origin (invalid-origin), or, inside a signed aggregate, none of their
  own, so that the aggregate's stops short of them (invalid-length) or
  names another origin (invalid-origin);
- AS0 VRPs, alone on unannounced space and on a few announced prefixes;
- the rest on space no route uses, from /16 to /24 and /29 to /48, with
  maximum lengths at or above the prefix; a few VRPs repeated from a
  second trust anchor.

The output is the same for the same seed.

usage: generate_vrps.py OUT_DIR [--vrps N] [--seed S]
"""
import argparse
import bisect
import gzip
import ipaddress
import os
import random

TRUST_ANCHORS = ("afrinic", "apnic", "arin", "lacnic", "ripe")
EXPIRES = 1767225600
V4_SPACE = (1 << 24, 224 << 24)
V6_SPACE = (0x2000 << 112, 0x3000 << 112)


def read_routes(path, width):
    """Distinct (width, network, bits, origin) of the snapshot's routes with
    one origin."""
    routes = set()
    with gzip.open(path, "rt") as lines:
        for line in lines:
            if not line.strip() or line.startswith("%"):
                continue
            origin, prefix, _ = line.rstrip("\n").split("\t")
            if origin.startswith("{"):
                continue
            network = ipaddress.ip_network(prefix, strict=False)
            routes.add((width, int(network.network_address),
                        network.prefixlen, int(origin)))
    return routes


def text(network, bits, width):
    if width == 32:
        return "%d.%d.%d.%d/%d" % (network >> 24, (network >> 16) & 255,
                                   (network >> 8) & 255, network & 255, bits)
    return "%s/%d" % (ipaddress.IPv6Address(network).compressed, bits)


class Vrps:
    def __init__(self, rng):
        self.rng = rng
        self.entries = []

    def add(self, network, bits, width, asn, max_length, ta=None):
        self.entries.append((width, network, bits, max_length, asn,
                             ta or self.rng.choice(TRUST_ANCHORS)))

    def line(self, entry):
        width, network, bits, max_length, asn, ta = entry
        return ('\t\t{ "asn": %d, "prefix": "%s", "maxLength": %d, '
                '"ta": "%s", "expires": %d }' % (
                    asn, text(network, bits, width), max_length, ta,
                    EXPIRES + self.rng.randrange(86400 * 7)))


def other_asn(rng, asn):
    while True:
        other = rng.randrange(1, 400000)
        if other != asn:
            return other


def roots_of(routes):
    """For each route (sorted by family, start, length), the index of the
    outermost route that holds it (itself when none does)."""
    roots, stack = [], []
    for i, (width, network, bits, _) in enumerate(routes):
        last = network + (1 << (width - bits)) - 1
        while stack and (stack[-1][0] != width or stack[-1][1] < network):
            stack.pop()
        roots.append(stack[0][2] if stack else i)
        stack.append((width, last, i))
    return roots


class Announced:
    """The outermost routes of each family, to keep VRPs off them."""

    def __init__(self, routes, roots):
        self.starts = {32: [], 128: []}
        self.ends = {32: [], 128: []}
        for i in sorted(set(roots)):
            width, network, bits, _ = routes[i]
            self.starts[width].append(network)
            self.ends[width].append(network + (1 << (width - bits)) - 1)

    def meets(self, width, first, last):
        starts, ends = self.starts[width], self.ends[width]
        at = bisect.bisect_right(starts, last) - 1
        return at >= 0 and ends[at] >= first


def holds_others(routes, i):
    """Whether a route lies inside route i (the next one, in this order)."""
    if i + 1 >= len(routes):
        return False
    width, network, bits, _ = routes[i]
    other = routes[i + 1]
    return other[0] == width and other[1] <= network + (1 << (width - bits)) - 1


def from_routes(rng, vrps, routes, signed_share, spoiled_share):
    """VRPs for the routes, tree by tree: a signed tree has its aggregate's
    VRP (sometimes reaching the longest routes) and one for each route
    inside that it does not cover; a spoiled route loses its own, or, as an
    aggregate, gets another origin's. Unsigned trees are left uncovered but
    for spoiled routes holding no others (another origin's VRP) and the odd
    AS0."""
    signed, wide, root_spoiled = {}, {}, {}
    roots = roots_of(routes)
    for i, (width, network, bits, origin) in enumerate(routes):
        root = roots[i]
        deepest = 24 if width == 32 else 48
        spoiled = rng.random() < spoiled_share
        if root == i:
            signed[i] = rng.random() < signed_share
            wide[i] = signed[i] and rng.random() < 0.3
            root_spoiled[i] = signed[i] and spoiled
            if not signed[i] and rng.random() < 0.002:
                vrps.add(network, bits, width, 0, deepest)
            if root_spoiled[i]:
                vrps.add(network, bits, width, other_asn(rng, origin), bits)
            elif signed[i]:
                top = deepest if wide[i] else (
                    bits if rng.random() < 0.85 else rng.randint(
                        bits, deepest))
                vrps.add(network, bits, width, origin, top)
            continue
        if signed[root]:
            covered = (wide[root] and not root_spoiled[root] and
                       origin == routes[root][3])
            if not covered and not spoiled:
                vrps.add(network, bits, width, origin, bits)
        elif spoiled and not holds_others(routes, i):
            vrps.add(network, bits, width, other_asn(rng, origin), bits)

def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("out_dir")
    parser.add_argument("--vrps", type=int, default=800000)
    parser.add_argument("--seed", type=int, default=64500)
    args = parser.parse_args()
    rng = random.Random(args.seed)
    routes = sorted(
        read_routes(os.path.join(args.out_dir, "riswhoisdump.IPv4.gz"), 32) |
        read_routes(os.path.join(args.out_dir, "riswhoisdump.IPv6.gz"), 128))
    vrps = Vrps(rng)
    from_routes(rng, vrps, routes, 0.5, 0.12)
    announced = Announced(routes, roots_of(routes))
    # Space no route uses, AS0 among it.
    while len(vrps.entries) < args.vrps:
        width = 32 if rng.random() < 0.8 else 128
        if width == 32:
            bits = rng.randint(16, 24)
            low, high = V4_SPACE
        else:
            bits = rng.randint(29, 48)
            low, high = V6_SPACE
        size = 1 << (width - bits)
        network = rng.randrange(low // size, high // size) * size
        if announced.meets(width, network, network + size - 1):
            continue
        asn = 0 if rng.random() < 0.02 else rng.randrange(1, 400000)
        top = bits if rng.random() < 0.7 else rng.randint(
            bits, 24 if width == 32 else 48)
        first, second = rng.sample(TRUST_ANCHORS, 2)
        vrps.add(network, bits, width, asn, top, first)
        if rng.random() < 0.003:  # the same VRP from a second trust anchor
            vrps.add(network, bits, width, asn, top, second)
    # In address order, as rpki-client writes them.
    entries = sorted(vrps.entries[:args.vrps])
    with open(os.path.join(args.out_dir, "vrps.json"), "w") as out:
        out.write('{\n\t"metadata": {\n\t\t"buildmachine": '
                  '"generate_vrps.py",\n\t\t"buildtime": '
                  '"2026-01-01T00:00:00Z",\n\t\t"roas": %d,\n\t\t"vrps": '
                  '%d\n\t},\n\t"roas": [\n' % (len(entries), len(entries)))
        for start in range(0, len(entries), 65536):
            chunk = [vrps.line(e) for e in entries[start:start + 65536]]
            out.write(",\n".join(chunk))
            if start + 65536 < len(entries):
                out.write(",\n")
        out.write('\n\t],\n\t"aspas": [\n\t\t{ "customer_asid": 64496, '
                  '"expires": %d, "providers": [64497] }\n\t],\n\t'
                  '"bgpsec_keys": []\n}\n' % EXPIRES)


if __name__ == "__main__":
    main()
