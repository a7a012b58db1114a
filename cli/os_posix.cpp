// The tool's operating system on POSIX systems: bytes are bytes, file
// names are UTF-8 already.

#include "cli/os.h"

#include <algorithm>
#include <climits>
#include <cerrno>
#include <fcntl.h>
#include <locale.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wctype.h>

namespace cli::os {

const char module_file_name[] = "ruraziz.so";

std::vector<std::string> program_arguments(int argc, char **argv) { return {argv + 1, argv + argc}; }

void use_binary_streams() {}

std::string program_directory() {
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return "";
    const std::string program(path, static_cast<size_t>(n));
    return program.substr(0, program.rfind('/') + 1);
}

bool is_readable(const std::string &path) { return access(path.c_str(), R_OK) == 0; }

int open_input(const std::string &path) { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); }
int open_output(const std::string &path) { return ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666); }
int close(int fd) { return ::close(fd); }

bool truncate(int fd) { return ::ftruncate(fd, 0) == 0; }

long long read(int fd, char *to, size_t size) {
    ssize_t n;
    while ((n = ::read(fd, to, size)) < 0 && errno == EINTR) {}
    return n;
}

long long read_at(int fd, char *to, size_t size, long long offset) {
    ssize_t n;
    while ((n = ::pread(fd, to, size, offset)) < 0 && errno == EINTR) {}
    return n;
}

long long write(int fd, const char *from, size_t size) {
    ssize_t n;
    while ((n = ::write(fd, from, size)) < 0 && errno == EINTR) {}
    return n;
}

bool facts(int fd, file_facts *out) {
    struct stat st{};
    if (fstat(fd, &st) != 0) return false;
    out->regular = S_ISREG(st.st_mode);
    out->directory = S_ISDIR(st.st_mode);
    out->size = out->regular ? st.st_size : 0;
    return true;
}

bool same_file(int a, int b) {
    struct stat x{}, y{};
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
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    return static_cast<int>(std::max(1L, sysconf(_SC_NPROCESSORS_ONLN)));
}

namespace {
// The C library's built-in UTF-8 locale; without it, every character
// beyond ASCII counts as a letter.
locale_t unicode_classes() {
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
