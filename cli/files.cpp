#include "cli/files.h"

#include "cli/install_layout.h"
#include "cli/os.h"

#include <cerrno>
#include <cstring>

namespace cli {
namespace {

std::string directory_of(const std::string &path) {
    const size_t slash = path.find_last_of(os::directory_separators);
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// A name beside path that no other run takes: .NAME.PID-N.tmp.
std::string temporary_name(const std::string &path, int attempt) {
    const std::string directory = directory_of(path);
    return directory + "." + path.substr(directory.size()) + "." + std::to_string(os::process_id()) + "-" +
           std::to_string(attempt) + ".tmp";
}

// The complete unnamed output gets a free temporary name, which then
// replaces the target as a named temporary file would: link and rename,
// since a link cannot replace a name that is there.
status name_temporary(output_file *out) {
    for (int attempt = 0;; attempt++) {
        out->temporary = temporary_name(out->target, attempt);
        os::remove_on_signal(out->temporary);
        if (os::name_unnamed(out->fd, out->temporary)) return {};
        const int error = errno;
        os::forget_on_signal();
        out->temporary.clear();
        if (error != EEXIST || attempt == 100) return status::failed("cannot replace " + out->name + ": " + std::strerror(error));
    }
}

}  // namespace

input_file::~input_file() {
    text.reset();                       // its read-ahead thread stopped before the file is closed
    if (fd != 0) os::close(fd);
}

status output_file::finish(bool complete) {
    if (fd == 1) return {};
    const status named = complete && unnamed ? name_temporary(this) : status();
    unnamed = false;
    const bool closed = os::close(fd) == 0;
    const int error = errno;
    fd = 1;
    if (!temporary.empty()) {
        const bool placed = complete && closed && os::replace_file(temporary, target);
        const int place_error = errno;
        if (!placed) os::remove_file(temporary);
        os::forget_on_signal();
        temporary.clear();
        if (complete && closed && !placed)
            return status::failed("cannot replace " + name + ": " + std::strerror(place_error));
    }
    if (!named.ok()) return named;
    if (!closed) return status::failed("cannot write the output to " + name + ": " + std::strerror(error));
    return {};
}

// An output never finished explicitly counts as incomplete: its temporary file is dropped and the
// target stays as it was.
output_file::~output_file() { finish(false); }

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
    const status started = in->text->start();
    return started.ok() ? started : started.at(in->name + ": ");
}

namespace {

// The file written instead of path: one without a name where the file
// system has them, else a named one (removed on an error or a signal).
status make_temporary(const std::string &path, output_file *out) {
    out->fd = os::open_unnamed(directory_of(path));
    if (out->fd >= 0) {
        out->unnamed = true;
        return {};
    }
    for (int attempt = 0;; attempt++) {
        out->temporary = temporary_name(path, attempt);
        os::remove_on_signal(out->temporary);
        out->fd = os::open_new(out->temporary);
        if (out->fd >= 0) return {};
        const int error = errno;
        os::forget_on_signal();
        out->fd = 1;
        out->temporary.clear();
        if (error != EEXIST || attempt == 100)
            return status::failed("cannot open " + path + " for writing: " + std::strerror(error));
    }
}

}  // namespace

// Opens the file without truncating it, so that naming the input file as
// the output is caught before anything happens to it.
status open_output(const std::string &file, const input_file &in, output_file *out) {
    if (file.empty() || file == "-") {
        if (os::same_file(in.fd, 1))
            return status::failed("standard output is the input file (" + in.name +
                                  "); writing to it would never end or destroy the input");
        return {};
    }
    out->name = file;
    os::file_facts facts;
    const bool exists = os::path_facts(file, &facts);
    if (exists && !facts.regular) {     // a device or a pipe: written as it is
        out->fd = os::open_output(file);
        if (out->fd < 0) {
            out->fd = 1;
            return status::failed("cannot open " + file + " for writing: " + std::strerror(errno));
        }
        return {};
    }
    int existing = -1;
    if (exists) {
        existing = os::open_output(file);
        if (existing < 0) return status::failed("cannot open " + file + " for writing: " + std::strerror(errno));
        // Compares the open files, not their names, so another path to the input is caught too.
        const bool is_input = os::same_file(in.fd, existing);
        if (is_input) {
            os::close(existing);
            return status::failed(file + " is the input file; writing to it would destroy the input");
        }
    }
    // A link stays a link: the file it leads to is replaced.
    out->target = os::link_target(file);
    const status made = make_temporary(out->target, out);
    if (existing >= 0) {
        // Only when the temporary file was made: after a failure out->fd is 1, standard output.
        if (made.ok()) os::copy_permissions(existing, out->fd);
        os::close(existing);
    }
    return made;
}

}  // namespace cli
