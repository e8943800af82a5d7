#!/usr/bin/env bash
# kranter-demo against dagblik-sim (news site, the maker's service and the ad
# server): with "LogLevel" 1 start-up registers the installation and a
# session, the first refresh cycle runs a second after start and shows a
# banner; after SIGTERM the headlines, the per-category counts, the
# installation number and the log lines of start-up and the cycle are on disk.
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
cd "$dir"
start_until_first_cycle
end_on_sigterm

expected="start programma|einde Formshow|begin Timer1Timer|start ophalen banner|start gegevens Dagblik ophalen|na eerste pagina Dagblik opgehaald te hebben|einde Timer1Timer|einde programma (begin FormCLose)|einde programma (einde FormClose)"
got=$(sed -e 's/\r$//' -e 's/^[^:]*:[0-9]*:[^,]*,[^,]*,//' Kranter_log.txt | paste -sd'|')
[ "$got" = "$expected" ] || fail "log lines: $got"
rows=$(grep -o '<ROW nr="[0-9]*" cat="[0-9]*" onderwerp="[^"]*" status="nieuw"/>' Kranter_data2.xml | wc -l)
[ "$rows" -ge 50 ] || fail "only $rows headlines stored"
grep -q '<ROW cat="[0-9]*" aantal="[1-9][0-9]*" gelezen="0"/>' Kranter_pref.xml || fail "no category counts"
grep -q '<ROW naam="serienummer" waarde="K-[0-9]*"/>' Kranter_inst.xml || fail "no installation number kept"
ls | grep -q '\.journal$' && fail "a journal was left after an orderly end"
status=$(curl -s "http://127.0.0.1:$port/_sim/status")
grep -qx 'bannerblock_nee 1' <<<"$status" || fail "banner not reported shown: $status"
grep -qx 'ads_images 1' <<<"$status" || fail "banner picture not fetched: $status"
# Every log line carries the installation number; lines after start-up the session too.
grep -q ':K-[0-9]*,S-[0-9]*,einde Timer1Timer' Kranter_log.txt || fail "numbers missing from the log"
echo "refresh cycle against dagblik-sim: ok ($rows headlines)"
