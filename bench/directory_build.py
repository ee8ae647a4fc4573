#!/usr/bin/env python3
"""Build times and peak memory of tessarin-directory on full-sized sources.

Each input is built --runs times into a fresh file; the figures are medians
of wall time, CPU time (user + system) and peak resident memory of the
program, measured with wait4. Nothing is asserted. Run through
bench/directory_build, which builds the optimised program and installs the
npm package first.

usage: directory_build.py BINARY PACKAGE_DIR WORK_DIR [--runs N]
"""
import argparse
import json
import os
import random
import statistics
import subprocess
import sys
import time

NETWORK_TYPES = ["NSP", "Content", "Cable/DSL/ISP", "Enterprise",
                 "Educational/Research", "Non-Profit", "Route Server",
                 "Network Services", "Government", ""]


def peeringdb_listing(path, networks):
    """A listing shaped like PeeringDB's /api/net answer, every member of a
    network object present, with notes of realistic length."""
    rng = random.Random(1)
    words = ("peering transit backbone customers open policy please contact "
             "noc route servers ixp private interconnects capacity europe "
             "asia americas africa").split()
    with open(path, "w", encoding="utf-8") as out:
        out.write('{"meta": {}, "data": [')
        for i in range(networks):
            asn = rng.randrange(1, 400000)
            kind = rng.choice(NETWORK_TYPES)
            net = {
                "id": i + 1, "org_id": i + 1,
                "name": "Network %d \u00e9\u00fc" % i, "aka": "",
                "name_long": "", "website": "https://example%d.net" % i,
                "social_media": [{"service": "website",
                                  "identifier": "https://example%d.net" % i}],
                "asn": asn, "looking_glass": "", "route_server": "",
                "irr_as_set": "AS%d:AS-CUSTOMERS" % asn,
                "info_type": kind, "info_types": [kind] if kind else [],
                "info_prefixes4": rng.randrange(0, 5000),
                "info_prefixes6": rng.randrange(0, 500),
                "info_traffic": "1-5Tbps", "info_ratio": "Balanced",
                "info_scope": "Global", "info_unicast": True,
                "info_multicast": False, "info_ipv6": True,
                "info_never_via_route_servers": False,
                "notes": " ".join(rng.choice(words)
                                  for _ in range(rng.randrange(0, 120))),
                "policy_url": "", "policy_general": "Open",
                "policy_locations": "Not Required", "policy_ratio": False,
                "policy_contracts": "Not Required", "allow_ixp_update": True,
                "status_dashboard": "", "rir_status": "ok",
                "rir_status_updated": "2024-06-26T04:47:55Z",
                "created": "2010-07-29T00:00:00Z",
                "updated": "2024-06-01T00:00:00Z", "status": "ok",
            }
            out.write((", " if i else "") + json.dumps(net))
        out.write("]}")


def measure(binary, sources, out, runs):
    walls, cpus, peaks, summary = [], [], [], ""
    for _ in range(runs):
        if os.path.exists(out):
            os.remove(out)
        start = time.perf_counter()
        child = subprocess.Popen([binary, "--out", out] + sources,
                                 stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE)
        _, status, usage = os.wait4(child.pid, 0)
        walls.append(time.perf_counter() - start)
        summary = child.stdout.read().decode()
        errors = child.stderr.read().decode()
        child.stdout.close()
        child.stderr.close()
        if os.waitstatus_to_exitcode(status) != 0:
            sys.exit("tessarin-directory failed: " + errors)
        cpus.append(usage.ru_utime + usage.ru_stime)
        peaks.append(usage.ru_maxrss / 1024)  # KiB to MiB
    rows = summary.split(": ", 1)[1].split(" ", 1)[0]
    return (statistics.median(walls), statistics.median(cpus),
            statistics.median(peaks), rows, os.path.getsize(out))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("binary")
    parser.add_argument("package")
    parser.add_argument("work")
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()

    with open(os.path.join(args.package, "package.json")) as f:
        version = json.load(f)["version"]
    listing = os.path.join(args.work, "net.json")
    if not os.path.exists(listing):
        peeringdb_listing(listing, 40000)

    inputs = [
        ("ip-location-db asn-ipv4.csv + asn-ipv6.csv",
         ["asn-ipv4.csv", "asn-ipv6.csv"]),
        ("ip-location-db asn-ipv4-num.csv + asn-ipv6-num.csv",
         ["asn-ipv4-num.csv", "asn-ipv6-num.csv"]),
        ("PeeringDB-shaped listing, 40,000 networks (generated)", None),
    ]
    out = os.path.join(args.work, "asn.db")
    print("tessarin-directory, @ip-location-db/asn %s, median of %d runs"
          % (version, args.runs))
    print("%-54s %10s %8s %7s %7s %8s %8s" % (
        "input", "MiB in", "rows", "wall s", "CPU s", "peak MiB",
        "MiB out"))
    for label, names in inputs:
        sources = ([os.path.join(args.package, n) for n in names]
                   if names else [listing])
        size = sum(os.path.getsize(s) for s in sources) / 2**20
        wall, cpu, peak, rows, written = measure(args.binary, sources, out,
                                                 args.runs)
        print("%-54s %10.1f %8s %7.2f %7.2f %8.1f %8.1f" % (
            label, size, rows, wall, cpu, peak, written / 2**20))
    os.remove(out)


if __name__ == "__main__":
    main()
