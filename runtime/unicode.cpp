#include "runtime/unicode.h"

#include "runtime/ascii_runs.h"
#include "runtime/runtime.h"

#include <ruraziz/host.h>

#include <climits>
#include <cstdint>

#ifdef RURAZIZ_HAVE_ICU
#include <unicode/uchar.h>
#include <unicode/casemap.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>
#include <unicode/uversion.h>

#include <vector>
#endif

namespace rzh::unicode {
namespace {

#ifdef RURAZIZ_HAVE_ICU

bool all_ascii(std::string_view text) {
    const auto *p = reinterpret_cast<const unsigned char *>(text.data());
    return rzh::ascii::run_length(p, p + text.size()) == static_cast<ptrdiff_t>(text.size());
}

// On ASCII every mapping is ASCII's own letter case (or nothing, for
// unaccent), which is what ICU gives there too; most fields are ASCII, and
// they skip the library's setup per call.
void map_ascii(mapping how, std::string_view text, std::string *out) {
    out->assign(text);
    if (how == mapping::unaccent) return;
    const bool to_upper = how == mapping::upper;
    for (char &c : *out) {
        if (to_upper ? (c >= 'a' && c <= 'z') : (c >= 'A' && c <= 'Z')) c = static_cast<char>(c ^ 0x20);
    }
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c ^ 0x20) : c; }

// One case mapping of the root locale into out[0, capacity): its length,
// or -1 when ICU failed; a length above capacity means nothing usable was
// written. ICU's static mappings need no case-map object: a process that
// loads and unloads the runtime (a database extension's) leaves none
// behind.
int32_t map_case_into(mapping how, std::string_view text, char *out, int32_t capacity) {
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = static_cast<int32_t>(text.size());
    int32_t n;
    if (how == mapping::lower) n = icu::CaseMap::utf8ToLower("", 0, text.data(), length, out, capacity, nullptr, status);
    else if (how == mapping::upper) n = icu::CaseMap::utf8ToUpper("", 0, text.data(), length, out, capacity, nullptr, status);
    else n = icu::CaseMap::utf8Fold(U_FOLD_CASE_DEFAULT, text.data(), length, out, capacity, nullptr, status);
    return U_SUCCESS(status) || status == U_BUFFER_OVERFLOW_ERROR ? n : -1;
}

bool map_case(mapping how, std::string_view text, std::string *out) {
    // Enough for any folding; the other mappings retry once when it is not.
    out->resize(text.size() * RZH_CASE_FOLD_GROWTH + 16);
    for (int attempt = 0; attempt < 2; attempt++) {
        const int32_t n = map_case_into(how, text, out->data(), static_cast<int32_t>(out->size()));
        if (n < 0) return false;
        const bool fitted = static_cast<size_t>(n) <= out->size();
        out->resize(static_cast<size_t>(n));
        if (fitted) return true;
    }
    return false;
}

struct accent_scratch {
    std::vector<UChar> text, decomposed, kept, composed;
};

// normalizer applied to from, into *to (grown as needed).
bool normalize(const UNormalizer2 *normalizer, const std::vector<UChar> &from, size_t size, std::vector<UChar> *to,
               size_t *out_size) {
    if (to->size() < size * 4 + 16) to->resize(size * 4 + 16);
    for (int attempt = 0; attempt < 2; attempt++) {
        UErrorCode status = U_ZERO_ERROR;
        const int32_t n = unorm2_normalize(normalizer, from.data(), static_cast<int32_t>(size), to->data(),
                                           static_cast<int32_t>(to->size()), &status);
        if (U_SUCCESS(status)) {
            *out_size = static_cast<size_t>(n);
            return true;
        }
        if (status != U_BUFFER_OVERFLOW_ERROR) return false;
        to->resize(static_cast<size_t>(n));
    }
    return false;
}

// One run of valid UTF-8 characters, in UTF-16 in s->text[0, size):
// decomposed, its nonspacing marks dropped, composed again (so that a
// Hangul syllable, which decomposes into letters, comes back whole), and
// appended to out as UTF-8.
bool unaccent_run(accent_scratch *s, size_t size, std::string *out) {
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2 *nfd = unorm2_getNFDInstance(&status);
    const UNormalizer2 *nfc = unorm2_getNFCInstance(&status);
    if (U_FAILURE(status)) return false;
    size_t decomposed = 0, composed = 0, kept = 0;
    if (!normalize(nfd, s->text, size, &s->decomposed, &decomposed)) return false;
    s->kept.resize(decomposed);
    for (size_t i = 0; i < decomposed;) {
        const size_t start = i;
        UChar32 c;
        U16_NEXT(s->decomposed.data(), i, decomposed, c);
        if (u_charType(c) == U_NON_SPACING_MARK) continue;
        for (size_t k = start; k < i; k++) s->kept[kept++] = s->decomposed[k];
    }
    if (!normalize(nfc, s->kept, kept, &s->composed, &composed)) return false;
    const size_t at = out->size();
    out->resize(at + composed * 3);
    int32_t written = 0;
    u_strToUTF8(out->data() + at, static_cast<int32_t>(composed * 3), &written, s->composed.data(),
                static_cast<int32_t>(composed), &status);
    if (U_FAILURE(status)) return false;
    out->resize(at + static_cast<size_t>(written));
    return true;
}

bool map_unaccent(std::string_view text, std::string *out) {
    thread_local accent_scratch s;
    out->clear();
    s.text.resize(text.size());         // a UTF-8 byte gives at most one UTF-16 unit
    const uint8_t *bytes = reinterpret_cast<const uint8_t *>(text.data());
    const int32_t length = static_cast<int32_t>(text.size());
    size_t run = 0;                     // units of the valid run so far
    for (int32_t i = 0; i < length;) {
        const int32_t start = i;
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        if (c >= 0) {
            U16_APPEND_UNSAFE(s.text.data(), run, c);
            continue;
        }
        // Bytes that are not a character: the run before them is mapped,
        // they are kept as they are.
        if (run && !unaccent_run(&s, run, out)) return false;
        run = 0;
        out->append(text.data() + start, static_cast<size_t>(i - start));
    }
    return !run || unaccent_run(&s, run, out);
}

#endif

}  // namespace

#ifdef RURAZIZ_HAVE_ICU

bool available() { return true; }

std::string library_version() {
    UVersionInfo version;
    char text[U_MAX_VERSION_STRING_LENGTH];
    u_getVersion(version);
    u_versionToString(version, text);
    return text;
}

bool map(mapping how, std::string_view text, std::string *out) {
    if (all_ascii(text)) {
        map_ascii(how, text, out);
        return true;
    }
    return how == mapping::unaccent ? map_unaccent(text, out) : map_case(how, text, out);
}

long fold_into(std::string_view text, char *out, size_t capacity) {
    if (all_ascii(text)) {
        if (text.size() <= capacity)
            for (size_t i = 0; i < text.size(); i++) out[i] = ascii_lower(text[i]);
        return static_cast<long>(text.size());
    }
    return map_case_into(mapping::fold, text, out, static_cast<int32_t>(capacity < INT32_MAX ? capacity : INT32_MAX));
}

#else

bool available() { return false; }
std::string library_version() { return ""; }

bool map(mapping how, std::string_view text, std::string *out) {
    (void)how;
    (void)text;
    out->clear();
    return false;
}

long fold_into(std::string_view text, char *out, size_t capacity) {
    (void)text, (void)out, (void)capacity;
    return -1;
}

#endif

}  // namespace rzh::unicode

// ---- The C API: case folding -------------------------------------------

extern "C" rzh_result rzh_case_fold(const char *text, int32_t length, char *out, int32_t capacity,
                                    int32_t *needed) {
    if (needed) *needed = 0;
    if ((!text && length) || length < 0 || (!out && capacity) || capacity < 0 || !needed)
        return rzh::finish(RZH_ERROR_ARGUMENT, 0, "rzh_case_fold: a text or length is null or negative");
    if (!rzh::unicode::available())
        return rzh::finish(RZH_ERROR_UNAVAILABLE, 0,
                           "this ruraziz runtime was built without ICU (Debian: libicu-dev), so it has no case folding");
    const long folded = rzh::unicode::fold_into(std::string_view(text ? text : "", static_cast<size_t>(length)), out,
                                                static_cast<size_t>(capacity));
    if (folded < 0 || folded > INT32_MAX)
        return rzh::finish(RZH_ERROR_ARGUMENT, 0, "rzh_case_fold: the text could not be folded (its folding would pass INT32_MAX bytes)");
    *needed = static_cast<int32_t>(folded);
    if (folded > capacity)
        return rzh::finish(RZH_ERROR_SHORT_BUFFER, 0, "rzh_case_fold: the output buffer is shorter than the folded text");
    return rzh::finish(RZH_OK, 0, nullptr);
}
