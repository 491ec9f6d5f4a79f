#!/usr/bin/env bash
# stage_media of a 1 GiB library file: by hard link (goal under 5 ms, against copying it with cp),
# and onto a stage on another file system (a copy, against cp onto the same file system).
set -euo pipefail
: "${BUILD:?}"
work="$(mktemp -d /var/tmp/vansig-bench-XXXXXX)"
mnt=""
cleanup() { [ -n "$mnt" ] && umount "$mnt" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT

data="$work/data"
mkdir -p "$data/library" "$data/stage"
lib="$data/library/$(printf 'ab%.0s' $(seq 32)).mp4"
head -c $((1024 * 1024 * 1024)) /dev/urandom >"$lib"
cat "$lib" >/dev/null  # both sides read from a warm cache

ms_of() { local t0 t1; t0=$(date +%s%N); "$@"; t1=$(date +%s%N); echo "scale=3; ($t1 - $t0) / 1000000" | bc; }
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR + 1) / 2)]}'; }

link_ms=$("$BUILD/bench_stage_media" "$data" "$lib" 9)
cp_ms=$(for i in 1 2 3; do ms_of cp "$lib" "$work/cp-$i.mp4"; rm -f "$work/cp-$i.mp4"; done | median)
echo "hard link: stage_media $link_ms ms; cp of the same file $cp_ms ms" >&2

data2="$work/data2"
mkdir -p "$data2/library" "$data2/stage"
ln "$lib" "$data2/library/"
if [ "$(id -u)" = 0 ] && mount -t tmpfs -o size=4g tmpfs "$data2/stage" 2>/dev/null; then
  mnt="$data2/stage"
  # The library stays on the disk; the stage lies on the tmpfs, so no link can be made.
  copy_ms=$("$BUILD/bench_stage_media" "$data2" "$data2/library/$(basename "$lib")" 3)
  rm -rf "${mnt:?}"/*
  cpx_ms=$(for i in 1 2 3; do ms_of cp "$lib" "$mnt/cp.mp4"; rm -f "$mnt/cp.mp4"; done | median)
  echo "across file systems: stage_media (a flushed copy) $copy_ms ms; cp $cpx_ms ms; ratio $(echo "scale=2; $copy_ms / $cpx_ms" | bc)" >&2
else
  echo "across file systems: skipped because a tmpfs could not be mounted (needs root)" >&2
fi

ratio=$(printf "%.5f" "$(echo "$link_ms / $cp_ms" | bc -l)")
echo "stage-media: $link_ms ms, baseline $cp_ms ms, ratio $ratio (goal under 5 ms absolute)"
