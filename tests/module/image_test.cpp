// The static records as a host reads them: through the address rid_ovad
// returns, by byte offset.

#include "runtime/loader.h"
#include "tests/module/module_fixture.h"

#include <cstring>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

namespace {

template <typename T>
T read_at(const void *base, size_t offset) {
    T value;
    std::memcpy(&value, static_cast<const unsigned char *>(base) + offset, sizeof value);
    return value;
}

bool all_zero(const unsigned char *bytes, size_t count) {
    for (size_t i = 0; i < count; i++)
        if (bytes[i]) return false;
    return true;
}

bool is_release_identifier_char(char c) {
    return (c >= '0' && c <= '9') || c == '.' || (c >= 'A' && c <= 'Z');
}

class ImageTest : public ModuleTest {};

// ---- Every fixed field at its byte offset ----------------------------------
// The records a host reads by offset, one row a field, each checked on
// its own (a row names the field and its record), so that a field that
// moves shows which one it is.

enum class record { block, registration_list, registration, entry_vector };

enum class check {
    bytes,             // the first value bytes equal text
    zero,              // value bytes of zeros
    u32,               // a 32-bit word equal to value
    set_pointer,       // a pointer that is not null
    null_pointer,
    block_address,     // a pointer to the block's byte at value
    same_pointer,      // a pointer equal to the one at offset value
};

struct field_case {
    const char *name;
    record in;
    size_t offset;
    check what;
    uint64_t value = 0;
    const char *text = nullptr;
};

const field_case fixed_fields[] = {
    //  name                        record                      offset  check                  value        text
    {"block_tag",                   record::block,              0x00,   check::bytes,          22,          "ZAQ_Image_Information="},
    {"block_tag_padding",           record::block,              0x16,   check::zero,           2},
    {"block_magic",                 record::block,              0x18,   check::u32,            0xB0BDEBED},
    {"block_value_8",               record::block,              0x1C,   check::u32,            8},
    {"block_registration_list",     record::block,              0x58,   check::block_address,  0x70},
    {"block_level",                 record::block,              0x68,   check::bytes,          4,           "001"},
    {"block_level_padding",         record::block,              0x6B,   check::zero,           5},
    {"list_first_record",           record::registration_list,  0x00,   check::set_pointer},
    {"list_end",                    record::registration_list,  0x08,   check::null_pointer},
    {"record_marker",               record::registration,       0x00,   check::bytes,          4,           "\x00\x00\xFF\xFF"},
    {"record_value_1024_a",         record::registration,       0x04,   check::u32,            1024},
    {"record_value_1024_b",         record::registration,       0x08,   check::u32,            1024},
    {"record_module_name",          record::registration,       0x0C,   check::bytes,          8,           "ruraziz "},
    {"record_zero",                 record::registration,       0x14,   check::u32,            0},
    {"record_module_register",      record::registration,       0x18,   check::set_pointer},
    {"record_value_4",              record::registration,       0x20,   check::u32,            4},
    {"record_value_15",             record::registration,       0x2C,   check::u32,            15},
    {"vector_host_words",           record::entry_vector,       0x00,   check::zero,           32},
    {"vector_trailing_zero",        record::entry_vector,       0x70,   check::zero,           16},
    {"vector_slot_9_is_slot_8",     record::entry_vector,       0x68,   check::same_pointer,   0x60},
};

// The fixed fields and a row for each of the ten entry slots, which must all be set.
std::vector<field_case> every_field() {
    std::vector<field_case> rows(std::begin(fixed_fields), std::end(fixed_fields));
    static const char *const slot_names[] = {"vector_slot_0", "vector_slot_1", "vector_slot_2", "vector_slot_3",
                                             "vector_slot_4", "vector_slot_5", "vector_slot_6", "vector_slot_7",
                                             "vector_slot_8", "vector_slot_9"};
    for (size_t slot = 0; slot < std::size(slot_names); slot++)
        rows.push_back({slot_names[slot], record::entry_vector, 0x20 + 8 * slot, check::set_pointer});
    return rows;
}

const unsigned char *record_base(record in) {
    const auto *block = reinterpret_cast<const unsigned char *>(loaded().image);
    const auto *list = read_at<const unsigned char *>(block, 0x58);
    switch (in) {
    case record::block: return block;
    case record::registration_list: return list;
    case record::registration: return read_at<const unsigned char *>(list, 0);
    case record::entry_vector: return reinterpret_cast<const unsigned char *>(loaded().vector);
    }
    return nullptr;
}

// Named by the field in test names and failures, not dumped as bytes.
void PrintTo(const field_case &c, std::ostream *out) { *out << c.name; }

class ImageField : public ModuleTest, public ::testing::WithParamInterface<field_case> {};

TEST_P(ImageField, HoldsItsValue) {
    const field_case &c = GetParam();
    const unsigned char *base = record_base(c.in);
    ASSERT_NE(base, nullptr);
    const unsigned char *field = base + c.offset;
    switch (c.what) {
    case check::bytes: EXPECT_EQ(0, std::memcmp(field, c.text, c.value)); break;
    case check::zero: EXPECT_TRUE(all_zero(field, c.value)); break;
    case check::u32: EXPECT_EQ(read_at<uint32_t>(field, 0), c.value); break;
    case check::set_pointer: EXPECT_NE(read_at<const void *>(field, 0), nullptr); break;
    case check::null_pointer: EXPECT_EQ(read_at<const void *>(field, 0), nullptr); break;
    case check::block_address: EXPECT_EQ(read_at<const void *>(field, 0), record_base(record::block) + c.value); break;
    case check::same_pointer: EXPECT_EQ(read_at<const void *>(field, 0), read_at<const void *>(base, c.value)); break;
    }
}

INSTANTIATE_TEST_SUITE_P(Image, ImageField, ::testing::ValuesIn(every_field()),
                         [](const ::testing::TestParamInfo<field_case> &info) { return std::string(info.param.name); });

// ---- The texts and what the entries do ---------------------------------------

TEST_F(ImageTest, ReleaseTextsAndDate) {
    const auto *block = reinterpret_cast<const char *>(loaded().image);
    const char *release = block + 0x20;
    EXPECT_TRUE(release[0] >= '0' && release[0] <= '9' && release[1] == '.' &&
                release[2] >= '0' && release[2] <= '9' && release[3] >= '0' && release[3] <= '9');
    EXPECT_TRUE(all_zero(reinterpret_cast<const unsigned char *>(release) + 4, 2));

    const char *identifier = block + 0x26;
    for (int i = 0; i < 16; i++) EXPECT_TRUE(is_release_identifier_char(identifier[i])) << i;
    EXPECT_TRUE(all_zero(reinterpret_cast<const unsigned char *>(identifier) + 16, 4));

    const std::string date(block + 0x3A, 11);
    static const char *months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    bool month_ok = false;
    for (const char *m : months) month_ok |= date.compare(0, 3, m) == 0;
    EXPECT_TRUE(month_ok) << date;
    EXPECT_EQ(date[3], ' ');
    EXPECT_EQ(date[6], ' ');
    for (int i : {4, 5, 7, 8, 9, 10}) EXPECT_TRUE(date[i] >= '0' && date[i] <= '9') << date;
    EXPECT_TRUE(all_zero(reinterpret_cast<const unsigned char *>(block) + 0x3A + 11, 19));

    const char *notice = read_at<const char *>(block, 0x60);
    ASSERT_NE(notice, nullptr);
    EXPECT_GT(std::strlen(notice), 0u);
}

using register_fn = intptr_t (*)(intptr_t, intptr_t, intptr_t, intptr_t);

register_fn module_register_of_image() {
    const auto *block = reinterpret_cast<const unsigned char *>(loaded().image);
    const auto *record = read_at<const unsigned char *>(read_at<const unsigned char *>(block, 0x58), 0);
    return read_at<register_fn>(record, 0x18);
}

TEST_F(ImageTest, RegisterPassesFourthArgumentAndResultThrough) {
    for (intptr_t result : {intptr_t{1}, intptr_t{-5}, intptr_t{0x7FFFFFFF12345678}}) {
        host().register_result = result;
        host().registered_vector = nullptr;
        EXPECT_EQ(module_register_of_image()(11, 22, 33, -0x1234567890), result);
        EXPECT_EQ(host().registered_d, -0x1234567890);
        EXPECT_EQ(host().registered_vector, loaded().vector);
    }
    host().register_result = 1;
}

TEST_F(ImageTest, RepeatedEntryCallStoresNewModuleData) {
    auto entry = reinterpret_cast<rid_ovad_fn>(rzh::loader::symbol(loaded().handle, "rid_ovad"));
    int other_data;
    const void *first_data = host().registered_module_data;
    EXPECT_EQ(entry(&host().vector, &other_data), loaded().image);
    module_register_of_image()(0, 0, 0, 0);
    EXPECT_EQ(host().registered_module_data, &other_data);
    entry(&host().vector, const_cast<void *>(first_data));
}

TEST_F(ImageTest, ForwardVectorRequestReplacesFirstArgument) {
    for (intptr_t result : {intptr_t{0}, intptr_t{-7}, intptr_t{0x100000000}}) {
        host().vector_request_result = result;
        EXPECT_EQ(mv().forward_vector_request(111, -222, 333, 0x7FFF00000000), result);
        EXPECT_EQ(host().vector_request_args[0], RZ_INTERFACE_ID);
        EXPECT_EQ(host().vector_request_args[1], -222);
        EXPECT_EQ(host().vector_request_args[2], 333);
        EXPECT_EQ(host().vector_request_args[3], 0x7FFF00000000);
    }
}

TEST_F(ImageTest, WhereClauseCheckAlwaysAnswersZero) {
    int dummy;
    EXPECT_EQ(mv().where_clause_check(nullptr, nullptr), 0);
    EXPECT_EQ(mv().where_clause_check(&dummy, reinterpret_cast<where_line *>(&dummy)), 0);
    EXPECT_TRUE(host().service_calls.empty());
}

}  // namespace
