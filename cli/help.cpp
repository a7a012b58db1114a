#include "cli/help.h"

#include <cstring>

namespace cli {

const char usage[] =
    "NAME\n"
    "    ruraziz-host - WHERE processing with the ruraziz module\n"
    "\n"
    "SYNOPSIS\n"
    "    ruraziz-host [--module PATH] COMMAND [ARGS]\n"
    "\n"
    "COMMANDS\n"
    "    filter --where EXPR [FILE]   write the CSV rows of FILE (or standard input)\n"
    "                                 for which EXPR holds; with no FILE and a\n"
    "                                 terminal on standard input, the bundled sample\n"
    "                                 of people; filter --help lists its options\n"
    "    list EXPR                    list EXPR as the host's WHERE clause messages\n"
    "    dump EXPR                    print EXPR's parsed tree as a sideways diagram\n"
    "    like [--escape C] PATTERN SUBJECT...\n"
    "                                 1 or 0 for each SUBJECT LIKE PATTERN\n"
    "    sounds-like TEXT TEXT        1 when the two texts sound alike, else 0\n"
    "    columns FILE                 FILE's header, a column a line with its number\n"
    "\n"
    "EXPRESSIONS\n"
    "    Columns (plain names, or \"any name\" in double quotes), 'string constants'\n"
    "    (a quote doubled inside), numbers; the comparisons = <> != < > <= >=,\n"
    "    compared as numbers when both sides are decimal numbers, else as texts;\n"
    "    X LIKE 'pattern' [ESCAPE 'c'] and X NOT LIKE ..., where % stands for any\n"
    "    run of characters and _ for one; X [NOT] ILIKE ..., LIKE case-folded;\n"
    "    X =* Y, sounds-like; X ~ 'regex' and X !~ 'regex', a regular expression\n"
    "    found anywhere in X (or not); regexp_like(X, 'regex', 'i'), with flags;\n"
    "    X [NOT] IN (a, b); X [NOT] BETWEEN a AND b;\n"
    "    X IS [NOT] NULL (an empty field is NULL); AND, OR, NOT and parentheses;\n"
    "    lower(x), upper(x), unaccent(x), length(x), trim(x), ltrim(x), rtrim(x),\n"
    "    substr(x, start [, count]), coalesce(a, b, ...), a || b, + - * / %, abs(x)\n"
    "    and round(x [, places]) wherever a value stands, numbers computed exactly.\n"
    "    Keywords are case-insensitive.\n"
    "\n"
    "OPTIONS\n"
    "    --module PATH   the module to load (default: ruraziz.so, on Windows\n"
    "                    ruraziz.dll, beside this program, else the installed one)\n"
    "    -h, --help      this text; COMMAND --help for one command\n"
    "    --version       the version, and the libraries it reads and maps text with\n"
    "\n"
    "OUTPUT\n"
    "    Every line written ends in \\n (LF) alone, on Windows too, so the output\n"
    "    is the same bytes on every platform. Input lines may end in LF or CRLF.\n"
    "\n"
    "EXIT STATUS\n"
    "    0 done, 1 input or output failed, 2 bad input (expression, CSV, arguments).\n"
    "\n"
    "EXAMPLE\n"
    "    ruraziz-host filter --where \"last =* 'Smith' or city like 'San%'\"\n";

const char filter_help[] =
    "usage: ruraziz-host filter --where EXPR [OPTIONS] [FILE...]\n"
    "Reads CSV with a header row from FILE (or standard input, or -) and writes the\n"
    "header and the rows for which EXPR holds; several FILEs are read in order, and\n"
    "must have the same header, written once (or give --union). With no FILE and a\n"
    "terminal on standard input it reads the bundled sample of people. Output lines\n"
    "end in \\n on every platform, Windows included. A gzip or zstd file is\n"
    "decompressed, and UTF-16 with a byte-order mark read as such; a file that is\n"
    "not text (binary, another compressed kind, bytes that are not UTF-8 in its\n"
    "first 64 KiB) is refused, saying what it seems to be.\n"
    "\n"
    "Options (in any order; -- ends them):\n"
    "  -w, --where EXPR      the condition a row must meet (required)\n"
    "  -d, --delimiter C     fields are split by the one byte C (default ,)\n"
    "                        (\\t for a tab)\n"
    "  -t, --tsv             TSV: split by tabs, no quoting; \\t \\n \\r \\\\ in a field\n"
    "                        stand for a tab, a line feed, a CR, a backslash, and\n"
    "                        are written so (--delimiter '\\t' keeps CSV's quotes)\n"
    "      --no-header       the first line is data; columns are named c1, c2, ...\n"
    "      --allow-ragged    pad short rows with empty fields, keep long ones whole\n"
    "                        (else a row with another number of fields is an error)\n"
    "      --union           several FILEs may differ in their headers: the output\n"
    "                        has every column of any of them (by name, in the order\n"
    "                        first met), empty (NULL) in rows of a file without it\n"
    "  -v, --invert          the rows for which EXPR does not hold (false or unknown)\n"
    "  -c, --count           write only the number of matching rows\n"
    "  -n, --limit N         stop after N rows (--count: count at most N, as grep -m);\n"
    "                        the first N in input order for every --jobs; no row\n"
    "                        after the Nth is read, nor any later FILE opened\n"
    "      --json            write JSON Lines: an object a row keyed by the header,\n"
    "                        NULL as null, a field written as a JSON number as a\n"
    "                        number, any other as a string\n"
    "      --columns A,B,... write only these columns, by name or 1-based position,\n"
    "                        in the order given\n"
    "  -x, --exclude A,B,... write every column but these (names or positions)\n"
    "      --encoding NAME   the input is text in NAME (latin1, cp1252, UTF-16LE, ...;\n"
    "                        iconv -l lists them), not UTF-8\n"
    "  -o, --output FILE     write to FILE instead of standard output; FILE is\n"
    "                        replaced only once the output is complete (a new\n"
    "                        file under that name: other links keep the old one)\n"
    "  -j, --jobs N          threads for a file or standard input, compressed ones\n"
    "                        too (0, the default: one per core it may run on,\n"
    "                        about as fast as the best fixed number; at most 64)\n"
    "  -h, --help            this text\n"
    "\n"
    "Values: a column (a plain name of letters, digits and underscores not starting\n"
    "with a digit, in any script, or any name in double quotes: \"first name\",\n"
    "\"2024\", a quote doubled inside; spelt as in the header, letter case too), a\n"
    "'string constant' (a quote doubled inside) or a number.\n"
    "\n"
    "Numbers: a field is a number when, after trimming blanks, it is a decimal\n"
    "number: an optional sign, digits with an optional point, an optional exponent\n"
    "(-1.5e3). Nothing else is: nan, inf and 0x1F are texts. Two numbers compare as\n"
    "numbers, exactly at any number of digits (1.50 = 1.5); any other pair compares\n"
    "as texts, byte by byte, and a 'string constant' is always a text: x = '10'\n"
    "compares texts. A number in the expression may have a sign (-5, + 5).\n"
    "\n"
    "Arithmetic: a + b, a - b, a * b, a / b, a % b, -a, abs(x), round(x [, places])\n"
    "wherever a value stands (price * qty > 100, age + 1 > 60), on exact decimals:\n"
    "+ - * and % are exact at any number of digits (x + 0.2 = 0.3 for an x of 0.1),\n"
    "a quotient rounded to at least 32 significant digits. NULL gives NULL; a field\n"
    "that is not a number, or a division by zero, is an error naming the row.\n"
    "\n"
    "NULL: an empty field is NULL. A comparison with NULL is neither true nor false,\n"
    "so a row with an empty x is kept by neither x = 1 nor x <> 1, nor by\n"
    "NOT (x = 1). Test for it with x IS NULL and x IS NOT NULL (x = '', x IN ('')\n"
    "and x LIKE '' would hold for no row, and are refused).\n"
    "\n"
    "Conditions: = <> != < > <= >=; x LIKE 'pattern' [ESCAPE 'c'] (% any run of\n"
    "characters, _ one); x ILIKE 'pattern' [ESCAPE 'c'], the same with both sides\n"
    "case-folded (city ILIKE 'san%' keeps SAN JOSE); x =* y (sounds like);\n"
    "x ~ 'regex' and x !~ 'regex', a regular expression (RE2's syntax, time linear\n"
    "in the text) found anywhere in x or not; regexp_like(x, 'regex' [, 'flags']),\n"
    "flags i (case-insensitive), c, n or m (. stops at line breaks, ^ $ at each\n"
    "line), s; the pattern is a string constant, a bad one an error before any row;\n"
    "x [NOT] IN (a, b, ...); x [NOT] BETWEEN a AND b (both ends included);\n"
    "x IS [NOT] NULL; joined by AND, OR, NOT and parentheses. Keywords are\n"
    "case-insensitive.\n"
    "\n"
    "Functions, wherever a value stands: lower(x) and upper(x), Unicode's full case\n"
    "mappings; unaccent(x), the text without its accents and other combining marks\n"
    "(unaccent(last) =* 'Nunez' keeps Nunez with a tilde on the n). Their result\n"
    "is a text; of NULL, NULL. length(x) counts characters (Unicode code points);\n"
    "trim(x), ltrim(x), rtrim(x) take off spaces and tabs; substr(x, start [, count])\n"
    "as SQL's, 1-based, in characters; coalesce(a, b, ...) the first value not NULL;\n"
    "a || b joins texts (NULL when either is). See the manual page for the rules.\n"
    "\n"
    "Exit status: 0 done, 1 input or output failed, 2 bad arguments, expression,\n"
    "CSV, or a file that is not text.\n"
    "\n"
    "Example: ruraziz-host filter --where \"age > 60 and city like 'San%'\" people.csv\n";

namespace {

// A row only points at its texts and owns nothing. Both pointers refer to string literals or to
// filter_help, which last as long as the program, so a row's text can be handed out without a
// copy.
struct command_help_row {
    const char *name;
    const char *text;
};

// The comma between a row's name and its text matters: without it the two literals would join into
// one long name and text would be left null, which still compiles, and the command would no longer
// be found. The initialisers are all constant addresses, so the table is ready before any code
// runs, whatever the order in which other files' globals are built. The rows can stand in any
// order as long as their names differ, since the first match wins.
const command_help_row command_helps[] = {
    {"filter", filter_help},
    {"list", "usage: ruraziz-host list EXPR\n"
             "Lists EXPR as the host's messages: a heading with the number of lines, then\n"
             "the first condition of the top-level AND after \"WHERE\" and each further one\n"
             "after \"  and\"; a long condition goes on over lines headed with blanks.\n"},
    {"dump", "usage: ruraziz-host dump EXPR\nPrints EXPR's parsed tree as a sideways diagram.\n"},
    {"like", "usage: ruraziz-host like [--escape C] [--] PATTERN SUBJECT...\n"
             "Prints 1 or 0 for each SUBJECT, one per line: whether it matches PATTERN.\n"},
    {"sounds-like", "usage: ruraziz-host sounds-like TEXT TEXT\n"
                    "Prints 1 when the two texts sound alike (same SOUNDEX start), else 0.\n"},
    {"columns", "usage: ruraziz-host columns [--delimiter C | --tsv] [--encoding NAME] FILE\n"
                "Prints the header of FILE, a column a line with the number that --columns\n"
                "and --exclude take.\n"},
};

}  // namespace

// Compares the whole name, byte by byte: "like" finds its row, while "lik", "Like" and
// "soundslike" find none. name must not be null, as strcmp reads it at once. The result points
// into constant storage, so the caller neither frees nor changes it and may keep it for the whole
// run.
const char *command_help(const char *name) {
    for (const command_help_row &h : command_helps)
        if (std::strcmp(name, h.name) == 0) return h.text;
    // Reached only after every row has failed to match, so null means an unknown command rather
    // than a command with an empty text; a caller has to test for it before printing.
    return nullptr;
}

}  // namespace cli
