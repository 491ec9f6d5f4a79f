#!/usr/bin/env bash
# A small direct command (app_info) through the loopback server of a Windows program under Wine,
# median and p99, against an empty fetch from the same server, from a native client on Linux.
set -euo pipefail
: "${BUILD:?}" "${ROOT:?}"
WINE=/usr/lib/wine/wine64
if [ ! -x "$WINE" ]; then echo "ipc-roundtrip-wine: skipped because Wine ($WINE) is not installed"; exit 0; fi
work="$(mktemp -d /tmp/vansig-bench-ipc-wine.XXXXXX)"
export WINEPREFIX="$work/prefix" WINEDEBUG=-all
mkdir -p "$WINEPREFIX" "$work/data"
server=""
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null || true
  /usr/lib/wine/wineserver -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
mkfifo "$work/in"
"$WINE" "$BUILD/windows/bench_loopback_serve_win.exe" 'Z:'"${work//\//\\}"'\data' <"$work/in" >"$work/out" 2>"$work/err" &
server=$!
exec 3>"$work/in"  # the server serves until this closes
address=""
for _ in $(seq 600); do
  address=$(head -1 "$work/out" 2>/dev/null | tr -d '\r')
  [ -n "$address" ] && break
  kill -0 "$server" 2>/dev/null || { cat "$work/err" >&2; exit 1; }
  sleep 0.1
done
[ -n "$address" ] || { echo "ipc-roundtrip-wine: the server did not start" >&2; cat "$work/err" >&2; exit 1; }
read -r cm cp em ep < <(python3 "$ROOT/bench/ipc_roundtrip_client.py" "$address" 2000)
exec 3>&-
echo "ipc-roundtrip-wine detail: app_info over /ipc/ median $cm ms p99 $cp ms; empty fetch median $em ms p99 $ep ms" >&2
echo "ipc-roundtrip-wine: $cm ms, baseline $em ms, ratio $(printf "%.2f" "$(echo "$cm / $em" | bc -l)") (goal 3)"
