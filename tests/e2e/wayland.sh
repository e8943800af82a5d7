#!/usr/bin/env bash
# kranter-demo under a headless Weston (no X server at all), against
# dagblik-sim: it runs natively on Wayland; after a refresh the window title
# carries the count of new headlines (read through AT-SPI on a private bus,
# as the task bar would show it); an orderly end keeps the stored position
# (Wayland gives none) and the size; a stored position off every screen is
# stored back on the primary one.
set -euo pipefail
source "$(dirname "$0")/isolate.sh"
if [ -z "${KRANTER_E2E_BUS:-}" ]; then
  exec env KRANTER_E2E_BUS=1 dbus-run-session -- bash "$0" "$@"
fi
exe=$1 sim=$2 port=$3
dir=$(mktemp -d)
trap 'kill -KILL "${pid:-0}" "${sim_pid:-0}" "${weston_pid:-0}" 2>/dev/null || true; rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*"; echo "--- program output"; tail -20 "$dir/out.txt" 2>/dev/null;
         echo "--- weston"; tail -5 "$dir/weston.txt"; exit 1; }

mkdir -m 700 "$dir/runtime"
export XDG_RUNTIME_DIR="$dir/runtime"
unset DISPLAY
weston --backend=headless-backend.so --socket=wayland-kranter --idle-time=0 --width=1280 --height=1024 \
  >"$dir/weston.txt" 2>&1 &
weston_pid=$!
for _ in $(seq 1 100); do [ -S "$XDG_RUNTIME_DIR/wayland-kranter" ] && break; sleep 0.1; done
[ -S "$XDG_RUNTIME_DIR/wayland-kranter" ] || fail "weston did not start"
export WAYLAND_DISPLAY=wayland-kranter QT_QPA_PLATFORM=wayland

dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.freedesktop.DBus.Properties.Set \
  string:org.a11y.Status string:IsEnabled variant:boolean:true >/dev/null

"$sim" --port "$port" --rate 0 --no-glitches >"$dir/sim.txt" 2>&1 &
sim_pid=$!
for _ in $(seq 1 100); do grep -q listening "$dir/sim.txt" && break; sleep 0.1; done
grep -q listening "$dir/sim.txt" || fail "dagblik-sim did not start"

settings() {  # MainTop MainLeft
  cat >"$dir/app/Kranter_inst.xml" <<XML
<?xml version="1.0" standalone="yes"?>  <DATAPACKET Version="2.0"><METADATA><FIELDS><FIELD attrname="naam" fieldtype="string" WIDTH="20"/><FIELD attrname="waarde" fieldtype="string" WIDTH="100"/></FIELDS><PARAMS/></METADATA><ROWDATA><ROW naam="LogLevel" waarde="1"/><ROW naam="MainTop" waarde="$1"/><ROW naam="MainLeft" waarde="$2"/><ROW naam="MainHeight" waarde="600"/><ROW naam="MainWidth" waarde="800"/></ROWDATA></DATAPACKET>
XML
}
stored() { grep -o "<ROW naam=\"$1\" waarde=\"[^\"]*\"/>" "$dir/app/Kranter_inst.xml" | sed 's/.*waarde="\([^"]*\)".*/\1/'; }

run() {
  (cd "$dir/app" && exec "./$(basename "$exe")" >"$dir/out.txt" 2>&1) &
  pid=$!
  for _ in $(seq 1 600); do
    grep -q 'einde Timer1Timer' "$dir/app/Kranter_log.txt" 2>/dev/null && break
    kill -0 "$pid" 2>/dev/null || fail "the program ended early"
    sleep 0.1
  done
  grep -q 'einde Timer1Timer' "$dir/app/Kranter_log.txt" || fail "no refresh cycle within a minute"
}
stop() {
  kill -TERM "$pid"
  for _ in $(seq 1 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$pid" 2>/dev/null && fail "the program did not end on SIGTERM"
  wait "$pid" || fail "exit status $?"
}

mkdir "$dir/app"
cp "$exe" "$dir/app/"
settings 120 140
run
grep -q 'qt.qpa.plugin\|xcb' "$dir/out.txt" && fail "not running on Wayland"
title=$(/usr/bin/python3 - <<'PY'
import sys, time, pyatspi
for _ in range(100):
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == "Kranter":
            for window in app:
                if window is not None and window.getRoleName() == "frame" and window.name.startswith("Kranter"):
                    if window.name != "Kranter":
                        print(window.name); sys.exit(0)
    time.sleep(0.2)
print("(title stayed Kranter)")
PY
)
[[ "$title" =~ ^Kranter\ -\ [0-9]+\ nieuwe\ berichten$ ]] || fail "window title '$title'"
stop
[ "$(stored MainTop)" = 120 ] && [ "$(stored MainLeft)" = 140 ] ||
  fail "stored position $(stored MainTop)/$(stored MainLeft), not the 120/140 it had"
[ "$(stored MainHeight)" = 600 ] && [ "$(stored MainWidth)" = 800 ] || fail "size not kept"

# A position from a platform that made one up: above and left of every screen.
rm -f "$dir/app/Kranter_log.txt"
settings -5000 -30
run
stop
[ "$(stored MainTop)" -ge 0 ] && [ "$(stored MainLeft)" -ge 0 ] ||
  fail "an off-screen position stayed: $(stored MainTop)/$(stored MainLeft)"
echo "wayland: ok ($title)"
