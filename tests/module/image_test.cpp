// The static records as a host reads them: through the address rid_ovad
// returns, by byte offset.

#include "runtime/loader.h"
#include "tests/module/module_fixture.h"

#include <cstring>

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

TEST_F(ImageTest, BlockHeader) {
    const auto *block = reinterpret_cast<const unsigned char *>(loaded().image);
    EXPECT_EQ(0, std::memcmp(block, "ZAQ_Image_Information=", 22));
    EXPECT_TRUE(all_zero(block + 22, 2));
    EXPECT_EQ(read_at<uint32_t>(block, 0x18), 0xB0BDEBEDu);
    EXPECT_EQ(read_at<uint32_t>(block, 0x1C), 8u);
    EXPECT_EQ(0, std::memcmp(block + 0x68, "001", 4));
    EXPECT_TRUE(all_zero(block + 0x6B, 5));
}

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

TEST_F(ImageTest, RegistrationListHasOneRecordBehindTheBlock) {
    const auto *block = reinterpret_cast<const unsigned char *>(loaded().image);
    const auto *list = read_at<const unsigned char *>(block, 0x58);
    EXPECT_EQ(list, block + 0x70);
    EXPECT_NE(read_at<const void *>(list, 0), nullptr);
    EXPECT_EQ(read_at<const void *>(list, 8), nullptr);
}

TEST_F(ImageTest, RegistrationRecord) {
    const auto *block = reinterpret_cast<const unsigned char *>(loaded().image);
    const auto *record = read_at<const unsigned char *>(read_at<const unsigned char *>(block, 0x58), 0);
    const unsigned char marker[4] = {0x00, 0x00, 0xFF, 0xFF};
    EXPECT_EQ(0, std::memcmp(record, marker, 4));
    EXPECT_EQ(read_at<uint32_t>(record, 0x04), 1024u);
    EXPECT_EQ(read_at<uint32_t>(record, 0x08), 1024u);
    EXPECT_EQ(0, std::memcmp(record + 0x0C, "ruraziz ", 8));
    EXPECT_EQ(read_at<uint32_t>(record, 0x14), 0u);
    EXPECT_NE(read_at<const void *>(record, 0x18), nullptr);
    EXPECT_EQ(read_at<uint32_t>(record, 0x20), 4u);
    EXPECT_EQ(read_at<uint32_t>(record, 0x2C), 15u);
}

TEST_F(ImageTest, EntryVectorLayout) {
    const auto *vector = reinterpret_cast<const unsigned char *>(loaded().vector);
    EXPECT_TRUE(all_zero(vector, 32));
    EXPECT_TRUE(all_zero(vector + 0x70, 16));
    EXPECT_EQ(read_at<const void *>(vector, 0x20 + 8 * 8), read_at<const void *>(vector, 0x20 + 9 * 8));
    for (int slot = 0; slot < 10; slot++)
        EXPECT_NE(read_at<const void *>(vector, 0x20 + 8 * static_cast<size_t>(slot)), nullptr) << slot;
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
