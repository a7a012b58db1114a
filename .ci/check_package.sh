#!/usr/bin/env bash
# Checks what the Debian package holds, unpacked into a directory with a
# blank in its name and used from elsewhere, as an installed copy would
# be: a stripped module with one export, a tool that finds the module and
# the bundled sample relative to itself, and a manual page that man shows.
# usage: .ci/check_package.sh PACKAGE.deb
set -euo pipefail
deb=$(realpath "$1")
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
trap 'echo "package check: line $LINENO failed: $BASH_COMMAND" >&2' ERR
dpkg-deb -x "$deb" "$root/un packed"
usr="$root/un packed/usr"
fail() { echo "package check: $*" >&2; exit 1; }

module=$(find "$usr/lib" -name ruraziz.so)
[ -n "$module" ] || fail "no ruraziz.so"
sections=$(readelf -W -S "$module")
! grep -qE ' \.(debug_[a-z_]+|symtab) ' <<< "$sections" || fail "ruraziz.so is not stripped"
exports=$(nm -D --defined-only "$module" | awk '{print $NF}')
[ "$exports" = rid_ovad ] || fail "ruraziz.so exports: $exports"

tool="$usr/bin/ruraziz-host"
[ -x "$tool" ] || fail "no ruraziz-host"
cd /
# From a terminal with no FILE, filter reads the installed sample.
script -qec "$(printf '%q' "$tool") filter --where \"last =* 'Smith' or city like 'San%'\"" /dev/null \
    > "$root/kept"
tr -d '\r' < "$root/kept" > "$root/kept.lf"
header=$(head -n 1 "$usr/share/ruraziz/people.csv")
[ "$(head -n 1 "$root/kept.lf")" = "$header" ] || fail "filter did not read the installed sample: $(head -c 300 "$root/kept")"
kept=$(($(wc -l < "$root/kept.lf") - 1))
[ "$kept" -gt 0 ] || fail "the headline example kept no rows"

page=$(MANPATH="$usr/share/man" man ruraziz-host 2>&1) || fail "man ruraziz-host failed: $page"
grep -q 'ruraziz-host - WHERE processing' <<< "$page" || fail "man ruraziz-host shows no page"
echo "package: stripped module exporting rid_ovad; ruraziz-host kept $kept sample rows; man page shown"
