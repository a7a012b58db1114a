// The records of prepared LIKE sites, and the ends of their lives.
//
// A site handle points at a record the runtime keeps for as long as it is
// loaded: records come from chunks that are never freed, and a record
// whose site has ended goes to the back of a queue, taken again only from
// its front and only while more than quarantine_length others wait behind
// it. So a handle used after its site's end still reads a record of ours,
// whose evaluate is dead_site_evaluate: the row answers RZH_ERROR_MISUSE
// at no cost to a live row. Only once the record serves a new site does
// the stale handle become that site.
//
// A site ends by rzh_like_site_destroy, with its pool, or (its module's
// code going away) with its module's last close; each end marks the
// record with why. A pool lists its live sites, and one lock covers every
// list, the queue and the chunks, so any thread may make and end sites.

#include "runtime/runtime.h"

#include <mutex>
#include <new>

namespace {

constexpr int chunk_records = 64;
constexpr int64_t quarantine_length = 256;

struct record_chunk {
    record_chunk *next;
    rzh_like_site records[chunk_records];
};

// One for the process, made when the runtime loads (at compile time where
// the mutex allows), so before any module table, which is made at its
// first use, and gone after it: a module's shared pool, destroyed with the
// table at exit or unload, still ends its sites here. Its chunks go only
// when the runtime itself goes.
struct site_registry {
    std::mutex lock;
    record_chunk *chunks = nullptr;     // newest first
    int unused_in_newest = 0;           // records of chunks->records never handed out
    rzh_like_site *front = nullptr;     // the queue of ended records, oldest first
    rzh_like_site *back = nullptr;
    int64_t queued = 0;
    ~site_registry() {
        while (record_chunk *chunk = chunks) {
            chunks = chunk->next;
            delete chunk;
        }
    }
};

site_registry sites;

site_registry &registry() { return sites; }

struct life_row {
    rzh::site_life life;
    const char *reason;
};

constexpr life_row life_reasons[] = {
    {rzh::site_life::destroyed,   "the LIKE site was destroyed already"},
    {rzh::site_life::pool_gone,   "the LIKE site went with its pool, which was destroyed"},
    {rzh::site_life::module_gone, "the LIKE site's module was closed by its last user"},
};

rzh_like_site *fresh_record(site_registry &r) {
    if (r.unused_in_newest == 0) {
        auto *chunk = new (std::nothrow) record_chunk{};
        if (!chunk) return nullptr;
        chunk->next = r.chunks;
        r.chunks = chunk;
        r.unused_in_newest = chunk_records;
    }
    return &r.chunks->records[chunk_records - r.unused_in_newest--];
}

rzh_like_site *record_to_use(site_registry &r) {
    if (r.queued <= quarantine_length) return fresh_record(r);
    rzh_like_site *record = r.front;
    r.front = record->next;
    r.queued--;
    return record;
}

void unlink_from_pool(rzh_like_site *site) {
    if (!site->lister) return;
    if (site->previous)
        site->previous->next = site->next;
    else
        site->lister->sites = site->next;
    if (site->next) site->next->previous = site->previous;
    site->lister = nullptr;
}

// Makes the record answer misuse from now on (r locked).
void mark_ended(rzh_like_site *site, rzh::site_life why) {
    if (site->life == rzh::site_life::live) site->life = why;
    site->evaluate = rzh::dead_site_evaluate;
    rzh::leave_site(site);              // a row a fatal error cut short is over
}

void enqueue(site_registry &r, rzh_like_site *site) {
    site->previous = site->next = nullptr;
    if (r.back)
        r.back->next = site;
    else
        r.front = site;
    r.back = site;
    r.queued++;
}

}  // namespace

namespace rzh {

rzh_like_site *take_site_record(const rzh_module *module, memory_pool *pool) {
    site_registry &r = registry();
    std::lock_guard<std::mutex> hold(r.lock);
    rzh_like_site *site = record_to_use(r);
    if (!site) return nullptr;
    *site = {};
    site->life = site_life::live;
    site->evaluate = entries_of(module)->like_evaluate;
    site->module = module;
    site->pool = pool;
    site->lister = runtime_pool_of(pool);
    if (site->lister) {
        site->next = site->lister->sites;
        if (site->next) site->next->previous = site;
        site->lister->sites = site;
    }
    return site;
}

void end_site(rzh_like_site *site) {
    site_registry &r = registry();
    std::lock_guard<std::mutex> hold(r.lock);
    unlink_from_pool(site);
    mark_ended(site, site_life::destroyed);
    enqueue(r, site);
}

void end_pool_sites(rzh_pool *pool) {
    site_registry &r = registry();
    std::lock_guard<std::mutex> hold(r.lock);
    while (rzh_like_site *site = pool->sites) {
        unlink_from_pool(site);
        mark_ended(site, site_life::pool_gone);
        enqueue(r, site);
    }
}

void end_module_sites(const rzh_module *module) {
    site_registry &r = registry();
    std::lock_guard<std::mutex> hold(r.lock);
    for (record_chunk *chunk = r.chunks; chunk; chunk = chunk->next) {
        for (rzh_like_site &site : chunk->records) {
            if (site.life != site_life::live || site.module != module) continue;
            mark_ended(&site, site_life::module_gone);
            // Its blocks stay in a runtime pool until that pool goes, and the
            // record with them; a host's pool is the host's to empty.
            if (!site.lister) enqueue(r, &site);
        }
    }
}

const char *site_refusal(const rzh_like_site *site) {
    for (const life_row &row : life_reasons)
        if (row.life == site->life) return row.reason;
    if (site_held(site)) return site_in_use;
    return nullptr;
}

int32_t dead_site_evaluate(like_request *request) {
    thread_state &t = state;
    t.misuse = site_refusal(reinterpret_cast<const rzh_like_site *>(request));
    t.message = t.misuse;               // so that the row does not look untouched
    return 0;
}

}  // namespace rzh
