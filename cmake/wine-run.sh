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
# Without the kernel's address randomization, for this process and every
# process it starts. Wine's loader here comes without its preloader, so
# nothing holds the fixed address where each Windows process must map its
# shared user data page (0x7ffe0000); the randomized heap of the loader
# (linked at 0x7d000000) lands on it in about one start in several
# thousand, and that process dies before it runs: CreateProcess fails with
# ERROR_INTERNAL_ERROR. Unrandomized, the heap starts right after the loader.
unrandomized=""
if setarch "$(uname -m)" -R true 2> /dev/null; then
    unrandomized="setarch $(uname -m) -R"
fi

if [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$WINEPREFIX"
    # The first test makes the prefix; the others wait for it.
    flock "$WINEPREFIX/.lock" sh -c \
        '[ -f "$WINEPREFIX/system.reg" ] || { $2 "$0" wineboot --init && "$1" -w; } > /dev/null 2>&1' \
        "$wine" "$wineserver" "$unrandomized"
fi
exec $unrandomized "$wine" "$@"
