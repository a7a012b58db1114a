// LIKE patterns translated once into the forms other engines take, so
// that every contender answers exactly what the LIKE operator answers:
// whole-subject matches, "_" one character, trailing blanks allowed.
#pragma once

#include <cctype>
#include <string>
#include <vector>

namespace bench {

struct like_token {
    enum kind { any_run, any_one, literal } k;
    std::string character;              // one UTF-8 character, for literal
};

inline size_t utf8_length(unsigned char lead) {
    return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

inline std::vector<like_token> tokenize(const std::string &pattern, char escape) {
    std::vector<like_token> tokens;
    for (size_t i = 0; i < pattern.size();) {
        const size_t n = utf8_length(static_cast<unsigned char>(pattern[i]));
        std::string c = pattern.substr(i, n);
        i += n;
        if (escape && c.size() == 1 && c[0] == escape && i < pattern.size()) {
            const size_t m = utf8_length(static_cast<unsigned char>(pattern[i]));
            tokens.push_back({like_token::literal, pattern.substr(i, m)});
            i += m;
        } else if (c == "%") {
            if (tokens.empty() || tokens.back().k != like_token::any_run)
                tokens.push_back({like_token::any_run, {}});
        } else if (c == "_") {
            tokens.push_back({like_token::any_one, {}});
        } else {
            tokens.push_back({like_token::literal, c});
        }
    }
    return tokens;
}

// GLOB: * and ?, special characters in brackets. Trailing blanks are
// handled by the caller, which trims the subjects once.
inline std::string to_glob(const std::vector<like_token> &tokens) {
    std::string out;
    for (const like_token &t : tokens) {
        if (t.k == like_token::any_run) out += '*';
        else if (t.k == like_token::any_one) out += '?';
        else if (t.character == "*" || t.character == "?" || t.character == "[") out += "[" + t.character + "]";
        else out += t.character;
    }
    return out;
}

// A regular expression body in the common syntax; any_run and any_one
// are given because the dialects differ on matching line breaks.
inline std::string to_regex(const std::vector<like_token> &tokens, const char *run, const char *one) {
    std::string out;
    for (const like_token &t : tokens) {
        if (t.k == like_token::any_run) out += run;
        else if (t.k == like_token::any_one) out += one;
        else if (t.character.size() == 1 && t.character[0] != ' ' &&
                 !std::isalnum(static_cast<unsigned char>(t.character[0])))
            out += "\\" + t.character;
        else out += t.character;
    }
    return out;
}

}  // namespace bench
