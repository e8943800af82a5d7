#!/usr/bin/env bash
# Two kranter-demo installations sharing through two real Syncthing instances:
# a headline read on the first shows as read on the second. Everything runs in
# a network namespace of its own with only loopback; Syncthing listens on
# 127.0.0.1 with static peer addresses, and global and local discovery,
# relays, NAT traversal (UPnP and STUN), usage and crash reporting and
# upgrades are all off, so nothing could leave this machine even outside it.
set -euo pipefail
source "$(dirname "$0")/isolate.sh"
exe=$1 sim=$2 port=$3
# Without a namespace of its own the test does not run: skipped, never run open.
[ -n "${KRANTER_E2E_ISOLATED:-}" ] || { echo "SKIP: no network namespace"; exit 77; }
command -v syncthing >/dev/null || { echo "SKIP: syncthing is not installed (scripts/setup)"; exit 77; }

root=$(mktemp -d /tmp/kranter-share-XXXXXX)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill -KILL "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$root"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  for n in a b; do
    echo "--- kranter $n log"; cat "$root/$n/Kranter_log.txt" 2>/dev/null || true
    echo "--- syncthing $n"; tail -20 "$root/st-$n.log" 2>/dev/null || true
    echo "--- share $n"; ls -la "$root/share-$n" 2>/dev/null || true
  done
  exit 1
}

"$sim" --port "$port" --rate 0 --no-glitches >"$root/sim.txt" 2>&1 &
pids+=($!)
for _ in $(seq 1 100); do grep -q listening "$root/sim.txt" && break; sleep 0.1; done
grep -q listening "$root/sim.txt" || fail "dagblik-sim did not start"

# Two Syncthing devices, each knowing the other at a fixed loopback address.
declare -A id listen gui
listen[a]=22001 listen[b]=22002 gui[a]=8384 gui[b]=8385
for n in a b; do
  syncthing generate --home="$root/st-$n" --no-default-folder >/dev/null 2>&1
  id[$n]=$(syncthing serve --home="$root/st-$n" --device-id)
  mkdir -p "$root/share-$n/.stfolder"
done
write_config() {  # own name, peer name
  local me=$1 peer=$2
  cat >"$root/st-$me/config.xml" <<XML
<configuration version="36">
    <folder id="kranter" label="kranter" path="$root/share-$me" type="sendreceive" rescanIntervalS="3600" fsWatcherEnabled="true" fsWatcherDelayS="1" ignorePerms="false" autoNormalize="true">
        <device id="${id[$me]}" introducedBy=""></device>
        <device id="${id[$peer]}" introducedBy=""></device>
        <minDiskFree unit="%">0</minDiskFree>
    </folder>
    <device id="${id[$me]}" name="$me" compression="metadata" introducer="false">
        <address>dynamic</address>
    </device>
    <device id="${id[$peer]}" name="$peer" compression="metadata" introducer="false">
        <address>tcp://127.0.0.1:${listen[$peer]}</address>
    </device>
    <gui enabled="true" tls="false" debugging="false">
        <address>127.0.0.1:${gui[$me]}</address>
        <apikey>kranter-e2e-$me</apikey>
    </gui>
    <options>
        <listenAddress>tcp://127.0.0.1:${listen[$me]}</listenAddress>
        <globalAnnounceEnabled>false</globalAnnounceEnabled>
        <localAnnounceEnabled>false</localAnnounceEnabled>
        <relaysEnabled>false</relaysEnabled>
        <natEnabled>false</natEnabled>
        <stunKeepaliveStartS>0</stunKeepaliveStartS>
        <stunKeepaliveMinS>0</stunKeepaliveMinS>
        <startBrowser>false</startBrowser>
        <urAccepted>-1</urAccepted>
        <urSeen>3</urSeen>
        <autoUpgradeIntervalH>0</autoUpgradeIntervalH>
        <crashReportingEnabled>false</crashReportingEnabled>
        <announceLANAddresses>false</announceLANAddresses>
        <minHomeDiskFree unit="%">0</minHomeDiskFree>
    </options>
</configuration>
XML
}
write_config a b
write_config b a
for n in a b; do
  HOME="$root/st-$n" STNODEFAULTFOLDER=1 STNOUPGRADE=1 \
    syncthing serve --home="$root/st-$n" --no-browser --no-restart --no-upgrade \
    --logfile="$root/st-$n.log" >/dev/null 2>&1 &
  pids+=($!)
done

# Two installations, each pointing at its own Syncthing folder.
start_kranter() {  # name
  local n=$1
  mkdir -p "$root/$n"
  cp "$exe" "$root/$n/"
  cat >"$root/$n/Kranter_inst.xml" <<XML
<?xml version="1.0" standalone="yes"?>  <DATAPACKET Version="2.0"><METADATA><FIELDS><FIELD attrname="naam" fieldtype="string" WIDTH="20"/><FIELD attrname="waarde" fieldtype="string" WIDTH="100"/></FIELDS><PARAMS/></METADATA><ROWDATA><ROW naam="LogLevel" waarde="1"/><ROW naam="Synchronisatiemap" waarde="$root/share-$n"/></ROWDATA></DATAPACKET>
XML
  (cd "$root/$n" && exec "./$(basename "$exe")" >"$root/$n/out.txt" 2>&1) &
  pids+=($!)
  eval "pid_$n=$!"
}
start_kranter a
start_kranter b
for n in a b; do
  for _ in $(seq 1 600); do
    grep -q 'einde Timer1Timer' "$root/$n/Kranter_log.txt" 2>/dev/null && break
    sleep 0.1
  done
  grep -q 'einde Timer1Timer' "$root/$n/Kranter_log.txt" 2>/dev/null || fail "no refresh cycle on $n"
done

# a's log reaches b's folder. Its name comes from a's id file: by now the
# folder may hold b's log too.
log_a="$(head -c 16 "$root/a/Kranter_sync.id" 2>/dev/null || true).kranter"
[ -f "$root/share-a/$log_a" ] || fail "installation a wrote no log in its folder"
in_step() { [ -f "$root/share-b/$log_a" ] && cmp -s "$root/share-a/$log_a" "$root/share-b/$log_a"; }
for _ in $(seq 1 600); do in_step && break; sleep 0.1; done
in_step || fail "Syncthing did not carry a's log to b"

# Read the first new headline on a: Enter on the list, which has the focus.
win=$(xdotool search --all --onlyvisible --pid "$pid_a" --name '^Kranter' 2>/dev/null | head -1 || true)
[ -n "$win" ] || fail "no window of installation a"
xdotool windowfocus --sync "$win"
size_before=$(stat -c %s "$root/share-a/$log_a")
xdotool key --window "$win" Return
for _ in $(seq 1 100); do [ "$(stat -c %s "$root/share-a/$log_a")" -gt "$size_before" ] && break; sleep 0.1; done
[ "$(stat -c %s "$root/share-a/$log_a")" -gt "$size_before" ] || fail "the read did not reach a's log at once"
for _ in $(seq 1 600); do in_step && break; sleep 0.1; done
in_step || fail "Syncthing did not carry the read to b"
# b merges on the folder's change notice (or its look every few seconds).
sleep 6

stop() {  # name
  local p
  p=$(eval echo "\$pid_$1")
  kill -TERM "$p"
  for _ in $(seq 1 300); do kill -0 "$p" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$p" 2>/dev/null && fail "$1 did not end on SIGTERM"
  return 0
}
stop a
stop b

read_rows=$(grep -o '<ROW nr="[0-9]*" cat="[0-9]*" onderwerp="[^"]*" status="gelezen"/>' "$root/a/Kranter_data2.xml" || true)
[ "$(wc -l <<<"$read_rows")" -eq 1 ] && [ -n "$read_rows" ] || fail "a should hold one read headline: $read_rows"
grep -qF "$read_rows" "$root/b/Kranter_data2.xml" || fail "the headline read on a is not read on b: $read_rows"
grep -q 'synchronisatie: ' "$root/a/Kranter_log.txt" "$root/b/Kranter_log.txt" && fail "a refusal was logged"
# Nothing facing outward was started: Syncthing logs each of these when it runs.
grep -hiE 'relay|discover|upnp|nat-pmp|stun|usage report|crash report|automatic upgrade' "$root"/st-*.log &&
  fail "Syncthing started an outside-facing service"
echo "sharing through Syncthing: ok ($read_rows)"
