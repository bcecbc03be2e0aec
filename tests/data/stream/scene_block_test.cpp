// The scene block of a unit: written by the demo-data builder, read in place,
// and refused at load when any reference, index or count would lead the scene
// astray.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/memory/allocator.h"

#include "data/objects/loaded_section.h"
#include "data/stream/level_record.h"
#include "render/layer/terrain_callbacks.h"
#include "render/scene/scene_terrain_callback.h"
#include "datagen/level_writer.h"

using namespace qel;

namespace {

const CellGroupData& Block(const LoadedSection& s) { return *s.As<LevelRecord>()->sceneBlock; }
// A name entry holds an offset counted from the end of the table, not from the start of the
// section or the arena. With 7 entries of 4 bytes the base lies 28 bytes past the table's start.
// This holds until the names are resolved in place.
const char* Name(const CellGroupData& d, uint32_t entry) {
    const uint32_t tableEnd = d.names.Offset() + d.header->nameCount * 4;
    return Ref32<char>::FromOffset(tableEnd + d.names.Get()[entry].Offset()).Get();
}
// The name table's search as the group runs it, on the unconverted table.
int32_t Search(const CellGroupData& d, const char* text) {
    // The entries form a binary tree laid out like a heap: the root is entry 1, a smaller text
    // goes on to 2k and a larger one to 2k + 1. Entry 0 is the scene's own name and is never
    // compared. The bound is exclusive, so the walk ends once k reaches it; with a bound of 0 or 1
    // it doesn't begin.
    for (uint32_t k = 1; k < d.header->nameSearchBound;) {
        const char* entry = Name(d, k);
        const int c = CellNameCompare(text, entry);
        if (c == 0) {
            // The cell index is stored right behind the name's NUL, where it need not be aligned,
            // so it is copied out rather than read through a pointer. The low 16 bits are the
            // index; the upper half is dropped here.
            uint32_t word;
            std::memcpy(&word, entry + std::strlen(entry) + 1, 4);
            return static_cast<int32_t>(word & 0xFFFF);
        }
        k = c < 0 ? 2 * k : 2 * k + 1;
    }
    return -1;
}
CellData& Cell(const LoadedSection& s, uint32_t i) { return *Block(s).cells.Get()[i]; }
CellDesc& Desc(const LoadedSection& s, uint32_t i) { return *Cell(s, i).desc; }
// The descriptor of the demo water terrain, the second terrain of "main".
SceneTerrainDescriptor& Descriptor(const LoadedSection& s) {
    return *Ref32<SceneTerrainDescriptor>::FromOffset(Cell(s, 0).terrain.Get()[1].descriptor.Offset());
}

// Three top-level cells and two sub-cells of the first, with every kind of
// record the check follows.
datagen::LevelSpec FixtureLevel() {
    datagen::LevelSpec spec;
    datagen::SceneBlockSpec block = datagen::DemoStartSceneBlock();
    block.cells[1].linkedCells = {0};
    block.cells[1].visibleSet = true;
    block.cells[0].visibleSet = true;
    block.cells[0].sees = {1};
    datagen::ScenePortalSpec inner;
    inner.vertices = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
    inner.targetCell = 1;
    block.cells[0].portals.push_back(inner);
    block.cells[1].occluders = {0};   // shared with "main"
    datagen::SceneCellSpec third;
    third.name = "third";
    third.halfExtents = {5, 5, 5, 0};
    // Top-level cells have to come first, so the new one goes in before the sub-cell, which moves
    // from index 2 to 3. That is why topLevelCount and firstSubCell both become 3.
    block.cells.insert(block.cells.begin() + 2, third);
    block.topLevelCount = 3;
    block.cells[0].firstSubCell = 3;
    // Cell 3 is copied under a new name and lands at index 4, right behind its model, because a
    // cell names its sub-cells as one run: first index 3, count 2.
    datagen::SceneCellSpec nook = block.cells[3];
    nook.name = "nook";
    block.cells.push_back(nook);
    block.cells[0].subCellCount = 2;
    // The level needs one cell record for each scene cell; the check refuses a level whose two
    // counts differ.
    spec.cells.resize(block.cells.size());
    spec.sceneBlock = block;
    return spec;
}

}  // namespace

TEST(SceneBlock, DemoUnitsCarryCheckedBlocksWithSearchableNames) {
    for (const datagen::LevelSpec& spec : {datagen::DemoStartLevel(), datagen::DemoCorridorLevel(), FixtureLevel()}) {
        LoadedSection s(datagen::BuildLevelSection(spec));
        std::string why;
        ASSERT_TRUE(LevelRecord_Check(s.As<LevelRecord>(), s.Size(), &why)) << why;
        const CellGroupData& d = Block(s);
        ASSERT_EQ(d.header->cellCount, spec.cells.size());
        EXPECT_STREQ(Name(d, 0), spec.sceneBlock->sceneName.c_str());
        for (uint32_t i = 0; i < d.header->cellCount; ++i) {
            EXPECT_EQ(Search(d, spec.sceneBlock->cells[i].name.c_str()), static_cast<int32_t>(i));
            // The streaming code's cell record spans the scene cell's bounds.
            const LevelCell& record = s.As<LevelRecord>()->cells.first.Get()[i];
            const CellDesc& desc = Desc(s, i);
            EXPECT_FLOAT_EQ(record.boxMin[2], desc.centre[2] - desc.halfExtents[2]);
            EXPECT_FLOAT_EQ(record.boxMax[0], desc.centre[0] + desc.halfExtents[0]);
        }
    }
    LoadedSection start(datagen::BuildLevelSection(datagen::DemoStartLevel()));
    const LevelRecord* level = start.As<LevelRecord>();
    EXPECT_STREQ(level->cells.first.Get()[0].name, "main");
    const PortalData& portal = Cell(start, 0).portals.Get()[0];
    // The flag that marks a target by name includes the sign bit, so such a target is negative,
    // while a plain cell index is zero or more. Clearing the flag leaves the entry number in the
    // name table.
    ASSERT_LT(portal.target, 0);
    EXPECT_STREQ(Name(Block(start), static_cast<uint32_t>(portal.target) & ~kPortalTargetByName),
                 "obn_1_aa_corridor:xcorridor");
    // The first three grid values are exponents of two, so a sum of 2 makes 4 boxes, numbered 0 to
    // 3. Box 4 is therefore the first one past the grid, and raising the third value to 7 gives
    // the 512 boxes that a case below expects to be refused.
    EXPECT_EQ(Desc(start, 0).grid[0] + Desc(start, 0).grid[1] + Desc(start, 0).grid[2], 2);
    EXPECT_EQ(Desc(start, 0).occluderCount, 1u);
    // The counts are those of a box: 12 edges - 6 faces + 2 gives 8 vertices. Cases below lean on
    // this: vertex 8, face 6 and edge 12 are each one past the end, and 14 faces would leave 12 -
    // 14 + 2 = 0 vertices.
    EXPECT_EQ(OccluderVertexCount(*Cell(start, 0).occluders.Get()[0]), 8u);
}

TEST(SceneBlock, TheStartUnitsWaterTerrainNamesItsMaterialAndItsOwnLevel) {
    LoadedSection start(datagen::BuildLevelSection(datagen::DemoStartLevel()));
    const LevelRecord* level = start.As<LevelRecord>();
    ASSERT_EQ(Desc(start, 0).terrainCount, 2u);
    EXPECT_TRUE(Cell(start, 0).terrain.Get()[0].descriptor.IsNull()) << "the demo terrain has none";
    const SceneTerrainDescriptor& water = Descriptor(start);
    EXPECT_EQ(water.unit.Get(), level);
    const auto* material = static_cast<const TerrainMaterialRecord*>(water.material.Get());
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->word1 & 1u, 1u) << "a reflection plane";
    EXPECT_EQ(material->flags0 & 0x04u, 0x04u) << "never drawn itself";
    std::string why;
    EXPECT_TRUE(LevelRecord_Check(level, start.Size(), &why)) << why;
}

TEST(SceneBlock, NamesCompareWithColonAsTheirEnd) {
    // A colon ends a name on either side, so the part after it plays no role and the first two
    // cases come out equal. Bytes are compared signed: 0xE9 counts as -23 and sorts before the
    // letter a, which is 97.
    struct Case {
        const char* a;
        const char* b;
        int sign;
    } cases[] = {
        {"obn_1_aa_corridor:xcorridor", "obn_1_aa_corridor", 0},
        {"obn_1_aa_corridor", "obn_1_aa_corridor:", 0},
        {"main", "mainx", -1},   // a mere prefix without ':' differs
        {"mainx", "main", 1},
        {"a", "b", -1},
        {"\xe9", "a", -1},       // signed bytes
    };
    for (const Case& c : cases) {
        const int r = CellNameCompare(c.a, c.b);
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
    }
}

TEST(SceneBlock, SearchBoundsBelowTwoFindNoCell) {
    LoadedSection s(datagen::BuildLevelSection(FixtureLevel()));
    CellGroupHeader& header = *Block(s).header;
    for (uint32_t bound : {0u, 1u}) {
        header.nameSearchBound = bound;
        std::string why;
        EXPECT_TRUE(LevelRecord_Check(s.As<LevelRecord>(), s.Size(), &why)) << why;
        EXPECT_EQ(Search(Block(s), "main"), -1);
    }
}

// One corrupt block per rule: each is refused, naming what is wrong.
TEST(SceneBlock, EachCorruptBlockIsRefused) {
    using Corrupt = std::function<void(LoadedSection&)>;
    struct Case {
        const char* what;
        Corrupt corrupt;
        const char* why;
    };
    // Many index cases use the first value out of range: the fixture has 5 cells (0 to 4), 3 at
    // top level and 2 under main. So target 5 is no cell, group leaf 3 is no top-level cell and
    // leaf 2 is no sub-cell of main. A huge count tests the size arithmetic: 0x40000000 references
    // of 4 bytes come to 2 to the 32nd, which would wrap to 0 in 32 bits.
    const Case cases[] = {
        {"root outside", [](LoadedSection& s) { s.As<LevelRecord>()->sceneBlock = Ref32<CellGroupData>::FromOffset(
                                                    s.As<LevelRecord>()->sceneBlock.Offset() + s.Size()); },
         "scene block outside the level"},
        {"portal count past the section", [](LoadedSection& s) { Desc(s, 0).portalCount = 0x10000000; },
         "scene cell portals outside the level"},
        {"name offset outside", [](LoadedSection& s) { Block(s).names.Get()[1] = Ref32<char>::FromOffset(s.Size()); },
         "scene name outside the level"},
        {"name without its NUL",
         [](LoadedSection& s) {
             const CellGroupData& d = Block(s);
             const uint32_t tableEnd = d.names.Offset() + d.header->nameCount * 4;
             // The last byte of the section is made non-zero and name 0 is pointed at it, so the
             // string starts inside the level but has no end there. The offset is given relative
             // to the end of the table, as Name reads it.
             const uint32_t last = ArenaOffsetOf(s.As<uint8_t>() + s.Size() - 1);
             *Ref32<char>::FromOffset(last).Get() = 'x';
             d.names.Get()[0] = Ref32<char>::FromOffset(last - tableEnd);
         },
         "scene name outside the level"},
        {"search bound past the table", [](LoadedSection& s) { Block(s).header->nameSearchBound = 100; },
         "scene name search bound past the name table"},
        {"cell name index past the cells",
         [](LoadedSection& s) {
             // Entry 1 is a cell's name and the root of the search. Only the word behind its NUL
             // is changed: 77 is far past the five cells, while the name itself still reads as
             // before.
             const CellGroupData& d = Block(s);
             char* entry = const_cast<char*>(Name(d, 1));
             const uint32_t index = 77;
             std::memcpy(entry + std::strlen(entry) + 1, &index, 4);
         },
         "scene cell name names no cell"},
        {"more top-level cells than cells", [](LoadedSection& s) { Block(s).header->topLevelCount = 6; },
         "scene block names more top-level cells than cells"},
        {"sub-cells past the cells", [](LoadedSection& s) { Desc(s, 0).subCellCount = 3; },
         "scene sub-cells outside the cells"},
        {"top-level cell as a sub-cell", [](LoadedSection& s) { Desc(s, 0).firstSubCell = 2; },
         "scene sub-cell already placed in the group"},
        {"cell its own ancestor",
         [](LoadedSection& s) {
             // Main gives up its sub-cells first, or cell 3 would be claimed by two parents and
             // could be refused as already placed. Then cell 3 lists itself as its only sub-cell.
             Desc(s, 0).subCellCount = 0;
             Desc(s, 3).firstSubCell = 3;
             Desc(s, 3).subCellCount = 1;
         },
         "scene cell is its own ancestor"},
        {"two cells their mutual ancestors",
         [](LoadedSection& s) {
             Desc(s, 0).subCellCount = 0;
             Desc(s, 3).firstSubCell = 4;
             Desc(s, 3).subCellCount = 1;
             Desc(s, 4).firstSubCell = 3;
             Desc(s, 4).subCellCount = 1;
         },
         "scene cell is its own ancestor"},
        {"group partition child out of range",
         [](LoadedSection& s) { Block(s).bsp->front = Ref32<CellBspNode>::FromOffset(Block(s).header->bspNodeCount); },
         "scene group partition is no tree of the group's cells"},
        {"group partition loop",
         [](LoadedSection& s) { Block(s).bsp->back = Ref32<CellBspNode>::FromOffset(0); },
         "scene group partition is no tree of the group's cells"},
        {"group partition leaf past the top-level cells", [](LoadedSection& s) { Block(s).bsp->frontLeaf = 3; },
         "scene group partition is no tree of the group's cells"},
        {"cell partition leaf past the sub-cells", [](LoadedSection& s) { Cell(s, 0).bsp->frontLeaf = 2; },
         "scene cell partition is no tree of the cell's sub-cells"},
        {"cell partition grid box past the grid",
         [](LoadedSection& s) { Cell(s, 0).bsp->backLeaf = static_cast<int32_t>(kBspLeafGridBox | 4); },
         "scene cell partition is no tree of the cell's sub-cells"},
        {"portal vertices past the section", [](LoadedSection& s) { Cell(s, 0).portals->firstVertex = 60000; },
         "scene portal vertices outside the level"},
        {"portal of two vertices", [](LoadedSection& s) { Cell(s, 0).portals->vertexCount = 2; },
         "scene portal vertex count out of range"},
        {"portal of 65 vertices", [](LoadedSection& s) { Cell(s, 0).portals->vertexCount = 65; },
         "scene portal vertex count out of range"},
        {"portal target past the cells", [](LoadedSection& s) { Cell(s, 0).portals.Get()[1].target = 5; },
         "scene portal names no cell"},
        {"portal target past the names",
         [](LoadedSection& s) { Cell(s, 0).portals->target = static_cast<int32_t>(kPortalTargetByName | 99); },
         "scene portal names no name entry"},
        {"portal target without a cell name",
         [](LoadedSection& s) { Cell(s, 0).portals->target = static_cast<int32_t>(kPortalTargetByName | 1); },
         "scene portal target is no unit and cell name"},
        {"portal without a link", [](LoadedSection& s) { Cell(s, 0).portals->link = nullptr; },
         "scene portal link outside the level"},
        {"linked cell past the cells", [](LoadedSection& s) { *Cell(s, 1).linkedCells = 5; },
         "scene linked cell out of range"},
        {"negative linked cell", [](LoadedSection& s) { *Cell(s, 1).linkedCells = -1; },
         "scene linked cell out of range"},
        {"visible set naming no cell's set",
         [](LoadedSection& s) { *Desc(s, 0).visibleSet->sets = Ref32<VisibleCellSet>::FromOffset(0); },
         "scene visible cell out of range"},
        {"visible set count past the section", [](LoadedSection& s) { Desc(s, 0).visibleSet->count = 0x40000000; },
         "scene visible cells outside the level"},
        {"grid of 512 blocks", [](LoadedSection& s) { Desc(s, 0).grid[2] = 7; }, "scene cell grid too large"},
        {"grid z shift 32", [](LoadedSection& s) { Desc(s, 0).grid[3] = 32; }, "scene cell grid too large"},
        {"occluder edge past the vertices", [](LoadedSection& s) { (*Cell(s, 0).occluders)->edges->vertex[1] = 8; },
         "scene occluder is malformed"},
        {"occluder edge past the faces", [](LoadedSection& s) { (*Cell(s, 0).occluders)->edges->face[0] = 6; },
         "scene occluder is malformed"},
        {"occluder without vertices", [](LoadedSection& s) { (*Cell(s, 0).occluders)->faceCount = 14; },
         "scene occluder is malformed"},
        {"occluder adjacency past the edges",
         [](LoadedSection& s) { *(*Cell(s, 0).occluders)->adjacency->edges = 12; }, "scene occluder is malformed"},
        {"cell records fewer than scene cells", [](LoadedSection& s) { --s.As<LevelRecord>()->cells.count; },
         "scene cell count differs from the cell records"},
        {"terrain descriptor past the level",
         [](LoadedSection& s) {
             // The descriptor starts 8 bytes before the end of the level, so its start is inside
             // and its tail is not. A test of the start alone would let it through.
             Cell(s, 0).terrain.Get()[1].descriptor = Ref32<void>::FromOffset(ArenaOffsetOf(s.As<uint8_t>() + s.Size() - 8));
         },
         "scene terrain descriptor outside the level"},
        {"terrain material past the level",
         [](LoadedSection& s) {
             Descriptor(s).material = Ref32<void>::FromOffset(ArenaOffsetOf(s.As<uint8_t>() + s.Size() - 4));
         },
         "scene terrain material outside the level"},
        {"terrain descriptor naming another record as its unit",
         [](LoadedSection& s) { Descriptor(s).unit = Ref32<void>::FromOffset(Block(s).header.Offset()); },
         "scene terrain descriptor names another unit"},
        {"link record over the header",
         [](LoadedSection& s) { Cell(s, 0).portals->link = Ref32<SceneLinkData>::FromOffset(Block(s).header.Offset()); },
         "records of the level share bytes"},
    };
    for (const Case& c : cases) {
        // Each case gets a level built anew, so no damage carries over to the next. It is checked
        // once untouched, which proves that the refusal afterwards comes from the one change.
        LoadedSection s(datagen::BuildLevelSection(FixtureLevel()));
        std::string why;
        ASSERT_TRUE(LevelRecord_Check(s.As<LevelRecord>(), s.Size(), &why)) << why;
        c.corrupt(s);
        EXPECT_FALSE(LevelRecord_Check(s.As<LevelRecord>(), s.Size(), &why)) << c.what;
        EXPECT_EQ(why, c.why) << c.what;
    }
}

TEST(SceneBlock, APartitionDeeperThanTheQueriesWalkIsRefused) {
    for (uint32_t depth : {kCellBspMaxDepth, kCellBspMaxDepth + 1}) {
        datagen::LevelSpec spec = FixtureLevel();
        // A chain: every node's back side leads on, the last one's to "main".
        spec.sceneBlock->bsp.clear();
        // With a depth of 3 the chain runs through nodes 0, 1 and 2, and node 2 ends at leaf 0.
        // The front of each node leads to cell 1, so several leaves may name the same cell.
        for (uint32_t i = 0; i < depth; ++i) {
            datagen::SceneBspNodeSpec node;
            node.plane = {1, 0, 0, static_cast<float>(i)};
            node.frontLeaf = 1;
            if (i + 1 < depth) node.back = static_cast<int32_t>(i + 1);
            else node.backLeaf = 0;
            spec.sceneBlock->bsp.push_back(node);
        }
        LoadedSection s(datagen::BuildLevelSection(spec));
        std::string why;
        EXPECT_EQ(LevelRecord_Check(s.As<LevelRecord>(), s.Size(), &why), depth == kCellBspMaxDepth) << depth;
        // Depth has no message of its own: a chain one node too long is reported with the same
        // text as a loop or a child out of range.
        if (depth > kCellBspMaxDepth) EXPECT_EQ(why, "scene group partition is no tree of the group's cells");
    }
}

// The conversions and reads the scene runs on a checked block.
TEST(SceneBlock, ResolvedNamesFindCellsAndPortalTargets) {
    datagen::LevelSpec spec = FixtureLevel();
    // Names beyond the fifth entry: the portal of "main" names entry 5 or later.
    LoadedSection s(datagen::BuildLevelSection(spec));
    std::string why;
    ASSERT_TRUE(LevelRecord_Check(s.As<LevelRecord>(), s.Size(), &why)) << why;
    CellGroupData& d = *s.As<LevelRecord>()->sceneBlock;
    // Converts the table in place. From here on the names are read through CellGroupData_Name,
    // since Name and Search above expect offsets counted from the table's end.
    CellGroupData_ResolveNames(d);
    EXPECT_STREQ(CellGroupData_Name(d, 0), "obn_1_aa_beginning");
    uint32_t cell = 99;
    uint16_t second = 9;
    for (uint32_t i = 0; i < d.header->cellCount; ++i) {
        ASSERT_TRUE(CellGroupData_FindCellName(d, spec.sceneBlock->cells[i].name.c_str(), &cell, &second));
        EXPECT_EQ(cell, i);
        EXPECT_EQ(second, 0);
    }
    // The part after the colon is ignored, so this finds side at index 1. Without a colon the
    // whole name counts, and neither a shortened nor a lengthened form matches.
    EXPECT_TRUE(CellGroupData_FindCellName(d, "side:anything", &cell, &second));
    EXPECT_EQ(cell, 1u);
    EXPECT_FALSE(CellGroupData_FindCellName(d, "sid", &cell, &second));
    EXPECT_FALSE(CellGroupData_FindCellName(d, "sidex", &cell, &second));
    const int32_t target = Cell(s, 0).portals->target;
    EXPECT_EQ(static_cast<uint32_t>(target), kPortalTargetByName | 6u);   // the scene name and five cells before it
    EXPECT_STREQ(CellGroupData_PortalTargetName(d, target), "obn_1_aa_corridor:xcorridor");
    EXPECT_STREQ(CellGroupData_PortalTargetName(d, static_cast<int32_t>(kPortalTargetByName | 5u)),
                 CellGroupData_Name(d, 5));
    for (uint32_t bound : {0u, 1u}) {
        d.header->nameSearchBound = bound;
        EXPECT_FALSE(CellGroupData_FindCellName(d, "main", &cell, &second));
    }
}

TEST(SceneBlock, PartitionChildrenBecomeNodeReferences) {
    CellBspNode nodes[3] = {};
    nodes[0].front = Ref32<CellBspNode>::FromOffset(2);
    nodes[0].back = Ref32<CellBspNode>::FromOffset(static_cast<uint32_t>(kBspNoChild));
    nodes[2].front = nodes[2].back = nodes[0].back;
    nodes[1] = nodes[2];
    // The nodes are copied into allocator memory because a Ref32 names its target by an offset in
    // the arena, and a local array has no such offset.
    auto* arena = static_cast<CellBspNode*>(GetDefaultAllocator()->Alloc(sizeof nodes, kMemTagMisc));
    std::memcpy(arena, nodes, sizeof nodes);
    CellBsp_Resolve(arena, 3);
    EXPECT_EQ(arena[0].front.Get(), &arena[2]);
    // The marker for no child must come through unchanged; were it treated as an index, it would
    // turn into a reference to a node far outside the array.
    EXPECT_EQ(BspChildIndex(arena[0].back), kBspNoChild);
    EXPECT_EQ(BspChildIndex(arena[2].front), kBspNoChild);
    GetDefaultAllocator()->Free(arena);
}

TEST(SceneBlock, GridBoxesFollowTheGridWord) {
    CellDesc d{};
    const float centre[4] = {10, 20, 30, 4}, half[4] = {8, 4, 2, 1};
    std::memcpy(d.centre, centre, sizeof centre);
    std::memcpy(d.halfExtents, half, sizeof half);
    float c[4], h[4];
    // Grid word 0: one box equal to the bounds, w of the half extents 0.
    EXPECT_TRUE(CellDesc_IsBounded(d));
    EXPECT_EQ(CellDesc_GridBoxCount(d), 1u);
    CellDesc_GridBox(d, 0, c, h);
    EXPECT_EQ((std::vector<float>(c, c + 4)), (std::vector<float>{10, 20, 30, 3}));
    EXPECT_EQ((std::vector<float>(h, h + 4)), (std::vector<float>{8, 4, 2, 0}));
    // a = b = 1, c = 1, z index at bit 2: box 7 is the high corner.
    d.grid[0] = d.grid[1] = d.grid[2] = 1;
    d.grid[3] = 2;
    EXPECT_EQ(CellDesc_GridBoxCount(d), 8u);
    CellDesc_GridBox(d, 7, c, h);
    // Each axis is cut in two, so the half extents halve to 4, 2 and 1. The low corner is (2, 16,
    // 28), and the second box on an axis has its centre three half extents in: 2 + 3 * 4 = 14, 16
    // + 3 * 2 = 22, 28 + 3 * 1 = 31.
    EXPECT_EQ((std::vector<float>(c, c + 3)), (std::vector<float>{14, 22, 31}));
    EXPECT_EQ((std::vector<float>(h, h + 3)), (std::vector<float>{4, 2, 1}));
    // Index 2 is binary 010: x in bit 0 and z in bit 2 are 0, y in bit 1 is 1. So x and z take the
    // first box, 2 + 4 = 6 and 28 + 1 = 29, and y the second, 22.
    CellDesc_GridBox(d, 2, c, h);   // y index 1 only
    EXPECT_EQ((std::vector<float>(c, c + 3)), (std::vector<float>{6, 22, 29}));
    // Half extents (0, 0, 0) or within 2^-14 of it: unbounded.
    for (float e : {0.0f, 1.0f / 20000.0f, -1.0f / 20000.0f}) {
        // 1 / 20000 is 0.00005, below the limit of 2^-14, about 0.00006. The negative value shows
        // that the size is compared without its sign.
        d.halfExtents[0] = d.halfExtents[1] = d.halfExtents[2] = e;
        EXPECT_FALSE(CellDesc_IsBounded(d)) << e;
    }
    // One axis that reaches the limit exactly is enough to count as bounded, although x and y are
    // still too small.
    d.halfExtents[2] = 1.0f / 16384.0f;
    EXPECT_TRUE(CellDesc_IsBounded(d));
}
