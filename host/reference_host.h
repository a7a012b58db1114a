// The reference host: a small host of our own that provides exactly the
// services, vectors and records the module expects, and records what the
// module does with them. Tests, benchmarks and the command-line tool load
// the real module through it.
#pragma once

#include <ruraziz/ruraziz.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace refhost {

struct pool_call {
    bool allocate;                      // false: release
    int64_t size;
    uint32_t flags;
    void *block;
};

// A memory_pool whose blocks arrive zero-filled, that knows which blocks
// are live, and that can be told to refuse an allocation.
class pool {
public:
    pool();
    ~pool();                            // frees whatever is still live
    pool(const pool &) = delete;
    pool &operator=(const pool &) = delete;

    memory_pool *object() { return &object_.ops; }
    static pool *from(memory_pool *object);

    void refuse_allocation(int64_t k) { refuse_at_ = k ? allocations_ + k : 0; }
    void record_calls(bool on) { recording_ = on; }
    int64_t live_blocks() const { return static_cast<int64_t>(live_.size()); }
    int64_t live_bytes() const { return live_bytes_; }
    int64_t allocations() const { return allocations_; }
    int64_t releases() const { return releases_; }
    const std::vector<pool_call> &calls() const { return calls_; }
    void clear_calls() { calls_.clear(); }
    bool owns(const void *block) const { return live_.count(const_cast<void *>(block)) != 0; }

    void reset();                       // frees every live block, forgets all counts

    void *allocate(int64_t size, uint32_t flags);
    void release(void *block, int64_t size, uint32_t flags);

private:
    struct layout {
        memory_pool ops;                // the module sees only this
        pool *owner;
    } object_;
    std::unordered_map<void *, int64_t> live_;
    std::vector<pool_call> calls_;
    int64_t live_bytes_ = 0;
    int64_t allocations_ = 0;
    int64_t releases_ = 0;
    int64_t refuse_at_ = 0;
    bool recording_ = true;
};

struct message {
    void *context;
    int32_t group;
    int32_t number;
    int32_t status;                     // the host_set_status code before it, or 0
    int64_t count;                      // number 66
    std::string prefix;                 // number 67
    std::string text;                   // number 67
    std::vector<int64_t> extra;         // further integer arguments of unknown numbers
};

struct widen_call {
    std::string text;
    int32_t byte_length;
    int32_t capacity;
    int32_t flags;
};

// The host's own wording of a module message.
std::string message_text(const message &m);

struct loaded_module {
    void *handle = nullptr;
    image_information *image = nullptr;
    const module_vector *vector = nullptr;
    intptr_t registration_result = 0;
};

class host {
public:
    host_vector vector{};
    uint8_t used_flags[RZ_VECTOR_COUNT]{};
    host_message_record message_record{};

    // What the host records, cleared by reset().
    std::vector<const char *> service_calls;   // entry names, in call order
    std::vector<message> messages;
    std::vector<widen_call> widen_calls;
    int32_t upcase_calls = 0;
    bool log_calls = true;

    // What registration saw and answers.
    const module_vector *registered_vector = nullptr;
    void *registered_module_data = nullptr;
    intptr_t registered_d = 0;
    intptr_t register_result = 1;
    intptr_t vector_request_args[4]{};
    intptr_t vector_request_result = 0;

    pool &like_pool() { return like_pool_; }
    void reset();                       // clears logs and flags, frees the LIKE pool's blocks
    void note(const char *service) {
        if (log_calls) service_calls.push_back(service);
    }

    int32_t pending_status = 0;

private:
    pool like_pool_;
};

host &the_host();

// Loads a module file, calls rid_ovad and each module_register, and returns
// what the module registered; on failure, false and a one-line reason.
bool load_module(const std::string &path, loaded_module *out, std::string *error);

// Text services, also usable directly: UTF-8 to UTF-16 units, each invalid
// byte becoming U+FFFD.
int32_t utf8_unit_count(const char *text, int32_t byte_length);
int32_t utf8_to_units(const char *text, int32_t byte_length, uint16_t *units, int32_t capacity);

}  // namespace refhost
