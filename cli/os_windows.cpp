// The tool's operating system on Windows: the wide command line and file
// names become UTF-8 and back, the standard streams are switched to binary
// so the output is byte for byte the POSIX tool's, descriptors are the C
// runtime's in binary mode, reads at an offset go through the file's handle.

#include "cli/os.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <wctype.h>
#include <windows.h>

#include <shellapi.h>         // after windows.h, which it needs

namespace cli::os {
namespace {

std::wstring wide(const std::string &text) {
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

std::string utf8(const wchar_t *text, size_t length) {
    const int units = static_cast<int>(length);
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, units, nullptr, 0, nullptr, nullptr);
    std::string out(bytes > 0 ? static_cast<size_t>(bytes) : 0, '\0');
    if (bytes > 0) WideCharToMultiByte(CP_UTF8, 0, text, units, out.data(), bytes, nullptr, nullptr);
    return out;
}

unsigned chunk(size_t size) { return static_cast<unsigned>(std::min<size_t>(size, 1u << 30)); }

}  // namespace

const char module_file_name[] = "ruraziz.dll";
const char directory_separators[] = "\\/";

std::vector<std::string> program_arguments(int argc, char **argv) {
    int count = 0;
    wchar_t **args = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!args) return {argv + 1, argv + argc};
    std::vector<std::string> out;
    for (int i = 1; i < count; i++) out.push_back(utf8(args[i], wcslen(args[i])));
    LocalFree(args);
    return out;
}

void use_binary_streams() {
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

std::string program_directory() {
    std::wstring path(MAX_PATH, L'\0');
    DWORD n;
    while ((n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()))) == path.size())
        path.resize(path.size() * 2);
    if (n == 0) return "";
    const std::string program = utf8(path.data(), n);
    return program.substr(0, program.find_last_of(directory_separators) + 1);
}

bool is_readable(const std::string &path) {
    return _waccess(wide(path).c_str(), 4) == 0;     // 4: read permission
}

int open_input(const std::string &path) { return _wopen(wide(path).c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT); }
int open_output(const std::string &path) {
    return _wopen(wide(path).c_str(), _O_WRONLY | _O_CREAT | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
}
int open_new(const std::string &path) {
    return _wopen(wide(path).c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
}
int close(int fd) { return _close(fd); }

// A file with no name has no counterpart here: the output's temporary file is a named one.
int open_unnamed(const std::string &) {
    errno = ENOTSUP;
    return -1;
}
bool name_unnamed(int, const std::string &) {
    errno = ENOTSUP;
    return false;
}

void copy_permissions(int, int) {}      // a new file's rights come from its folder

bool replace_file(const std::string &from, const std::string &to) {
    if (MoveFileExW(wide(from).c_str(), wide(to).c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
    errno = EACCES;
    return false;
}
bool remove_file(const std::string &path) { return _wunlink(wide(path).c_str()) == 0; }

std::string link_target(const std::string &path) { return path; }   // links are rare there; replaced as files

namespace {

const int ending_signals[] = {SIGINT, SIGTERM, SIGBREAK};
wchar_t removed_on_signal[32768];       // a fixed buffer: the handler may not allocate

void remove_and_end(int signal) {
    if (removed_on_signal[0]) _wunlink(removed_on_signal);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

}  // namespace

void remove_on_signal(const std::string &path) {
    const std::wstring name = wide(path);
    if (name.size() >= sizeof removed_on_signal / sizeof removed_on_signal[0]) return;
    wcscpy(removed_on_signal, name.c_str());
    for (int s : ending_signals) std::signal(s, remove_and_end);
}

void forget_on_signal() {
    for (int s : ending_signals) std::signal(s, SIG_DFL);
    removed_on_signal[0] = 0;
}

long process_id() { return static_cast<long>(GetCurrentProcessId()); }

long long read(int fd, char *to, size_t size) { return _read(fd, to, chunk(size)); }

long long read_at(int fd, char *to, size_t size, long long offset) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD n = 0;
    if (ReadFile(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), to, chunk(size), &n, &at)) return n;
    if (GetLastError() == ERROR_HANDLE_EOF) return 0;
    errno = EIO;
    return -1;
}

long long write(int fd, const char *from, size_t size) { return _write(fd, from, chunk(size)); }

namespace {
bool facts_of(const struct _stat64 &st, file_facts *out) {
    out->regular = (st.st_mode & _S_IFMT) == _S_IFREG;
    out->directory = (st.st_mode & _S_IFMT) == _S_IFDIR;
    out->size = out->regular ? st.st_size : 0;
    return true;
}
}  // namespace

bool facts(int fd, file_facts *out) {
    struct _stat64 st{};
    return _fstat64(fd, &st) == 0 && facts_of(st, out);
}

bool path_facts(const std::string &path, file_facts *out) {
    struct _stat64 st{};
    return _wstat64(wide(path).c_str(), &st) == 0 && facts_of(st, out);
}

bool same_file(int a, int b) {
    BY_HANDLE_FILE_INFORMATION x{}, y{};
    return GetFileInformationByHandle(reinterpret_cast<HANDLE>(_get_osfhandle(a)), &x) &&
           GetFileInformationByHandle(reinterpret_cast<HANDLE>(_get_osfhandle(b)), &y) &&
           x.dwVolumeSerialNumber == y.dwVolumeSerialNumber && x.nFileIndexHigh == y.nFileIndexHigh &&
           x.nFileIndexLow == y.nFileIndexLow;
}

void expect_sequential_reads(int) {}

bool is_terminal(int fd) { return _isatty(fd) != 0; }

// A Windows console is one per process: two terminal descriptors share it.
bool same_terminal(int a, int b) { return is_terminal(a) && is_terminal(b); }

int usable_cores() {
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    return std::max(1, static_cast<int>(info.dwNumberOfProcessors));
}

// The C runtime classes the characters of the Basic Multilingual Plane;
// those beyond it count as letters.
bool is_letter(uint32_t c) { return c > 0xFFFF || iswalpha(static_cast<wint_t>(c)); }
bool is_letter_or_digit(uint32_t c) { return c > 0xFFFF || iswalnum(static_cast<wint_t>(c)); }

}  // namespace cli::os
