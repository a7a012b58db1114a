#!/usr/bin/env bash
# Compares a script's whole output with what it should print, as a
# regression run does; prints one line, and the differences on failure.
# usage: compare_output.sh EXPECTED ACTUAL
expected=$1 actual=$2
name=$(basename "$actual" .out)
if diff -u "$expected" "$actual" > "${actual%.out}.diff"; then
    echo "ok   $name"
    rm "${actual%.out}.diff"
else
    echo "FAIL $name (differences in ${actual%.out}.diff)"
    cat "${actual%.out}.diff"
    exit 1
fi
