# Sourced by end-to-end scripts after isolate.sh. They set `exe`, `sim`,
# `port`, `dir` and a `fail` function first; these steps use them, and
# start_until_first_cycle and end_on_sigterm share `pid`.

# Starts dagblik-sim on $port with the arguments given; sets sim_pid.
start_sim() {
  "$sim" --port "$port" "$@" >"$dir/sim.txt" 2>&1 &
  sim_pid=$!
  for _ in $(seq 1 100); do grep -q listening "$dir/sim.txt" && break; sleep 0.1; done
  grep -q listening "$dir/sim.txt" || { cat "$dir/sim.txt"; fail "dagblik-sim did not start"; }
}

# A settings file with the activity log switched on.
write_logging_settings() {  # file
  cat >"$1" <<'XML'
<?xml version="1.0" standalone="yes"?>  <DATAPACKET Version="2.0"><METADATA><FIELDS><FIELD attrname="naam" fieldtype="string" WIDTH="20"/><FIELD attrname="waarde" fieldtype="string" WIDTH="100"/></FIELDS><PARAMS/></METADATA><ROWDATA><ROW naam="LogLevel" waarde="1"/></ROWDATA></DATAPACKET>
XML
}

# A headlines file of `rows` read headlines, nr 900001 up (above what the
# simulator hands out), each text padded with `pad` letters.
write_history() {  # file rows pad
  awk -v n="$2" -v padding="$3" 'BEGIN {
    printf "<?xml version=\"1.0\" standalone=\"yes\"?>  <DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
    printf "<FIELD attrname=\"nr\" fieldtype=\"i4\"/><FIELD attrname=\"cat\" fieldtype=\"i4\"/>"
    printf "<FIELD attrname=\"onderwerp\" fieldtype=\"string\" WIDTH=\"200\"/>"
    printf "<FIELD attrname=\"status\" fieldtype=\"string\" WIDTH=\"10\"/></FIELDS><PARAMS/></METADATA><ROWDATA>"
    pad = padding > 0 ? sprintf("%" padding "s", "") : ""; gsub(/ /, "k", pad)
    for (i = 1; i <= n; i++)
      printf "<ROW nr=\"%d\" cat=\"%d\" onderwerp=\"oud bericht &amp; nummer %d%s\" status=\"gelezen\"/>", 900000 + i, 1 + i % 8, i, pad
    printf "</ROWDATA></DATAPACKET>"
  }' >"$1"
}

# Starts the copy of $exe in the current directory and waits for its first
# refresh cycle to end; sets pid.
start_until_first_cycle() {
  rm -f Kranter_log.txt  # a last run's lines would tell of a cycle too soon
  "./$(basename "$exe")" >"$dir/out.txt" 2>&1 &
  pid=$!
  for _ in $(seq 1 600); do
    grep -q 'einde Timer1Timer' Kranter_log.txt 2>/dev/null && return 0
    if ! kill -0 "$pid" 2>/dev/null; then
      local status=0
      wait "$pid" || status=$?
      fail "the program ended early (status $status)"
    fi
    sleep 0.1
  done
  fail "no refresh cycle within a minute"
}

# Ends the program (process $1, or $pid) with SIGTERM, as a session's end
# does, and fails unless it is gone within 30 s with status 0.
end_on_sigterm() {  # [pid]
  local p=${1:-$pid}
  kill -TERM "$p"
  for _ in $(seq 1 300); do kill -0 "$p" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$p" 2>/dev/null && fail "process $p did not end on SIGTERM"
  wait "$p" || fail "process $p ended with status $?"
}
