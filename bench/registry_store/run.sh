#!/usr/bin/env bash
# Times the registry store on a large file (bench/registry_store of the build):
# opening it (the first look-up, which reads and indexes the whole file) and
# rewriting it (one value changed, the file written anew and flushed), each
# against the plain read of the same file (`cat FILE >/dev/null`), warm in the
# page cache, and prints the ratios of their median wall times. Then the same
# first look-up in a store whose one key line is a 120 KB key path (damaged,
# as it is beyond the format's limits, and read in time linear in its size).
# Usage: bench/registry_store/run.sh [runs] [keys]   (REGISTRY_STORE=path overrides the binary)
set -euo pipefail
source "$(dirname "$0")/../common.sh"
bin="${REGISTRY_STORE:-$build/bench/registry_store}"
runs="${1:-5}"
keys="${2:-640000}"

need_program "$bin"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/tvrn2"
file="$work/tvrn2/registry.reg"
"$bin" make "$file" "$keys"
cat "$file" >/dev/null
export XDG_CONFIG_HOME="$work"

read_time() {
  local TIMEFORMAT='%R'
  { time cat "$file" >/dev/null; } 2>&1
}
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

: >"$work/open"
: >"$work/rewrite"
: >"$work/read"
for ((n = 0; n < runs; n++)); do
  line="$("$bin" run "$keys" "changed $n")"
  awk '{ print $2 }' <<<"$line" >>"$work/open"
  awk '{ print $4 }' <<<"$line" >>"$work/rewrite"
  read_time >>"$work/read"
done
open=$(median <"$work/open")
rewrite=$(median <"$work/rewrite")
plain=$(median <"$work/read")
echo "store: $keys keys, $(stat -c %s "$file") bytes, warm; $runs runs each, alternating; medians in seconds"
printf '%-26s %s\n' "open (read and index)" "$open" "rewrite (one value)" "$rewrite" "cat FILE (plain read)" "$plain"
awk -v o="$open" -v r="$rewrite" -v p="$plain" \
  'BEGIN { printf "ratio to the plain read: open %.1f, rewrite %.1f (goal: each under 2 s)\n", o / p, r / p }'
# store_row WHAT SECONDS
store_row() {
  row "registry store of $(thousands "$keys") keys, warm: $1" "$2 s" "cat FILE: $plain s" \
    "$(awk -v a="$2" -v b="$plain" 'BEGIN { printf "%.1f", a / b }')" "< 2 s" \
    "$(awk -v a="$2" 'BEGIN { print (a < 2) ? "met" : "NOT met" }')"
}
store_row open "$open"
store_row rewrite "$rewrite"

# The store of one 120 KB key path, in a settings folder of its own.
deep="$work/deep"
mkdir -p "$deep/tvrn2"
deepFile="$deep/tvrn2/registry.reg"
"$bin" make-deep "$deepFile" 122880
: >"$work/deep-open"
: >"$work/deep-read"
for ((n = 0; n < runs; n++)); do
  XDG_CONFIG_HOME="$deep" "$bin" look-up | awk '{ print $2 }' >>"$work/deep-open"
  file="$deepFile" read_time >>"$work/deep-read"
done
deepOpen=$(median <"$work/deep-open")
deepPlain=$(median <"$work/deep-read")
echo "store of one key path: $(stat -c %s "$deepFile") bytes, warm; $runs runs; medians in seconds"
printf '%-26s %s\n' "first look-up" "$deepOpen" "cat FILE (plain read)" "$deepPlain"
row "registry store of one 120 KB key path, warm: first look-up" "$deepOpen s" "cat FILE: $deepPlain s" \
  "$(awk -v a="$deepOpen" -v b="$deepPlain" 'BEGIN { printf "%.1f", a / b }')" "< 0.1 s" \
  "$(awk -v a="$deepOpen" 'BEGIN { print (a < 0.1) ? "met" : "NOT met" }')"
