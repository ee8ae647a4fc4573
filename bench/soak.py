#!/usr/bin/env python3
"""A bounded load and soak test of the development console over loopback.

Starts the local HTTPS prefix service and tessarin-dev on a copy of the
directory, then for --seconds runs mixed traffic: wrk on GET /, and client
threads of our own doing searches, table and ranges exports, prefix
lookups, malformed and oversized requests, and connections that send half a
request and stall. Every answer is checked for its status and for a body
that shows it is the right answer. Resident memory, threads and open files
of the server are sampled at start (after one request of each kind has
loaded what the server loads lazily), at their peak and at the end, a
settling time after the load stops, when idle request threads have ended.

Exits 1 when a request was lost or answered wrongly, the server crashed or
did not stop cleanly, an end figure is not near its start, or (--sanitize)
the server's standard error holds a sanitizer report; 2 when it cannot run.

usage: soak.py BUILD_DIR DIRECTORY_DB [--seconds N] [--clients N]
               [--connections N] [--settle N] [--sanitize]
"""
import argparse
import csv
import io
import json
import os
import random
import re
import shutil
import signal
import socket
import sqlite3
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

import services

PORT = 35001
HOST = b"Host: 127.0.0.1:35001\r\n"
FORM = b"Content-Type: application/x-www-form-urlencoded\r\n"
# How far above its start level each figure may end.
ALLOWED_GROWTH = {"resident memory (MiB)": 20, "threads": 2, "open files": 2}
SANITIZER_REPORT = re.compile(
    rb"ERROR: \w+Sanitizer|runtime error:|SUMMARY: \w+Sanitizer")
WRK_SCRIPT = """
local threads = {}
function setup(thread) table.insert(threads, thread) end
function init(args) wrong = 0 end
function response(status, headers, body)
  if status ~= 200 or not body:find("[READY] Awaiting command input", 1, true)
  then wrong = wrong + 1 end
end
function done(summary, latency, requests)
  local total = 0
  for _, thread in ipairs(threads) do total = total + thread:get("wrong") end
  io.write("WRONG " .. total .. "\\n")
end
"""


class Lost(Exception):
    """No complete answer: refused, reset, timed out or cut short."""


class Reply:
    def __init__(self, raw):
        head, sep, rest = raw.partition(b"\r\n\r\n")
        lines = head.split(b"\r\n")
        if not sep or not lines[0].startswith(b"HTTP/1.1 "):
            raise Lost("no status line and headers: %r" % raw[:60])
        self.status = int(lines[0][9:12])
        self.headers = {}
        for line in lines[1:]:
            name, _, value = line.partition(b":")
            self.headers[name.strip().lower().decode()] = value.strip().decode(
                "latin-1")
        if self.headers.get("transfer-encoding") == "chunked":
            self.body = b""
            while True:
                size_line, found, rest = rest.partition(b"\r\n")
                if not found:
                    raise Lost("chunked body cut short")
                size = int(size_line, 16)
                if size == 0:
                    break
                if len(rest) < size + 2:
                    raise Lost("chunked body cut short")
                self.body += rest[:size]
                rest = rest[size + 2:]
        else:
            self.body = rest
            length = self.headers.get("content-length")
            if length is not None and int(length) != len(rest):
                raise Lost("body of %d bytes, %s announced" % (len(rest), length))

    def text(self):
        return self.body.decode("utf-8")


def connect(timeout=30):
    try:
        return socket.create_connection(("127.0.0.1", PORT), timeout=timeout)
    except OSError as error:
        raise Lost("connect: %s" % error)


def read_to_close(sock):
    data = bytearray()
    try:
        while True:
            chunk = sock.recv(1 << 20)
            if not chunk:
                return bytes(data)
            data += chunk
    except OSError as error:
        raise Lost("read: %s" % error)
    finally:
        sock.close()


def exchange(request):
    sock = connect()
    try:
        sock.sendall(request)
    except OSError as error:
        sock.close()
        raise Lost("send: %s" % error)
    return Reply(read_to_close(sock))


def post(target, fields, extra=b""):
    body = urllib.parse.urlencode(fields).encode()
    return exchange(b"POST %s HTTP/1.1\r\n" % target.encode() + HOST + FORM +
                    extra + b"Content-Length: %d\r\n\r\n" % len(body) + body)


def get(target):
    return exchange(b"GET %s HTTP/1.1\r\n" % target.encode() + HOST + b"\r\n")


# --- the right answers ---------------------------------------------------------

class Oracle:
    """Expected answers: search results from the directory itself, prefixes
    by the local prefix service's rule (documentation_prefixes in
    tests/prefix_service.cc)."""

    def __init__(self, db_path, rng):
        db = sqlite3.connect(db_path)
        asns = [row[0] for row in db.execute("SELECT asn FROM asn")]
        terms = [("ASN", str(a)) for a in rng.sample(asns, 300)]
        terms += [("ASN", str(a)[:-2]) for a in rng.sample(asns, 30)]
        terms += [("Location", c) for c in ("SE", "JP", "ZZ")]
        terms += [("Name", "no such network")]
        self.searches = []
        for field, term in terms:
            column = {"ASN": "asn", "Name": "name", "Location": "location"}
            found = db.execute("SELECT asn FROM asn WHERE %s LIKE ?" %
                               column[field], ("%" + term + "%",))
            self.searches.append((field, term, [str(r[0]) for r in found]))
        db.close()
        self.numbers = [int(str(a).lstrip("AS")) for a in asns]
        self.every = [str(a) for a in asns if a is not None]

    @staticmethod
    def prefixes(number):
        if number % 10 == 0:
            return []
        return (["198.51.%d.0/24" % ((number + i) % 256)
                 for i in range(1 + number % 5)] +
                ["2001:db8:%d::/48" % (number % 10000)])


ROW_ASN = re.compile(r'onclick="openRangesModal\(&#39;(.*?)&#39;\)"')


def check_search(rng, oracle):
    field, term, expected = rng.choice(oracle.searches)
    reply = post("/", {"search_term": term, "search_by": field})
    if reply.status != 200:
        return "status %d for %s %r" % (reply.status, field, term)
    page = reply.text()
    if ROW_ASN.findall(page) != expected or (
            not expected and "No results found." not in page):
        return "wrong rows for %s %r" % (field, term)
    return None


def check_export(rng, oracle):
    field, term, expected = rng.choice(oracle.searches)
    reply = post("/export_csv", {"search_term": term, "search_by": field})
    if reply.status != 200:
        return "status %d for %s %r" % (reply.status, field, term)
    rows = list(csv.reader(io.StringIO(reply.text(), newline="")))
    if (rows[0] != ["ASN", "Name", "Type", "Location"] or
            [row[0] for row in rows[1:]] != expected or
            reply.headers.get("content-disposition") !=
            "attachment;filename=asn_results.csv"):
        return "wrong table export for %s %r" % (field, term)
    return None


def check_ranges_json(rng, oracle):
    number = rng.choice(oracle.numbers)
    reply = get("/ranges_json/AS%d" % number)
    expected = {"asn": "AS%d" % number, "prefixes": oracle.prefixes(number)}
    if reply.status != 200 or json.loads(reply.body) != expected:
        return "wrong /ranges_json/AS%d: %d %r" % (number, reply.status,
                                                   reply.body[:80])
    return None


def check_ranges_export(rng, oracle):
    number = rng.choice(oracle.numbers)
    asn = "AS%d" % number
    reply = post("/export_ranges_csv",
                 {"asn": rng.choice([asn, str(number), " as%d " % number])})
    rows = list(csv.reader(io.StringIO(reply.text(), newline="")))
    if (reply.status != 200 or rows[0] != ["ASN", "Prefix"] or
            [row[1] for row in rows[1:]] != oracle.prefixes(number) or
            not all(row[0].upper() == asn for row in rows[1:]) or
            not reply.headers.get("content-disposition", "").upper().endswith(
                asn + "_PREFIXES.CSV")):
        return "wrong ranges export for %s: %r" % (asn, rows[:3])
    return None


PADDING = b"a" * (20 << 20)  # a 20 MB form field
MALFORMED = [
    (b"GARBAGE\r\n\r\n", {400}),
    (b"GET / HTTP/9.9\r\n" + HOST + b"\r\n", {400}),
    (b"GET /\r\n\r\n", {400}),
    (b"\x00\xff\xfe\x01junk\r\n\r\n", {400}),
    (b"PUT / HTTP/1.1\r\n" + HOST + b"\r\n", {405}),
    (b"DELETE /export_csv HTTP/1.1\r\n" + HOST + b"\r\n", {405}),
    (b"BREW / HTTP/1.1\r\n" + HOST + b"\r\n", {405}),
    (b"POST / HTTP/1.1\r\n" + HOST + b"Transfer-Encoding: chunked\r\n\r\n"
     b"zz\r\n", {400}),
    (b"GET / HTTP/1.1\r\nHost: attacker.example\r\n\r\n", {403}),
    (b"GET /" + b"a" * 9000 + b" HTTP/1.1\r\n" + HOST + b"\r\n", {414}),
]


def check_malformed(rng, oracle):
    request, statuses = rng.choice(MALFORMED)
    reply = exchange(request)
    if reply.status not in statuses:
        return "status %d for %r" % (reply.status, request[:30])
    return None


def check_oversized(rng, oracle):
    if rng.random() < 0.5:
        reply = exchange(b"GET / HTTP/1.1\r\n" + HOST + b"X-Padding: " +
                         b"a" * 100_000 + b"\r\n\r\n")
        return None if reply.status in (400, 431) else (
            "status %d for a 100 KB header" % reply.status)
    field, term, expected = rng.choice(oracle.searches[:300])
    body = urllib.parse.urlencode({"search_term": term, "search_by": field})
    body = body.encode() + b"&padding=" + PADDING
    reply = exchange(b"POST / HTTP/1.1\r\n" + HOST + FORM +
                     b"Content-Length: %d\r\n\r\n" % len(body) + body)
    if reply.status != 200 or ROW_ASN.findall(reply.text()) != expected:
        return "status %d or wrong rows for a 20 MB form" % reply.status
    return None


STALLS = [
    b"GET / HT",
    b"POST / HTTP/1.1\r\n" + HOST + b"Content-Ty",
    b"POST / HTTP/1.1\r\n" + HOST + FORM + b"Content-Length: 100\r\n\r\n"
    b"search_te",
]


def check_stall(rng, oracle):
    """Half a request, then silence: the server must answer 408 when its
    read time-out (5 s) runs out, and not before."""
    request = rng.choice(STALLS)
    sock = connect(timeout=15)
    started = time.monotonic()
    try:
        sock.sendall(request)
    except OSError as error:
        sock.close()
        raise Lost("send: %s" % error)
    try:
        raw = read_to_close(sock)
    except Lost as error:
        if "timed out" in str(error):
            return "stalled connection still open after 15 s: %r" % request[:20]
        raw = b""  # a reset loses the answer
    waited = time.monotonic() - started
    if not raw:
        return "no answer to a stalled request: %r" % request[:20]
    if Reply(raw).status != 408:
        return "status %d for a stalled request" % Reply(raw).status
    return None if waited >= 4 else "gave up after only %.1f s" % waited


def check_slow_reader(rng, oracle):
    """The page or the export of every row, read the way a browser laying
    out a large table reads it: a burst, then nothing for longer than any
    time limit of the HTTP library (5 s), then the rest. The receive buffer
    is small, so the server has to hold the answer meanwhile. The answer
    must arrive whole."""
    target = rng.choice(["/", "/export_csv"])
    body = b"search_term=&search_by=ASN"
    sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 64 * 1024)
    sock.settimeout(30)
    try:
        sock.connect(("127.0.0.1", PORT))
        sock.sendall(b"POST %s HTTP/1.1\r\n" % target.encode() + HOST + FORM +
                     b"Content-Length: %d\r\n\r\n" % len(body) + body)
        raw = bytearray()
        while len(raw) < 512 * 1024:
            chunk = sock.recv(1 << 16)
            if not chunk:
                break
            raw += chunk
        time.sleep(rng.uniform(6, 9))
    except OSError as error:
        sock.close()
        raise Lost("slow read: %s" % error)
    reply = Reply(bytes(raw) + read_to_close(sock))
    if reply.status != 200:
        return "status %d for a slow read of %s" % (reply.status, target)
    if target == "/":
        asns = ROW_ASN.findall(reply.text())
    else:
        rows = list(csv.reader(io.StringIO(reply.text(), newline="")))
        asns = [row[0] for row in rows[1:]]
    if asns != oracle.every:
        return "%d of %d rows in a slow read of %s" % (
            len(asns), len(oracle.every), target)
    return None


# --- the run -------------------------------------------------------------------

class Tally:
    def __init__(self):
        self.lock = threading.Lock()
        self.kinds = {}
        self.examples = []

    def add(self, kind, outcome, note=None):
        with self.lock:
            counts = self.kinds.setdefault(kind, {"right": 0, "wrong": 0,
                                                  "lost": 0})
            counts[outcome] += 1
            if note and len(self.examples) < 10:
                self.examples.append("%s %s: %s" % (kind, outcome, note))


def client(kinds, weights, deadline, seed, oracle, tally):
    rng = random.Random(seed)
    while time.monotonic() < deadline:
        check = rng.choices(kinds, weights)[0]
        name = check.__name__[len("check_"):]
        try:
            note = check(rng, oracle)
            tally.add(name, "wrong" if note else "right", note)
        except Lost as error:
            tally.add(name, "lost", str(error))
        except Exception as error:  # a body that does not even parse
            tally.add(name, "wrong", "%s: %s" % (type(error).__name__, error))


def figures(pid):
    values = {}
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            key, _, value = line.partition(":")
            if key == "VmRSS":
                values["resident memory (MiB)"] = int(value.split()[0]) / 1024
            elif key == "Threads":
                values["threads"] = int(value)
    values["open files"] = len(os.listdir("/proc/%d/fd" % pid))
    return values


def sample_peaks(pid, peaks, stop):
    while not stop.wait(0.2):
        try:
            for key, value in figures(pid).items():
                peaks[key] = max(peaks.get(key, 0), value)
        except OSError:
            return


def run_wrk(seconds, connections, folder):
    script = os.path.join(folder, "check.lua")
    with open(script, "w") as f:
        f.write(WRK_SCRIPT)
    return subprocess.Popen(
        ["wrk", "-t2", "-c%d" % connections, "-d%ds" % seconds,
         "--timeout", "10s", "-s", script, "http://127.0.0.1:%d/" % PORT],
        stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)


def wrk_counts(output):
    def number(pattern):
        match = re.search(pattern, output)
        return int(match.group(1)) if match else 0
    errors = re.search(r"Socket errors: connect (\d+), read (\d+), write "
                       r"(\d+), timeout (\d+)", output)
    lost = sum(int(n) for n in errors.groups()) if errors else 0
    wrong = number(r"WRONG (\d+)")
    return {"right": number(r"(\d+) requests in") - wrong, "wrong": wrong,
            "lost": lost}


def start_programs(build, db, folder):
    shutil.copy(db, os.path.join(folder, "asn.db"))
    stub = os.path.join(folder, "stub-bin")
    os.makedirs(stub)
    with open(os.path.join(stub, "xdg-open"), "w") as f:
        f.write("#!/bin/sh\nexit 0\n")
    os.chmod(os.path.join(stub, "xdg-open"), 0o755)
    service = services.ServePrefixes(
        build, services.TestAuthority(os.path.join(folder, "pki")))
    env = dict(os.environ, PATH=stub + ":" + os.environ.get("PATH", ""))
    env.update(service.console_env())
    console = subprocess.Popen(
        [os.path.join(build, "tessarin-dev")], cwd=folder, env=env,
        stdout=open(os.path.join(folder, "stdout.log"), "wb"),
        stderr=open(os.path.join(folder, "stderr.log"), "wb"))
    for _ in range(1000):
        if console.poll() is not None:
            break
        try:
            socket.create_connection(("127.0.0.1", PORT), timeout=1).close()
            return service, console
        except OSError:
            time.sleep(0.01)
    service.stop()
    console.kill()
    raise SystemExit("soak: the console did not start; see %s" % folder)


def scan_log(path):
    """Request lines by status, request lines without a client address,
    answers logged as cut off, and whether a sanitizer reported anything."""
    statuses, anonymous, cut_off, report = {}, 0, 0, False
    tail = b""
    with open(path, "rb") as f:
        while chunk := f.read(1 << 22):
            block = tail + chunk
            report = report or bool(SANITIZER_REPORT.search(block))
            for status in re.findall(rb'" (\d{3})(?:\n| - answer cut off)',
                                     block[len(tail):]):
                statuses[int(status)] = statuses.get(int(status), 0) + 1
            cut_off += block[len(tail):].count(b" - answer cut off: ")
            anonymous += len(re.findall(rb'(?m)^- - - \[', block[len(tail):]))
            tail = block[-200:]
    return statuses, anonymous, cut_off, report


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("build")
    parser.add_argument("directory")
    parser.add_argument("--seconds", type=int, default=60)
    parser.add_argument("--clients", type=int, default=6)
    parser.add_argument("--connections", type=int, default=16)
    parser.add_argument("--settle", type=int, default=10)
    parser.add_argument("--sanitize", action="store_true")
    args = parser.parse_args()
    try:
        socket.create_connection(("127.0.0.1", PORT), timeout=1).close()
        print("soak: something already listens on 127.0.0.1:%d" % PORT)
        return 2
    except OSError:
        pass

    folder = tempfile.mkdtemp(prefix="tessarin-soak-")
    rng = random.Random(35001)
    oracle = Oracle(args.directory, rng)
    service, console = start_programs(args.build, args.directory, folder)
    tally = Tally()
    general = [check_search, check_export, check_ranges_json,
               check_ranges_export, check_malformed]
    # One of each first: it loads what the server loads lazily (libcurl on
    # the first lookup), and a wrong answer here means broken wiring.
    for check in general + [check_oversized]:
        try:
            note = check(rng, oracle)
        except Lost as error:
            note = str(error)
        if note:
            console.kill()
            service.stop()
            print("soak: warm-up failed: %s; see %s" % (note, folder))
            return 2
    time.sleep(3)  # warm-up threads end after 2 s idle
    start = figures(console.pid)
    peaks, stop_sampling = dict(start), threading.Event()
    sampler = threading.Thread(target=sample_peaks,
                               args=(console.pid, peaks, stop_sampling))
    sampler.start()

    began = time.monotonic()
    deadline = began + args.seconds
    wrk = run_wrk(args.seconds, args.connections, folder)
    plans = [(general, [5, 3, 3, 3, 2])] * args.clients
    plans += [([check_oversized], [1])] + [([check_stall], [1])] * 2
    plans += [([check_slow_reader], [1])] * 2
    threads = [threading.Thread(target=client,
                                args=(kinds, weights, deadline, i, oracle,
                                      tally))
               for i, (kinds, weights) in enumerate(plans)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    wrk_output = wrk.communicate()[0]
    loaded = time.monotonic() - began
    tally.kinds["GET / (wrk)"] = wrk_counts(wrk_output)

    time.sleep(args.settle)
    alive = console.poll() is None
    end = figures(console.pid) if alive else {}
    stop_sampling.set()
    sampler.join()
    exit_status = None
    if alive:
        console.send_signal(signal.SIGINT)
        try:
            exit_status = console.wait(timeout=10)
        except subprocess.TimeoutExpired:
            console.kill()
    service.stop()
    statuses, anonymous, cut_off, sanitizer_report = scan_log(
        os.path.join(folder, "stderr.log"))

    print("\nTraffic: %.0f s, %d client threads + wrk (%d connections)\n"
          % (loaded, len(plans), args.connections))
    print("| Requests | Sent | Right | Wrong | Lost |\n|---|---:|---:|---:|---:|")
    totals = {"right": 0, "wrong": 0, "lost": 0}
    for kind, counts in sorted(tally.kinds.items()):
        for key in totals:
            totals[key] += counts[key]
        print("| %s | %d | %d | %d | %d |" % (kind, sum(counts.values()),
                                              counts["right"], counts["wrong"],
                                              counts["lost"]))
    print("| all | %d | %d | %d | %d |" % (sum(totals.values()),
                                          totals["right"], totals["wrong"],
                                          totals["lost"]))
    print("\nServer log: %d requests, %.0f/s; by status %s; %d without "
          "a client address"
          % (sum(statuses.values()), sum(statuses.values()) / loaded,
             dict(sorted(statuses.items())), anonymous))
    # Only clients that leave early (wrk's, stopped mid-answer at its end)
    # may be logged as cut off; the checks above read every answer.
    print("Answers logged as cut off: %d" % cut_off)
    print("\n| Server | Start | Peak | End (%d s after) | Allowed end |"
          % args.settle)
    print("|---|---:|---:|---:|---:|")
    failures = []
    for key, growth in ALLOWED_GROWTH.items():
        checked = not (args.sanitize and key.startswith("resident"))
        limit = start[key] + growth
        print("| %s | %.0f | %.0f | %s | %s |" % (
            key, start[key], peaks.get(key, 0),
            "%.0f" % end[key] if key in end else "-",
            "<= %.0f" % limit if checked else "not checked"))
        if checked and key in end and end[key] > limit:
            failures.append("%s ended at %.0f, above %.0f" % (key, end[key],
                                                              limit))
    if args.sanitize:
        print("(Under AddressSanitizer freed memory stays in quarantine, so "
              "resident memory is not checked.)")
    if anonymous:
        failures.append("%d log lines without a client address" % anonymous)
    if totals["wrong"] or totals["lost"]:
        failures.append("%d wrong and %d lost answers" % (totals["wrong"],
                                                          totals["lost"]))
    if not alive:
        failures.append("the server died (status %s)" % console.returncode)
    elif exit_status != 0:
        failures.append("the server did not stop cleanly on SIGINT (%s)"
                        % exit_status)
    if args.sanitize and sanitizer_report:
        failures.append("the server's standard error holds a sanitizer report")
    for example in tally.examples:
        print("  e.g. " + example)
    print("\nFiles kept in %s" % folder if failures else "")
    if failures:
        print("FAILED: " + "; ".join(failures))
        return 1
    shutil.rmtree(folder)
    print("PASSED")
    return 0


if __name__ == "__main__":
    sys.exit(main())
