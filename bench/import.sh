#!/usr/bin/env bash
# Importing a 1 GiB file (copy + SHA-256, flushed to the disk) against the durable copy it cannot
# beat: cp of the same file followed by sync of the copy. Both read from a warm page cache; the
# median of three rounds each.
set -euo pipefail
BUILD="${BUILD:?}"
work="$(mktemp -d "$BUILD/bench-import.XXXXXX")"
trap 'rm -rf "$work"' EXIT

head -c 1G /dev/urandom > "$work/source.mp4"
cat "$work/source.mp4" > /dev/null

now() { date +%s.%N; }
calc() { awk "BEGIN { printf \"%.4f\", $1 }"; }
measure() { local t0; t0=$(now); "$@" > /dev/null; calc "$(now) - $t0"; }
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR + 1) / 2)]}'; }

ours=(); base=()
for round in 1 2 3; do
  ours+=("$("$BUILD/bench_import" "$work/source.mp4" "$work/data" 2>/dev/null | sed -n 's/^seconds=\([0-9.]*\) .*/\1/p')")
  rm -rf "$work/data"; sync
  base+=("$(measure bash -c "cp '$work/source.mp4' '$work/copy.mp4' && sync '$work/copy.mp4'")")
  rm -f "$work/copy.mp4"; sync
done
o=$(printf '%s\n' "${ours[@]}" | median)
b=$(printf '%s\n' "${base[@]}" | median)
echo "import rounds: ours ${ours[*]} s; cp + sync ${base[*]} s" >&2
printf 'import: %.2f s, baseline %.2f s, ratio %.2f (goal 1.25)\n' "$o" "$b" "$(calc "$o / $b")"
