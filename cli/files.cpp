#include "cli/files.h"

#include "cli/install_layout.h"
#include "cli/os.h"

#include <cerrno>
#include <cstring>

namespace cli {

input_file::~input_file() {
    if (fd != 0) os::close(fd);
}

status output_file::close() {
    if (fd == 1) return {};
    const int result = os::close(fd);
    fd = 1;
    if (result != 0) return status::failed("cannot write the output to " + name + ": " + std::strerror(errno));
    return {};
}

output_file::~output_file() {
    if (fd != 1) os::close(fd);
}

status open_input(const std::string &given, const std::string &encoding, input_file *in) {
    std::string file = given;
    if (file.empty() && os::is_terminal(0)) file = bundled_sample_path();
    in->named = !file.empty() && file != "-";
    if (in->named) {
        in->name = file;
        in->fd = os::open_input(file);
        if (in->fd < 0) {
            in->fd = 0;
            return status::failed("cannot open " + file + ": " + std::strerror(errno));
        }
    }
    os::file_facts facts;
    if (!os::facts(in->fd, &facts)) return status::failed(in->name + ": " + std::strerror(errno));
    if (facts.directory) return status::failed(in->name + ": is a directory, not a CSV file");
    in->size = facts.size;
    if (facts.regular) os::expect_sequential_reads(in->fd);
    // Standard input is read on from where it stands, a named file by offset.
    in->text = std::make_unique<decoded_input>(in->fd, facts.regular && in->named, encoding);
    if (in->text->start()) return {};
    if (!in->text->message().empty()) return status::bad_input(in->name + ": " + in->text->message());
    return status::failed(in->name + ": " + std::strerror(errno));
}

// Opens the file without truncating it first, so that naming the input
// file as the output is caught before it is emptied.
status open_output(const std::string &file, const input_file &in, output_file *out) {
    if (file.empty() || file == "-") return {};
    out->name = file;
    const int fd = os::open_output(file);
    if (fd < 0) return status::failed("cannot open " + file + " for writing: " + std::strerror(errno));
    out->fd = fd;
    if (os::same_file(in.fd, out->fd))
        return status::failed(file + " is the input file; writing to it would destroy the input");
    os::file_facts facts;
    if (os::facts(out->fd, &facts) && facts.regular && !os::truncate(out->fd))
        return status::failed("cannot empty " + file + ": " + std::strerror(errno));
    return {};
}

}  // namespace cli
