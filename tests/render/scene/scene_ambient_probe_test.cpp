// Ambient light probes: a cell's probe blended with its neighbours' through
// portals, the cell group's probe set with its nearest-probe search and
// neighbour corrections, the check of a set's data, and the entity's cache
// with its fading colour, offset and scale.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "data/stream/level_scene_block.h"
#include "render/scene/drawable.h"
#include "render/scene/scene.h"
#include "render/scene/scene_block_fixture.h"
#include "render/scene/scene_cell.h"
#include "render/scene/scene_cell_group.h"
#include "render/scene/scene_entity.h"
#include "render/scene/world_scene.h"

namespace {

using qel::CellAmbientProbe;
using qel::Scene;
using qel::SceneCellGroup;
using qel::Vector4;

// Every coefficient of every channel the same value.
CellAmbientProbe Flat(float value) {
    CellAmbientProbe probe;
    for (auto& c : probe.rgb) c[0] = c[1] = c[2] = value;
    return probe;
}

// A portal in the plane x = 9 (inside the first cell of a row), facing -x.
datagen::ScenePortalSpec Portal(int32_t target, float y0, float y1, float z0, float z1, float x = 9.0f) {
    datagen::ScenePortalSpec portal;
    portal.plane = {-1.0f, 0.0f, 0.0f, -x};
    portal.vertices = {{x, y0, z0}, {x, y0, z1}, {x, y1, z1}, {x, y1, z0}};
    portal.targetCell = target;
    return portal;
}

class NoBounds final : public qel::IDrawable {
public:
    explicit NoBounds(uint32_t flags) : flags(flags) {}
    void Release() override { delete this; }
    bool GetBoundingSphere(Vector4& c, float& r) override {
        c = Vector4(0, 0, 0, 0);
        r = 1.0f;
        return true;
    }
    bool GetBoundingBox(Vector4&, Vector4&) override { return false; }
    uint32_t GetDrawFlags() override { return flags; }
    uint32_t GetLightMask() override { return 1; }
    uint32_t GetViewMask() override { return 0; }
    void Draw(const qel::Matrix4&, int32_t) override {}
    uint32_t flags;
};

class AmbientProbes : public WorldSceneTest {
protected:
    // Two probes 10 apart along x, each its own leaf under the root.
    static datagen::SceneProbeSetSpec TwoProbes() {
        datagen::SceneProbeSetSpec set;
        set.probes.resize(2);
        set.probes[0].position = {0, 0, 0};
        set.probes[1].position = {10, 0, 0};
        set.probes[0].rgb.fill(1.0f);
        set.probes[1].rgb.fill(3.0f);
        set.probes[0].neighbours = {1};
        set.probes[1].neighbours = {0};
        set.nodes.resize(3);
        set.nodes[0].centre = {5, 0, 0};
        set.nodes[0].radius = 10;
        set.nodes[0].children = {1, 2};
        set.nodes[1].centre = {0, 0, 0};
        set.nodes[1].probe = 0;
        set.nodes[2].centre = {10, 0, 0};
        set.nodes[2].probe = 1;
        set.colour = {255, 51, 0};
        set.scale = 2.0f;
        set.offset = 0.5f;
        return set;
    }
    bool Compute(float x, float y, float z) {
        return world->ComputeAmbientProbe(Vector4(x, y, z, 0), coefficients, colour, offset, scale);
    }

    float coefficients[9][4] = {};
    Vector4 colour;
    float offset = -1.0f, scale = -1.0f;
};

TEST_F(AmbientProbes, APointInNoCellGetsTheNeutralProbe) {
    ASSERT_TRUE(Compute(5000, 0, 0));
    for (auto& c : coefficients)
        for (float v : c) EXPECT_EQ(v, 0.0f);
    EXPECT_EQ(colour.x, 1.0f);
    EXPECT_EQ(colour.y, 1.0f);
    EXPECT_EQ(colour.z, 1.0f);
    EXPECT_EQ(offset, 0.0f);
    EXPECT_EQ(scale, 1.0f);
}

TEST_F(AmbientProbes, ACellsProbeBlendsWithThoseBehindItsPortalsWithin1000) {
    datagen::SceneBlockSpec spec = RowOfCells(2, true);
    spec.cells[0].portals = {Portal(1, 3, 7, 3, 7), Portal(1, 2000, 2010, 3, 7)};
    SceneCellGroup* group = Add(spec);
    const CellAmbientProbe own = Flat(1.0f), behind = Flat(4.0f);
    group->GetCell(0)->m_ambientProbe = &own;
    group->GetCell(1)->m_ambientProbe = &behind;

    // On the near portal's plane inside its outline: weight 1; the far one's
    // outline is more than 1000 away: weight 0.
    ASSERT_TRUE(Compute(9, 5, 5));
    EXPECT_FLOAT_EQ(coefficients[0][0], (1.0f + 4.0f) / 2.0f);
    EXPECT_EQ(coefficients[8][3], 0.0f);
    // Four in front of it: 1 - 4 / 1000.
    ASSERT_TRUE(Compute(5, 5, 5));
    const float w = 1.0f - 4.0f / 1000.0f;
    EXPECT_FLOAT_EQ(coefficients[4][2], (1.0f + 4.0f * w) / (1.0f + w));

}

TEST_F(AmbientProbes, AZeroLengthPortalEdgeAddsNothing) {
    datagen::SceneBlockSpec spec = RowOfCells(2, true);
    datagen::ScenePortalSpec repeated = Portal(1, 3, 7, 3, 7);
    repeated.vertices.insert(repeated.vertices.begin() + 1, repeated.vertices[0]);
    spec.cells[0].portals = {repeated};
    SceneCellGroup* group = Add(spec);
    const CellAmbientProbe own = Flat(1.0f), behind = Flat(4.0f);
    group->GetCell(0)->m_ambientProbe = &own;
    group->GetCell(1)->m_ambientProbe = &behind;
    ASSERT_TRUE(Compute(9, 5, 5));
    EXPECT_FLOAT_EQ(coefficients[0][1], (1.0f + 4.0f) / 2.0f);
    ASSERT_TRUE(Compute(5, 5, 5));
    const float w = 1.0f - 4.0f / 1000.0f;
    EXPECT_FLOAT_EQ(coefficients[7][0], (1.0f + 4.0f * w) / (1.0f + w));
}

TEST_F(AmbientProbes, AProbeSetGivesTheNearestProbeCorrectedTowardsItsNeighbours) {
    datagen::SceneBlockSpec spec = RowOfCells(2, true);
    spec.probeSet = TwoProbes();
    // A third probe at the first one's place, listed as its neighbour: it
    // gives no direction and is passed over.
    spec.probeSet.probes.push_back(spec.probeSet.probes[0]);
    spec.probeSet.probes[0].neighbours = {2, 1};
    spec.probeSet.probes[2].neighbours = {};
    SceneCellGroup* group = Add(spec);
    const char* why = nullptr;
    ASSERT_TRUE(LevelSceneBlock_CheckProbeSet(SectionSpan(blocks.back()->section->As<uint8_t>(), blocks.back()->section->Size()),
                                              qel::Ref32<qel::CellGroupData>(blocks.back()->Data()), &why))
        << why;
    (void)group;
    // At x = 2 the nearest is probe 0; its x neighbour weighs 2 * 10 / 100.
    ASSERT_TRUE(Compute(2, 5, 5));
    EXPECT_FLOAT_EQ(coefficients[0][0], 1.0f + 0.2f * (3.0f - 1.0f));
    EXPECT_FALSE(std::isnan(coefficients[8][2]));
    EXPECT_EQ(coefficients[3][3], 0.0f);
    EXPECT_FLOAT_EQ(colour.x, 1.0f);
    EXPECT_FLOAT_EQ(colour.y, 0.2f);
    EXPECT_FLOAT_EQ(colour.z, 0.0f);
    EXPECT_FLOAT_EQ(scale, 2.0f);
    EXPECT_FLOAT_EQ(offset, 0.5f);
    // At x = 9 the nearest is probe 1, corrected back towards probe 0.
    ASSERT_TRUE(Compute(9, 5, 5));
    EXPECT_FLOAT_EQ(coefficients[2][1], 3.0f + 0.1f * (1.0f - 3.0f));
}

TEST_F(AmbientProbes, ASetThatFailsItsCheckIsRefusedWithItsReason) {
    struct Case {
        const char* what;
        void (*spoil)(qel::ProbeSetData& set);
        const char* reason;
    } cases[] = {
        {"a sound set", [](qel::ProbeSetData&) {}, nullptr},
        {"an unused set", [](qel::ProbeSetData& set) { set.enabledB = 0; }, nullptr},
        {"a leaf's probe index past the count",
         [](qel::ProbeSetData& set) { set.root->children.Get()[0]->probeIndex = 2; }, "probe index past the block's probes"},
        {"a node reached twice",
         [](qel::ProbeSetData& set) { set.root->children.Get()[1] = set.root->children.Get()[0]; }, "probe node reached twice"},
        {"a neighbour outside the level",
         [](qel::ProbeSetData& set) {
             qel::ProbeData* probe = set.root->children.Get()[0]->block->probes[0].Get();
             probe->neighbourCount = 1000000;
         },
         "probe outside the level"},
        {"a children array running off the level", nullptr, "probe children not terminated inside the level"},
    };
    for (const Case& c : cases) {
        datagen::SceneBlockSpec spec = RowOfCells(2, true);
        spec.probeSet = TwoProbes();
        SceneBlockFixture fixture(spec);
        qel::CellGroupData* data = fixture.Data();
        auto* set = qel::Ref32<qel::ProbeSetData>::FromOffset(data->dataWord).Get();
        if (c.spoil != nullptr) {
            c.spoil(*set);
        } else {
            // A leaf's children array made of the section's last word, which
            // is not null: the array never ends inside the section.
            uint8_t* last = fixture.section->As<uint8_t>() + fixture.section->Size() - 4;
            const uint32_t notNull = set->root.Offset();
            std::memcpy(last, &notNull, 4);
            set->root->children.Get()[0]->children =
                qel::Ref32<qel::Ref32<qel::ProbeNodeData>>::FromOffset(qel::ArenaOffsetOf(last));
        }
        const char* why = nullptr;
        const SectionSpan span(fixture.section->As<uint8_t>(), fixture.section->Size());
        EXPECT_EQ(LevelSceneBlock_CheckProbeSet(span, qel::Ref32<qel::CellGroupData>(data), &why), c.reason == nullptr)
            << c.what;
        if (c.reason != nullptr && why != nullptr) EXPECT_STREQ(why, c.reason) << c.what;
    }
}

TEST_F(AmbientProbes, AnEntitysProbeIsCachedUntilItMovesOrIsResetAndFadesByTheStep) {
    SceneCellGroup* group = Add(RowOfCells(2, true));
    CellAmbientProbe own = Flat(2.0f);
    group->GetCell(0)->m_ambientProbe = &own;
    qel::SceneEntity* entity = world->CreateEntity();
    entity->SetDrawable(new NoBounds(qel::kDrawFlagAmbientProbe));
    world->m_ambientTint = Vector4(0.5f, 1.0f, 1.0f, 0.0f);

    const Vector4 point(5, 5, 5, 0);
    const float(*out)[4] = entity->UpdateAmbientProbe(point, false);
    ASSERT_NE(out, nullptr);
    EXPECT_FLOAT_EQ(out[0][0], 2.0f * 0.5f);
    EXPECT_FLOAT_EQ(out[0][1], 2.0f);
    EXPECT_EQ(out[0][3], 0.0f);
    // The same point reads the cache; a reset recomputes.
    own = Flat(6.0f);
    EXPECT_FLOAT_EQ(entity->UpdateAmbientProbe(point, false)[1][1], 2.0f);
    world->ResetAmbientProbes();
    EXPECT_FLOAT_EQ(entity->UpdateAmbientProbe(point, false)[1][1], 6.0f);

    // New targets fade in by the step; a step of 0 changes nothing.
    qel::AmbientProbeCache* cache = entity->ProbeCache();
    ASSERT_NE(cache, nullptr);
    cache->targetScale = 2.0f;
    cache->targetOffset = -1.0f;
    cache->targetColour = Vector4(0.0f, 1.0f, 1.0f, 0.0f);
    world->StepAmbientProbeBlends(0.0f);
    EXPECT_EQ(cache->currentScale, 1.0f);
    world->StepAmbientProbeBlends(0.25f);
    EXPECT_FLOAT_EQ(cache->currentScale, 1.25f);
    EXPECT_FLOAT_EQ(cache->currentOffset, -0.25f);
    EXPECT_FLOAT_EQ(cache->currentColour.x, 0.75f);
    world->StepAmbientProbeBlends(10.0f);
    EXPECT_EQ(cache->currentScale, 2.0f);
    EXPECT_EQ(cache->currentOffset, -1.0f);
    EXPECT_EQ(cache->currentColour.x, 0.0f);
    // The output takes colour, tint, scale and the offset on the first coefficient.
    out = entity->UpdateAmbientProbe(point, false);
    EXPECT_FLOAT_EQ(out[0][1], 6.0f * 2.0f - 1.0f);
    EXPECT_FLOAT_EQ(out[1][1], 6.0f * 2.0f);
    EXPECT_FLOAT_EQ(out[1][0], 0.0f);
    // A recomputation after a reset starts from the new targets.
    world->ResetAmbientProbes();
    out = entity->UpdateAmbientProbe(point, false);
    EXPECT_FLOAT_EQ(out[1][1], 6.0f);
    EXPECT_EQ(cache->currentScale, 1.0f);

    // Kept while valid: a moved point does not recompute.
    own = Flat(9.0f);
    out = entity->UpdateAmbientProbe(Vector4(6, 5, 5, 0), true);
    EXPECT_FLOAT_EQ(out[1][1], 6.0f);
}

}  // namespace
