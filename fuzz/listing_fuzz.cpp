// The listing: random chains of lines and statuses of the services; the
// messages follow the prefix rule and the pool never outlives the call.

#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const module_vector &m = fuzzed_module();
    input_reader in(data, size);
    // About one input in eight makes the pool fail, with a status from -1 to -256: a first byte of
    // 8 and a second of 4 give -5.
    recorder::diag().pool_create_status = in.byte() % 8 == 0 ? -static_cast<int32_t>(in.byte()) - 1 : 0;
    recorder::clause_text clause;
    clause.ready = true;
    // The signed byte may also come out positive. Only a negative status ends the listing early;
    // with a positive one the module must still print and return 0.
    clause.status = in.byte() % 8 == 0 ? static_cast<int8_t>(in.byte()) : 0;
    clause.count = static_cast<int8_t>(in.byte());
    // With set_count off the formatter leaves the count alone, and the heading is then expected to
    // show 1.
    clause.set_count = in.byte() & 1;
    const int lines = in.small(40);
    for (int i = 0; i < lines; i++)
        clause.lines.push_back({static_cast<int8_t>(in.byte() % 7) - 2, in.text(100)});
    where_clause record{};
    record.format_value = &clause;

    const int32_t status = m.list_where_clause(&record);
    const auto &messages = recorder::the_host().messages;
    FUZZ_CHECK(recorder::diag().live_pools == 0);
    if (recorder::diag().pool_create_status < 0) {
        FUZZ_CHECK(status == recorder::diag().pool_create_status && messages.empty());
        return 0;
    }
    if (clause.status < 0) {
        FUZZ_CHECK(status == clause.status && messages.empty());
        return 0;
    }
    FUZZ_CHECK(status == 0);
    FUZZ_CHECK(messages.size() == clause.lines.size() + 1);
    FUZZ_CHECK(messages[0].number == 66 && messages[0].count == (clause.set_count ? clause.count : 1));
    for (size_t i = 0; i < clause.lines.size(); i++) {
        const recorder::message &msg = messages[i + 1];
        const char *want = "WHERE";
        if (i > 0) {
            const int32_t previous = clause.lines[i - 1].number, next = clause.lines[i].number;
            // Each line is compared with the one just before it: numbers 1, 1, 2 give "WHERE",
            // blanks, "  and". A line after number -1 starts again with "WHERE", whatever its own
            // number is.
            want = previous == -1 ? "WHERE" : previous < next ? "  and" : "     ";
        }
        FUZZ_CHECK(msg.number == 67 && msg.prefix == want && msg.text == clause.lines[i].text);
    }
    return 0;
}
