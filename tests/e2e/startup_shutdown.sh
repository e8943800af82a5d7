#!/usr/bin/env bash
# First start in an empty directory and an orderly end on SIGTERM: the three
# data files appear with empty row sections, the settings keys are stored and
# the log stays empty (logging is off by default).
set -euo pipefail
source "$(dirname "$0")/isolate.sh"
exe=$1
dir=$(mktemp -d)
trap 'kill -KILL "${pid:-0}" 2>/dev/null || true; rm -rf "$dir"' EXIT
cp "$exe" "$dir/"
cd "$dir"
"./$(basename "$exe")" >"$dir/out.txt" 2>&1 &
pid=$!

fail() { echo "FAIL: $*"; echo "--- program output"; tail -20 "$dir/out.txt"; exit 1; }

for _ in $(seq 1 600); do
  [ -e Kranter_log.txt ] && break
  kill -0 "$pid" 2>/dev/null || fail "the program ended before start-up"
  sleep 0.1
done
[ -e Kranter_log.txt ] || fail "start-up did not create the log"
# A close request is carried out whenever it comes; the window being up shows
# that start-up has run.
for _ in $(seq 1 300); do
  xwininfo -root -tree | grep -q '"Kranter": ("' && break
  sleep 0.1
done
kill -TERM "$pid"
for _ in $(seq 1 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && fail "the program did not end on SIGTERM"
wait "$pid" || fail "exit status $?"

for f in Kranter_data2.xml Kranter_pref.xml; do
  grep -q '<ROWDATA></ROWDATA></DATAPACKET>$' "$f" || fail "$f has no empty row section"
done
for key in MainTop MainLeft MainHeight MainWidth MainState Fontsize proxy proxypoort \
           proxyusername proxypassword LogLevel; do
  grep -q "<ROW naam=\"$key\" " Kranter_inst.xml || fail "setting $key missing"
done
[ "$(stat -c %a Kranter_inst.xml)" = 600 ] || fail "the settings file is not private"
[ -s Kranter_log.txt ] && fail "the log is not empty"
ls "$dir" | grep -q '\.tmp-' && fail "a temporary file was left"
ls "$dir" | grep -q '\.journal' && fail "a journal was left after an orderly end"
echo "start-up and shut-down: ok"
