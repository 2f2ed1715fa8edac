#!/usr/bin/env python3
"""Times skarrow-check against a plain sequential POP3 client on the same
private Dovecot mailbox, and reports skarrow-check's peak memory.

Usage: check_bench.py BUILD_DIR [COUNT ...]   (default counts: 2000 20480)
"""

import os
import poplib
import subprocess
import sys
import time

LINES = 15
ROUNDS = 3


def start_mailbox(build, count):
    tool = os.path.join(build, "testsupport", "skarrow-testmailbox")
    proc = subprocess.Popen([tool, str(count)], stdout=subprocess.PIPE, text=True)
    line = proc.stdout.readline()
    fields = dict(part.split("=", 1) for part in line.split())
    if "port" not in fields:
        proc.terminate()
        raise SystemExit("the test mailbox did not start: " + line)
    return proc, fields


def plain_client(server):
    """USER, PASS, STAT, LIST and one TOP per message, one after another."""
    start = time.perf_counter()
    pop = poplib.POP3(server["host"], int(server["port"]))
    pop.user(server["user"])
    pop.pass_(server["password"])
    count, _ = pop.stat()
    pop.list()
    fetched = 0
    for n in range(1, count + 1):
        _, lines, octets = pop.top(n, LINES)
        fetched += octets
    pop.quit()
    return time.perf_counter() - start, fetched


def skarrow_check(build, server):
    tool = os.path.join(build, "cli", "skarrow-check")
    env = dict(os.environ, SKARROW_PASSWORD=server["password"])
    start = time.perf_counter()
    proc = subprocess.Popen(
        [tool, "--host", server["host"], "--port", server["port"], "--user", server["user"],
         "--lines", str(LINES)],
        stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
    out, err = proc.communicate()
    elapsed = time.perf_counter() - start
    if proc.returncode != 0:
        raise SystemExit("skarrow-check failed: " + err.decode(errors="replace"))
    return elapsed, out.count(b"\n")


def run_check_measured(build, server):
    """skarrow-check with its own peak resident memory, via wait4."""
    tool = os.path.join(build, "cli", "skarrow-check")
    env = dict(os.environ, SKARROW_PASSWORD=server["password"])
    args = [tool, "--host", server["host"], "--port", server["port"], "--user", server["user"],
            "--lines", str(LINES)]
    start = time.perf_counter()
    pid = os.posix_spawn(tool, args, env, file_actions=[
        (os.POSIX_SPAWN_OPEN, 1, os.devnull, os.O_WRONLY, 0),
        (os.POSIX_SPAWN_OPEN, 2, os.devnull, os.O_WRONLY, 0)])
    # The peak of this child alone: wait4 reports the process it reaped.
    _, status, usage = os.wait4(pid, 0)
    elapsed = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        raise SystemExit("skarrow-check failed with status %d" % os.waitstatus_to_exitcode(status))
    return elapsed, usage.ru_maxrss * 1024  # ru_maxrss is in KiB on Linux


def bench(build, count):
    proc, server = start_mailbox(build, count)
    try:
        plain_client(server)  # warm-up: Dovecot builds its index once
        plain_times, check_times, peaks = [], [], []
        fetched = 0
        for _ in range(ROUNDS):
            t, fetched = plain_client(server)
            plain_times.append(t)
            t, peak = run_check_measured(build, server)
            check_times.append(t)
            peaks.append(peak)
        _, rows = skarrow_check(build, server)
        if rows != count:
            raise SystemExit("skarrow-check listed %d rows of %d" % (rows, count))
    finally:
        proc.terminate()
        proc.wait()
    plain, check = min(plain_times), min(check_times)
    peak = max(peaks)
    print("%6d messages: plain client %.3f s, skarrow-check %.3f s, ratio %.2f; "
          "fetched %.1f MB, peak memory %.1f MB (%.2f x fetched)"
          % (count, plain, check, check / plain, fetched / 1e6, peak / 1e6, peak / fetched))
    sys.stdout.flush()


def main():
    if len(sys.argv) < 2:
        raise SystemExit(__doc__)
    build = sys.argv[1]
    counts = [int(c) for c in sys.argv[2:]] or [2000, 20480]
    for count in counts:
        bench(build, count)


if __name__ == "__main__":
    main()
