// The module file's own headers, read before the loader maps it (ELF on
// Linux, PE on Windows); both readers are built everywhere, so each is
// tested on every platform.

#include "runtime/image_check.h"

#include <cstring>
#include <filesystem>
#include <fstream>

namespace rzh::image {
namespace {

// Reads a module file's headers and words the reason this process could not load it. An empty
// answer means no objection, and also covers a file that can't be opened or recognized, which is
// left to the loader. check_file opens the path and picks the reader for the platform. The readers
// see the file only through the callback and size in their argument, so they can run on data that
// is not a file. Each checks the magic bytes first, then the target machine and word size, and
// last that the tables and the contents they describe end within the file.
template <typename T>
bool read_value(const file &f, uint64_t offset, T *value) {
    return f.read(f.handle, offset, value, sizeof(T));   // both formats are little-endian
}

struct machine_name {
    uint32_t code;
    const char *name;
};

constexpr machine_name elf_machines[] = {
    {3, "i386"}, {8, "MIPS"}, {20, "PowerPC"}, {21, "PowerPC64"}, {22, "S/390"},
    {40, "Arm"}, {62, "x86-64"}, {183, "AArch64"}, {243, "RISC-V"}, {258, "LoongArch"},
};
constexpr machine_name pe_machines[] = {
    {0x14C, "i386"}, {0x1C0, "Arm"}, {0x1C4, "Arm Thumb-2"}, {0x8664, "x86-64"}, {0xAA64, "AArch64"},
};

// A code without a row is still reported by number, such as "machine 999".
std::string name_of(std::span<const machine_name> names, uint32_t code) {
    for (const machine_name &m : names)
        if (m.code == code) return m.name;
    return "machine " + std::to_string(code);
}

#if defined(__x86_64__) || defined(_M_X64)
constexpr uint16_t this_elf_machine = 62;
constexpr uint16_t this_pe_machine = 0x8664;
#elif defined(__aarch64__) || defined(_M_ARM64)
constexpr uint16_t this_elf_machine = 183;
constexpr uint16_t this_pe_machine = 0xAA64;
#else
#error "a 64-bit x86 or Arm target"
#endif

std::string other_machine(std::span<const machine_name> names, uint32_t file, uint32_t ours) {
    return "built for " + name_of(names, file) + ", and this process runs on " + name_of(names, ours);
}

// end is the first byte position past what the headers call for, so it can be compared directly
// with the size.
std::string cut_short(uint64_t end, uint64_t size) {
    return "the file is cut short: it has " + std::to_string(size) + " bytes, its headers need " +
           std::to_string(end);
}

// end = offset + length, false when it overflows.
bool end_of(uint64_t offset, uint64_t length, uint64_t *end) {
    *end = offset + length;
    return *end >= offset;
}

// ---- ELF -------------------------------------------------------------------

constexpr unsigned char elf_magic[4] = {0x7F, 'E', 'L', 'F'};
constexpr int elf_class_64 = 2;
constexpr int elf_little_endian = 1;
constexpr uint64_t elf_header_size = 64;
constexpr uint32_t elf_loaded_segment = 1;     // PT_LOAD
constexpr uint16_t elf_program_header_size = 56;

// ---- PE --------------------------------------------------------------------

constexpr uint64_t pe_offset_field = 0x3C;      // in the MS-DOS header
constexpr uint16_t pe_optional_64 = 0x20B;      // PE32+
constexpr uint64_t pe_file_header_size = 24;    // signature and COFF header
constexpr uint64_t pe_section_size = 40;

bool read_file(void *handle, uint64_t offset, void *to, size_t n) {
    auto *in = static_cast<std::ifstream *>(handle);
    // A short read leaves the stream in a failed state, and the next seek would fail with it.
    // Clearing first makes each read independent of the last.
    in->clear();
    in->seekg(static_cast<std::streamoff>(offset));
    in->read(static_cast<char *>(to), static_cast<std::streamsize>(n));
    // Reading fewer bytes than asked counts as failure, so a caller never takes a partly filled
    // value for a good one.
    return static_cast<size_t>(in->gcount()) == n;
}

}  // namespace

std::string check_elf(const file &f) {
    unsigned char ident[16];
    if (!f.read(f.handle, 0, ident, sizeof ident) || std::memcmp(ident, elf_magic, 4) != 0) return "";
    // Class and byte order are single bytes, so they can be judged before any wider field is read.
    // The offsets below hold only for the 64-bit little-endian layout.
    if (ident[4] != elf_class_64) return "a 32-bit module, and this process is 64-bit";
    if (ident[5] != elf_little_endian) return "a big-endian module, and this process is little-endian";
    // The reads below end at byte 58 at the latest, so a file with all 64 header bytes covers
    // them.
    if (f.size < elf_header_size) return cut_short(elf_header_size, f.size);
    uint16_t machine = 0, entry_size = 0, count = 0;
    uint64_t table = 0;
    read_value(f, 18, &machine);
    read_value(f, 32, &table);
    read_value(f, 54, &entry_size);
    read_value(f, 56, &count);
    if (machine != this_elf_machine) return other_machine(elf_machines, machine, this_elf_machine);
    // Larger entries are accepted, since the loop steps by the size the file states. Smaller ones
    // would make an entry's fields run into the next entry.
    if (entry_size < elf_program_header_size) return "the program headers are malformed";
    uint64_t table_end = 0;
    // With the table at 64 and 11 entries of 56 bytes, it ends at 64 + 616 = 680. The product of
    // two 16-bit values can't overflow 64 bits, but adding it to an offset from the file can,
    // which end_of detects.
    if (!end_of(table, uint64_t{entry_size} * count, &table_end) || table_end > f.size)
        return cut_short(table_end, f.size);
    for (uint16_t i = 0; i < count; i++) {
        const uint64_t at = table + uint64_t{entry_size} * i;
        uint32_t type = 0;
        uint64_t offset = 0, length = 0, end = 0;
        // In a 64-bit entry the type is at 0, the file offset at 8 and the length in the file at
        // 32. The length in memory is larger when a segment ends in zeroed data, and using it
        // would reject good files.
        if (!read_value(f, at, &type) || !read_value(f, at + 8, &offset) || !read_value(f, at + 32, &length))
            return cut_short(table_end, f.size);
        if (type != elf_loaded_segment) continue;
        if (!end_of(offset, length, &end) || end > f.size) return cut_short(end, f.size);
    }
    return "";
}

std::string check_pe(const file &f) {
    char mz[2];
    if (!f.read(f.handle, 0, mz, 2) || mz[0] != 'M' || mz[1] != 'Z') return "";
    uint32_t header = 0;
    char signature[4];
    if (!read_value(f, pe_offset_field, &header)) return cut_short(pe_offset_field + 4, f.size);
    // Widened before the addition, because a 32-bit sum could wrap round to a small number and
    // pass.
    if (uint64_t{header} + pe_file_header_size > f.size)
        return cut_short(uint64_t{header} + pe_file_header_size, f.size);
    if (!f.read(f.handle, header, signature, 4) || std::memcmp(signature, "PE\0\0", 4) != 0)
        return "";                      // an MS-DOS program, not a module
    uint16_t machine = 0, sections = 0, optional_size = 0, magic = 0;
    // Offsets count from the signature. The magic opens the optional header, just past the 24
    // bytes already checked, so its read can still fail and the message asks for 2 bytes more.
    if (!read_value(f, header + 4, &machine) || !read_value(f, header + 6, &sections) ||
        !read_value(f, header + 20, &optional_size) || !read_value(f, header + pe_file_header_size, &magic))
        return cut_short(header + pe_file_header_size + 2, f.size);
    // Tested before the optional header's magic, so an i386 file is reported by its machine name.
    if (machine != this_pe_machine) return other_machine(pe_machines, machine, this_pe_machine);
    if (magic != pe_optional_64) return "a 32-bit module, and this process is 64-bit";
    // The section table follows the optional header, whose size comes from the file. With the
    // signature at 128, an optional header of 240 bytes and 5 sections, the table starts at 392
    // and ends at 592.
    const uint64_t table = uint64_t{header} + pe_file_header_size + optional_size;
    const uint64_t table_end = table + pe_section_size * sections;
    if (table_end > f.size) return cut_short(table_end, f.size);
    for (uint16_t i = 0; i < sections; i++) {
        uint32_t length = 0, offset = 0;
        // Length and position of the section's data in the file. A section that has none, with
        // both at 0, ends at 0 and passes.
        read_value(f, table + pe_section_size * i + 16, &length);
        read_value(f, table + pe_section_size * i + 20, &offset);
        const uint64_t end = uint64_t{offset} + length;
        if (end > f.size) return cut_short(end, f.size);
    }
    return "";
}

bool is_bare_name(const char *path) {
#ifdef _WIN32
    return std::strpbrk(path, "/\\:") == nullptr;
#else
    return std::strchr(path, '/') == nullptr;
#endif
}

std::string check_file(const char *path) {
    if (is_bare_name(path)) return "";
    const std::string text(path);
    const std::filesystem::path name(std::u8string(text.begin(), text.end()));
    std::error_code error;
    if (std::filesystem::is_directory(name, error)) return "a folder, not a module file";
    const uint64_t size = std::filesystem::file_size(name, error);
    if (error) return "";
    std::ifstream in(name, std::ios::binary);
    if (!in) return "";
    const file f{&in, read_file, size};
#ifdef _WIN32
    return check_pe(f);
#else
    return check_elf(f);
#endif
}

}  // namespace rzh::image
