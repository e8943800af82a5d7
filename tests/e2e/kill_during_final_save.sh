#!/usr/bin/env bash
# kranter-demo with a history of 300,000 headlines, killed (SIGKILL) at a
# random moment of its final save, then started again: every start must come
# up whole (no crash, the history all there), and the run after it must end
# in order. TRIALS (the fourth argument, default 3) sets how many times.
set -euo pipefail
source "$(dirname "$0")/isolate.sh"
exe=$1 sim=$2 port=$3 trials=${4:-3}
dir=$(mktemp -d)
trap 'kill -KILL "${pid:-0}" "${sim_pid:-0}" 2>/dev/null || true; rm -rf "$dir"' EXIT
fail() { echo "FAIL (trial $trial): $*"; echo "--- log"; cat "$dir/Kranter_log.txt" 2>/dev/null || true;
         echo "--- program output"; tail -20 "$dir/out.txt"; exit 1; }
trial=0

"$sim" --port "$port" --rate 1 --no-glitches >"$dir/sim.txt" 2>&1 &
sim_pid=$!
for _ in $(seq 1 100); do grep -q listening "$dir/sim.txt" && break; sleep 0.1; done
grep -q listening "$dir/sim.txt" || { cat "$dir/sim.txt"; echo "FAIL: dagblik-sim did not start"; exit 1; }

cp "$exe" "$dir/"
cat >"$dir/Kranter_inst.xml" <<'XML'
<?xml version="1.0" standalone="yes"?>  <DATAPACKET Version="2.0"><METADATA><FIELDS><FIELD attrname="naam" fieldtype="string" WIDTH="20"/><FIELD attrname="waarde" fieldtype="string" WIDTH="100"/></FIELDS><PARAMS/></METADATA><ROWDATA><ROW naam="LogLevel" waarde="1"/></ROWDATA></DATAPACKET>
XML
history=300000
awk -v n="$history" 'BEGIN {
  printf "<?xml version=\"1.0\" standalone=\"yes\"?>  <DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
  printf "<FIELD attrname=\"nr\" fieldtype=\"i4\"/><FIELD attrname=\"cat\" fieldtype=\"i4\"/>"
  printf "<FIELD attrname=\"onderwerp\" fieldtype=\"string\" WIDTH=\"200\"/>"
  printf "<FIELD attrname=\"status\" fieldtype=\"string\" WIDTH=\"10\"/></FIELDS><PARAMS/></METADATA><ROWDATA>"
  for (i = 1; i <= n; i++)
    printf "<ROW nr=\"%d\" cat=\"%d\" onderwerp=\"oud bericht &amp; nummer %d\" status=\"gelezen\"/>", 900000 + i, 1 + i % 8, i
  printf "</ROWDATA></DATAPACKET>"
}' >"$dir/Kranter_data2.xml"
cd "$dir"

# Starts the program and waits for its first refresh cycle to end.
start() {
  rm -f Kranter_log.txt  # the last run's lines would tell of a cycle too soon
  "./$(basename "$exe")" >"$dir/out.txt" 2>&1 &
  pid=$!
  for _ in $(seq 1 600); do
    grep -q 'einde Timer1Timer' Kranter_log.txt 2>/dev/null && return 0
    kill -0 "$pid" 2>/dev/null || { wait "$pid" && status=0 || status=$?; fail "the start ended with status $status"; }
    sleep 0.1
  done
  fail "no refresh cycle within a minute"
}
# The number of headlines in the data file: it alone must hold the history.
rows() { grep -o '<ROW nr=' Kranter_data2.xml | wc -l; }

for trial in $(seq 1 "$trials"); do
  start
  kill -TERM "$pid"
  for _ in $(seq 1 100); do grep -q 'einde FormClose' Kranter_log.txt && break; sleep 0.01; done
  # Somewhere in the save of about 60 MB, or just before or after it.
  sleep "0.$(printf '%03d' $((RANDOM % 400)))"
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  [ "$(rows)" -ge "$history" ] || fail "the data file lost rows: $(rows)"
done
start
kill -TERM "$pid"
for _ in $(seq 1 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
wait "$pid" || fail "exit status $? at the last orderly end"
[ "$(rows)" -ge "$history" ] || fail "the data file lost rows: $(rows)"
ls | grep -q '\.journal$' && fail "a journal was left after an orderly end"
echo "killed during the final save $trials times: every start came up whole ($(rows) headlines)"
