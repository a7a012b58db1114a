// The tool's operating system on POSIX systems: bytes are bytes, file
// names are UTF-8 already.

#include "cli/os.h"

#include <algorithm>
#include <climits>
#include <cerrno>
#include <fcntl.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wctype.h>

namespace cli::os {

const char module_file_name[] = "ruraziz.so";
const char directory_separators[] = "/";

// Needs argc to be at least 1; with argc 0 the range would run backwards.
std::vector<std::string> program_arguments(int argc, char **argv) { return {argv + 1, argv + argc}; }

void use_binary_streams() {}

std::string program_directory() {
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return "";
    // readlink writes no terminating null, so the string is built from the returned length.
    const std::string program(path, static_cast<size_t>(n));
    // The + 1 keeps the slash: /opt/x/tool gives /opt/x/. With no slash at all, npos + 1 wraps to
    // 0 and the result is empty.
    return program.substr(0, program.rfind('/') + 1);
}

bool is_readable(const std::string &path) { return access(path.c_str(), R_OK) == 0; }

int open_input(const std::string &path) { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); }
// Without O_TRUNC an existing file keeps its bytes, so a shorter output leaves the old tail unless
// the caller cuts it. The umask narrows 0666.
int open_output(const std::string &path) { return ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666); }
int open_new(const std::string &path) {
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}
int close(int fd) { return ::close(fd); }

namespace {
// The name through which an unnamed file open on fd can be linked.
std::string descriptor_path(int fd) { return "/proc/self/fd/" + std::to_string(fd); }
}  // namespace

int open_unnamed(const std::string &directory) {
#ifdef O_TMPFILE
    const int fd = ::open(directory.empty() ? "." : directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0) return -1;
    // Without /proc the file could never be given its name.
    if (::access(descriptor_path(fd).c_str(), F_OK) == 0) return fd;
    ::close(fd);
#else
    (void)directory;
#endif
    errno = ENOTSUP;
    return -1;
}

bool name_unnamed(int fd, const std::string &path) {
    return ::linkat(AT_FDCWD, descriptor_path(fd).c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

void copy_permissions(int from_fd, int to_fd) {
    struct stat st{};
    // The mask drops the file type bits and keeps the permission, set-id and sticky bits. Failure
    // is not reported.
    if (fstat(from_fd, &st) == 0) fchmod(to_fd, st.st_mode & 07777);
}

bool replace_file(const std::string &from, const std::string &to) { return std::rename(from.c_str(), to.c_str()) == 0; }
bool remove_file(const std::string &path) { return ::unlink(path.c_str()) == 0; }

std::string link_target(const std::string &path) {
    struct stat st{};
    // lstat looks at the link itself, where stat would follow it. A missing file also returns its
    // own path.
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    char *resolved = realpath(path.c_str(), nullptr);
    // A link whose target does not exist ends here and yields the link's own path.
    if (!resolved) return path;
    std::string target(resolved);
    std::free(resolved);
    return target;
}

namespace {

const int ending_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
char removed_on_signal[PATH_MAX + 1];   // a fixed buffer: the handler may not allocate

// Calls only functions allowed in a signal handler. The signal is blocked while its handler runs,
// so the raised one acts on return, with the default action: the parent sees a program ended by
// that signal.
void remove_and_end(int signal) {
    if (removed_on_signal[0]) ::unlink(removed_on_signal);
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

}  // namespace

void remove_on_signal(const std::string &path) {
    if (path.size() > PATH_MAX) return;
    // The path is in place before the handlers are first installed. There is one buffer, so a
    // second call replaces the first path.
    std::memcpy(removed_on_signal, path.c_str(), path.size() + 1);
    for (int s : ending_signals) {
        struct sigaction action{};
        sigaction(s, nullptr, &action);
        if (action.sa_handler == SIG_IGN) continue;      // ignored by whoever started us: stays ignored
        action.sa_handler = remove_and_end;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;
        sigaction(s, &action, nullptr);
    }
}

void forget_on_signal() {
    for (int s : ending_signals) {
        struct sigaction action{};
        sigaction(s, nullptr, &action);
        // Only signals still on this handler are reset; those left ignored stay ignored.
        if (action.sa_handler == remove_and_end) ::signal(s, SIG_DFL);
    }
    removed_on_signal[0] = 0;
}

long process_id() { return static_cast<long>(::getpid()); }

long long read(int fd, char *to, size_t size) {
    ssize_t n;
    // The :: matters: without it the call would find this very function and recurse. A short count
    // is passed on, so callers must loop if they need all the bytes.
    while ((n = ::read(fd, to, size)) < 0 && errno == EINTR) {}
    return n;
}

long long read_at(int fd, char *to, size_t size, long long offset) {
    ssize_t n;
    // pread leaves the descriptor's own position alone, so threads can share one descriptor. It
    // fails on a pipe.
    while ((n = ::pread(fd, to, size, offset)) < 0 && errno == EINTR) {}
    return n;
}

long long write(int fd, const char *from, size_t size) {
    ssize_t n;
    while ((n = ::write(fd, from, size)) < 0 && errno == EINTR) {}
    return n;
}

namespace {
// Returns true throughout, so that callers can chain it after a successful stat with &&.
bool facts_of(const struct stat &st, file_facts *out) {
    out->regular = S_ISREG(st.st_mode);
    out->directory = S_ISDIR(st.st_mode);
    out->size = out->regular ? st.st_size : 0;
    return true;
}
}  // namespace

bool facts(int fd, file_facts *out) {
    struct stat st{};
    return fstat(fd, &st) == 0 && facts_of(st, out);
}

bool path_facts(const std::string &path, file_facts *out) {
    struct stat st{};
    return stat(path.c_str(), &st) == 0 && facts_of(st, out);
}

bool same_file(int a, int b) {
    struct stat x{}, y{};
    // Inode numbers are unique only within a device, so both are compared. Checking one side for a
    // regular file is enough, since equal pairs mean the same file.
    return fstat(a, &x) == 0 && fstat(b, &y) == 0 && S_ISREG(x.st_mode) && x.st_dev == y.st_dev &&
           x.st_ino == y.st_ino;
}

void expect_sequential_reads(int fd) { posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL); }

bool is_terminal(int fd) { return isatty(fd) == 1; }

bool same_terminal(int a, int b) {
    struct stat x{}, y{};
    return is_terminal(a) && is_terminal(b) && fstat(a, &x) == 0 && fstat(b, &y) == 0 && x.st_rdev == y.st_rdev;
}

int usable_cores() {
    cpu_set_t set;
    // Counts the cores this process may run on: bound to 2 of 16, it gives 2. The online count
    // below serves when the mask cannot be read.
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    return static_cast<int>(std::max(1L, sysconf(_SC_NPROCESSORS_ONLN)));
}

namespace {
// The C library's built-in UTF-8 locale; without it, every character
// beyond ASCII counts as a letter.
locale_t unicode_classes() {
    // Created once, on first use, and kept for the life of the process. A failed creation is
    // remembered too, as null, and the program's global locale is not touched.
    static const locale_t classes = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return classes;
}
}  // namespace

bool is_letter(uint32_t c) {
    const locale_t classes = unicode_classes();
    return !classes || iswalpha_l(static_cast<wint_t>(c), classes);
}

bool is_letter_or_digit(uint32_t c) {
    const locale_t classes = unicode_classes();
    return !classes || iswalnum_l(static_cast<wint_t>(c), classes);
}

}  // namespace cli::os
