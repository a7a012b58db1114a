// A deliberately simple LIKE matcher over 16-bit units, for comparison
// with the module: the subject matches when, for some k such that units k
// to n-1 are all blanks, the pattern matches units 0 to k-1 exactly.
#pragma once

#include <ruraziz/ruraziz.h>

#include <string>
#include <vector>

namespace like_oracle {

struct answer {
    int32_t result;
    int32_t status;                     // 0 or an escape status
};

inline answer like(const std::u16string &pattern, const std::u16string &subject,
                   const std::u16string *escape) {
    if (escape && escape->size() != 1) return {0, RZ_STATUS_ESCAPE_LENGTH};
    enum kind { unit, one, any };
    struct token { kind k; char16_t u; };
    std::vector<token> tokens;
    for (size_t i = 0; i < pattern.size(); i++) {
        char16_t c = pattern[i];
        if (escape && c == (*escape)[0]) {
            if (i + 1 == pattern.size()) return {0, RZ_STATUS_ESCAPE_SEQUENCE};
            const char16_t next = pattern[i + 1];
            if (next != c && next != u'%' && next != u'_') return {0, RZ_STATUS_ESCAPE_SEQUENCE};
            tokens.push_back({unit, next});
            i++;
        } else if (c == u'%') {
            tokens.push_back({any, 0});
        } else if (c == u'_') {
            tokens.push_back({one, 0});
        } else {
            tokens.push_back({unit, c});
        }
    }
    // reachable[p]: the tokens so far can match subject units 0 to p-1.
    const size_t n = subject.size();
    std::vector<char> reachable(n + 1, 0), next(n + 1);
    reachable[0] = 1;
    for (const token &t : tokens) {
        std::fill(next.begin(), next.end(), 0);
        bool seen = false;
        for (size_t p = 0; p <= n; p++) {
            if (t.k == any) {
                seen = seen || reachable[p];
                next[p] = seen;
            } else if (reachable[p] && p < n && (t.k == one || subject[p] == t.u)) {
                next[p + 1] = 1;
            }
        }
        reachable.swap(next);
    }
    for (size_t k = n + 1; k-- > 0;) {
        if (reachable[k]) return {1, 0};
        if (k > 0 && subject[k - 1] != u' ') break;
    }
    return {0, 0};
}

}  // namespace like_oracle
