/*
 * Assembles short shader texts and checks the token stream that comes back: the version token
 * first, the end token last, and between them the usage token that DeclUsage finds for an input
 * register. Text that cannot be assembled must give a message and no tokens.
 */
#include <gtest/gtest.h>

#include "shaderasm/shader_asm.h"

namespace {

// The usage token of the declaration of input register `reg`, 0 when none.
uint32_t DeclUsage(const std::vector<uint32_t>& t, uint32_t reg) {
    for (size_t i = 1; i + 2 < t.size(); ++i) {
        const uint32_t op = t[i] & 0xFFFF;
        // A comment token holds its payload length in bits 16 to 30; the payload is skipped so its
        // data is not read as instructions.
        if (op == 0xFFFE) {
            i += (t[i] >> 16) & 0x7FFF;
            continue;
        }
        if (op == 0x1F && ((t[i + 2] >> 28) & 7) == 1 && (t[i + 2] & 0x7FF) == reg) return t[i + 1];
    }
    return 0;
}

TEST(ShaderAssembler, PixelShader30InputsCarryTheUsageTheyName) {
    const auto r = shaderasm::Assemble(
        "ps_3_0\n"
        "dcl_color v0\n"
        "dcl_texcoord3 v1\n"
        "dcl_2d s0\n"
        "texld r0, v1, s0\n"
        "mul oC0, r0, v0\n");
    ASSERT_TRUE(r.error.empty()) << r.error;
    EXPECT_EQ(r.tokens.front(), 0xFFFF0300u);
    EXPECT_EQ(r.tokens.back(), 0x0000FFFFu);
    EXPECT_EQ(DeclUsage(r.tokens, 0), 0x80000000u | 10u);
    // Usage 5 is texcoord and its index 3 starts at bit 16, giving 0x80030005.
    EXPECT_EQ(DeclUsage(r.tokens, 1), 0x80000000u | 5u | (3u << 16));
}

TEST(ShaderAssembler, VertexShadersAndOtherModelsAreLeftAlone) {
    const auto r = shaderasm::Assemble("vs_3_0\ndcl_position v0\ndcl_position o0\nmov o0, v0\n");
    ASSERT_TRUE(r.error.empty()) << r.error;
    EXPECT_EQ(r.tokens.front(), 0xFFFE0300u);
    EXPECT_EQ(DeclUsage(r.tokens, 0), 0x80000000u);
}

TEST(ShaderAssembler, ErrorsAreReportedNotThrown) {
    const auto r = shaderasm::Assemble("ps_3_0\nfrobnicate r0\n");
    EXPECT_FALSE(r.error.empty());
    EXPECT_TRUE(r.tokens.empty());
}

}  // namespace
