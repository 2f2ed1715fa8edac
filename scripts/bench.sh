#!/usr/bin/env bash
# Builds and runs every benchmark in bench/ and prints their figures. Not part
# of the test suite: figures depend on the machine and on what else it is doing.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)
build=${1:-build}

bash scripts/setup.sh
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j "$jobs"
export QT_QPA_PLATFORM=offscreen

echo "== cipher: EncryptFile against openssl enc -bf-ecb"
"$build/bench/cipher/bench_cipher"
echo "== spam decision: automaton against entry-by-entry search"
"$build/bench/spam/bench_spam"
echo "== filter list and settings store"
"$build/bench/filter/bench_filter"
echo "== a filter list of a million entries: load, sort, save, check, peak memory"
"$build/bench/filter/bench_filter_million"
echo "== POP3 client"
"$build/bench/pop3/bench_pop3"
echo "== a check over plain text, POP3S and STLS, 2,000 messages"
"$build/bench/pop3/bench_tls" 2000
echo "== each logon method against Dovecot: connect, logon, QUIT"
"$build/bench/pop3/bench_logon" 40
echo "== pipelined check through a 20 ms round trip: sequential, pipelined, reference client"
"$build/bench/pipeline/bench_pipeline" 2000
echo "== 20,480 messages at 0 ms: the check session against the minimal client, sequential and pipelined (time, CPU, peak memory)"
"$build/bench/pipeline/bench_pipeline" 20480 --rtt 0
echo "== skarrow-check against a plain client on Dovecot"
python3 bench/check/check_bench.py "$build"
echo "== a check that remembers: 20,470 messages, then 10 new (bytes, time, memory, store size)"
python3 bench/uidl/uidl_bench.py "$build"
echo "== the rows of 20,480 remembered messages: what is left after UIDL, and the reading ahead"
"$build/bench/uidl/bench_remembered_rows"
echo "== decoding encoded senders and subjects: skarrow-check --raw against --decoded"
python3 bench/decode/decode_bench.py "$build"
echo "== the main window against skarrow-check, 20,480 messages"
"$build/bench/window/bench_window" 20480
echo "== the main window opening a far POP3S server by name (50 ms each way): gaps up to the first row, with a CA file and pinned"
"$build/bench/window/bench_window" 2000 --far-tls 50
"$build/bench/window/bench_window" 2000 --far-tls 50 --pinned
echo "== an account's password: enciphered in the store against the desktop keyring"
testsupport/desktop-session.sh --keyring -- "$build/bench/keyring/bench_keyring" 200
echo "== the learned filter on the 2002 SpamAssassin sets, beside bogofilter (apt-get install bogofilter)"
python3 bench/learn/learn_bench.py "$build"
