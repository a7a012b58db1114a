// Evaluating a bound expression over one row with SQL's three-valued logic
// (an empty field is NULL, and a comparison with NULL is neither true nor
// false). An evaluator belongs to one thread: it keeps its own pool and
// the compiled constant LIKE patterns, while the tree itself is shared.
#pragma once

#include "cli/csv.h"
#include "cli/expression.h"
#include "cli/status.h"

#include <ruraziz/host.h>

#include <string>
#include <vector>

namespace cli {

enum class truth : uint8_t { no, yes, unknown };

// A value for comparing: its text, and its number when it is one.
struct operand {
    std::string_view text;
    double numeric;
    bool is_number;
    bool is_null;
    bool exact;                         // a number that doubles order exactly
};

// A pool of the runtime's, for one command or one thread; null when none
// could be made.
struct pool_holder {
    rzh_pool *pool = nullptr;
    pool_holder() { rzh_pool_create(&pool); }
    ~pool_holder() { rzh_pool_destroy(pool); }
    pool_holder(const pool_holder &) = delete;
    pool_holder &operator=(const pool_holder &) = delete;
};

class evaluator {
public:
    // e is bound and outlives the evaluator.
    evaluator(const rzh_module *module, const expression &e);
    ~evaluator();
    evaluator(const evaluator &) = delete;
    evaluator &operator=(const evaluator &) = delete;

    // Compiles each constant LIKE pattern once; a failure names the
    // condition whose pattern or escape is wrong (or says memory ran out).
    status prepare();
    // row holds at least as many fields as the header bound against.
    truth holds(const csv_field *row);
    // A row's failure (a pattern taken from a field that LIKE refuses);
    // once set it stays.
    const status &problem() const { return problem_; }

private:
    truth holds(const expr &e, const csv_field *row);
    // computed: the node reads its operands through the functions; mixed:
    // some node of the expression does, so each child is dispatched.
    template <bool computed, bool mixed> truth evaluate(const expr &e, const csv_field *row);
    template <bool computed> operand operand_of(const expr &e, const csv_field *row);
    template <bool computed> bool text_of(const expr &e, const csv_field *row, std::string_view *out);
    template <bool computed> truth in_list(const expr &e, const csv_field *row);
    template <bool computed> truth between(const expr &e, const csv_field *row);
    template <bool computed> truth like(const expr &e, const csv_field *row);
    bool text_value(const expr &e, const csv_field *row, std::string_view *out);
    operand value(const expr &e, const csv_field *row);
    // A computed node's value (evaluator_values.cpp), in its own text slot;
    // a row it cannot be computed for sets problem() and answers NULL.
    operand computed_value(const expr &e, const csv_field *row);
    operand substring(const expr &e, const csv_field *row);
    enum class got { value, null, error };
    got whole_argument(const expr &e, size_t i, const char *what, const csv_field *row, long long *out);
    operand arithmetic(const expr &e, const csv_field *row);
    bool integer_of(const expr &e, const csv_field *row, long long *out);
    operand row_error(const expr &e, const std::string &what);
    rzh_result like_call(const expr &e, std::string_view subject, std::string_view pattern, int *matched);
    status prepare(const expr &e);

    const rzh_module *module_;
    const expression &e_;
    pool_holder pool_;                  // made first, gone last
    std::vector<void *> slots_;         // by expr::like_slot
    std::vector<std::string> texts_;    // by expr::text_slot: what functions and ILIKE made of this row
    status problem_;
};

}  // namespace cli
