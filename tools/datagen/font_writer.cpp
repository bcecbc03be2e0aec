/*
 * Packs a font description into a data item and draws the demo font that goes with it.
 * BuildFontSection lays out the record and its glyph array and links the two. DemoFontSpec and
 * BuildDemoFontTexture both walk DemoCodes and derive a glyph's cell from its index there, so the
 * record's coordinates match the drawn texels only while both keep the same order and cell
 * arithmetic. DemoFontDot decides for each texel whether it is drawn.
 */
#include "datagen/font_writer.h"

#include <cstddef>

#include "datagen/section_layout.h"
#include "datagen/texture_writer.h"

namespace datagen {

namespace {

constexpr uint8_t kDataItemSectionType = 7;
// Three columns and five rows at this scale cover 9 x 15 texels. With the left margin, dots fill x
// 1 to 9 and y 0 to 14 of a cell, leaving its edges clear on the left, right and bottom.
constexpr int32_t kDotTexels = 3;
constexpr int32_t kDotColumns = 3;
constexpr int32_t kDotRows = 5;
constexpr int32_t kCellLeft = 1;  // the first dot column's texel in the cell

// Rows top to bottom, three dots each, for codes 32 to 126 (lower case as
// upper case).
const char* const kPatterns[95] = {
    "000000000000000", "010010010000010", "101101000000000", "101111101111101", "011110010011110",
    "101001010100101", "010101010101011", "010010000000000", "001010010010001", "100010010010100",
    "000101010101000", "000010111010000", "000000000010100", "000000111000000", "000000000000010",
    "001001010100100", "111101101101111", "010110010010111", "111001111100111", "111001111001111",
    "101101111001001", "111100111001111", "111100111101111", "111001001001001", "111101111101111",
    "111101111001111", "000010000010000", "000010000010100", "001010100010001", "000111000111000",
    "100010001010100", "111001010000010", "111101111100111", "010101111101101", "110101110101110",
    "011100100100011", "110101101101110", "111100110100111", "111100110100100", "011100101101011",
    "101101111101101", "111010010010111", "001001001101010", "101101110101101", "100100100100111",
    "101111111101101", "110101101101101", "010101101101010", "110101110100100", "010101101110011",
    "110101110101101", "011100010001110", "111010010010010", "101101101101111", "101101101101010",
    "101101111111101", "101101010101101", "101101010010010", "111001010100111", "110100100100110",
    "100100010001001", "011001001001011", "010101000000000", "000000000000111", "100010000000000",
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr,  // a-z: the capitals'
    "011010110010011", "010010010010010", "110010011010110", "000011110000000",
};
const char* const kReplacementPattern = "111111111111111";

// Returns null for a code without a glyph. The replacement code is tested first because it lies
// above 126 and would fail the range check.
const char* PatternOf(uint32_t code) {
    if (code == kFontReplacementCode) return kReplacementPattern;
    if (code < 32 || code > 126) return nullptr;
    // Folding to capitals keeps the lookup off the table's null entries: 'a' (97) becomes 65 and
    // reads index 33, the pattern of 'A'.
    if (code >= 'a' && code <= 'z') code -= 'a' - 'A';
    return kPatterns[code - 32];
}

// The demo glyphs in code order: 32-126, then 6319.
std::vector<uint32_t> DemoCodes() {
    // Gives 96 codes in ascending order; the position in this list is also the cell number in the
    // texture.
    std::vector<uint32_t> codes;
    for (uint32_t c = 32; c <= 126; ++c) codes.push_back(c);
    codes.push_back(kFontReplacementCode);
    return codes;
}

}  // namespace

ResSectionSpec BuildFontSection(uint32_t id, const FontSpec& spec) {
    SectionLayout layout;
    // Value-initialised, so fields not assigned below stay zero.
    FontRecord record{};
    record.textTextureId = spec.textTextureId;
    record.iconTextureId = spec.iconTextureId;
    record.lineHeight = spec.lineHeight;
    record.glyphCount = static_cast<uint32_t>(spec.glyphs.size());
    record.extraAdvance = spec.extraAdvance;
    record.lineGap = spec.lineGap;
    record.horizontalScale = spec.horizontalScale;
    record.verticalScale = spec.verticalScale;
    record.referenceHeight = spec.referenceHeight;
    const uint32_t at = layout.AddRecord(record);
    // Added straight after the record, which puts the glyph table right behind it.
    const uint32_t glyphs = layout.AddArray(spec.glyphs);
    // An empty font has no table to point at, so its glyphs field keeps its initial value and
    // glyphCount is 0.
    if (!spec.glyphs.empty()) layout.Ref(at + offsetof(FontRecord, glyphs), glyphs);
    ResSectionSpec section = layout.Section(kDataItemSectionType, id);
    section.subType = kFontItemSubType;
    return section;
}

FontSpec DemoFontSpec(uint32_t textureId) {
    FontSpec spec;
    spec.textTextureId = textureId;
    const std::vector<uint32_t> codes = DemoCodes();
    for (size_t i = 0; i < codes.size(); ++i) {
        // Integer arithmetic picks the cell before the cast to float. With 16 cells a row, 'A' has
        // index 33, so column 1, row 2, and its glyph starts at texel (16, 32).
        const auto column = static_cast<float>(static_cast<int32_t>(i) % (kDemoFontTextureWidth / kDemoFontCell));
        const auto row = static_cast<float>(static_cast<int32_t>(i) / (kDemoFontTextureWidth / kDemoFontCell));
        spec.glyphs.push_back(FontGlyphRecord{codes[i], kDemoFontGlyphWidth, column * kDemoFontCell, row * kDemoFontCell});
    }
    return spec;
}

bool DemoFontDot(uint32_t code, int32_t x, int32_t y) {
    const char* pattern = PatternOf(code);
    if (pattern == nullptr) return false;
    const int32_t dx = x - kCellLeft, dy = y;
    // Must come before the divisions below: -1 / 3 truncates to 0, which would count the left
    // margin as part of the first dot column.
    if (dx < 0 || dy < 0 || dx >= kDotColumns * kDotTexels || dy >= kDotRows * kDotTexels) return false;
    // For 'A' at (4, 7), dx is 3, giving dot column 1 and row 2, so character 2 * 3 + 1 = 7 is
    // read; it is '1', a dot.
    return pattern[(dy / kDotTexels) * kDotColumns + dx / kDotTexels] == '1';
}

Bytes BuildDemoFontTexture() {
    TextureSpec texture;
    texture.width = kDemoFontTextureWidth;
    texture.height = kDemoFontTextureHeight;
    // The ground is white with zero alpha, so filtering at a dot's edge blends only the alpha and
    // brings in no dark fringe.
    std::vector<uint32_t> texels(size_t{kDemoFontTextureWidth} * kDemoFontTextureHeight, 0x00FFFFFFu);
    const std::vector<uint32_t> codes = DemoCodes();
    const int32_t perRow = kDemoFontTextureWidth / kDemoFontCell;
    for (size_t i = 0; i < codes.size(); ++i) {
        // The remainder is taken before the multiplication, giving the cell's left texel. The last
        // code, index 95, lands at (240, 80), so the six rows end at texel 96 of the 128.
        const int32_t cx = static_cast<int32_t>(i) % perRow * kDemoFontCell;
        const int32_t cy = static_cast<int32_t>(i) / perRow * kDemoFontCell;
        for (int32_t y = 0; y < kDemoFontCell; ++y)
            for (int32_t x = 0; x < kDemoFontCell; ++x)
                if (DemoFontDot(codes[i], x, y)) texels[size_t(cy + y) * kDemoFontTextureWidth + size_t(cx + x)] = 0xFFFFFFFFu;
    }
    texture.texels.resize(texels.size() * 4);
    // Low byte first turns each A8R8G8B8 value into blue, green, red, alpha: a clear texel is
    // stored as FF FF FF 00.
    for (size_t i = 0; i < texels.size(); ++i)
        for (int b = 0; b < 4; ++b) texture.texels[i * 4 + b] = static_cast<uint8_t>(texels[i] >> (8 * b));
    return BuildTextureBlob(texture);
}

}  // namespace datagen
