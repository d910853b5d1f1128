#!/usr/bin/env bash
# Reads an internal error report: prints the trace log with, under each return
# address, the function, source file and line it lies in (and the functions it
# was inlined into).
#
#   scripts/read-trace.sh [-d FOLDER]... TRCLOG.TXT
#
# A report line names the module (file name only), the number of its loadable
# segment (from 1, in the module's own order) and the offset in that segment.
# The module is looked for in each FOLDER given, then on PATH, then among the
# system's libraries (ldconfig); the segment's address in the file (readelf)
# plus the offset is the address addr2line reads, less one, because a return
# address points after its call. Without debugging information for a module
# (the system's libraries, unless their debug packages are installed) the
# function is the nearest exported name and the place "??:?".
set -euo pipefail

usage() {
  echo "usage: $0 [-d FOLDER]... TRCLOG.TXT" >&2
  exit 2
}

folders=()
while getopts "d:" option; do
  case "$option" in
    d) folders+=("$OPTARG") ;;
    *) usage ;;
  esac
done
shift $((OPTIND - 1))
[ $# -eq 1 ] || usage
log="$1"

for tool in readelf addr2line; do
  command -v "$tool" >/dev/null || { echo "$0: $tool is missing (binutils)" >&2; exit 1; }
done

# The file of a module named in a report, or nothing. (The awk scripts read
# to the end: a writer cut off early would fail the pipeline.)
find_module() {
  local name="$1" folder found
  for folder in "${folders[@]}"; do
    if [ -f "$folder/$name" ]; then
      echo "$folder/$name"
      return
    fi
  done
  if found="$(command -v -- "$name" 2>/dev/null)" && [ -f "$found" ]; then
    echo "$found"
    return
  fi
  PATH="$PATH:/sbin:/usr/sbin" ldconfig -p 2>/dev/null \
    | awk -v name="$name" '$1 == name && !found { print $NF; found = 1 }'
}

# The address in the module's file where its loadable segment number N starts.
segment_address() {
  readelf -lW "$1" 2>/dev/null | awk -v wanted="$2" '$1 == "LOAD" && ++n == wanted { print $3 }'
}

declare -A modules=()
while IFS= read -r line || [ -n "$line" ]; do
  line="${line%$'\r'}"
  echo "$line"
  if [[ ! "$line" =~ ^[0-9A-F]{8,}\ \ ([0-9A-F]{4}):([0-9A-F]{8,})\ (.*)$ ]]; then
    continue
  fi
  segment=$((16#${BASH_REMATCH[1]}))
  offset=$((16#${BASH_REMATCH[2]}))
  name="${BASH_REMATCH[3]}"
  if [ -z "$name" ] || [ "$segment" -eq 0 ]; then
    echo "    (in no module the program had loaded)"
    continue
  fi
  if [ -z "${modules[$name]+set}" ]; then
    modules[$name]="$(find_module "$name")"
  fi
  module="${modules[$name]}"
  if [ -z "$module" ]; then
    echo "    (module $name not found: give its folder with -d)"
    continue
  fi
  start="$(segment_address "$module" "$segment")"
  if [ -z "$start" ]; then
    echo "    ($module has no loadable segment $segment: not the file that was loaded)"
    continue
  fi
  address=$(( start + offset - 1 ))
  addr2line -p -f -C -i -e "$module" "$(printf '0x%x' "$address")" | sed 's/^ */    /'
done < "$log"
