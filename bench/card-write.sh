#!/usr/bin/env bash
# card_write of a 300 MiB show (30 picture-sized files and two large videos) onto a loop-mounted
# card, against cp -r + sync + reading every copy back with dd iflag=direct into sha256sum.
set -euo pipefail
: "${BUILD:?}"
if [ "$(id -u)" != 0 ]; then echo "card-write: skipped because loop devices need root"; exit 0; fi
work="$(mktemp -d /var/tmp/vansig-bench-XXXXXX)"
dev=""
cleanup() {
  umount "$work/mnt" 2>/dev/null || umount -l "$work/mnt" 2>/dev/null || true
  [ -n "$dev" ] && losetup -d "$dev" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/show" "$work/mnt" "$work/data"
for i in $(seq -w 1 30); do head -c $((3 * 1024 * 1024)) /dev/urandom >"$work/show/0$i.jpg"; done
head -c $((105 * 1024 * 1024)) /dev/urandom >"$work/show/031.mp4"
head -c $((105 * 1024 * 1024)) /dev/urandom >"$work/show/032.mp4"
cat "$work"/show/* >/dev/null  # both sides read the show from a warm cache

truncate -s 1G "$work/card.img"
if grep -qw vfat /proc/filesystems; then
  kind=FAT32; mkfs.vfat -F 32 -n BENCH -i 1234ABCD "$work/card.img" >/dev/null
  dev=$(losetup --find --show "$work/card.img"); mount -t vfat "$dev" "$work/mnt"
else
  # This kernel has no FAT driver; exFAT through exfat-fuse stands in.
  kind=exFAT; mkfs.exfat -L BENCH "$work/card.img" >/dev/null
  dev=$(losetup --find --show "$work/card.img")
  if grep -qw exfat /proc/filesystems; then mount -t exfat "$dev" "$work/mnt"; else mount.exfat-fuse "$dev" "$work/mnt"; fi
fi

clear_card() { rm -rf "$work/mnt"/* ; sync; }
ms_of() { local t0 t1; t0=$(date +%s%N); "$@" >/dev/null; t1=$(date +%s%N); echo "scale=1; ($t1 - $t0) / 1000000" | bc; }
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR + 1) / 2)]}'; }
baseline() {
  cp -r "$work/show" "$work/mnt/copy" && sync
  for f in "$work/mnt/copy"/*; do dd if="$f" iflag=direct bs=1M status=none | sha256sum; done
}

ours=(); base=()
for round in 1 2 3; do
  clear_card
  ours+=("$("$BUILD/bench_card_write" "$work/data" "$work/show" "$work/mnt")")
  clear_card
  base+=("$(ms_of baseline)")
done
o=$(printf '%s\n' "${ours[@]}" | median)
b=$(printf '%s\n' "${base[@]}" | median)
echo "card-write on $kind: ours ${ours[*]} ms; baseline ${base[*]} ms" >&2
echo "card-write: $o ms, baseline $b ms, ratio $(printf "%.3f" "$(echo "$o / $b" | bc -l)") (goal 1.15)"
