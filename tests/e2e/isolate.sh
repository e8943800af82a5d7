# Sourced first by each end-to-end script: runs the rest of the script in a
# network namespace of its own where it can, so that kranter-demo's compiled-in
# port meets only this test's simulator (never a demo someone runs beside it),
# and this test's simulator never takes the port from anyone. The display is
# reached through its socket file, which the namespace does not hide.
if [ -z "${KRANTER_E2E_ISOLATED:-}" ] && unshare --net true 2>/dev/null; then
  exec env KRANTER_E2E_ISOLATED=1 unshare --net bash "$0" "$@"
fi
if [ -n "${KRANTER_E2E_ISOLATED:-}" ]; then
  ip link set lo up
fi
