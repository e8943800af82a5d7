#!/usr/bin/env bash
# kranter-demo with a long history (a data file of 17 MB) against dagblik-sim:
# after its first refresh cycle the program is stopped (SIGSTOP) and another
# program empties its data file, which must go through at once; the program
# goes on when continued, ends on SIGTERM with status 0, keeps the other
# program's version beside its own and writes every headline back.
set -euo pipefail
source "$(dirname "$0")/isolate.sh"
exe=$1 sim=$2 port=$3
dir=$(mktemp -d)
trap 'kill -KILL "${pid:-0}" "${sim_pid:-0}" 2>/dev/null || true; rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*"; echo "--- log"; cat "$dir/Kranter_log.txt" 2>/dev/null || true;
         echo "--- program output"; tail -20 "$dir/out.txt"; exit 1; }

"$sim" --port "$port" --rate 0 --no-glitches >"$dir/sim.txt" 2>&1 &
sim_pid=$!
for _ in $(seq 1 100); do grep -q listening "$dir/sim.txt" && break; sleep 0.1; done
grep -q listening "$dir/sim.txt" || { cat "$dir/sim.txt"; echo "FAIL: dagblik-sim did not start"; exit 1; }

cp "$exe" "$dir/"
cat >"$dir/Kranter_inst.xml" <<'XML'
<?xml version="1.0" standalone="yes"?>  <DATAPACKET Version="2.0"><METADATA><FIELDS><FIELD attrname="naam" fieldtype="string" WIDTH="20"/><FIELD attrname="waarde" fieldtype="string" WIDTH="100"/></FIELDS><PARAMS/></METADATA><ROWDATA><ROW naam="LogLevel" waarde="1"/></ROWDATA></DATAPACKET>
XML
history=100000
awk -v n="$history" 'BEGIN {
  printf "<?xml version=\"1.0\" standalone=\"yes\"?>  <DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
  printf "<FIELD attrname=\"nr\" fieldtype=\"i4\"/><FIELD attrname=\"cat\" fieldtype=\"i4\"/>"
  printf "<FIELD attrname=\"onderwerp\" fieldtype=\"string\" WIDTH=\"200\"/>"
  printf "<FIELD attrname=\"status\" fieldtype=\"string\" WIDTH=\"10\"/></FIELDS><PARAMS/></METADATA><ROWDATA>"
  pad = sprintf("%150s", ""); gsub(/ /, "k", pad)
  for (i = 1; i <= n; i++)
    printf "<ROW nr=\"%d\" cat=\"%d\" onderwerp=\"oud bericht %d %s\" status=\"gelezen\"/>", 900000 + i, 1 + i % 8, i, pad
  printf "</ROWDATA></DATAPACKET>"
}' >"$dir/Kranter_data2.xml"
[ "$(stat -c %s "$dir/Kranter_data2.xml")" -gt $((16 << 20)) ] || fail "the history is smaller than meant"

cd "$dir"
"./$(basename "$exe")" >"$dir/out.txt" 2>&1 &
pid=$!
for _ in $(seq 1 600); do
  grep -q 'einde Timer1Timer' Kranter_log.txt 2>/dev/null && break
  kill -0 "$pid" 2>/dev/null || fail "the program ended early"
  sleep 0.1
done
grep -q 'einde Timer1Timer' Kranter_log.txt || fail "no refresh cycle within a minute"

kill -STOP "$pid"
# GNU truncate does not wait (O_NONBLOCK): nothing of Kranter's may hold the file.
timeout 5 truncate -s 0 Kranter_data2.xml || fail "another program could not empty the data file"
kill -CONT "$pid"
sleep 1
kill -0 "$pid" 2>/dev/null || fail "the program ended after its data file was emptied"
kill -TERM "$pid"
for _ in $(seq 1 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && fail "the program did not end on SIGTERM"
wait "$pid" || fail "exit status $?"

kept=$(ls Kranter_data2.xml.extern-* 2>/dev/null || true)
[ "$(wc -w <<<"$kept")" -eq 1 ] || fail "the other program's version was not kept once: $kept"
[ "$(stat -c %s "$kept")" -eq 0 ] || fail "the kept version is not the other program's"
rows=$(grep -o '<ROW nr=' Kranter_data2.xml | wc -l)
[ "$rows" -ge $((history + 50)) ] || fail "only $rows headlines written back"
grep -q "Kranter_data2.xml is buiten Kranter veranderd; die versie is bewaard als $kept" Kranter_log.txt ||
  fail "the log does not say what happened"
grep -q "Kranter_data2.xml is buiten Kranter veranderd" out.txt || fail "standard error does not say what happened"
echo "data file emptied by another program while stopped: ok ($rows headlines written back)"
