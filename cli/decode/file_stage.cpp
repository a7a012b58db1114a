// Reading the file, and reading ahead of the reader. The file stage takes
// any bytes and refuses nothing; its only failure is a read the system
// refuses (failed, with the system's reason). The read-ahead stage
// changes no byte: it hands on what the stages before it made and,
// where they failed, their status.

#include "cli/decode/decoders.h"

#include "cli/os.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace cli {

long long file_stage::produce(char *to, size_t size) {
    const long long at = offset();
    const long long n = positional_ ? os::read_at(fd_, to, size, at) : os::read(fd_, to, size);
    if (n < 0) return error(status::failed(std::strerror(errno)));
    if (n > 0) offset_.store(at + n, std::memory_order_relaxed);
    return n;
}

namespace {

// Decoding on a thread of its own, a few chunks ahead of the reader, so
// that decompression and the CSV work overlap. The stages before it run
// on that thread only; a failure's status travels with its chunk, so the
// reader never looks at theirs.
class read_ahead_stage : public decode_stage {
public:
    explicit read_ahead_stage(decode_stage *source)
        : decode_stage(nullptr), source_(source), thread_([this] { fill(); }) {}
    ~read_ahead_stage() override {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }

protected:
    long long produce(char *to, size_t size) override {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return count_ > 0; });
        chunk &c = chunks_[first_];
        if (c.result < 0) return error(c.problem);     // it stays for every later read
        if (c.result == 0) return 0;
        const size_t n = std::min(size, c.data.size() - c.at);
        std::memcpy(to, c.data.data() + c.at, n);
        c.at += n;
        if (c.at == c.data.size()) {
            first_ = (first_ + 1) % chunk_count;
            count_--;
            changed_.notify_all();
        }
        return static_cast<long long>(n);
    }

private:
    static constexpr size_t chunk_count = 4, chunk_bytes = size_t{256} << 10;
    struct chunk {
        std::vector<char> data;
        size_t at = 0;
        long long result = 0;           // bytes, 0 at the end, -1 on failure
        status problem;                 // why it failed
    };

    void fill() {
        for (size_t next = 0;; next = (next + 1) % chunk_count) {
            {
                std::unique_lock<std::mutex> lock(mutex_);
                changed_.wait(lock, [this] { return stopping_ || count_ < chunk_count; });
                if (stopping_) return;
            }
            chunk &c = chunks_[next];       // not the reader's until counted
            c.data.resize(chunk_bytes);
            const long long n = source_->read(c.data.data(), chunk_bytes);
            if (n < 0) c.problem = source_->problem();
            c.data.resize(n > 0 ? static_cast<size_t>(n) : 0);
            c.at = 0;
            c.result = n;
            {
                const std::lock_guard<std::mutex> lock(mutex_);
                count_++;
            }
            changed_.notify_all();
            if (n <= 0) return;
        }
    }

    decode_stage *source_;
    chunk chunks_[chunk_count];
    size_t first_ = 0, count_ = 0;      // the reader's chunk, and how many are filled
    bool stopping_ = false;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::thread thread_;                // last: started once the rest is made
};

}  // namespace

std::unique_ptr<decode_stage> read_ahead(decode_stage *from) { return std::make_unique<read_ahead_stage>(from); }

}  // namespace cli
