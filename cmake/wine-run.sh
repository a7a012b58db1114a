#!/bin/sh
# wine-run.sh PREFIX PROGRAM [ARGUMENT...]
# Runs a Windows program under Wine for ctest: a Wine prefix of the build's
# own (made on first use and shared by the tests of the build, never the
# user's), and none of Wine's own chatter on standard error.
set -eu
case $1 in /*) WINEPREFIX=$1 ;; *) WINEPREFIX=$PWD/$1 ;; esac     # Wine wants it absolute
shift
export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)

if [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$WINEPREFIX"
    # The first test makes the prefix; the others wait for it.
    flock "$WINEPREFIX/.lock" sh -c \
        '[ -f "$WINEPREFIX/system.reg" ] || { "$0" wineboot --init && "$1" -w; } > /dev/null 2>&1' \
        "$wine" "$wineserver"
fi
exec "$wine" "$@"
