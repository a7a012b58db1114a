#!/usr/bin/env bash
# Two builds of ruraziz-host with their modules, for different machines,
# must answer alike: the same LIKE, sounds-like, filter, listing and dump
# output and exit status for every case here, including generated rows
# with UTF-8, bytes above 0x7F, tabs and long fields.
# usage: cross_compare.sh REFERENCE_TOOL OTHER_TOOL [EMULATOR...]
set -euo pipefail
export LC_ALL=C     # the cases hold bytes that are not UTF-8
reference=$1
other=("${@:3}" "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Rows from a fixed seed: names from pieces, so that LIKE and sounds-like
# meet runs, repeats and non-ASCII text (valid UTF-8, which filter needs;
# the like cases below give bytes that are not).
awk 'BEGIN {
    srand(13)
    split("Ro,bert,Ru,pert,Smi,th,Smy,the,Ash,craft,Tym,cz,ak,Lee,Pfis,ter,a,b,%,_,\303\251,\344\270\255,\360\237\230\200,\t,  ,Jos,\303\251", piece, ",")
    split("San Jose,San Diego,Boston,Santa Fe,S\303\243o Paulo,Denver,,san jose", city, ",")
    print "id,name,city,age"
    for (i = 1; i <= 3000; i++) {
        name = ""
        n = 1 + int(rand() * 6)
        for (k = 0; k < n; k++) name = name piece[1 + int(rand() * 27)]
        if (i % 97 == 0) for (k = 0; k < 40; k++) name = name "ab"
        printf "%d,\"%s\",%s,%d\n", i, name, city[1 + int(rand() * 8)], int(rand() * 90)
    }
}' > "$work/rows.csv"
gzip -c "$work/rows.csv" > "$work/rows.csv.gz"
zstd -q -c "$work/rows.csv" > "$work/rows.csv.zst"

cases=(
    "filter --where name~like~'R%' $work/rows.csv"
    "filter --where name~like~'%ab%ab%b' $work/rows.csv"
    $'filter --where name~like~\'_\303\251%\' '"$work/rows.csv"
    "filter --where name~like~'%#%%'~escape~'#' $work/rows.csv"
    "filter --where name~like~'%__a_' $work/rows.csv"
    "filter --where name~=*~'Robert' $work/rows.csv"
    "filter --where name~=*~'Tymczak'~or~city~like~'San%' $work/rows.csv"
    "filter --where not~(city~like~'%o')~and~age~>~30 $work/rows.csv"
    "filter --where city~not~like~'S_n%' $work/rows.csv"
    $'filter --where name~ilike~\'%\303\211%\'~or~lower(city)~like~\'s\303\243o%\' '"$work/rows.csv"
    "filter --where unaccent(upper(city))~=~'SAO~PAULO' $work/rows.csv"
    "filter --where name~like~'%ab%' $work/rows.csv.gz"
    "filter --where name~like~'%ab%' $work/rows.csv.zst"
    "like --escape # a#%b% a%bc axb a%b"
    "like %a%a%a%a%b aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab aaaaaaaaaaaaaaaaaaaaaaaaaaaa"
    $'like \303\251_% \303\251\360\237\230\200x \303\251 \303\251x'
    $'like %\377_ x\377\377 \377 \303'
    $'like _ \303 \303\251 \360\237\230\200 \355\240\200'
    "like --escape ## a##b a#b"
    $'like abc abc~~~ abc\t'
    "like %$(printf 'x%.0s' {1..9})% $(printf 'x%.0s' {1..40000})"
    "sounds-like Robert Rupert"
    "sounds-like Tymczak Tymczek"
    $'sounds-like \tAshcraft Ashcroft'
    $'sounds-like \377\303\251Lee Li'
    "sounds-like $(printf 'Ab%.0s' {1..150}) Ap"
    "sounds-like Pfister Pfizer"
    "list name~like~'R%'~and~(age~>~60~or~city~=~'Boston')"
    "list not~(a~=~1)~or~b~=*~'Smith'~and~c~like~'x#_'~escape~'#'"
    "dump x~>~5~and~name~=~'A'"
    "dump (((((((((((((((((((((((((((a~=~1)))))))))))))))))))))))))))~and~not~b~<>~2"
    "dump a~=~1~or~b~=~2~or~c~=~3~or~d~=~4~and~not~e~like~'%'"
)

failures=0
for line in "${cases[@]}"; do
    # Words are split at spaces only (tabs stay in them); a ~ inside a word stands for a space.
    IFS=" " read -r -a words <<< "$line"
    words=("${words[@]//\~/ }")
    status=0; "$reference" "${words[@]}" > "$work/want" 2>&1 || status=$?
    echo "exit $status" >> "$work/want"
    [ -z "${CROSS_COMPARE_SHOW:-}" ] || { echo "== ${words[*]}"; head -c 300 "$work/want"; }
    status=0; "${other[@]}" "${words[@]}" > "$work/got" 2>&1 || status=$?
    echo "exit $status" >> "$work/got"
    if ! cmp -s "$work/want" "$work/got"; then
        echo "differs: ${words[*]}"
        diff "$work/want" "$work/got" | head -20 || true
        failures=$((failures + 1))
    fi
done
echo "${#cases[@]} cases, $failures differ"
[ "$failures" = 0 ]
