#!/usr/bin/env bash
# kranter-demo after a refresh against dagblik-sim, read from outside as a
# screen reader reads it: on a private session bus with the AT-SPI registry,
# screen reading switched on as Orca switches it on, keys typed with xdotool
# (screen_reader.py says what is checked).
set -euo pipefail
source "$(dirname "$0")/isolate.sh"
if [ -z "${KRANTER_E2E_BUS:-}" ]; then
  exec env KRANTER_E2E_BUS=1 dbus-run-session -- bash "$0" "$@"
fi
exe=$1 sim=$2 port=$3
here=$(cd "$(dirname "$0")" && pwd)
dir=$(mktemp -d)
trap 'kill -KILL "${pid:-0}" "${sim_pid:-0}" 2>/dev/null || true; rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*"; echo "--- program output"; tail -20 "$dir/out.txt"; exit 1; }

# What a screen reader sets when it starts; Qt's bridge follows it.
dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.freedesktop.DBus.Properties.Set \
  string:org.a11y.Status string:ScreenReaderEnabled variant:boolean:true >/dev/null

"$sim" --port "$port" --rate 0 --no-glitches >"$dir/sim.txt" 2>&1 &
sim_pid=$!
for _ in $(seq 1 100); do grep -q listening "$dir/sim.txt" && break; sleep 0.1; done
grep -q listening "$dir/sim.txt" || fail "dagblik-sim did not start"

cp "$exe" "$dir/"
cat >"$dir/Kranter_inst.xml" <<'XML'
<?xml version="1.0" standalone="yes"?>  <DATAPACKET Version="2.0"><METADATA><FIELDS><FIELD attrname="naam" fieldtype="string" WIDTH="20"/><FIELD attrname="waarde" fieldtype="string" WIDTH="100"/></FIELDS><PARAMS/></METADATA><ROWDATA><ROW naam="LogLevel" waarde="1"/></ROWDATA></DATAPACKET>
XML
cd "$dir"
"./$(basename "$exe")" >"$dir/out.txt" 2>&1 &
pid=$!
for _ in $(seq 1 600); do
  grep -q 'einde Timer1Timer' Kranter_log.txt 2>/dev/null && break
  kill -0 "$pid" 2>/dev/null || fail "the program ended early"
  sleep 0.1
done
grep -q 'einde Timer1Timer' Kranter_log.txt || fail "no refresh cycle within a minute"
# No window manager runs: the window is given the keyboard as one would.
win=$(xdotool search --all --onlyvisible --pid "$pid" --name '^Kranter' | head -1)
[ -n "$win" ] || fail "no window"
xdotool windowfocus --sync "$win"

/usr/bin/python3 "$here/screen_reader.py" || fail "read from outside"

kill -TERM "$pid"
for _ in $(seq 1 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && fail "the program did not end on SIGTERM"
wait "$pid" || fail "exit status $?"
