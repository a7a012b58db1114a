// What the tool needs from the operating system, the same on every
// platform: UTF-8 arguments and file names, byte-exact standard streams
// (the tool writes "\n" line ends everywhere), where the program lives,
// files as descriptors, reads at an offset, what a descriptor is,
// terminals, cores and Unicode character classes. The one place that
// includes a platform's headers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace cli::os {

extern const char module_file_name[];       // the module's file name on this platform
extern const char directory_separators[];   // "/", on Windows "\\/"

// The arguments after the program name, as UTF-8.
std::vector<std::string> program_arguments(int argc, char **argv);
// Standard input, output and error pass bytes unchanged (no line-end translation).
void use_binary_streams();
// The directory of the running program, ending in its separator; empty if unknown.
std::string program_directory();
// Whether the file of that UTF-8 name can be opened for reading.
bool is_readable(const std::string &path);

// Descriptors, or -1 with errno set. An output file is created when
// missing and not emptied; a new file only when missing (for a temporary
// file, errno EEXIST when it is there).
int open_input(const std::string &path);
int open_output(const std::string &path);
int open_new(const std::string &path);
// A file with no name yet, to be written in directory ("" for the current
// one): nothing of it is left when the program is killed. -1 (errno set)
// where the system or that directory's file system has none.
int open_unnamed(const std::string &directory);
// Gives the unnamed file open on fd the name path, which must be free
// (else errno EEXIST); false with errno set.
bool name_unnamed(int fd, const std::string &path);
// Gives the file at path the permissions of the file fd is open on.
void copy_permissions(int from_fd, int to_fd);
// Moves from over to (replacing it) in one step; false with errno set.
bool replace_file(const std::string &from, const std::string &to);
bool remove_file(const std::string &path);
// The file a symbolic link at path leads to, else path itself.
std::string link_target(const std::string &path);
// Until forgotten, a signal that ends the program (interrupt, hangup,
// termination, a closed pipe) removes the file at path first.
void remove_on_signal(const std::string &path);
void forget_on_signal();
// A number that differs between processes, for a temporary file's name.
long process_id();
int close(int fd);

// Bytes read (0 at the end) or -1 with errno; EINTR is retried.
long long read(int fd, char *to, size_t size);
long long read_at(int fd, char *to, size_t size, long long offset);
long long write(int fd, const char *from, size_t size);

struct file_facts {
    bool regular = false, directory = false;
    long long size = 0;
};
bool facts(int fd, file_facts *out);
// The same for the file at path; false (errno set) when there is none.
bool path_facts(const std::string &path, file_facts *out);
// Whether the two descriptors name the same regular file.
bool same_file(int a, int b);
void expect_sequential_reads(int fd);

bool is_terminal(int fd);
// Whether both are terminals and the same one.
bool same_terminal(int a, int b);

int usable_cores();

// Unicode classes of a character beyond ASCII.
bool is_letter(uint32_t c);
bool is_letter_or_digit(uint32_t c);

}  // namespace cli::os
