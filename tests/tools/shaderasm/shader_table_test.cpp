/*
 * Builds shader tables from text and reads the bytes back word by word to check their layout, then
 * feeds in faulty texts and include lines. Text with includes passes through ExpandIncludes first,
 * and its result goes on to BuildTable. Both report a mistake through an error string and leave
 * their result empty.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "shaderasm/shader_table.h"

namespace {

// Copying with memcpy allows an unaligned offset; the caller must keep at + 4 within the vector.
uint32_t Word(const std::vector<uint8_t>& b, size_t at) {
    uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

TEST(ShaderTable, VariantsShareEntriesAndEmptyVariantsHaveNoOffset) {
    const shaderasm::TableResult r = shaderasm::BuildTable(
        "; two entries\nfamily 0x42\nvariants 1 - 0 1\nentry\nps_2_0\nmov oC0, c0\nentry\nps_2_0\nmov oC0, c1\n");
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(Word(r.bytes, 0), 16u);                // four variants
    EXPECT_EQ(Word(r.bytes, 4), r.bytes.size());     // total size
    EXPECT_EQ(Word(r.bytes, 8), Word(r.bytes, 20));  // variants 0 and 3 share entry 1
    EXPECT_EQ(Word(r.bytes, 12), 0xFFFFFFFFu);
    // Variant n has its offset at 8 + 4n, so variant 2 is read at 16. Four offsets end at 24,
    // which is where the first entry starts.
    const uint32_t entry0 = Word(r.bytes, 16);
    EXPECT_EQ(entry0, 24u);
    EXPECT_EQ(Word(r.bytes, entry0), 0x42u);                // family id
    EXPECT_EQ(Word(r.bytes, entry0 + 16), 0xFFFF0200u);     // version token after the header
    EXPECT_NE(Word(r.bytes, entry0 + 8) | Word(r.bytes, entry0 + 12), 0u);  // a hash
    // The length is a 16-bit little-endian field four bytes into the entry. It counts from the
    // entry's start, header included, so the last token lies at length - 4.
    const uint32_t length = r.bytes[entry0 + 4] | r.bytes[entry0 + 5] << 8;
    EXPECT_EQ(Word(r.bytes, entry0 + length - 4), 0x0000FFFFu);  // ends with the end token
}

TEST(ShaderTable, MistakesAreReportedWithoutATable) {
    const char* cases[] = {
        "variants 0\nentry\nps_2_0\nmov oC0, c0\n",                  // no family
        "family 1\nentry\nps_2_0\nmov oC0, c0\n",                    // no variants
        "family 1\nvariants 0 1\nentry\nps_2_0\nmov oC0, c0\n",      // entry 1 missing
        "family 1\nvariants x\nentry\nps_2_0\nmov oC0, c0\n",        // bad variant
        "family 1\nshaders 0\n",                                     // unknown line
        "family 1\nvariants 0\nentry\nps_2_0\nnotanop oC0, c0\n",    // assembly error
    };
    for (const char* text : cases) {
        const shaderasm::TableResult r = shaderasm::BuildTable(text);
        EXPECT_NE(r.error, "") << text;
        EXPECT_TRUE(r.bytes.empty()) << text;
    }
}

TEST(ShaderTable, IncludeLinesTakeTheNamedSectionWithoutItsComments) {
    const std::string file = "; about the file\nsection a\n; about a\nmov oC0, c0\n\nsection b\nmov oC0, c1\nmov oC0, c2\n";
    std::string b;
    ASSERT_TRUE(shaderasm::IncludeSection(file, "b", &b));
    EXPECT_EQ(b, "mov oC0, c1\nmov oC0, c2\n");
    EXPECT_FALSE(shaderasm::IncludeSection(file, "c", &b));

    // Stands in for file access: it knows one name and returns false for the rest, which
    // ExpandIncludes must turn into an error.
    auto read = [&](const std::string& name, std::string* out) {
        if (name != "shared.inc") return false;
        *out = file;
        return true;
    };
    std::string error;
    const std::string text = shaderasm::ExpandIncludes("ps_2_0\n  include shared.inc a\n", read, &error);
    EXPECT_EQ(error, "");
    EXPECT_EQ(text, "ps_2_0\nmov oC0, c0\n");
    const shaderasm::TableResult r = shaderasm::BuildTable("family 1\nvariants 0\nentry\n" + text);
    EXPECT_EQ(r.error, "");

    // A missing file, a missing section or a malformed line is an error and no text.
    for (const char* bad : {"include other.inc a\n", "include shared.inc c\n", "include shared.inc\n",
                            "include shared.inc a b\n"}) {
        // Cleared each round, or the previous message would satisfy the check below.
        error.clear();
        EXPECT_EQ(shaderasm::ExpandIncludes(bad, read, &error), "") << bad;
        EXPECT_NE(error, "") << bad;
    }
}

}  // namespace
