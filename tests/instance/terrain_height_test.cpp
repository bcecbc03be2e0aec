// Terrain heights from a small hand-built height field.
#include "instance/model/terrain_height.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// A terrain with origin (1000, -2000, 50) and two blocks: block (0, 0) whose
// cell (0, 0) has samples and cell (1, 0) is flat at 300, and block (15, 15)
// whose last cell is flat at 7.
struct Field {
    std::vector<uint8_t> bytes;
    // Offset of the sampled cell, kept so that the truncation test can cut the data in the middle
    // of it.
    uint32_t cellA = 0;

    // Records refer to one another by byte offset, since Append may move the vector's storage. The
    // header's room is reserved first and filled once the block offsets are known; entries left at
    // 0 stand for missing blocks and cells.
    Field() {
        bytes.resize(sizeof(TerrainHeightHeader));
        TerrainHeightHeader header{};
        header.origin[0] = 1000;
        header.origin[1] = -2000;
        header.origin[2] = 50;
        const uint32_t block0 = Append(TerrainHeightBlock{});
        const uint32_t block255 = Append(TerrainHeightBlock{});
        header.blocks[0] = block0;
        header.blocks[255] = block255;
        std::memcpy(bytes.data(), &header, sizeof header);
        TerrainHeightCell samples{};
        // The cell's base height sits above the low 8 bits, which hold flags such as
        // kTerrainCellFlat. Samples are added to that base.
        samples.word = 100 << 8;
        for (int i = 0; i < 64; ++i) samples.samples[i] = static_cast<int16_t>(i);
        // Sample 9 is row 1, column 1 of the 8 by 8 samples (1 * 8 + 1).
        samples.samples[9] = kTerrainNoSample;
        cellA = Append(samples);
        TerrainHeightCell flat{};
        flat.word = 300 << 8 | kTerrainCellFlat;
        // A decoy: the flat-cell case falls on sample 0, so reading samples there would give 999 +
        // 300 + 50 instead of 350.
        flat.samples[0] = 999;
        const uint32_t cellB = Append(flat);
        TerrainHeightCell last{};
        last.word = 7 << 8 | kTerrainCellFlat;
        const uint32_t cellC = Append(last);
        // A block begins with its table of 4-byte cell offsets, so cell 1 is at +4 and cell (15,
        // 15) at 4 * 255.
        PutWord(block0, cellA);
        PutWord(block0 + 4, cellB);
        PutWord(block255 + 4 * 255, cellC);
    }
    template <class T>
    uint32_t Append(const T& record) {
        const auto at = static_cast<uint32_t>(bytes.size());
        bytes.resize(bytes.size() + sizeof(T));
        std::memcpy(bytes.data() + at, &record, sizeof(T));
        return at;
    }
    void PutWord(uint32_t at, uint32_t value) { std::memcpy(bytes.data() + at, &value, 4); }
    TerrainHeightData Data(uint32_t size = 0) const {
        return TerrainHeightData{bytes.data(), size != 0 ? size : static_cast<uint32_t>(bytes.size())};
    }
};

// Relative coordinates (the point less the origin, plus 0x40000).
qel::Vector3 At(int32_t rx, int32_t ry) {
    // At(0, 0) gives x -261144 and y -264144, the low corner of the grid. Whole numbers of this
    // size are exact in a float, so the edge cases land on the intended unit.
    return qel::Vector3(static_cast<float>(rx - 0x40000 + 1000), static_cast<float>(ry - 0x40000 - 2000), 0.0f);
}

TEST(TerrainHeight, SamplesFlatCellsAndTheEdgesOfTheGrid) {
    const Field field;
    const TerrainHeightData data = field.Data();
    struct Case {
        int32_t rx, ry, height;
    };
    // The grid is 0x80000 units wide: 16 blocks of 0x8000, with 16 cells of 2048 in a block and 8
    // samples of 256 in a cell. Point (768, 512) is column 3, row 2, so sample 2 * 8 + 3 = 19, and
    // the height is 19 + 100 + 50 = 169.
    const Case cases[] = {
        {0, 0, 0 + 100 + 50},                      // sample 0
        {256 * 3, 256 * 2, 19 + 100 + 50},         // sample (y 2, x 3)
        {256 * 1, 256 * 1, kTerrainNoHeight},      // the sample -0x7FFF
        {2048 + 17, 5, 300 + 50},                  // the flat cell
        {0x7FFFF, 0x7FFFF, 7 + 50},                // the last unit is still inside
        {0x80000, 0x7FFFF, kTerrainNoHeight},      // one past it is outside
        {0x7FFFF, 0x80000, kTerrainNoHeight},
        {-1, 0, kTerrainNoHeight},
        {0x8000, 0, kTerrainNoHeight},             // block (1, 0) is missing
        {4096, 0, kTerrainNoHeight},               // cell (2, 0) is missing
    };
    for (const Case& c : cases) EXPECT_EQ(TERRAIN_GetHeightAt(&data, At(c.rx, c.ry)), c.height) << c.rx << " " << c.ry;
    EXPECT_EQ(TERRAIN_GetHeightAt(nullptr, At(0, 0)), kTerrainNoHeight);
    // Far outside the range of int32_t, where converting a float to an integer is undefined in
    // C++.
    const qel::Vector3 far(1.0e30f, 0.0f, 0.0f);
    EXPECT_EQ(TERRAIN_GetHeightAt(&data, far), kTerrainNoHeight);
}

TEST(TerrainHeight, TruncatedDataGivesNoHeightAndIsNeverReadPast) {
    const Field field;
    struct Case {
        uint32_t size;
        const char* what;
    };
    // The last two cuts leave the first cell offset and sample 0 in place, and At(0, 0) needs no
    // others. The answer is still no height, so a record has to fit whole before its fields count.
    const Case cases[] = {
        {sizeof(TerrainHeightHeader) - 1, "the header"},
        {sizeof(TerrainHeightHeader) + 512, "the first block"},
        {field.cellA + 100, "the sampled cell"},
    };
    for (const Case& c : cases) {
        // A copy of exactly `size` bytes, so a read past it is an overread.
        std::vector<uint8_t> cut(field.bytes.begin(), field.bytes.begin() + c.size);
        const TerrainHeightData data{cut.data(), static_cast<uint32_t>(cut.size())};
        EXPECT_EQ(TERRAIN_GetHeightAt(&data, At(0, 0)), kTerrainNoHeight) << c.what;
    }
    // A block offset that points past the data.
    Field bad;
    TerrainHeightHeader header;
    std::memcpy(&header, bad.bytes.data(), sizeof header);
    // The block starts inside the data with 8 bytes left: its first entry would fit, but the whole
    // table does not.
    header.blocks[0] = static_cast<uint32_t>(bad.bytes.size()) - 8;
    std::memcpy(bad.bytes.data(), &header, sizeof header);
    const TerrainHeightData data = bad.Data();
    EXPECT_EQ(TERRAIN_GetHeightAt(&data, At(0, 0)), kTerrainNoHeight);
}

TEST(TerrainHeight, HighestHeightTakesLoadedTerrainsUpToTheFirstWithAHeight) {
    const Field low;
    Field high;
    TerrainHeightHeader header;
    std::memcpy(&header, high.bytes.data(), sizeof header);
    header.origin[2] = 500;
    std::memcpy(high.bytes.data(), &header, sizeof header);
    const Field third;
    const TerrainHeightData a = low.Data(), b = high.Data(), c = third.Data();
    const TerrainHeightData* loaded[] = {&a, &b, &c};
    TERRAIN_SetLoadedTerrains(loaded, 3);
    const qel::Vector3 p = At(0, 0);
    // The 600 comes from `b`. The terrain passed in, `a`, also stands first in the list, yet its
    // 150 does not end the walk there.
    EXPECT_EQ(TERRAIN_GetHighestHeightAt(&a, p), 0 + 100 + 500);
    EXPECT_EQ(TERRAIN_GetHighestHeightAt(nullptr, p), 150) << "the first loaded terrain with a height ends the walk";
    EXPECT_EQ(TERRAIN_GetHighestHeightAt(nullptr, At(0x8000, 0)), kTerrainNoHeight);
    // The list and its entries are locals of this test, so the global must let go of them before
    // they go out of scope.
    TERRAIN_SetLoadedTerrains(nullptr, 0);
    EXPECT_EQ(TERRAIN_GetHighestHeightAt(&b, p), 600);
}

}  // namespace
