#!/usr/bin/env bash
# The longest stand-still of the window's main loop while a 5 MB project is saved and while a
# connect card is written onto a slow card (a loop card whose writes are held to 256 KiB/s), with
# the commands handed off the loop as the program does, against running them on the loop itself.
set -euo pipefail
: "${BUILD:?}"
work="$(mktemp -d /var/tmp/vansig-bench-stall-XXXXXX)"
dev=""; throttle=""
cleanup() {
  [ -n "$throttle" ] && echo "$throttle 0" > /sys/fs/cgroup/blkio/blkio.throttle.write_bps_device 2>/dev/null
  umount "$work/mnt" 2>/dev/null || umount -l "$work/mnt" 2>/dev/null || true
  [ -n "$dev" ] && losetup -d "$dev" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/mnt" "$work/data"

label=()
if [ "$(id -u)" = 0 ] && [ -e /dev/loop-control ]; then
  truncate -s 64M "$work/card.img"
  mkfs.exfat -L STALL "$work/card.img" >/dev/null
  dev=$(losetup --find --show "$work/card.img")
  if grep -qw exfat /proc/filesystems; then mount -t exfat "$dev" "$work/mnt"; else mount.exfat-fuse "$dev" "$work/mnt"; fi
  # A slow card: the loop device's writes are held to 256 KiB/s where the machine allows it.
  majmin=$(lsblk -dno MAJ:MIN "$dev" | tr -d ' ')
  if echo "$majmin 262144" > /sys/fs/cgroup/blkio/blkio.throttle.write_bps_device 2>/dev/null; then
    throttle="$majmin"; echo "main-loop-stall: the card's writes are held to 256 KiB/s" >&2
  else
    echo "main-loop-stall: this machine cannot slow the card down; it writes at loop speed" >&2
  fi
  label=(STALL)
else
  echo "main-loop-stall: no card part (loop devices need root)" >&2
fi

out=$(VANSIG_LOOP_CARDS=1 "$BUILD/bench_main_loop_stall" "$work/data" 5000000 "${label[@]}")
echo "$out" >&2
ours=$(echo "$out" | sed -n 's/.*ours_ms=\([0-9.]*\).*/\1/p' | sort -n | tail -1)
base=$(echo "$out" | sed -n 's/.*baseline_ms=\([0-9.]*\).*/\1/p' | sort -n | tail -1)
printf 'main-loop-stall: %.1f ms, baseline %.1f ms, ratio %.3f (goal 0.25)\n' "$ours" "$base" \
  "$(awk "BEGIN { printf \"%.4f\", $ours / $base }")"
