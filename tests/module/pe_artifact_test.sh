#!/usr/bin/env bash
# The Windows form of the module as a host's loader sees it, read from the
# PE file with objdump -p: one export, nothing imported but (at most) the
# plain memory functions, a library entry that only reports success, no
# thread-local callbacks or static constructors, no debug sections in a
# Release build, and an image that may move and whose data never executes.
# usage: pe_artifact_test.sh DLL OBJDUMP BUILD_TYPE
set -uo pipefail
dll=$1
objdump=$2
build_type=$3
headers=$("$objdump" -p "$dll") || { echo "not ok - $objdump cannot read $dll"; exit 1; }
sections=$("$objdump" -h "$dll" | awk '$1 ~ /^[0-9]+$/ {print $2}')

# The names between a table's heading and the blank line that ends it.
table() {
    awk -v heading="$1" 'index($0, heading) == 1 {on = 1; next} on && /^\s*$/ {exit} on' <<< "$headers"
}
header_field() {
    awk -v name="$1" '$1 == name {print $2; exit}' <<< "$headers"
}

exports_only_the_entry() {
    local names
    names=$(table '[Ordinal/Name Pointer] Table' | awk '{print $NF}')
    [ "$names" = rid_ovad ] || { echo "exported names: ${names:-none}"; return 1; }
    local addresses
    addresses=$(table 'Export Address Table -- Ordinal Base' | grep -c 'Export RVA')
    [ "$addresses" = 1 ] || { echo "$addresses exported addresses"; return 1; }
}

imports_at_most_memory_functions() {
    # Each imported DLL's block lists its functions as "hint name" rows.
    local imported
    imported=$(awk '/^\tDLL Name:/ {dll = $3; next} dll && /^\t[0-9a-f]+[ \t]+[0-9]+[ \t]+[A-Za-z_]/ {print dll ":" $NF} /^$/ {dll = ""}' <<< "$headers")
    local name bad=""
    for name in $imported; do
        case ${name#*:} in memcpy|memmove|memset|memcmp) ;; *) bad+=" $name" ;; esac
    done
    local dlls
    dlls=$(grep -c $'^\tDLL Name:' <<< "$headers")
    [ -z "$bad" ] || { echo "imports beyond the memory functions:$bad"; return 1; }
    [ "$dlls" = 0 ] || [ -n "$imported" ] || { echo "imports from $dlls DLLs that list no functions"; return 1; }
}

entry_only_reports_success() {
    local base entry
    base=$(header_field ImageBase)
    entry=$(header_field AddressOfEntryPoint)
    [ -n "$base" ] && [ -n "$entry" ] && [ "$((16#$entry))" != 0 ] || { echo "no library entry"; return 1; }
    local start=$((16#$base + 16#$entry))
    local code
    code=$("$objdump" -d --no-show-raw-insn --start-address=$start --stop-address=$((start + 16)) "$dll" |
           awk -F'\t' '/^ +[0-9a-f]+:/ {gsub(/ +/, " ", $2); print $2}' | sed -n 1,2p | paste -sd';')
    [ "$code" = "mov \$0x1,%eax;ret" ] || [ "$code" = "mov \$0x1,%eax ;ret" ] ||
        { echo "the entry runs: $code"; return 1; }
}

no_thread_local_callbacks() {
    local tls
    tls=$(grep 'Thread Storage Directory' <<< "$headers")
    [[ $tls =~ ^Entry\ 9\ 0+\ 0+\  ]] || { echo "$tls"; return 1; }
    ! grep -qx '\.tls' <<< "$sections" || { echo "a .tls section"; return 1; }
}

no_static_constructors() {
    local s
    for s in .ctors .dtors .CRT .init .init_array .fini .fini_array; do
        ! grep -qxF "$s" <<< "$sections" || { echo "section $s"; return 1; }
    done
}

no_debug_sections_in_release() {
    [ "$build_type" = Release ] || { echo "skipped: a $build_type build"; return 0; }
    local debug
    debug=$(grep -E '^\.(debug|zdebug|stab)' <<< "$sections" | paste -sd' ')
    [ -z "$debug" ] || { echo "debug sections: $debug"; return 1; }
}

relocatable_and_not_executable_data() {
    local flags
    flags=$(header_field DllCharacteristics)
    (( (16#$flags & 0x40) && (16#$flags & 0x100) )) ||
        { echo "DllCharacteristics $flags lacks DYNAMIC_BASE or NX_COMPAT"; return 1; }
}

checks=(exports_only_the_entry imports_at_most_memory_functions entry_only_reports_success
        no_thread_local_callbacks no_static_constructors no_debug_sections_in_release
        relocatable_and_not_executable_data)
failed=0
for check in "${checks[@]}"; do
    if why=$($check); then
        echo "ok - $check${why:+ ($why)}"
    else
        echo "not ok - $check: $why"
        failed=$((failed + 1))
    fi
done
echo "$((${#checks[@]} - failed)) passed, $failed failed"
[ "$failed" = 0 ]
