#include <gtest/gtest.h>

#include <cstring>

#include "shaderasm/shader_table.h"

namespace {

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
    const uint32_t entry0 = Word(r.bytes, 16);
    EXPECT_EQ(entry0, 24u);
    EXPECT_EQ(Word(r.bytes, entry0), 0x42u);                // family id
    EXPECT_EQ(Word(r.bytes, entry0 + 16), 0xFFFF0200u);     // version token after the header
    EXPECT_NE(Word(r.bytes, entry0 + 8) | Word(r.bytes, entry0 + 12), 0u);  // a hash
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

}  // namespace
