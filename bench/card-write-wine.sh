#!/usr/bin/env bash
# card_write under Wine of a 300 MiB show (30 picture-sized files and two large videos) onto an
# exFAT card given a removable letter in Wine (host/tests/wine_card.bash), against a small Windows
# program doing copy + flush + unbuffered read-back into SHA-256 with the same Windows calls.
set -euo pipefail
: "${BUILD:?}" "${ROOT:?}"
. "$ROOT/host/tests/wine_card.bash"
why=$(wine_card_why_not)
if [ -n "$why" ]; then echo "card-write-wine: skipped because $why"; exit 0; fi
trap wine_card_down EXIT
wine_card_up "$(mktemp -d /var/tmp/vansig-bench-wine-XXXXXX)" 1G
work=$WINE_CARD_WORK
mkdir -p "$work/show" "$work/data"
for i in $(seq -w 1 30); do head -c $((3 * 1024 * 1024)) /dev/urandom >"$work/show/0$i.jpg"; done
head -c $((105 * 1024 * 1024)) /dev/urandom >"$work/show/031.mp4"
head -c $((105 * 1024 * 1024)) /dev/urandom >"$work/show/032.mp4"
cat "$work"/show/* >/dev/null  # both sides read the show from a warm cache

clear_card() { rm -rf "$work/mnt"/* "$work/data"; mkdir -p "$work/data"; sync; }
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR + 1) / 2)]}'; }
win() { "$WINE" "$@" 2>>"$work/wine.log"; }
"$WINESERVER" -p 2>/dev/null || true  # one server for every run: its start is not what is measured

ours=(); base=()
for round in 1 2 3; do
  clear_card
  ours+=("$(win "$BUILD/windows/bench_card_write_win.exe" "$(wine_path "$work/data")" "$(wine_path "$work/show")" "$WINE_CARD_LETTER" | tr -d '\r')")
  clear_card
  base+=("$(win "$BUILD/windows/bench_copy_readback_win.exe" "$(wine_path "$work/show")" "$WINE_CARD_LETTER" | tr -d '\r')")
done
for ms in "${ours[@]}" "${base[@]}"; do
  [[ $ms =~ ^[0-9]+(\.[0-9]+)?$ ]] || { echo "card-write-wine: a run failed:" >&2; cat "$work/wine.log" >&2; exit 1; }
done
o=$(printf '%s\n' "${ours[@]}" | median)
b=$(printf '%s\n' "${base[@]}" | median)
echo "card-write-wine on exFAT (exfat-fuse) under Wine: ours ${ours[*]} ms; baseline ${base[*]} ms" >&2
echo "card-write-wine: $o ms, baseline $b ms, ratio $(printf "%.3f" "$(echo "$o / $b" | bc -l)") (goal 1.15)"
