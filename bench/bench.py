#!/usr/bin/env python3
"""Benchmarks of the console against references measured in the same run.

Every figure is the median of repeated runs, printed beside its reference
and the ratio. Nothing here asserts: the table reports, and RESULTS.md keeps
the latest one. Run through bench/run, which builds the optimised program
and the 120,000-row directory first.

usage: bench.py BUILD_DIR DATA_DIR [--runs N] [--results FILE]
                [--only NAME,...] [--before TESSARIN_DEV]

--only runs only the named benchmarks (pages, throughput, isolation,
prefixes, browser, startup). --before names an earlier build of
tessarin-dev whose page is timed in the same run, taking turns with the
console under test, as the reference for the time to the page's first byte.
"""
import argparse
import datetime
import json
import os
import platform
import re
import signal
import socket
import sqlite3
import statistics
import subprocess
import sys
import tempfile
import threading
import time

import services

PORT = 35001
URL = "http://127.0.0.1:%d" % PORT


# --- the console under test -------------------------------------------------

class Console:
    """The console program in `folder`, with a stub browser opener."""

    def __init__(self, binary, folder, env=None, port=PORT,
                 stderr=subprocess.DEVNULL):
        stub = os.path.join(folder, "stub-bin")
        os.makedirs(stub, exist_ok=True)
        opener = os.path.join(stub, "xdg-open")
        with open(opener, "w") as f:
            f.write("#!/bin/sh\nexit 0\n")
        os.chmod(opener, 0o755)
        environment = dict(os.environ)
        environment["PATH"] = stub + ":" + environment.get("PATH", "")
        environment.update(env or {})
        started = time.perf_counter()
        self.process = subprocess.Popen(
            [binary], cwd=folder, env=environment,
            stdout=subprocess.DEVNULL, stderr=stderr)
        # From just before the exec to the first accepted connection.
        self.ready = None
        if wait_for_port(port, self.process) is not None:
            self.ready = time.perf_counter() - started

    def rss_kib(self, field="VmRSS"):
        with open("/proc/%d/status" % self.process.pid) as f:
            for line in f:
                if line.startswith(field + ":"):
                    return int(line.split()[1])
        return 0

    def reset_peak(self):
        with open("/proc/%d/clear_refs" % self.process.pid, "w") as f:
            f.write("5")

    def stop(self):
        self.process.send_signal(signal.SIGINT)
        self.process.wait(timeout=10)


def wait_for_port(port, process=None, timeout=10.0):
    """Seconds until 127.0.0.1:port accepts, or None."""
    start = time.perf_counter()
    while time.perf_counter() - start < timeout:
        if process is not None and process.poll() is not None:
            return None
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=1):
                return time.perf_counter() - start
        except OSError:
            time.sleep(0.0002)
    return None


# --- measuring ----------------------------------------------------------------

def curl_times(args):
    """Whole request time and time to the answer's first byte in seconds,
    and bytes received, from curl itself."""
    out = subprocess.run(
        ["curl", "-s", "-o", "/dev/null", "-w",
         "%{time_total} %{time_starttransfer} %{size_download} %{http_code}"]
        + args, check=True, capture_output=True, text=True).stdout.split()
    if out[3] != "200":
        raise RuntimeError("status %s for %s" % (out[3], args))
    return float(out[0]), float(out[1]), int(out[2])


def curl(args):
    """Whole request time in seconds and bytes received, from curl itself."""
    total, _, size = curl_times(args)
    return total, size


def wall(command, cwd=None):
    start = time.perf_counter()
    subprocess.run(command, cwd=cwd, check=True, stdout=subprocess.DEVNULL)
    return time.perf_counter() - start


def median(samples):
    return statistics.median(samples)


def repeat(runs, measure):
    measure()  # warm caches: the file, the binary, the page cache
    return median([measure() for _ in range(runs)])


# --- the benchmarks -----------------------------------------------------------

def selective_term(db_path):
    """A name term that matches close to 100 rows."""
    db = sqlite3.connect(db_path)
    best = None
    words = ["NET", "TELECOM", "Cloud", "Fiber", "Data", "Global", "Mobile",
             "Cable", "Hosting", "Transit", "Research", "Exchange"]
    for first in words:
        for second in words:
            term = "%s-AS %s" % (first.upper(), second)
            count = db.execute("SELECT count(*) FROM asn WHERE name LIKE ?",
                               ("%" + term + "%",)).fetchone()[0]
            if best is None or abs(count - 100) < abs(best[1] - 100):
                best = (term, count)
    db.close()
    return best


EVERY_ROW = ["-X", "POST", "-d", "search_term="]


def taking_turns(runs, *measures):
    """The median of each measure over `runs` rounds in which they take
    turns, after one round to warm caches: load from elsewhere on the
    machine then falls on each alike."""
    samples = [[] for _ in measures]
    for round_number in range(runs + 1):
        for i, measure in enumerate(measures):
            value = measure()
            if round_number > 0:
                samples[i].append(value)
    return [median(s) for s in samples]


def bench_search_pages(build, data, runs, rows, before=None):
    console = Console(os.path.join(build, "tessarin"), data)
    db = os.path.join(data, "asn.db")
    every = "SELECT * FROM asn WHERE asn LIKE '%%'"
    page_samples = []

    def page_times():
        total, first_byte, _ = curl_times(EVERY_ROW + [URL + "/"])
        page_samples.append(first_byte)
        return total

    page, page_ref = taking_turns(
        runs, page_times,
        lambda: wall(["sqlite3", "-html", db, every]))
    rows.append(("Search page, every row (POST /)", page, "sqlite3 -html",
                 page_ref, page / page_ref, "<= 1.2", page / page_ref <= 1.2))

    # The first byte of the page waits for all of it: its length goes first.
    first_byte = median(page_samples[1:])
    if before:
        # The earlier build, on a port of its own, taking turns with ours.
        old_port = PORT + 1
        old = Console(before, data, {"TESSARIN_PORT": str(old_port)},
                      port=old_port)
        first_byte, first_byte_before = taking_turns(
            runs, lambda: curl_times(EVERY_ROW + [URL + "/"])[1],
            lambda: curl_times(
                EVERY_ROW + ["http://127.0.0.1:%d/" % old_port])[1])
        old.stop()
        rows.append(("Search page, every row: time to first byte (s)",
                     first_byte, "earlier build, same run (s)",
                     first_byte_before, first_byte / first_byte_before,
                     "<= 0.5", first_byte / first_byte_before <= 0.5))
    else:
        rows.append(("Search page, every row: time to first byte (s)",
                     first_byte, "whole page (s)", page, first_byte / page,
                     "report", True))

    export, export_ref = taking_turns(
        runs, lambda: curl(EVERY_ROW + [URL + "/export_csv"])[0],
        lambda: wall(["sqlite3", "-csv", db, every]))
    rows.append(("Table export, every row (POST /export_csv)", export,
                 "sqlite3 -csv", export_ref, export / export_ref, "<= 1.1",
                 export / export_ref <= 1.1))

    term, count = selective_term(db)
    field = "search_term=%s&search_by=Name" % term.replace(" ", "+")
    statement = "SELECT * FROM asn WHERE name LIKE '%%%s%%'" % term
    pick = repeat(runs, lambda: curl(["-X", "POST", "-d", field,
                                      URL + "/"])[0])
    pick_ref = repeat(runs, lambda: wall(["sqlite3", db, statement]))
    rows.append(("Selective search, %d rows (POST /)" % count, pick,
                 "sqlite3", pick_ref, pick / pick_ref, "<= 1.3",
                 pick / pick_ref <= 1.3))
    console.stop()

    # Memory on a console of its own: one that has served the page of every
    # row keeps that memory in its allocator, and the export would reuse it.
    console = Console(os.path.join(build, "tessarin"), data)
    curl([URL + "/"])
    peaks = []
    size = 0
    for _ in range(3):
        idle = console.rss_kib()
        console.reset_peak()
        _, size = curl(["-X", "POST", "-d", "search_term=",
                        URL + "/export_csv"])
        peaks.append((console.rss_kib("VmHWM") - idle) * 1024)
    growth = max(peaks)
    rows.append(("Export peak memory above idle (bytes, worst of 3)", growth,
                 "CSV size", size, growth / size, "<= 1.5",
                 growth / size <= 1.5))
    console.stop()


def wrk_rate(url, seconds=5):
    out = subprocess.run(
        ["wrk", "-t2", "-c32", "-d%ds" % seconds, "--latency", url],
        check=True, capture_output=True, text=True).stdout
    rate = float(re.search(r"Requests/sec:\s+([\d.]+)", out).group(1))
    errors = re.search(r"Non-2xx or 3xx responses: (\d+)", out)
    if errors:
        raise RuntimeError("wrk saw %s failed answers" % errors.group(1))
    return rate


def bench_throughput(build, data, runs, rows):
    console = Console(os.path.join(build, "tessarin"), data)
    with tempfile.TemporaryDirectory() as web:
        subprocess.run(["curl", "-s", "-o", os.path.join(web, "index.html"),
                        URL + "/"], check=True)
        # nginx's workers run as an unprivileged user.
        os.chmod(web, 0o755)
        os.chmod(os.path.join(web, "index.html"), 0o644)
        nginx = services.Nginx(web, 35081)
        ours = median([wrk_rate(URL + "/") for _ in range(max(3, runs // 2))])
        theirs = median([wrk_rate("http://127.0.0.1:35081/")
                         for _ in range(max(3, runs // 2))])
        nginx.stop()
    console.stop()
    rows.append(("GET / throughput, 32 connections (req/s)", ours,
                 "nginx, same bytes, keep-alive off", theirs, ours / theirs,
                 ">= 0.5", ours / theirs >= 0.5))


def latencies(count):
    samples = []
    for _ in range(count):
        start = time.perf_counter()
        with socket.create_connection(("127.0.0.1", PORT)) as s:
            s.sendall(b"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
            while s.recv(65536):
                pass
        samples.append(time.perf_counter() - start)
    samples.sort()
    return samples[int(len(samples) * 0.99) - 1]


def bench_isolation(build, data, runs, rows, authority):
    # Every lookup waits 60 s before its answer.
    slow = services.ServePrefixes(build, authority, "--delay", "60")
    console = Console(os.path.join(build, "tessarin-dev"), data,
                      slow.console_env())
    quiet = median([latencies(200) for _ in range(3)])
    held = []
    for i in range(64):
        held.append(subprocess.Popen(
            ["curl", "-s", "-o", "/dev/null", URL + "/ranges_json/AS%d" % i]))
    deadline = time.time() + 10
    while slow.open_requests() < 64 and time.time() < deadline:
        time.sleep(0.05)
    busy = median([latencies(200) for _ in range(3)])
    waiting = slow.open_requests()
    for process in held:
        process.kill()
        process.wait()
    console.stop()
    slow.stop()
    rows.append(("GET / p99 latency with %d lookups held open (s)" % waiting,
                 busy, "p99 with none", quiet, busy / quiet, "<= 2",
                 busy / quiet <= 2))


def bench_prefix_volume(build, data, runs, rows, authority):
    # 10.0.0.0/24, 10.0.1.0/24, ... for every resource.
    service = services.ServePrefixes(build, authority, "--prefixes", "20000")
    console = Console(os.path.join(build, "tessarin-dev"), data,
                      service.console_env())
    direct = repeat(runs, lambda: curl(
        ["--cacert", authority.ca_file,
         service.url("/data/announced-prefixes/data.json?resource=AS1")])[0])
    for name, args in (
            ("/ranges_json/", [URL + "/ranges_json/AS1"]),
            ("/export_ranges_csv", ["-X", "POST", "-d", "asn=AS1",
                                    URL + "/export_ranges_csv"])):
        through = repeat(runs, lambda: curl(args)[0])
        added = (through - direct) * 1000
        rows.append(("20,000 prefixes via %s: added (ms)" % name, added,
                     "service alone (ms)", direct * 1000,
                     added / (direct * 1000), "<= 10 ms added", added <= 10))
    console.stop()
    service.stop()


def browser_loads(runs, *urls):
    """For each URL: seconds from submitting the empty search to
    DOMContentLoaded in Chromium (median of `runs`, the URLs taking turns)
    and the rows the page showed."""
    script = os.path.join(os.path.dirname(os.path.abspath(__file__)),
                          "browser_page.js")
    out = subprocess.run(["node", script, str(runs)] + list(urls), check=True,
                         capture_output=True, text=True).stdout
    results = json.loads(out)
    return [(median(results[url]["seconds"]), results[url]["rows"])
            for url in urls]


def directory_of(data, count):
    """A generated directory of `count` rows in a folder beside `data`."""
    folder = os.path.join(os.path.dirname(data.rstrip("/")),
                          "bench-data-%d" % count)
    db = os.path.join(folder, "asn.db")
    if not os.path.exists(db):
        os.makedirs(folder, exist_ok=True)
        generator = os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                 "generate_directory.py")
        subprocess.run(["python3", generator, db + ".new", str(count)],
                       check=True, capture_output=True)
        os.rename(db + ".new", db)
    return folder


def bench_browser_page(build, data, runs, rows):
    # One load of every row takes the better part of a minute.
    runs = min(runs, 3)
    console = Console(os.path.join(build, "tessarin"), data)
    form = subprocess.run(["curl", "-sf", URL + "/"], check=True,
                          capture_output=True).stdout
    results = subprocess.run(["curl", "-sf", "-d", "search_term=", URL + "/"],
                             check=True, capture_output=True).stdout
    static = services.StaticPages(form, results)
    (ours, shown), (theirs, static_shown) = browser_loads(runs, URL,
                                                          static.url())
    static.stop()
    console.stop()
    if shown != static_shown:
        raise RuntimeError("the browser showed %d rows from the console and "
                           "%d from the static server" % (shown, static_shown))
    rows.append(("Browser, every row (%s): submit to DOMContentLoaded (s)"
                 % "{:,}".format(shown), ours,
                 "static server, same bytes (s)", theirs, ours / theirs,
                 "<= 1.1", ours / theirs <= 1.1))
    print("The browser stopped reading the static server's page for up to "
          "%.1f s" % static.longest_stall, file=sys.stderr)

    # The browser's own cost of the page, by size: a report, not a goal.
    for count in (10000, 30000):
        console = Console(os.path.join(build, "tessarin"),
                          directory_of(data, count))
        [(seconds, shown)] = browser_loads(runs, URL)
        console.stop()
        rows.append(("Browser, %s rows: submit to DOMContentLoaded (s)"
                     % "{:,}".format(shown), seconds, "120,000 rows (s)", ours,
                     seconds / ours, "report", True))


def bench_startup(build, runs, rows):
    samples = []
    with tempfile.TemporaryDirectory() as folder:
        for _ in range(max(runs, 15)):
            console = Console(os.path.join(build, "tessarin"), folder)
            if console.ready is None:
                raise RuntimeError("the console did not start")
            samples.append(console.ready)
            console.process.kill()
            console.process.wait()
            while wait_for_port(PORT, timeout=0.01) is not None:
                time.sleep(0.01)
    reference = repeat(runs, lambda: wall(["/bin/true"]))
    startup = median(samples)
    rows.append(("Start-up: exec to port accepting (ms)", startup * 1000,
                 "exec of /bin/true (ms)", reference * 1000,
                 startup / reference, "< 20 ms", startup < 0.020))


# --- report -------------------------------------------------------------------

def number(value):
    if value >= 1000:
        return "{:,.0f}".format(value)
    if value >= 10:
        return "%.1f" % value
    return "%.4f" % value if value < 0.1 else "%.3f" % value


def machine():
    model = "unknown CPU"
    with open("/proc/cpuinfo") as f:
        for line in f:
            if line.startswith("model name"):
                model = line.split(":", 1)[1].strip()
                break
    with open("/proc/meminfo") as f:
        memory = int(f.readline().split()[1]) // (1024 * 1024)
    load = " ".join(open("/proc/loadavg").read().split()[:3])
    return "%s, %d cores, %d GiB, Linux %s, %s; load average %s" % (
        model, os.cpu_count(), memory, platform.release(),
        platform.freedesktop_os_release().get("PRETTY_NAME", ""), load)


def table(rows, measured="Console"):
    """The Markdown table of `rows` (name, figure, reference's name,
    reference, ratio, goal, met), `measured` heading the figures."""
    lines = ["| Benchmark | %s | Reference | Reference value | Ratio "
             "| Goal | Met |" % measured, "|---|---:|---|---:|---:|---|---|"]
    for name, ours, ref_name, ref, ratio, goal, met in rows:
        lines.append("| %s | %s | %s | %s | %.2f | %s | %s |" % (
            name, number(ours), ref_name, number(ref), ratio, goal,
            "yes" if met else "**no**"))
    return "\n".join(lines)


def keep_section(path, section, text):
    """Replaces the section headed `section` of `path` with `text`, or
    appends it."""
    old = open(path).read() if os.path.exists(path) else ""
    pattern = re.compile(re.escape(section) + r"\n.*?(?=\n## |\Z)", re.S)
    if pattern.search(old):
        # The match ends before the blank line that opens the next section.
        new = pattern.sub(lambda _: text.rstrip("\n") + "\n", old)
    else:
        new = old.rstrip("\n") + "\n\n" + text
    with open(path, "w") as f:
        f.write(new.rstrip("\n") + "\n")


BENCHMARKS = ["pages", "throughput", "isolation", "prefixes", "browser",
              "startup"]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("data")
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--results")
    parser.add_argument("--only", default=",".join(BENCHMARKS))
    parser.add_argument("--before")
    args = parser.parse_args()
    only = args.only.split(",")
    unknown = set(only) - set(BENCHMARKS)
    if unknown:
        sys.exit("no benchmark named %s; there are %s"
                 % (", ".join(sorted(unknown)), ", ".join(BENCHMARKS)))
    if wait_for_port(PORT, timeout=0.05) is not None:
        sys.exit("port %d is in use: stop the console first" % PORT)

    rows = []
    with tempfile.TemporaryDirectory() as folder:
        authority = services.TestAuthority(folder)
        if "pages" in only:
            bench_search_pages(args.build, args.data, args.runs, rows,
                               args.before)
        if "throughput" in only:
            bench_throughput(args.build, args.data, args.runs, rows)
        if "isolation" in only:
            bench_isolation(args.build, args.data, args.runs, rows, authority)
        if "prefixes" in only:
            bench_prefix_volume(args.build, args.data, args.runs, rows,
                                authority)
        if "browser" in only:
            bench_browser_page(args.build, args.data, args.runs, rows)
        if "startup" in only:
            bench_startup(args.build, args.runs, rows)

    report = table(rows)
    print(report)
    if args.results:
        # The other benchmarks keep their sections in the same file, and
        # so do the notes on earlier changes; only this run's notes, which
        # spoke of the table replaced here, go with it.
        kept = ""
        if os.path.exists(args.results):
            text = open(args.results).read()
            for section in re.split(r"\n(?=## )", text)[1:]:
                if not section.startswith("## Notes on this run\n"):
                    kept += "\n" + section.rstrip("\n") + "\n"
        with open(args.results, "w") as f:
            f.write("# Benchmark results\n\n")
            f.write("Measured %s on %s (at the end of the run), medians of "
                    "%d runs, by `bench/run`.\nEach reference was measured "
                    "in the same run; on a loaded machine the ratios move.\n\n"
                    % (datetime.date.today().isoformat(), machine(),
                       args.runs))
            f.write(report + "\n")
            f.write(kept)


if __name__ == "__main__":
    main()
