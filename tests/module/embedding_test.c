/* A program that embeds the runtime and has names of its own that the
 * module's record header also uses: host.h must take none of them, and
 * leave its macros as they were. Built as C and as C++ (embedding_test.cpp),
 * run against the module; exit status 0 when every check holds. */
#define MODULE_ENTRY 7
#define LIKE_MODE_PREPARE 99
typedef struct memory_pool { int blocks; } memory_pool;
typedef struct where_node { const char *label; } where_node;

#include <ruraziz/host.h>

#include <stdio.h>
#include <string.h>

#if MODULE_ENTRY != 7 || LIKE_MODE_PREPARE != 99
#error "host.h changed a macro of the program's"
#endif

static int failures;

static void check(int holds, const char *what) {
    if (holds) return;
    fprintf(stderr, "embedding test: %s\n", what);
    failures++;
}

typedef struct like_case {
    const char *subject;
    const char *pattern;
    int32_t mode;
    int matched;
} like_case;

static const like_case like_cases[] = {
    {"San Jose",  "San%",  RZH_LIKE_MODE_CACHED,    1},
    {"Santa Fe",  "San%",  RZH_LIKE_MODE_CACHED,    1},
    {"Oakland",   "San%",  RZH_LIKE_MODE_CACHED,    0},
    {"Oakland",   "%land", RZH_LIKE_MODE_TRANSIENT, 1},
    {"anything",  "a_b",   RZH_LIKE_MODE_PREPARE,   1},   /* prepare: the pattern is valid */
};

static void check_like(const rzh_module *module) {
    rzh_pool *pool = NULL;
    void *slot = NULL;
    size_t i;
    int matched = -1;
    check(rzh_pool_create(&pool) == RZH_OK, "no pool");
    for (i = 0; i < sizeof like_cases / sizeof like_cases[0]; i++) {
        const like_case *c = &like_cases[i];
        matched = -1;
        check(rzh_like(module, pool, c->subject, (int32_t)strlen(c->subject), c->pattern,
                       (int32_t)strlen(c->pattern), NULL, 0, c->mode, &slot, &matched) == RZH_OK,
              "a LIKE failed");
        check(matched == c->matched, c->subject);
    }
    check(rzh_like(module, pool, "", 0, "", 0, NULL, 0, RZH_LIKE_MODE_RELEASE, &slot, &matched) == RZH_OK
              && slot == NULL, "the slot was not released");
    check(rzh_like(module, pool, "a", 1, "a#", 2, "#", 1, RZH_LIKE_MODE_TRANSIENT, NULL, &matched)
              == RZH_ERROR_ESCAPE_SEQUENCE && rzh_thread_status() == RZH_STATUS_ESCAPE_SEQUENCE,
          "an escape at the end of the pattern was not its error");
    rzh_pool_destroy(pool);
}

int main(void) {
    const memory_pool mine = {MODULE_ENTRY};
    const where_node label = {"the program's own"};
    rzh_module *module = NULL;
    check(mine.blocks == 7 && label.label[0] == 't', "the program's own records");
    check(strcmp(rzh_version(), RURAZIZ_PACKAGE_VERSION) == 0, "rzh_version is not the package's version");
    check(strcmp(rzh_version(), RZH_VERSION_STRING) == 0, "rzh_version is not the header's");
    check(rzh_version_number() == RZH_VERSION_NUMBER, "rzh_version_number is not the header's");
    check(RZH_VERSION_NUMBER == RZH_VERSION_MAJOR * 10000 + RZH_VERSION_MINOR * 100 + RZH_VERSION_PATCH,
          "RZH_VERSION_NUMBER");
    if (rzh_module_open(RURAZIZ_MODULE_PATH, &module) != RZH_OK) {
        fprintf(stderr, "embedding test: %s\n", rzh_thread_message());
        return 1;
    }
    check_like(module);
    rzh_module_close(module);
    return failures != 0;
}
