// Listing a WHERE clause among the host's messages: the host formats the
// clause into lines in a pool of the call's own, and each line is issued
// headed by a prefix that tells how it relates to the line before.

#include "shell/host_services.h"
#include "shell/module_entries.h"

namespace {

constexpr char prefix_where[] = "WHERE";    // opens a clause
constexpr char prefix_and[] = "  and";      // opens a further condition
constexpr char prefix_more[] = "     ";     // goes on with the condition

// Values of the host's pool and format services; their meaning is the host's.
constexpr int32_t pool_size_a = 1024;
constexpr int32_t pool_size_b = 4096;
constexpr int32_t format_width = 80;    // a line of the listing
constexpr int32_t format_height = 60;
constexpr int32_t clause_ends = -1;     // a line's number when the next opens a clause

const char *next_prefix(int32_t previous_number, int32_t next_number) {
    if (previous_number == clause_ends) return prefix_where;
    return previous_number < next_number ? prefix_and : prefix_more;
}

void *message_context() {
    return ruraziz_host_vector->message_record->message_context;
}

int32_t format_and_issue(void *pool, const where_clause *clause, void *context) {
    int32_t count = 1;
    where_line *first = nullptr;
    const int32_t status = host_where_format(pool, clause->format_value, format_width,
                                             format_height, &count, &first);
    if (status < 0) return status;
    const int32_t check = where_clause_check(pool, first);
    if (check != 0) return check;

    host_message(context, RZ_MESSAGE_GROUP, RZ_MESSAGE_LISTING_HEADING, int64_t{count});
    const char *prefix = prefix_where;
    for (const where_line *line = first; line; line = line->next) {
        host_message(context, RZ_MESSAGE_GROUP, RZ_MESSAGE_LISTING_LINE, prefix,
                     int64_t{line->length}, line->text);
        if (line->next) prefix = next_prefix(line->number, line->next->number);
    }
    return 0;
}

}  // namespace

// The check between formatting and issuing (slot 2, which a host may also
// call itself): it reads nothing and lets every listing proceed.
int32_t where_clause_check(void *, where_line *) {
    return 0;
}

int32_t list_where_clause(const where_clause *clause) {
    if (!clause) return 0;
    void *context = message_context();
    void *pool = nullptr;
    const int32_t status = host_pool_create(&pool, 0, pool_size_a, pool_size_b, context);
    if (status < 0) return status;
    const int32_t result = format_and_issue(pool, clause, context);
    host_pool_destroy(pool);
    return result;
}
