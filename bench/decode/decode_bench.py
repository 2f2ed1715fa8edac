#!/usr/bin/env python3
"""Times one check of a mailbox whose senders and subjects are MIME encoded
words (UTF-8, ISO-8859-1, KOI8-R, GBK, Big5, Shift_JIS, ISO-2022-JP, EUC-KR),
with skarrow-check --raw (nothing decoded) and --decoded (From, Subject and
Date decoded for every row), in alternating rounds on the same private
Dovecot, and prints what decoding adds.

With the kind "charsets" the mailbox is a hostile one instead: every subject
is 64 folded encoded words cycling through 400 charset names that iconv
knows, so that decoding would open a converter per word; run it with a
count of 60 to see what such a mailbox costs.

Usage: decode_bench.py BUILD_DIR [COUNT [KIND [ROUNDS]]]
       (default count: 20480, kind: encoded, rounds: 7)
"""

import os
import statistics
import subprocess
import sys
import time

LINES = 15
ROUNDS = 7


def start_mailbox(build, count, kind):
    tool = os.path.join(build, "testsupport", "skarrow-testmailbox")
    proc = subprocess.Popen([tool, str(count), "1", kind], stdout=subprocess.PIPE, text=True)
    line = proc.stdout.readline()
    fields = dict(part.split("=", 1) for part in line.split())
    if "port" not in fields:
        proc.terminate()
        raise SystemExit("the test mailbox did not start: " + line)
    return proc, fields


def check(build, server, mode):
    """Wall time, the tool's own CPU time (user + system, from wait4, which
    the load of other processes on the machine disturbs far less) and its
    output."""
    tool = os.path.join(build, "cli", "skarrow-check")
    env = dict(os.environ, SKARROW_PASSWORD=server["password"])
    args = [tool, "--host", server["host"], "--port", server["port"], "--user", server["user"],
            "--lines", str(LINES), mode]
    start = time.perf_counter()
    proc = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env)
    out = proc.stdout.read()
    _, status, usage = os.wait4(proc.pid, 0)
    elapsed = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        raise SystemExit("skarrow-check failed with status %d" % os.waitstatus_to_exitcode(status))
    return elapsed, usage.ru_utime + usage.ru_stime, out


def main():
    if len(sys.argv) < 2:
        raise SystemExit(__doc__)
    build = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 20480
    kind = sys.argv[3] if len(sys.argv) > 3 else "encoded"
    rounds = int(sys.argv[4]) if len(sys.argv) > 4 else ROUNDS
    proc, server = start_mailbox(build, count, kind)
    try:
        check(build, server, "--raw")  # warm-up: Dovecot builds its index once
        raw, decoded, raw_cpu, decoded_cpu = [], [], [], []
        for _ in range(rounds):
            t, cpu, raw_out = check(build, server, "--raw")
            raw.append(t)
            raw_cpu.append(cpu)
            t, cpu, decoded_out = check(build, server, "--decoded")
            decoded.append(t)
            decoded_cpu.append(cpu)
    finally:
        proc.terminate()
        proc.wait()
    rows = decoded_out.count(b"\n")
    if rows != count or raw_out.count(b"\n") != count:
        raise SystemExit("listed %d rows of %d" % (rows, count))
    # A hostile mailbox keeps the words past the decoding bound as received.
    if b"=?" not in raw_out or (kind == "encoded" and b"=?" in decoded_out):
        raise SystemExit("the mailbox was not decoded as expected")
    for name, times, cpu in (("--raw", raw, raw_cpu), ("--decoded", decoded, decoded_cpu)):
        print("%6d messages, %-9s: wall best %.3f s, median %.3f s; skarrow-check's CPU "
              "best %.3f s, median %.3f s"
              % (count, name, min(times), statistics.median(times), min(cpu),
                 statistics.median(cpu)))
    print("decoding adds %+.1f %% wall time (median against median), %+.1f %% of "
          "skarrow-check's CPU time (median against median; %+.2f s)"
          % (100 * (statistics.median(decoded) / statistics.median(raw) - 1),
             100 * (statistics.median(decoded_cpu) / statistics.median(raw_cpu) - 1),
             statistics.median(decoded_cpu) - statistics.median(raw_cpu)))


if __name__ == "__main__":
    main()
