#!/usr/bin/env bash
# export_folder of a show of about 300 MiB (30 JPEG-sized pictures and two large videos), against
# copying the same files with cp -r, then sync, then sha256sum of the copies.
set -euo pipefail
: "${BUILD:?}"
work="$(mktemp -d /var/tmp/vansig-bench-XXXXXX)"
trap 'rm -rf "$work"' EXIT
data="$work/data"
mkdir -p "$data/library" "$work/export" "$work/plain"

files=()
for i in $(seq 30); do
  f="$data/library/picture-$i.jpg"
  head -c $((400000 + i * 20000)) /dev/urandom >"$f"
  files+=("$f")
done
for i in 1 2; do
  f="$data/library/video-$i.mp4"
  head -c $((140 * 1024 * 1024)) /dev/urandom >"$f"
  files+=("$f")
done
total_mib=$(du -cm "${files[@]}" | tail -1 | cut -f1)
sync

ours=$("$BUILD/bench_export" "$data" "$work/export" 3 "${files[@]}")
stage_dir=$(ls -d "$data/stage"/s*)

runs=()
for i in 1 2 3; do
  rm -rf "$work/plain/VANTOR_SIGNAGE"; sync
  t0=$(date +%s%N)
  cp -r "$stage_dir" "$work/plain/VANTOR_SIGNAGE" && sync && sha256sum "$work/plain/VANTOR_SIGNAGE"/* >/dev/null
  t1=$(date +%s%N)
  runs+=("$(echo "scale=1; ($t1 - $t0) / 1000000" | bc)")
done
base=$(printf '%s\n' "${runs[@]}" | sort -n | sed -n 2p)

echo "a show of $total_mib MiB in $(ls "$stage_dir" | wc -l) files" >&2
ratio=$(printf "%.2f" "$(echo "$ours / $base" | bc -l)")
echo "export: $ours ms, baseline $base ms, ratio $ratio (goal 1.5)"
