#!/usr/bin/env bash
# Checks the Debian packages that `cpack -G DEB` made in DIR: what each
# holds and depends on, that no file is in two of them, and that lintian
# finds no error in any (its warnings are printed; cmake/packaging.cmake
# says why each stays). The main package is unpacked into a directory with
# a blank in its name and used from elsewhere, as an installed copy would
# be: a stripped module with one export, a tool that finds the module and
# the bundled sample relative to itself, a manual page that man shows, and
# a SQLite extension that finds the module beside it.
# usage: .ci/check_package.sh DIR
set -euo pipefail
dir=$(realpath "$1")
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
trap 'echo "package check: line $LINENO failed: $BASH_COMMAND" >&2' ERR
fail() { echo "package check: $*" >&2; exit 1; }
one() {                                     # one GLOB: the single file it names
    local files=("$dir"/$1)
    [ ${#files[@]} = 1 ] && [ -f "${files[0]}" ] || fail "not one package $1 in $dir: ${files[*]}"
    echo "${files[0]}"
}
main=$(one 'ruraziz_*.deb') dev=$(one 'ruraziz-dev_*.deb') pg=$(one 'postgresql-*-ruraziz_*.deb')
version=$(dpkg-deb -f "$main" Version)
files() { dpkg-deb -c "$1" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./|/|'; }
field() { dpkg-deb -f "$1" "$2"; }
# holds PACKAGE REGEX...: each regex names at least one file, and every file
# is named by one of them
holds() {
    local deb=$1 list regex
    shift
    list=$(files "$deb")
    for regex in "$@"; do
        grep -qE "^$regex\$" <<< "$list" || fail "$(basename "$deb") lacks $regex"
    done
    local stray
    stray=$(grep -vE "^($(IFS='|'; echo "$*"))\$" <<< "$list" || true)
    [ -z "$stray" ] || fail "$(basename "$deb") also holds: $stray"
}
doc='/usr/share/doc/PACKAGE/(copyright|changelog\.gz)'

holds "$main" /usr/bin/ruraziz-host /usr/lib/ruraziz/ruraziz.so /usr/lib/ruraziz/ruraziz_sqlite.so \
    '/usr/lib/libruraziz_runtime\.so\.1(\.[0-9]+)*' /usr/share/man/man1/ruraziz-host.1.gz \
    /usr/share/ruraziz/people.csv "${doc/PACKAGE/ruraziz}"
holds "$dev" '/usr/include/ruraziz/(ruraziz|host)\.h' '/usr/include/ruraziz/[a-z_]+\.(h|def)' \
    '/usr/lib/libruraziz_runtime\.(a|so)' '/usr/lib/pkgconfig/ruraziz(-runtime)?\.pc' \
    '/usr/lib/cmake/ruraziz/ruraziz-[a-z-]+\.cmake' "${doc/PACKAGE/ruraziz-dev}"
pg_package=$(field "$pg" Package)
major=${pg_package#postgresql-} major=${major%-ruraziz}
holds "$pg" "/usr/lib/postgresql/$major/lib/ruraziz_postgresql\\.so" \
    "/usr/share/postgresql/$major/extension/ruraziz(\\.control|(--[0-9.]+)+\\.sql)" \
    "${doc/PACKAGE/$pg_package}"
[ -z "$( (files "$main"; files "$dev"; files "$pg") | sort | uniq -d)" ] || fail "a file in two packages"

grep -qF "ruraziz (= $version)" <<< "$(field "$dev" Depends)" || fail "ruraziz-dev: Depends $(field "$dev" Depends)"
grep -qF "ruraziz (= $version)" <<< "$(field "$pg" Depends)" &&
    grep -qE "(^|, )postgresql-$major(,|$)" <<< "$(field "$pg" Depends)" ||
    fail "$pg_package: Depends $(field "$pg" Depends)"
! grep -q ruraziz <<< "$(field "$main" Depends)" || fail "ruraziz: Depends $(field "$main" Depends)"

lintian_out=$(lintian --tag-display-limit 0 "$main" "$dev" "$pg" 2>&1 | grep -E '^[EW]: ' || true)
[ -z "$lintian_out" ] || echo "$lintian_out"
! grep -q '^E: ' <<< "$lintian_out" || fail "lintian reports errors"

dpkg-deb -x "$main" "$root/un packed"
usr="$root/un packed/usr"
module="$usr/lib/ruraziz/ruraziz.so"
sections=$(readelf -W -S "$module")
! grep -qE ' \.(debug_[a-z_]+|symtab) ' <<< "$sections" || fail "ruraziz.so is not stripped"
exports=$(nm -D --defined-only "$module" | awk '{print $NF}')
[ "$exports" = rid_ovad ] || fail "ruraziz.so exports: $exports"

tool="$usr/bin/ruraziz-host"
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
answer=$(sqlite3 -bail :memory: ".load '$usr/lib/ruraziz/ruraziz_sqlite'" \
         "SELECT ruraziz_like('abc  ', 'abc'), 'abc  ' LIKE 'abc'" 2>&1) || fail "the SQLite extension: $answer"
[ "$answer" = "1|0" ] || fail "the SQLite extension answered $answer"
echo "packages: ruraziz, ruraziz-dev and $pg_package $version hold what they should; lintian: no errors," \
     "$(grep -c '^W: ' <<< "$lintian_out" || true) warnings; stripped module exporting rid_ovad;" \
     "ruraziz-host kept $kept sample rows; man page shown; the SQLite extension answers"
