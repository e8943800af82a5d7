#!/usr/bin/env bash
# SIGTERM while start-up shows a box: the version message of the maker's
# service, then the error box of a broken data file. Each time the box goes,
# start-up ends first, the program exits within the bound, and the files are
# those of an orderly end (a broken file is left as it was).
set -euo pipefail
source "$(dirname "$0")/isolate.sh"
exe=$1 sim=$2 port=$3
dir=$(mktemp -d)
trap 'kill -KILL "${pid:-0}" "${sim_pid:-0}" 2>/dev/null || true; rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*"; echo "--- log"; cat "$dir/run/Kranter_log.txt" 2>/dev/null || true;
         echo "--- program output"; tail -20 "$dir/out.txt"; exit 1; }
settings='<?xml version="1.0" standalone="yes"?>  <DATAPACKET Version="2.0"><METADATA><FIELDS><FIELD attrname="naam" fieldtype="string" WIDTH="20"/><FIELD attrname="waarde" fieldtype="string" WIDTH="100"/></FIELDS><PARAMS/></METADATA><ROWDATA><ROW naam="LogLevel" waarde="1"/></ROWDATA></DATAPACKET>'

"$sim" --port "$port" --rate 0 --no-glitches --version-message "Er is een nieuwe versie." >"$dir/sim.txt" 2>&1 &
sim_pid=$!
for _ in $(seq 1 100); do grep -q listening "$dir/sim.txt" && break; sleep 0.1; done
grep -q listening "$dir/sim.txt" || { cat "$dir/sim.txt"; echo "FAIL: dagblik-sim did not start"; exit 1; }

# Starts the program in a fresh directory, waits for `ready`, sends SIGTERM
# and waits at most 3 s (the bound of 2 s plus a small save) for it to end.
run_and_terminate() {
  local ready=$1
  cd "$dir/run"
  "./$(basename "$exe")" >"$dir/out.txt" 2>&1 &
  pid=$!
  for _ in $(seq 1 300); do
    eval "$ready" && break
    kill -0 "$pid" 2>/dev/null || fail "the program ended early"
    sleep 0.1
  done
  eval "$ready" || fail "start-up did not reach its box"
  sleep 0.5  # the box is up
  kill -TERM "$pid"
  for _ in $(seq 1 30); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$pid" 2>/dev/null && fail "the program did not end within 3 s of SIGTERM"
  wait "$pid" || fail "exit status $?"
  cd "$dir"
}

mkdir "$dir/run"; cp "$exe" "$dir/run/"; printf '%s' "$settings" >"$dir/run/Kranter_inst.xml"
run_and_terminate 'curl -s "http://127.0.0.1:$port/_sim/status" | grep -q "^soap_calls [1-9]"'
# Registration after the box may or may not be cut short ("pos 5: Operation aborted").
got=$(sed -e 's/\r$//' -e 's/^[^:]*:[0-9]*:[^,]*,[^,]*,//' run/Kranter_log.txt | grep -v '^pos 5: ' | paste -sd'|')
expected="start programma|einde Formshow|einde programma (begin FormCLose)|einde programma (einde FormClose)"
[ "$got" = "$expected" ] || fail "log lines: $got"
grep -q '<ROW naam="MainWidth" ' run/Kranter_inst.xml || fail "the settings were not stored"
ls run | grep -q '\.tmp-' && fail "a temporary file was left"

rm -rf "$dir/run"; mkdir "$dir/run"; cp "$exe" "$dir/run/"
printf '<DATAPACKET>' >"$dir/run/Kranter_data2.xml"
# The box is the program's second window with a class.
run_and_terminate '[ "$(xwininfo -root -tree | grep -c "\"Kranter\": (\"")" -ge 2 ]'
[ "$(cat run/Kranter_data2.xml)" = '<DATAPACKET>' ] || fail "the broken file was changed"
echo "close during a start-up box: ok"
