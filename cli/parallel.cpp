#include "cli/parallel.h"

#include "cli/input_decode.h"
#include "cli/os.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

namespace cli {
namespace {

constexpr size_t memory_budget = size_t{16} << 20;     // input held in flight, all blocks together
constexpr size_t largest_block = size_t{1} << 20, smallest_block = size_t{128} << 10;

struct block {
    std::vector<char> data;             // kept at its largest size, so reuse does not zero it again
    size_t size = 0;                    // the bytes of data in use
    bool complete = true;               // ends at a record boundary or the end of the input
    bool read_failed = false;
    status read_problem;                // why, when it failed
    long long end_offset = 0;           // in the file, after the block
    // Filled by the worker:
    bool filtered = false;
    std::string out;
    rows_done done;
    long lines = 0;                     // line breaks the block spans
};

// Where records end, found the reader's way: a quote opens a quoted field
// only at a field's start, and inside one a doubled quote is data; in TSV
// every line feed ends one.
class boundary_scanner {
public:
    explicit boundary_scanner(dialect format) : delimiter_(format.delimiter), quoting_(!format.tsv) {}

    // Scans [from, end) of data, going on from the state where the last
    // scan stopped; returns the offset after the last record end in it
    // (0 if none) and sets *resume to where the next scan must start.
    size_t scan(const char *data, size_t from, size_t end, size_t *resume) {
        size_t boundary = 0;
        size_t p = from;
        if (!quoting_) {                // TSV: every line feed ends a record
            const size_t lf = std::string_view(data + from, end - from).rfind('\n');
            *resume = end;
            return lf == std::string_view::npos ? 0 : from + lf + 1;
        }
        while (p < end) {
            if (inside_) {
                const char *q = static_cast<const char *>(std::memchr(data + p, '"', end - p));
                if (!q) {
                    p = end;
                    break;
                }
                const size_t at = static_cast<size_t>(q - data);
                if (at + 1 == end) break;         // closing or doubled: the next byte decides
                if (data[at + 1] == '"') {
                    p = at + 2;
                    continue;
                }
                inside_ = false;
                previous_ = '"';
                p = at + 1;
                continue;
            }
            const char *q = static_cast<const char *>(std::memchr(data + p, '"', end - p));
            const size_t stop = q ? static_cast<size_t>(q - data) : end;
            const size_t lf = std::string_view(data + p, stop - p).rfind('\n');
            if (lf != std::string_view::npos) boundary = p + lf + 1;
            if (!q) {
                previous_ = data[end - 1];
                p = end;
                break;
            }
            const char before = stop == p ? previous_ : data[stop - 1];
            inside_ = before == delimiter_ || before == '\n';
            previous_ = '"';
            p = stop + 1;
        }
        *resume = p;
        return boundary;
    }

private:
    char delimiter_;
    bool quoting_;
    bool inside_ = false;
    char previous_ = '\n';              // the byte before the next one scanned
};

}  // namespace

class parallel_filter::run {
public:
    run(const parallel_input &input, const rzh_module *module, const expression &e, const row_rules &rules)
        : input_(input), module_(module), e_(e), rules_(rules),
          block_bytes_(std::clamp(memory_budget / (2 * static_cast<size_t>(input.jobs)), smallest_block, largest_block)),
          max_in_flight_(2 * static_cast<size_t>(input.jobs)),
          window_(input.limit == LLONG_MAX ? max_in_flight_ : std::min(first_window, max_in_flight_)),
          line_(input.first_line) {
        splitter_ = std::thread([this] { split(); });
        for (int i = 0; i < input_.jobs; i++) workers_.emplace_back([this] { work(); });
    }

    ~run() {
        stop();
        splitter_.join();
        for (std::thread &w : workers_) w.join();
    }

    // The next block in input order, its line made the whole file's.
    bool next(filtered_block *out) {
        if (current_) give_back(std::move(current_));
        if (ended_) return false;
        current_ = next_done();
        if (!current_) return false;
        block &b = *current_;
        if (b.read_failed) {
            b.done.problem = b.read_problem;
            b.done.finished = true;
        }
        const long long left = input_.limit - kept_;
        if (b.done.kept > left || (b.done.kept == left && !b.done.problem.ok())) filter_again(&b, left);
        kept_ += b.done.kept;
        if (b.done.problem.code() == exit_bad_input && !b.read_failed) b.done.line = line_ + b.done.line - 1;
        line_ += b.lines;
        ended_ = !b.done.problem.ok() || kept_ == input_.limit;
        if (!ended_) widen();
        *out = {&b.out, &b.done, b.end_offset};
        return true;
    }

private:
    // With a limit, the blocks let ahead of the caller at first.
    static constexpr size_t first_window = 2;

    const parallel_input input_;
    const rzh_module *module_;
    const expression &e_;
    const row_rules &rules_;
    const size_t block_bytes_, max_in_flight_;
    size_t window_;                     // blocks in in_order_ at most; written by the caller, with mutex_ held
    std::thread splitter_;
    std::vector<std::thread> workers_;
    std::unique_ptr<block> current_;    // handed to the caller
    long line_;                         // the line current_'s successor starts on
    long long kept_ = 0;                // rows of the blocks handed to the caller
    bool ended_ = false;
    std::unique_ptr<row_filter> again_;   // the caller's, for the block that meets the limit

    // One condition each for the splitter (room in the window), the workers
    // (a block to do) and the caller (the first block filtered): a change
    // wakes only the thread that waits for it.
    std::mutex mutex_;
    std::condition_variable room_, work_, filtered_;
    std::deque<std::unique_ptr<block>> in_order_;   // made and not yet written
    std::deque<block *> to_do_;
    std::vector<std::unique_ptr<block>> free_;     // written, for reuse
    size_t running_ = 0;                // workers filtering a block
    bool split_done_ = false;
    std::atomic<bool> stopping_{false};   // set with mutex_ held; read without it by the splitter between reads

    void stop() {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        room_.notify_all();
        work_.notify_all();
    }

    // The block that meets the limit, filtered again on this thread up to
    // the limit's last row: one thread would have stopped there, before
    // any later row and any bad record after it.
    void filter_again(block *b, long long left) {
        if (!again_) again_ = std::make_unique<row_filter>(module_, e_, rules_);
        const status prepared = again_->prepare();
        csv_reader reader(b->data.data(), b->size, input_.format, 1, b->complete);
        b->out.clear();
        b->done = prepared.ok() ? again_->run(&reader, &b->out, LLONG_MAX, SIZE_MAX, left) : rows_done{0, 0, true, prepared, 0};
    }

    // Each block back without meeting the limit lets the reader twice as
    // far ahead, up to the whole budget.
    void widen() {
        if (window_ >= max_in_flight_) return;
        const std::lock_guard<std::mutex> lock(mutex_);
        window_ = std::min(max_in_flight_, 2 * window_);
        room_.notify_all();
    }

    // Hands a block to the workers, waiting while too many are in flight;
    // false when the run is stopping.
    bool hand_over(std::unique_ptr<block> b) {
        std::unique_lock<std::mutex> lock(mutex_);
        room_.wait(lock, [this] { return stopping_ || in_order_.size() < window_; });
        if (stopping_) return false;
        block *work = b.get();
        in_order_.push_back(std::move(b));
        if (work->read_failed) {
            work->filtered = true;
            if (in_order_.size() == 1) filtered_.notify_one();
        } else {
            to_do_.push_back(work);
            // A running worker takes the block once it is done with its
            // own: a sleeping one is woken only for blocks beyond those, so
            // no more workers run than the reading keeps busy.
            if (to_do_.size() > running_) work_.notify_one();
        }
        return true;
    }

    // A block from those already written, or a new one; buffers are
    // reused because fresh ones cost page faults and unmapping them stalls
    // every thread.
    std::unique_ptr<block> take_block() {
        std::unique_ptr<block> b;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            if (!free_.empty()) {
                b = std::move(free_.back());
                free_.pop_back();
            }
        }
        if (!b) return std::make_unique<block>();
        b->size = 0;
        b->complete = true;
        b->read_failed = false;
        b->filtered = false;
        b->out.clear();
        b->done = {};
        b->lines = 0;
        return b;
    }

    // Keeps a written block for reuse, unless a long record made it large.
    void give_back(std::unique_ptr<block> b) {
        if (b->data.size() > 2 * block_bytes_ || b->out.capacity() > 4 * block_bytes_) return;
        const std::lock_guard<std::mutex> lock(mutex_);
        if (free_.size() < max_in_flight_ + 2) free_.push_back(std::move(b));
    }

    // Reads [begin, end) into blocks ending at record boundaries; the bytes
    // after a block's last record end start the next block.
    void split() {
        boundary_scanner scanner(input_.format);
        std::unique_ptr<block> b = take_block();
        size_t scanned = 0;
        if (!input_.pending.empty()) {
            b->data.resize(std::max(b->data.size(), input_.pending.size()));
            std::memcpy(b->data.data(), input_.pending.data(), input_.pending.size());
            b->size = input_.pending.size();
        }
        for (long long offset = input_.begin; !stopping_;) {
            const size_t want = input_.text ? block_bytes_
                                : static_cast<size_t>(std::min<long long>(static_cast<long long>(block_bytes_), input_.end - offset));
            if (b->data.size() < b->size + want) b->data.resize(b->size + want);
            const long long n = !want ? 0
                                : input_.text ? input_.text->read(b->data.data() + b->size, want)
                                              : os::read_at(input_.fd, b->data.data() + b->size, want, offset);
            if (n < 0 || (n == 0 && want && !input_.text)) {
                // The records read whole go first, as one thread would have
                // filtered them before it met the failure.
                std::unique_ptr<block> failed = take_block();
                failed->read_failed = true;
                failed->read_problem = n == 0        ? status::failed(file_shrank)
                                       : input_.text ? input_.text->problem()
                                                     : status::failed(std::strerror(errno));
                size_t resume = 0;
                const size_t cut = scanner.scan(b->data.data(), scanned, b->size, &resume);
                b->end_offset = input_.text ? input_.text->file_bytes() : offset - static_cast<long long>(b->size - cut);
                b->size = cut;
                if (cut == 0 || hand_over(std::move(b))) hand_over(std::move(failed));
                break;
            }
            b->size += static_cast<size_t>(n);
            offset += n;
            const bool at_end = n == 0 || (!input_.text && offset >= input_.end);
            size_t resume = 0;
            const size_t boundary = at_end ? b->size : scanner.scan(b->data.data(), scanned, b->size, &resume);
            const bool too_long = boundary == 0 && b->size >= csv_reader::max_record_bytes + block_bytes_;
            if (boundary == 0 && !too_long && !at_end) {
                scanned = resume;
                continue;
            }
            const size_t cut = too_long ? b->size : boundary, tail = b->size - cut;
            std::unique_ptr<block> next = take_block();
            if (next->data.size() < tail + block_bytes_) next->data.resize(tail + block_bytes_);
            std::memcpy(next->data.data(), b->data.data() + cut, tail);
            next->size = tail;
            b->size = cut;
            b->complete = !too_long;
            // Progress counts the file's bytes, which a decoder reads ahead of its text.
            b->end_offset = input_.text ? input_.text->file_bytes() : offset - static_cast<long long>(tail);
            if (cut > 0 && !hand_over(std::move(b))) break;
            if (at_end || too_long) break;
            b = std::move(next);
            scanned = resume - cut;
        }
        const std::lock_guard<std::mutex> lock(mutex_);
        split_done_ = true;
        work_.notify_all();
        filtered_.notify_one();
    }

    void work() {
        row_filter filter(module_, e_, rules_);
        const status prepared = filter.prepare();
        for (;;) {
            block *b = nullptr;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                work_.wait(lock, [this] { return stopping_ || !to_do_.empty() || split_done_; });
                if (stopping_ || to_do_.empty()) return;
                b = to_do_.front();
                to_do_.pop_front();
                running_++;
            }
            csv_reader reader(b->data.data(), b->size, input_.format, 1, b->complete);
            b->done = prepared.ok() ? filter.run(&reader, &b->out, LLONG_MAX, SIZE_MAX, input_.limit)
                                    : rows_done{0, 0, true, prepared, 0};
            b->lines = reader.next_line() - 1;
            const std::lock_guard<std::mutex> lock(mutex_);
            running_--;
            b->filtered = true;
            if (in_order_.front().get() == b) filtered_.notify_one();
        }
    }

    // The next block in input order once its worker is done; null at the end.
    std::unique_ptr<block> next_done() {
        std::unique_lock<std::mutex> lock(mutex_);
        filtered_.wait(lock, [this] { return (!in_order_.empty() && in_order_.front()->filtered) || (in_order_.empty() && split_done_); });
        if (in_order_.empty()) return nullptr;
        std::unique_ptr<block> b = std::move(in_order_.front());
        in_order_.pop_front();
        room_.notify_one();
        return b;
    }
};


parallel_filter::parallel_filter(const parallel_input &input, const rzh_module *module, const expression &e,
                                 const row_rules &rules)
    : run_(std::make_unique<run>(input, module, e, rules)) {}

parallel_filter::~parallel_filter() = default;

bool parallel_filter::next(filtered_block *block) { return run_->next(block); }

}  // namespace cli
