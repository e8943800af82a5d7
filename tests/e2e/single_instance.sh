#!/usr/bin/env bash
# Two starts of kranter-demo in one directory under the test command's X
# server: the window carries the desktop entry's class and an icon; the second
# start touches no file, makes the first window active, ends its launch
# feedback and exits 0; the first ends in order and leaves its files. A copy
# in another directory runs beside it, and a start after a first instance
# killed with SIGKILL runs normally.
set -euo pipefail
exe=$1
desktop_entry=$2
name=$(basename "$exe")
dir=$(mktemp -d)
other=$(mktemp -d)
logs=$(mktemp -d)  # outside the data directories, whose entries are compared
pids=()
trap 'for p in "${pids[@]}"; do kill -KILL "$p" 2>/dev/null || true; done; rm -rf "$dir" "$other" "$logs"' EXIT
cp "$exe" "$dir/"
cp "$exe" "$other/"

fail() { echo "FAIL: $*"; for f in "$logs"/*.txt; do echo "--- $f"; tail -5 "$f"; done; exit 1; }
source "$(dirname "$0")/common.sh"

# Starts the copy in directory $1 (output to $2.txt) and sets $started.
start() {
  (cd "$1" && exec "./$name" >"$logs/$2.txt" 2>&1) &
  started=$!
  pids+=("$started")
}

# The id of the main window of process $1, once it is shown.
main_window() {
  local id=""
  for _ in $(seq 1 600); do
    id=$(xdotool search --all --onlyvisible --pid "$1" --name '^Kranter$' 2>/dev/null | head -1 || true)
    [ -n "$id" ] && break
    kill -0 "$1" 2>/dev/null || fail "process $1 ended before showing its window"
    sleep 0.1
  done
  [ -n "$id" ] || fail "process $1 showed no window"
  echo "$id"
}

snapshot() { (cd "$dir" && find . -printf '%p %s %T@ %i %m\n' | sort); }

start "$dir" first
first=$started
win=$(main_window "$first")

class=$(xprop -id "$win" WM_CLASS | sed -E 's/.*, "([^"]*)"$/\1/')
expected=$(sed -n 's/^StartupWMClass=//p' "$desktop_entry")
[ "$class" = "$expected" ] || fail "window class '$class', the desktop entry says '$expected'"
# The icon reaches the window manager at the sizes the package installs.
xprop -id "$win" _NET_WM_ICON >"$logs/icon.txt"
grep -aq 'Icon (128 x 128)' "$logs/icon.txt" || fail "the window carries no application icon"

start "$other" other
beside=$started
main_window "$beside" >/dev/null

root=$(xwininfo -root | awk '/Window id:/ {print $4}')
xdotool windowfocus "$root"
[ "$(xdotool getwindowfocus -f)" != "$win" ] || fail "the focus did not move away"
before=$(snapshot)

# The second start comes from a launcher that waits for its startup notification.
xev -root -event property >"$logs/root-events.txt" 2>&1 &
xev=$!
pids+=("$xev")
sleep 0.3
set +e
(cd "$dir" && DESKTOP_STARTUP_ID=launcher_TIME1234 timeout 20 "./$name" >"$logs/second.txt" 2>&1)
status=$?
set -e
[ "$status" = 0 ] || fail "the second start ended with status $status"
sleep 0.3
kill "$xev"
grep -q '_NET_STARTUP_INFO_BEGIN' "$logs/root-events.txt" || fail "the second start left the launch feedback running"
[ "$(snapshot)" = "$before" ] || fail "the second start touched a file: $(diff <(echo "$before") <(snapshot))"
for _ in $(seq 1 50); do
  [ "$(xdotool getwindowfocus -f)" = "$win" ] && break
  sleep 0.1
done
[ "$(xdotool getwindowfocus -f)" = "$win" ] || fail "the first window was not made active"

kill -0 "$beside" 2>/dev/null || fail "the copy in another directory did not keep running"
end_on_sigterm "$beside"
[ -s "$other/Kranter_inst.xml" ] || fail "the other copy left no settings file"
end_on_sigterm "$first"
for f in Kranter_data2.xml Kranter_pref.xml Kranter_inst.xml; do
  grep -q '</DATAPACKET>$' "$dir/$f" || fail "$f missing or incomplete after the first instance's end"
done
ls "$dir" | grep -q '\.tmp-' && fail "a temporary file was left"

# A killed first instance leaves no lock behind.
start "$dir" killed
killed=$started
main_window "$killed" >/dev/null
kill -KILL "$killed"
wait "$killed" 2>/dev/null || true
echo "left by the killed run" >"$dir/Kranter_log.txt"
start "$dir" after
after=$started
main_window "$after" >/dev/null
sleep 1
kill -0 "$after" 2>/dev/null || fail "the start after a killed instance did not keep running"
[ -s "$dir/Kranter_log.txt" ] && fail "the start after a killed instance did not run start-up (log not emptied)"
end_on_sigterm "$after"
echo "single instance: ok"
