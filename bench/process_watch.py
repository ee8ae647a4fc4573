#!/usr/bin/env python3
"""A process's memory and CPU time, sampled from /proc while it works.

Watch reads /proc/<pid>/status (VmRSS, VmHWM, RssAnon, RssFile) and the
utime and stime of /proc/<pid>/stat every 20 ms on a thread of its own and
keeps every sample, so that what happened after a moment (the curve of
resident memory, the CPU time used, when the CPU fell idle) is read from
the samples afterwards. A process whose anonymous memory passes its cap is
killed, so that a benchmark of an answer held whole cannot take the machine.
"""
import os
import signal
import threading
import time

MIB = 1024 * 1024
MEMORY_CAP = 4096 * MIB
SAMPLE_EVERY = 0.02
CURVE = (0.5, 1, 2, 3, 5)
QUIET = 0.5  # no CPU tick for this long counts as idle


class Watch:
    """Samples a process's memory and CPU time every 20 ms on a thread of its
    own; kills it when its anonymous memory passes `cap` bytes."""

    def __init__(self, pid, cap=MEMORY_CAP):
        self.pid = pid
        self.cap = cap
        self.killed = None  # the time of the kill, if any
        self.lock = threading.Lock()
        self.peak = None
        self.last = self.read()
        self.history = [self.last]
        self.stopping = threading.Event()
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def read(self):
        """{'rss', 'hwm', 'anon', 'file' (bytes), 'cpu' (ticks), 't'}."""
        fields = {}
        try:
            with open("/proc/%d/status" % self.pid) as f:
                for line in f:
                    key, _, value = line.partition(":")
                    if key in ("VmRSS", "VmHWM", "RssAnon", "RssFile"):
                        fields[key] = int(value.split()[0]) * 1024
            with open("/proc/%d/stat" % self.pid) as f:
                stat = f.read()
        except (FileNotFoundError, ProcessLookupError):
            return None
        # The command name may hold blanks; the fields after it are fixed.
        after = stat[stat.rindex(")") + 2:].split()
        return {"rss": fields.get("VmRSS", 0), "hwm": fields.get("VmHWM", 0),
                "anon": fields.get("RssAnon", 0),
                "file": fields.get("RssFile", 0),
                "cpu": int(after[11]) + int(after[12]),
                "t": time.perf_counter()}

    def run(self):
        while not self.stopping.is_set():
            sample = self.read()
            if sample is None:
                return
            with self.lock:
                self.last = sample
                self.history.append(sample)
                if self.peak is not None:
                    for key in ("rss", "hwm", "anon", "file"):
                        self.peak[key] = max(self.peak[key], sample[key])
            if sample["anon"] > self.cap and self.killed is None:
                self.killed = time.perf_counter()
                os.kill(self.pid, signal.SIGKILL)
            time.sleep(SAMPLE_EVERY)

    def now(self):
        with self.lock:
            return dict(self.last)

    def start_peak(self):
        """Resets VmHWM and the sampled peak."""
        try:
            with open("/proc/%d/clear_refs" % self.pid, "w") as f:
                f.write("5")
        except OSError:
            pass
        with self.lock:
            self.peak = dict(self.last)

    def peak_sample(self):
        """The highest VmRSS, VmHWM, RssAnon and RssFile (each on its own)
        sampled since start_peak."""
        with self.lock:
            peak = dict(self.peak)
            hwm = self.last["hwm"]
        peak["hwm"] = max(hwm, peak["hwm"])
        return peak

    def stop(self):
        self.stopping.set()
        self.thread.join()


def samples_from(watch, start):
    with watch.lock:
        return [sample for sample in watch.history if sample["t"] >= start]


def cpu_idle_after(watch, start, limit):
    """Seconds from `start` to the last move of the process's CPU time before
    a quiet spell of QUIET seconds, from the samples taken; None when no
    such spell began within `limit` seconds."""
    samples = samples_from(watch, start)
    if not samples:
        return None
    ticks, moved = samples[0]["cpu"], start
    for sample in samples[1:]:
        if sample["cpu"] != ticks:
            ticks, moved = sample["cpu"], sample["t"]
        elif sample["t"] - moved >= QUIET:
            return moved - start if moved - start <= limit else None
    return None


def cpu_seconds(watch, start, end):
    """CPU seconds the process used between `start` and `end`."""
    samples = [s for s in samples_from(watch, start) if s["t"] <= end]
    ticks = os.sysconf("SC_CLK_TCK")
    return (samples[-1]["cpu"] - samples[0]["cpu"]) / ticks if samples else 0


def memory_curve(watch, ended, before):
    """VmRSS above `before` (bytes) at each point of CURVE after `ended`,
    from the samples taken."""
    samples = samples_from(watch, ended)
    curve = []
    for point in CURVE:
        at = [s for s in samples if s["t"] <= ended + point]
        curve.append((at[-1] if at else samples[0])["rss"] - before)
    return curve
