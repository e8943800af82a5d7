#!/usr/bin/env bash
# kranter-demo after a refresh against dagblik-sim, read from outside as a
# screen reader reads it: on a private session bus with the AT-SPI registry,
# screen reading switched on as Orca switches it on, keys typed with xdotool
# (screen_reader.py says what is checked).
set -euo pipefail
source "$(dirname "$0")/isolate.sh"
source "$(dirname "$0")/common.sh"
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

start_sim --rate 0 --no-glitches

cp "$exe" "$dir/"
write_logging_settings "$dir/Kranter_inst.xml"
cd "$dir"
start_until_first_cycle
# No window manager runs: the window is given the keyboard as one would.
win=$(xdotool search --all --onlyvisible --pid "$pid" --name '^Kranter' | head -1)
[ -n "$win" ] || fail "no window"
xdotool windowfocus --sync "$win"

/usr/bin/python3 "$here/screen_reader.py" || fail "read from outside"

end_on_sigterm
