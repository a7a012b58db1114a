// CreateProcessW takes one command line that the child's C runtime splits
// again, so each argument is quoted by the rules that split undoes. When
// the child cannot be started or waited for, the reason goes to the test's
// standard error, since the status alone (-1) does not tell.

#include "runtime/windows_text.h"
#include "tests/support/child_process.h"

#include <cstdio>

namespace testing_support {
namespace {

// Backslashes are literal except before a quote, where they are doubled;
// a quote inside is escaped; the whole argument sits in quotes.
std::wstring quoted(const std::wstring &arg) {
    std::wstring out = L"\"";
    size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            backslashes++;
            continue;
        }
        out.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(2 * backslashes, L'\\');
    return out + L"\"";
}

HANDLE open_inheritable(const std::string &path, bool for_reading) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    return CreateFileW(rzh::wide_from_utf8(path).c_str(), for_reading ? GENERIC_READ : GENERIC_WRITE,
                       FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                       for_reading ? OPEN_EXISTING : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

int failed(const std::string &program, const char *step) {
    std::fprintf(stderr, "run_child: %s: %s failed (error %lu)\n", program.c_str(), step, GetLastError());
    return -1;
}

}  // namespace

int run_child(const std::string &program, const std::vector<std::string> &args,
              const child_streams &streams) {
    std::wstring command_line = quoted(rzh::wide_from_utf8(program));
    for (const std::string &a : args) command_line += L" " + quoted(rzh::wide_from_utf8(a));
    const HANDLE in = open_inheritable(streams.input, true);
    const HANDLE out = open_inheritable(streams.output, false);
    const HANDLE err = open_inheritable(streams.error, false);
    const bool streams_open = in != INVALID_HANDLE_VALUE && out != INVALID_HANDLE_VALUE && err != INVALID_HANDLE_VALUE;
    int status = streams_open ? -1 : failed(program, "opening the files of the standard streams");
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process{};
    if (streams_open) {
        if (CreateProcessW(rzh::wide_from_utf8(program).c_str(), command_line.data(), nullptr, nullptr, TRUE, 0,
                           nullptr, nullptr, &startup, &process)) {
            DWORD code = 0;
            if (WaitForSingleObject(process.hProcess, INFINITE) == WAIT_OBJECT_0 &&
                GetExitCodeProcess(process.hProcess, &code))
                status = static_cast<int>(code);
            else
                failed(program, "waiting for the child");
            CloseHandle(process.hThread);
            CloseHandle(process.hProcess);
        } else {
            failed(program, "CreateProcessW");
        }
    }
    for (HANDLE h : {in, out, err})
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    return status;
}

}  // namespace testing_support
