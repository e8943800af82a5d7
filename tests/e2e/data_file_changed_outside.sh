#!/usr/bin/env bash
# kranter-demo with a long history (a data file of 17 MB) against dagblik-sim:
# after its first refresh cycle the program is stopped (SIGSTOP) and another
# program empties its data file, which must go through at once; the program
# goes on when continued, ends on SIGTERM with status 0, keeps the other
# program's version beside its own and writes every headline back.
set -euo pipefail
source "$(dirname "$0")/isolate.sh"
source "$(dirname "$0")/common.sh"
exe=$1 sim=$2 port=$3
dir=$(mktemp -d)
trap 'kill -KILL "${pid:-0}" "${sim_pid:-0}" 2>/dev/null || true; rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*"; echo "--- log"; cat "$dir/Kranter_log.txt" 2>/dev/null || true;
         echo "--- program output"; tail -20 "$dir/out.txt"; exit 1; }

start_sim --rate 0 --no-glitches

cp "$exe" "$dir/"
write_logging_settings "$dir/Kranter_inst.xml"
history=100000
write_history "$dir/Kranter_data2.xml" "$history" 150
[ "$(stat -c %s "$dir/Kranter_data2.xml")" -gt $((16 << 20)) ] || fail "the history is smaller than meant"

cd "$dir"
start_until_first_cycle

kill -STOP "$pid"
# GNU truncate does not wait (O_NONBLOCK): nothing of Kranter's may hold the file.
timeout 5 truncate -s 0 Kranter_data2.xml || fail "another program could not empty the data file"
kill -CONT "$pid"
sleep 1
kill -0 "$pid" 2>/dev/null || fail "the program ended after its data file was emptied"
end_on_sigterm

kept=$(ls Kranter_data2.xml.extern-* 2>/dev/null || true)
[ "$(wc -w <<<"$kept")" -eq 1 ] || fail "the other program's version was not kept once: $kept"
[ "$(stat -c %s "$kept")" -eq 0 ] || fail "the kept version is not the other program's"
rows=$(grep -o '<ROW nr=' Kranter_data2.xml | wc -l)
[ "$rows" -ge $((history + 50)) ] || fail "only $rows headlines written back"
grep -q "Kranter_data2.xml is buiten Kranter veranderd; die versie is bewaard als $kept" Kranter_log.txt ||
  fail "the log does not say what happened"
grep -q "Kranter_data2.xml is buiten Kranter veranderd" out.txt || fail "standard error does not say what happened"
echo "data file emptied by another program while stopped: ok ($rows headlines written back)"
