// The module_vector's entry points, one per slot, defined in the
// subsystem that owns each.
#pragma once

#include <ruraziz/ruraziz.h>

intptr_t forward_vector_request(intptr_t a, intptr_t b, intptr_t c, intptr_t d);
int32_t list_where_clause(const where_clause *clause);
int32_t where_clause_check(void *pool_handle, where_line *first_line);
void dump_where_tree(print_context *context, const where_node *root);
void dump_where_tree_to_destination(const where_node *root, intptr_t unused, intptr_t a,
                                    intptr_t b);
void dump_where_tree_by_handle(void *handle, const where_node *root, intptr_t a, intptr_t b);
int32_t like_evaluate_args(const char *subject, int32_t subject_length, const char *pattern,
                           int32_t pattern_length, int32_t mode, void **cache_slot,
                           const char *escape);
int32_t sounds_like(const char *first, int32_t first_length, const char *second,
                    int32_t second_length);
int32_t like_evaluate(like_request *request);
