#!/usr/bin/env bash
# host.h defines no macro outside its own prefix: every macro the
# preprocessor knows after including it, and not before, is RZH_ or the
# include guard. (The names it declares are checked by the embedding test,
# which defines the module records' names itself.)
# usage: header_names_test.sh C_COMPILER INCLUDE_DIR
set -euo pipefail
compiler=$1
include=$2
macros() { "$compiler" -std=c11 -I "$include" -dM -E -x c - <<< "$1" | sed -E 's/^#define ([A-Za-z_0-9]+).*/\1/' | sort; }
# The C library headers host.h includes bring their own names; those are not host.h's.
before=$(macros $'#include <stddef.h>\n#include <stdint.h>')
after=$(macros '#include <ruraziz/host.h>')
foreign=$(comm -13 <(echo "$before") <(echo "$after") | grep -vE '^(RZH_|RURAZIZ_HOST_H$)' || true)
if [ -n "$foreign" ]; then
    echo "host.h defines names outside RZH_:"
    echo "$foreign"
    exit 1
fi
echo "every macro host.h defines is RZH_"
