#!/usr/bin/env python3
"""tessarin-directory --download against a local HTTPS service.

The service serves the full ip-location-db files of the npm package and the
tests' small RIPE, PeeringDB and RIS fixtures, with ETag and If-None-Match.
Three figures, medians of --runs runs, each beside its reference measured in the
same run:
  first run       --download into an empty cache and no directory, against
                  curl fetching the same six URLs (4 at once, like the
                  tool) plus today's build from those local files;
  conditional     a second --download with the cache and directory of the
                  first: every source answers 304; goal under 0.5 s.
Nothing is asserted. The table is printed and written, with the machine's
description, to bench/RESULTS-directory.md. Run through bench/directory_build.

usage: directory_download.py BINARY PACKAGE_DIR WORK_DIR [--runs N]
"""
import argparse
import datetime
import hashlib
import http.server
import json
import os
import shutil
import ssl
import statistics
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bench import machine  # noqa: E402
from services import TestAuthority  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FIXTURES = os.path.join(ROOT, "tests", "fixtures", "directory_builder")


class SourceService:
    """Serves `files` ({path: local file}) over HTTPS with an ETag each,
    answering 304 to a matching If-None-Match."""

    def __init__(self, authority, files):
        tags = {}
        for path, local in files.items():
            with open(local, "rb") as f:
                tags[path] = '"%s"' % hashlib.sha256(f.read()).hexdigest()[:16]

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def do_GET(self):
                local = files.get(self.path)
                if local is None:
                    self.send_error(404)
                    return
                tag = tags[self.path]
                if self.headers.get("If-None-Match") == tag:
                    self.send_response(304)
                    self.send_header("ETag", tag)
                    self.send_header("Content-Length", "0")
                    self.end_headers()
                    return
                self.send_response(200)
                self.send_header("ETag", tag)
                self.send_header("Content-Type", "text/plain")
                self.send_header("Content-Length",
                                 str(os.path.getsize(local)))
                self.end_headers()
                with open(local, "rb") as f:
                    shutil.copyfileobj(f, self.wfile, 1 << 20)

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0),
                                                      Handler)
        self.server.daemon_threads = True
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(authority.cert_file, authority.key_file)
        self.server.socket = context.wrap_socket(self.server.socket,
                                                 server_side=True)
        self.port = self.server.server_address[1]
        self.thread = threading.Thread(target=self.server.serve_forever,
                                       daemon=True)
        self.thread.start()

    def url(self, path):
        return "https://127.0.0.1:%d%s" % (self.port, path)

    def stop(self):
        self.server.shutdown()
        self.server.server_close()


def timed(command, cwd):
    start = time.perf_counter()
    done = subprocess.run(command, cwd=cwd, capture_output=True, text=True)
    elapsed = time.perf_counter() - start
    if done.returncode != 0:
        sys.exit("failed: %s\n%s" % (" ".join(command), done.stderr))
    return elapsed, done.stdout


def fresh(folder):
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("binary")
    parser.add_argument("package")
    parser.add_argument("work")
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()

    sources = [  # name, path served, local file
        ("ripe", "/asn.txt", os.path.join(FIXTURES, "asn.txt")),
        ("peeringdb", "/net.json", os.path.join(FIXTURES, "net.json")),
        # The routing snapshots are fetched by default; the tests' small ones
        # keep the figure about ip-location-db's files, as before.
        ("ris-v4", "/riswhoisdump.IPv4.gz",
         os.path.join(FIXTURES, "riswhoisdump.IPv4.gz")),
        ("ris-v6", "/riswhoisdump.IPv6.gz",
         os.path.join(FIXTURES, "riswhoisdump.IPv6.gz")),
        ("iplocation-v4", "/asn-ipv4.csv",
         os.path.join(args.package, "asn-ipv4.csv")),
        ("iplocation-v6", "/asn-ipv6.csv",
         os.path.join(args.package, "asn-ipv6.csv")),
    ]
    pki = os.path.join(args.work, "pki")
    fresh(pki)
    authority = TestAuthority(pki)
    service = SourceService(authority, {p: f for _, p, f in sources})
    total = sum(os.path.getsize(f) for _, _, f in sources)
    reference_dir = os.path.join(args.work, "reference")
    download_dir = os.path.join(args.work, "download")
    cache = os.path.join(download_dir, "cache")
    tool = [args.binary, "--download", "--quiet", "--ca-file",
            authority.ca_file, "--cache", cache]
    for name, path, _ in sources:
        tool += ["--source", "%s=%s" % (name, service.url(path))]
    curl = ["curl", "-fsS", "--parallel", "--parallel-max", "4",
            "--cacert", authority.ca_file]
    for _, path, _ in sources:
        curl += ["-o", path.lstrip("/"), service.url(path)]
    local_build = [args.binary, "--out", "asn.db"] + [
        p.lstrip("/") for _, p, _ in sources]

    firsts, references, curls, conditionals = [], [], [], []
    rows = ""
    try:
        for _ in range(args.runs):
            fresh(reference_dir)
            fetched, _ = timed(curl, reference_dir)
            built, _ = timed(local_build, reference_dir)
            curls.append(fetched)
            references.append(fetched + built)
            fresh(download_dir)
            first, summary = timed(tool, download_dir)
            firsts.append(first)
            rows = summary.split(": ", 1)[1].split(" ", 1)[0]
            again, summary = timed(tool, download_dir)
            if "up to date" not in summary:
                sys.exit("the conditional run rebuilt: " + summary)
            conditionals.append(again)
    finally:
        service.stop()

    first = statistics.median(firsts)
    reference = statistics.median(references)
    conditional = statistics.median(conditionals)
    lines = [
        "| Benchmark | tessarin-directory (s) | Reference | Reference (s) "
        "| Ratio | Goal | Met |",
        "|---|---:|---|---:|---:|---|---|",
        "| --download, empty cache, %s rows from %.1f MB | %.2f | curl "
        "(4 at once, %.2f s) + build from the local files | %.2f | %.2f "
        "| <= 1.2 | %s |" % (rows, total / 1e6, first,
                             statistics.median(curls), reference,
                             first / reference,
                             "yes" if first <= 1.2 * reference else "**no**"),
        "| --download again, every source 304 | %.3f | goal | 0.5 | %.2f "
        "| < 0.5 s | %s |" % (conditional, conditional / 0.5,
                              "yes" if conditional < 0.5 else "**no**"),
    ]
    with open(os.path.join(args.package, "package.json")) as f:
        version = json.load(f)["version"]
    header = [
        "# tessarin-directory --download",
        "",
        "Measured %s on %s, medians of %d runs, by `bench/directory_build`; "
        "@ip-location-db/asn %s served over HTTPS on loopback with the "
        "tests' RIPE, PeeringDB and RIS fixtures. Each reference was "
        "measured in "
        "the same run." % (datetime.date.today().isoformat(), machine(),
                           args.runs, version),
        "",
    ]
    text = "\n".join(header + lines) + "\n"
    print(text)
    results = os.path.join(ROOT, "bench", "RESULTS-directory.md")
    # bench/routes_build keeps its own section after this one.
    routes = ""
    if os.path.exists(results):
        previous = open(results).read()
        at = previous.find("\n## Routes from RIS snapshots")
        routes = previous[at:] if at >= 0 else ""
    with open(results, "w") as f:
        f.write(text + routes)


if __name__ == "__main__":
    main()
