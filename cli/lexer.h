// The tokens of a WHERE expression, one at a time. A bad token is a token
// too (kind bad, its text the reason), so the parser has one place to stop.
#pragma once

#include "cli/expression.h"

#include <string>

namespace cli {

enum class token_kind { end, name, quoted_name, number, string, symbol, keyword, bad };

struct token {
    token_kind kind;
    std::string text;                   // keyword upper-cased; string and quoted name unquoted; bad: why
    size_t begin, end;                  // byte span in the source
    cli::kind op = cli::kind{};         // a comparison symbol: the comparison
};

class lexer {
public:
    explicit lexer(const std::string &source) : src_(source) {}
    token next();

private:
    token quoted(size_t start, token_kind what, const char *unterminated);
    token number_at(size_t start);
    token word(size_t start);
    token symbol(size_t start);
    size_t name_end(size_t at, bool first) const;

    const std::string &src_;
    size_t pos_ = 0;
};

}  // namespace cli
