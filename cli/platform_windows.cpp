// The command-line host on Windows: the wide command line and file names
// become UTF-8 and back, and the standard streams are switched to binary
// so the output is byte for byte the POSIX tool's.

#include "runtime/windows_text.h"
#include "cli/platform.h"

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

namespace cli {
using rzh::utf8_from_wide;
using rzh::wide_from_utf8;

const char module_file_name[] = "ruraziz.dll";

std::vector<std::string> program_arguments(int argc, char **argv) {
    int count = 0;
    wchar_t **wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide) return {argv + 1, argv + argc};
    std::vector<std::string> args;
    for (int i = 1; i < count; i++) args.push_back(utf8_from_wide(wide[i], wcslen(wide[i])));
    LocalFree(wide);
    return args;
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
    const std::string program = utf8_from_wide(path.data(), n);
    return program.substr(0, program.find_last_of("\\/") + 1);
}

FILE *open_file(const std::string &path, const char *mode) {
    return _wfopen(wide_from_utf8(path).c_str(), wide_from_utf8(mode).c_str());
}

bool is_readable(const std::string &path) {
    return _waccess(wide_from_utf8(path).c_str(), 4) == 0;     // 4: read permission
}

}  // namespace cli
