#!/usr/bin/env python3
"""The address search's largest answers, and the memory they leave behind.

Run by bench/address_search.py on its directory of 1.35 million routes:

- the export of 1,000 terms of 0.0.0.0/0 (one paste), read for 10 s by a
  client that then closes: the console's peak resident memory above its
  idle figure, the bytes per second beside the export of one such term read
  whole, how long the console's CPU takes to fall idle after the close, and
  the request log's line for it;
- the page of 1,000 terms of ::/0: time and size;
- for each large answer (those two, the export of one term, the page and
  the export of every row), the console's resident memory 0.5, 1, 2, 3 and
  5 s after the answer ended, against its figure just before the request;
  and the same after the export of one term and after the page of every
  row when small requests keep arriving meanwhile.

The console's own figures come from /proc (process_watch.py): VmRSS
sampled every 20 ms, VmHWM (reset before each request), RssAnon against
RssFile (the directory file's pages mapped by the address search count as
RssFile), and utime + stime from /proc/<pid>/stat. A console whose
anonymous memory passes 4 GiB is killed, so that an answer held whole
cannot take the machine.
"""
import os
import socket
import time
import urllib.parse

from bench import Console, PORT, curl, median
from process_watch import (CURVE, MIB, QUIET, SAMPLE_EVERY, Watch,
                           cpu_idle_after, cpu_seconds, memory_curve)

MEMORY_GOAL = 32 * MIB


def form(field, term):
    return urllib.parse.urlencode({"search_by": field, "search_term": term})


def request(target, body):
    return (b"POST %s HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nContent-Type: "
            b"application/x-www-form-urlencoded\r\nContent-Length: %d\r\n"
            b"Connection: close\r\n\r\n" % (target.encode(), PORT, len(body))
            + body.encode())


def exchange(target, body, limit):
    """Sends the POST and reads the answer until the console closes it or
    `limit` seconds have passed, then closes. Returns (bytes received,
    seconds, whole: True when the console closed first, status)."""
    sock = socket.create_connection(("127.0.0.1", PORT))
    start = time.perf_counter()
    sock.sendall(request(target, body))
    sock.settimeout(0.05)
    buffer = bytearray(1 << 20)
    received, head, whole = 0, b"", False
    while time.perf_counter() - start < limit:
        try:
            count = sock.recv_into(buffer)
        except socket.timeout:
            continue
        except ConnectionResetError:
            break
        if count == 0:
            whole = True
            break
        if len(head) < 12:
            head += bytes(buffer[:12])
        received += count
    elapsed = time.perf_counter() - start
    sock.close()
    status = int(head[9:12]) if head.startswith(b"HTTP/1.1 ") else 0
    return received, elapsed, whole, status


def wait_and_poke(until, poke=None):
    """Sleeps until perf_counter() reaches `until`; calls `poke` every
    0.5 s meanwhile when given."""
    next_poke = time.perf_counter() + 0.5
    while time.perf_counter() < until:
        if poke is not None and time.perf_counter() >= next_poke:
            poke()
            next_poke += 0.5
        time.sleep(0.005)


def settled(console, watch):
    """Warms the console with small answers, then lets it fall idle (its
    request threads end and the heap is trimmed after 2 s); its figures
    then."""
    curl([console_url("/")])
    exchange("/", form("IP", "192.0.2.1"), 10)
    exchange("/export_csv", form("IP", "192.0.2.0/24"), 10)
    time.sleep(3)
    return watch.now()


def console_url(path):
    return "http://127.0.0.1:%d%s" % (PORT, path)


def log_line(log, target, offset):
    """The request log's last line for POST `target` written after `offset`
    bytes of the log."""
    with open(log, "rb") as f:
        f.seek(offset)
        text = f.read().decode(errors="replace")
    lines = [line for line in text.splitlines()
             if '"POST %s HTTP/1.1"' % target in line]
    return lines[-1] if lines else ""


class Fresh:
    """A console of its own for one measurement, its stderr in a file."""

    def __init__(self, build, folder, log):
        self.log = log
        with open(log, "w") as stderr:
            self.console = Console(os.path.join(build, "tessarin"), folder,
                                   stderr=stderr)
        self.watch = Watch(self.console.process.pid)

    def close(self):
        self.watch.stop()
        if self.console.process.poll() is None:
            self.console.stop()


def measure_answer(build, folder, name, send, poke=None, idle_limit=1.0):
    """`send` on a settled console of its own: returns a record with the
    idle figure, the peak above it, the curve after the answer ended (at
    the time `send` returns as "ended", or when it returns), the CPU time
    used in the 5 s after, the time until the CPU fell idle (looked for
    over `idle_limit` s at least), and what `send` returned."""
    fresh = Fresh(build, folder, os.path.join(folder, "console.log"))
    try:
        idle = settled(fresh.console, fresh.watch)
        before = idle["rss"]
        logged = os.path.getsize(fresh.log)
        fresh.watch.start_peak()
        result = send(fresh)
        ended = result.get("ended", time.perf_counter())
        last = max(CURVE[-1], idle_limit + QUIET)
        wait_and_poke(ended + last + 2 * SAMPLE_EVERY, poke)
        peak = fresh.watch.peak_sample()
        killed = fresh.watch.killed is not None
        return {"name": name, "before": before, "idle": idle, "peak": peak,
                "curve": None if killed else memory_curve(fresh.watch, ended,
                                                          before),
                "cpu": cpu_seconds(fresh.watch, ended, ended + CURVE[-1]),
                "quiet": None if killed else cpu_idle_after(
                    fresh.watch, ended, idle_limit),
                "killed": killed, "result": result,
                "log": log_line(fresh.log, result.get("target", "/"),
                                logged)}
    finally:
        fresh.close()


def mib(value):
    return "%.1f" % (value / MIB)


def run(build, db, runs, rows, notes):
    """Appends this file's rows to `rows` and lines of text to `notes`."""
    folder = os.path.dirname(db)
    every_v4 = " ".join(["0.0.0.0/0"] * 1000)
    every_v6 = " ".join(["::/0"] * 1000)
    records = []

    # The reference: one term of 0.0.0.0/0, read whole.
    def one_export(fresh):
        sizes, rates = [], []
        for _ in range(max(1, min(runs, 3))):
            size, seconds, whole, status = exchange(
                "/export_csv", form("IP", "0.0.0.0/0"), 120)
            if not whole or status != 200:
                raise RuntimeError("one-term export: status %d, whole %s"
                                   % (status, whole))
            sizes.append(size)
            rates.append(size / seconds)
        return {"target": "/export_csv", "size": median(sizes),
                "rate": median(rates)}
    one = measure_answer(build, folder, "Export, one term of 0.0.0.0/0",
                         one_export)
    records.append(one)

    # 1,000 terms, read for 10 s, then closed.
    def many_export(fresh):
        size, seconds, whole, status = exchange(
            "/export_csv", form("IP", every_v4), 10)
        return {"target": "/export_csv", "size": size, "seconds": seconds,
                "whole": whole, "status": status,
                "ended": time.perf_counter()}
    many = measure_answer(build, folder,
                          "Export, 1,000 terms of 0.0.0.0/0, closed after "
                          "10 s", many_export, idle_limit=10)
    records.append(many)

    def page(fresh):
        size, seconds, whole, status = exchange(
            "/", form("IP", every_v6), 60)
        return {"target": "/", "size": size, "seconds": seconds,
                "whole": whole, "status": status}
    v6_page = measure_answer(build, folder, "Page, 1,000 terms of ::/0", page)
    records.append(v6_page)

    def every_row(target):
        def send(fresh):
            size, seconds, whole, status = exchange(
                target, form("ASN", ""), 60)
            return {"target": target, "size": size, "seconds": seconds}
        return send
    records.append(measure_answer(build, folder, "Page of every row",
                                  every_row("/")))
    records.append(measure_answer(build, folder, "Table export, every row",
                                  every_row("/export_csv")))
    def get_page():
        curl([console_url("/")])
    records.append(measure_answer(
        build, folder, "Export, one term of 0.0.0.0/0, then GET / every "
        "0.5 s", one_export, poke=get_page))
    records.append(measure_answer(
        build, folder, "Page of every row, then GET / every 0.5 s",
        every_row("/"), poke=get_page))

    # --- the rows --------------------------------------------------------
    def peak_above(record):
        return record["peak"]["rss"] - record["before"]

    peak = peak_above(many)
    if many["killed"]:
        rows.append(("Export of 1,000 terms of 0.0.0.0/0: peak memory above "
                     "idle (MiB; killed at the cap)", peak / MIB,
                     "goal (MiB)", 64, peak / (64 * MIB), "<= 64 MiB", False))
    else:
        rows.append(("Export of 1,000 terms of 0.0.0.0/0: peak memory above "
                     "idle (MiB)", peak / MIB, "goal (MiB)", 64,
                     peak / (64 * MIB), "<= 64 MiB", peak <= 64 * MIB))
    for key, label in (("anon", "RssAnon"), ("file", "RssFile")):
        part = many["peak"][key] - many["idle"][key]
        rows.append(("Export of 1,000 terms of 0.0.0.0/0: peak %s above idle "
                     "(MiB)" % label, part / MIB, "peak VmRSS above idle "
                     "(MiB)", peak / MIB, part / peak if peak else 0,
                     "report", True))
    rate = many["result"]["size"] / many["result"]["seconds"]
    ref_rate = one["result"]["rate"]
    rows.append(("Export of 1,000 terms of 0.0.0.0/0: bytes/s over 10 s",
                 rate, "one term read whole (bytes/s)", ref_rate,
                 rate / ref_rate, ">= 0.9",
                 rate / ref_rate >= 0.9 and many["result"]["status"] == 200))
    idle = many["quiet"]
    rows.append(("Export of 1,000 terms: CPU idle after the client closed (s)",
                 idle if idle is not None else 10.0,
                 "goal (s)", 1, (idle if idle is not None else 10.0) / 1,
                 "<= 1 s" + ("" if idle is not None else
                             "; not idle within 10 s (%.1f CPU s in the "
                             "first 5)" % many["cpu"]),
                 idle is not None and idle <= 1))
    cut = "answer cut off" in many["log"]
    notes.append("- Request log line for the export of 1,000 terms closed "
                 "after 10 s (%s): `%s`" % ("says it was cut off" if cut
                                           else "does **not** say it was cut "
                                           "off", many["log"] or "(none)"))
    result = v6_page["result"]
    rows.append(("Page of 1,000 terms of ::/0 (s%s)" % (
        "" if result["whole"] else "; cut at 60 s"), result["seconds"],
        "goal (s)", 1, result["seconds"], "<= 1 s",
        result["whole"] and result["status"] == 200
        and result["seconds"] <= 1))
    rows.append(("Page of 1,000 terms of ::/0 (bytes%s)" % (
        "" if result["whole"] else " by 60 s"), result["size"],
        "goal (bytes)", 10 * 1000 * 1000, result["size"] / 1e7, "<= 10 MB",
        result["whole"] and result["status"] == 200
        and result["size"] <= 1e7))
    for record in records:
        last = record["curve"][-1] if record["curve"] else None
        met = last is not None and last <= MEMORY_GOAL
        rows.append(("%s: memory 5 s after, above before (MiB)"
                     % record["name"],
                     (last if last is not None else 0) / MIB,
                     "before the request (MiB)", record["before"] / MIB,
                     (last or 0) / record["before"], "<= 32 MiB", met))

    # --- the curves --------------------------------------------------------
    notes.append("")
    notes.append("| Answer | Before (MiB) | Peak above before: VmRSS, VmHWM "
                 "(MiB) | Peak above before: RssAnon / RssFile (MiB) | "
                 + " | ".join("%g s" % p for p in CURVE)
                 + " | CPU s in the 5 s after |")
    notes.append("|---|---:|---:|---:|" + "---:|" * (len(CURVE) + 1))
    for record in records:
        peak = record["peak"]
        curve = (" | ".join(mib(value) for value in record["curve"])
                 if record["curve"] else " | ".join(["killed"] * len(CURVE)))
        notes.append("| %s | %s | %s, %s | %s / %s | %s | %.2f |" % (
            record["name"], mib(record["before"]),
            mib(peak["rss"] - record["before"]),
            mib(peak["hwm"] - record["before"]),
            mib(peak["anon"] - record["idle"]["anon"]),
            mib(peak["file"] - record["idle"]["file"]), curve, record["cpu"]))
    notes.append("")
    notes.append("- The curve is VmRSS above the settled console's figure "
                 "just before the request (MiB), at each time after the "
                 "answer ended (the last byte read, or the client's close).")
    for record in records:
        extra = record["result"]
        if "size" in extra:
            notes.append("- %s: %s bytes%s." % (
                record["name"], "{:,}".format(int(extra["size"])),
                "" if "seconds" not in extra else
                " in %.2f s" % extra["seconds"]))
