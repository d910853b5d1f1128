#!/usr/bin/env bash
# Packs the build as the Debian package scripts/package.sh makes and checks it
# as the distribution would: lintian with no error or warning, real library
# dependencies, a desktop entry that validates and names the installed
# program, and the unpacked program answering --version and --help without a
# display; the manual page renders without a warning.
# Usage: check-package.sh BUILD_DIR APP_ID
set -euo pipefail
build=$1 app_id=$2

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 || {
  cat "$work/cpack.log" >&2
  fail "cpack failed"
  exit 1
}
deb=$(find "$work/out" -maxdepth 1 -name 'tvrn2_*_*.deb')
[ -n "$deb" ] || { fail "no tvrn2_<version>_<arch>.deb made"; exit 1; }
version=$(dpkg-deb -f "$deb" Version)
arch=$(dpkg-deb -f "$deb" Architecture)
[ "$(basename "$deb")" = "tvrn2_${version}_${arch}.deb" ] || fail "package named $(basename "$deb")"

# Errors and warnings fail; information and pedantic notes do not.
lintian --allow-root --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1 ||
  fail "lintian: $(cat "$work/lintian.log")"
grep -E '^[EW]: ' "$work/lintian.log" && fail "lintian reports errors or warnings"

depends=$(dpkg-deb -f "$deb" Depends)
for lib in libwebkit2gtk-4.1-0 libgtk-3-0 libssl3 libc6; do
  grep -q "\b$lib\b" <<<"$depends" || fail "Depends lacks $lib: $depends"
done

root="$work/root"
dpkg-deb -x "$deb" "$root"
entry="$root/usr/share/applications/$app_id.desktop"
desktop-file-validate "$entry" || fail "desktop-file-validate rejects the packaged entry"
[ "$(sed -n 's/^Exec=//p' "$entry")" = '"/usr/bin/tvrn2"' ] || fail "the entry does not start /usr/bin/tvrn2"
for path in usr/bin/tvrn2 usr/share/man/man1/tvrn2.1.gz usr/share/doc/tvrn2/copyright \
  usr/share/doc/tvrn2/changelog.gz "usr/share/metainfo/$app_id.metainfo.xml" \
  "usr/share/icons/hicolor/scalable/apps/$app_id.svg"; do
  [ -e "$root/$path" ] || fail "the package lacks /$path"
done
# Nothing of the program's own in the system's library folders.
find "$root/usr/lib" "$root"/usr/lib/*-linux-gnu -maxdepth 1 -name '*.so*' 2>/dev/null | grep . &&
  fail "libraries outside the program's own folder"

# The unpacked program finds its libraries through its run path, and
# answers without a display.
said=$(env -u DISPLAY -u WAYLAND_DISPLAY "$root/usr/bin/tvrn2" --version) || fail "--version failed"
[ "$said" = "tvrn2 $version" ] || fail "--version said '$said'"
help=$(env -u DISPLAY -u WAYLAND_DISPLAY "$root/usr/bin/tvrn2" --help) || fail "--help failed"
for switch in --help --version --screenshot /fedebugoff /fedebugmin /fedebugmax /LVDebug /LVdbg /LVdbgReg \
  /LVDebugList /XPCheck; do
  grep -qE -- "$switch[ =]" <<<"$help" || fail "--help does not list $switch"
done

page=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$root/usr/share/man/man1/tvrn2.1.gz" 2>"$work/man.err") ||
  fail "man cannot render the page"
[ -s "$work/man.err" ] && fail "man warns: $(cat "$work/man.err")"
for section in NAME SYNOPSIS DESCRIPTION OPTIONS FILES ENVIRONMENT "EXIT STATUS"; do
  grep -q "^$section" <<<"$page" || fail "the manual page has no $section"
done

exit $((failures > 0))
