#!/usr/bin/env bash
# drives_list with four cards mounted: median milliseconds per call (goal under 20 ms), against
# reading /proc/self/mountinfo once.
set -euo pipefail
: "${BUILD:?}"
if [ "$(id -u)" != 0 ]; then echo "drives-list: skipped because loop devices need root"; exit 0; fi
work="$(mktemp -d /var/tmp/vansig-bench-XXXXXX)"
devs=()
cleanup() {
  for i in 1 2 3 4; do umount "$work/mnt$i" 2>/dev/null || umount -l "$work/mnt$i" 2>/dev/null || true; done
  for d in "${devs[@]}"; do losetup -d "$d" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

for i in 1 2 3 4; do
  mkdir -p "$work/mnt$i"
  truncate -s 64M "$work/card$i.img"
  if grep -qw vfat /proc/filesystems; then
    mkfs.vfat -F 32 -n "CARD$i" "$work/card$i.img" >/dev/null
    d=$(losetup --find --show "$work/card$i.img"); devs+=("$d"); mount -t vfat "$d" "$work/mnt$i"
  else
    mkfs.exfat -L "CARD$i" "$work/card$i.img" >/dev/null
    d=$(losetup --find --show "$work/card$i.img"); devs+=("$d")
    if grep -qw exfat /proc/filesystems; then mount -t exfat "$d" "$work/mnt$i"; else mount.exfat-fuse "$d" "$work/mnt$i"; fi
  fi
  mkdir -p "$work/mnt$i/VANTOR_SIGNAGE"
  for s in 001 002 003; do echo x >"$work/mnt$i/VANTOR_SIGNAGE/$s.jpg"; done
  echo '{"show":{"name":"Bench"}}' >"$work/mnt$i/VANTOR_SIGNAGE/settings.json"
done

read -r ours base volumes < <("$BUILD/bench_drives_list" 50)
echo "drives-list: $volumes volumes listed" >&2
echo "drives-list: $ours ms, baseline $base ms, ratio $(printf "%.1f" "$(echo "$ours / $base" | bc -l)") (goal under 20 ms per call)"
