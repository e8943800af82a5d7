#!/usr/bin/env bash
# kranter-demo with a history of 300,000 headlines, killed (SIGKILL) at a
# random moment of its final save, then started again: every start must come
# up whole (no crash, the history all there), and the run after it must end
# in order. TRIALS (the fourth argument, default 3) sets how many times.
set -euo pipefail
source "$(dirname "$0")/isolate.sh"
source "$(dirname "$0")/common.sh"
exe=$1 sim=$2 port=$3 trials=${4:-3}
dir=$(mktemp -d)
trap 'kill -KILL "${pid:-0}" "${sim_pid:-0}" 2>/dev/null || true; rm -rf "$dir"' EXIT
fail() { echo "FAIL (trial $trial): $*"; echo "--- log"; cat "$dir/Kranter_log.txt" 2>/dev/null || true;
         echo "--- program output"; tail -20 "$dir/out.txt"; exit 1; }
trial=0

start_sim --rate 1 --no-glitches

cp "$exe" "$dir/"
write_logging_settings "$dir/Kranter_inst.xml"
history=300000
write_history "$dir/Kranter_data2.xml" "$history" 0
cd "$dir"

# The number of headlines in the data file: it alone must hold the history.
rows() { grep -o '<ROW nr=' Kranter_data2.xml | wc -l; }

for trial in $(seq 1 "$trials"); do
  start_until_first_cycle
  kill -TERM "$pid"
  for _ in $(seq 1 100); do grep -q 'einde FormClose' Kranter_log.txt && break; sleep 0.01; done
  # Somewhere in the save of about 60 MB, or just before or after it.
  sleep "0.$(printf '%03d' $((RANDOM % 400)))"
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  [ "$(rows)" -ge "$history" ] || fail "the data file lost rows: $(rows)"
done
start_until_first_cycle
end_on_sigterm
[ "$(rows)" -ge "$history" ] || fail "the data file lost rows: $(rows)"
ls | grep -q '\.journal$' && fail "a journal was left after an orderly end"
echo "killed during the final save $trials times: every start came up whole ($(rows) headlines)"
