// The WHERE formatter: a clause's conditions numbered, wrapped to the
// listing width and linked as where_line blocks from the module's pool.

#include "runtime/runtime.h"
#include "runtime/services.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string_view>

namespace {

constexpr int32_t prefix_room = 6;      // "WHERE " before each line's text

// Splits text into lines of at most width characters, at blanks where it
// can. The blank is looked for within the line's own reach only, so a text
// without blanks costs one pass, not one pass back to the start per line.
std::vector<std::string> wrap(const std::string &text, size_t width) {
    width = std::max<size_t>(width, 1);
    std::vector<std::string> lines;
    size_t start = 0;
    while (text.size() - start > width) {
        const size_t blank = std::string_view(text).substr(start, width + 1).rfind(' ');
        const size_t cut = blank == std::string_view::npos || blank == 0 ? start + width : start + blank;
        lines.push_back(text.substr(start, cut - start));
        start = cut;
        while (start < text.size() && text[start] == ' ') start++;
    }
    if (start < text.size() || lines.empty()) lines.push_back(text.substr(start));
    return lines;
}

where_line *new_line(memory_pool *pool, int32_t number, const std::string &text) {
    auto *line = static_cast<where_line *>(
        pool->allocate(pool, static_cast<int64_t>(sizeof(where_line) + text.size()), 0));
    if (!line) return nullptr;
    line->number = number;
    line->length = static_cast<int32_t>(text.size());
    std::memcpy(line->text, text.data(), text.size());
    return line;
}

}  // namespace

namespace rzh {

std::vector<numbered_line> format_conditions(const char *const *conditions, size_t count,
                                             int32_t width) {
    std::vector<numbered_line> lines;
    for (size_t i = 0; i < count; i++)
        for (std::string &part : wrap(conditions[i] ? conditions[i] : "",
                                      static_cast<size_t>(std::max(width - prefix_room, 1))))
            lines.push_back({static_cast<int32_t>(i + 1), std::move(part)});
    return lines;
}

int32_t link_lines(memory_pool *pool, const std::vector<numbered_line> &lines, where_line **first) {
    where_line **link = first;
    *link = nullptr;
    for (const numbered_line &line : lines) {
        where_line *made = new_line(pool, line.number, line.text);
        if (!made) {
            *first = nullptr;           // the caller is told to read none
            return where_format_no_memory;
        }
        *link = made;
        link = &made->next;
    }
    return 0;
}

}  // namespace rzh

extern "C" int32_t rzh_service_host_where_format(void *pool_handle, void *clause_value, int32_t width,
                                                 int32_t, int32_t *count, where_line **first_line) {
    const auto *clause = static_cast<const rzh::where_conditions *>(clause_value);
    try {
        const auto lines = rzh::format_conditions(clause->conditions, clause->count, width);
        const int32_t status =
            rzh::link_lines(rzh::object_of(static_cast<rzh_pool *>(pool_handle)), lines, first_line);
        if (status == 0) *count = static_cast<int32_t>(lines.size());
        return status;
    } catch (const std::bad_alloc &) {
        return rzh::where_format_no_memory;
    }
}
