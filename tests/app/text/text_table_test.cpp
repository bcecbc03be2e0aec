// Parsing of text table images and the table's own UTF-8 rule.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/text/text_table.h"
#include "datagen/text_table_writer.h"

namespace {

// The table image with the NUL the loader puts behind every file.
struct Image {
    explicit Image(std::vector<uint8_t> bytes) : size(static_cast<uint32_t>(bytes.size())) {
        bytes.push_back(0);
        data.assign(bytes.begin(), bytes.end());
    }
    std::string data;
    uint32_t size;
};

std::vector<uint8_t> Words(std::initializer_list<uint32_t> words) {
    std::vector<uint8_t> out;
    for (uint32_t w : words)
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(w >> (8 * i)));
    return out;
}

}  // namespace

TEST(IsValidUtf8, FollowsTheTablesRule) {
    struct Case {
        const char* text;
        bool valid;
        int32_t characters;  // counted when valid
    };
    const Case cases[] = {
        {"", true, 0},
        {"plain", true, 5},
        {"\xE2\x82\xAC", true, 1},               // euro sign
        {"a\xC3\xA9z", true, 3},
        {"\xF0\x9F\x98\x80!", true, 2},
        {"\xF4\x8F\xBF\xBF", true, 1},
        {"\xC3\x28", false, 0},                  // 0x28 cannot follow
        {"\xC0\x80", false, 0},                  // lead bytes C0 and C1 never start a character
        {"\xC1\xBF", false, 0},
        {"\xF5\x80\x80\x80", false, 0},          // above F4
        {"\x80", false, 0},                      // a following byte cannot lead
        {"\xBF", false, 0},
        {"\xE2\x82", false, 0},                  // the NUL arrives inside the character
        {"\xC2\xC1", false, 0},
        {"\xC2\xF5", false, 0},
        // Looser than full UTF-8: following bytes C2-F4 and overlong forms pass.
        {"\xC2\xC2", true, 1},
        {"\xE0\x80\x80", true, 1},
    };
    for (const Case& c : cases) {
        int32_t count = -1;
        EXPECT_EQ(IsValidUtf8(c.text, &count), c.valid) << testing::PrintToString(std::string(c.text));
        if (c.valid) {
            EXPECT_EQ(count, c.characters) << testing::PrintToString(std::string(c.text));
        }
    }
    EXPECT_TRUE(IsValidUtf8("no counter"));
}

TEST(ParseTextTable, MapsEveryEntryToItsText) {
    const Image image(datagen::BuildTextTable({{0, "zero"}, {2, "two \xE2\x82\xAC"}, {3, "bad \xC3\x28"}, {5, ""}}));
    std::vector<const char*> texts;
    ASSERT_EQ(ParseTextTable(image.data.data(), image.size, &texts), "");
    ASSERT_EQ(texts.size(), 6u);
    EXPECT_STREQ(texts[0], "zero");
    EXPECT_STREQ(texts[1], "") << "offset 0 is an empty text";
    EXPECT_STREQ(texts[2], "two \xE2\x82\xAC");
    EXPECT_STREQ(texts[3], kInvalidUtf8Text);
    EXPECT_STREQ(texts[4], "");
    EXPECT_STREQ(texts[5], "");
    // Texts point into the image, not into copies.
    EXPECT_GE(texts[0], image.data.data());
    EXPECT_LT(texts[0], image.data.data() + image.size);
}

TEST(ParseTextTable, RejectsTablesThatCannotBeRight) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> lastTextUnterminated = Words({0, 1, 12});
    lastTextUnterminated.push_back('x');  // ends at the loader's NUL: fine
    const Case bad[] = {
        {"shorter than the header", Words({0})},
        {"negative count", Words({0, 0xFFFFFFFFu})},
        {"offsets beyond the file", Words({0, 3, 0, 0})},
        {"count near the integer limit", Words({0, 0x3FFFFFFFu})},
        {"text offset past the end", Words({0, 2, 0, 400})},
        {"text offset at the end", Words({0, 1, 12})},
    };
    for (const Case& c : bad) {
        const Image image(c.bytes);
        std::vector<const char*> texts{"stale"};
        EXPECT_NE(ParseTextTable(image.data.data(), image.size, &texts), "") << c.what;
        EXPECT_TRUE(texts.empty()) << c.what;
    }
    const Image ok(lastTextUnterminated);
    std::vector<const char*> texts;
    EXPECT_EQ(ParseTextTable(ok.data.data(), ok.size, &texts), "");
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_STREQ(texts[0], "x");
    const Image empty(Words({0, 0}));
    EXPECT_EQ(ParseTextTable(empty.data.data(), empty.size, &texts), "");
    EXPECT_TRUE(texts.empty());
}
