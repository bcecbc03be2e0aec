// Rings and pulses: radius, colour keys and ends of a ring, the bands it
// draws, pulse fades, screen tints and the light sets a pulse weights, and
// the rows and instructions that make both.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "core/math/matrix.h"
#include "data/res/dtp_data_section.h"
#include "data/res/resolve_section.h"
#include "datagen/object_writer.h"
#include "instance/record/instance.h"
#include "physics/multibody_system.h"
#include "render/backend/formats/environment_format.h"
#include "render/layer/arena_object_fixture.h"
#include "render/layer/beam.h"
#include "render/layer/fx_draw_kinds.h"
#include "render/layer/fx_instance.h"
#include "render/layer/fx_quad_record.h"
#include "render/layer/ring.h"
#include "render/layer/unit_environment.h"

namespace {

using testing_fx::ArenaObject;
using SubmittedQuad = testing_fx::RecordedQuad;
// A reference to the fixture's own list, not a copy: submitted quads show up here, and a test that
// draws twice has to clear it between draws to tell the two apart.
std::vector<SubmittedQuad>& g_quads = testing_fx::RecordedQuads();

class Rings : public ::testing::Test {
protected:
    void SetUp() override {
        testing_fx::BeginEffectTest();
        ClearWeightedRenderQueue();
        // The owner has two bones, and its current and previous matrices share one array, so the
        // bones show no movement between ticks. Bone 0 sits 400 in front of the camera, which is
        // where an effect attached to segment 0 is expected to appear.
        owner.serial = 5;
        owner.boneCountOverride = 2;
        owner.boneMatrices = bones;
        owner.prevBoneMatrices = bones;
        qel::Matrix4SetTranslation(bones[0], qel::Vector3(0.0f, 0.0f, 400.0f));
    }
    // Runs while the fixture's members still exist. The render queue and the resource store
    // outlive a single test, so both are emptied here; otherwise a light set loaded by one test
    // would still be found by the next.
    void TearDown() override {
        testing_fx::EndEffectTest();
        ClearWeightedRenderQueue();
        DTP_ClearStore();
    }
    // The base shape that tests alter one field at a time. It grows from radius 100 towards 200 at
    // 2 a tick, and its endless life keeps it running past the end radius, so a test of something
    // else is not cut short.
    static FxRingShape Shape() {
        FxRingShape s;
        s.startRadius = 100;
        s.middleOffset = 10;
        s.outerOffset = 20;
        s.endRadius = 200;
        s.firstKey = 150;
        s.secondKey = 120;
        s.speed = 2;
        s.colours[0] = 0x80FFFFFFu;
        s.colours[2] = 0x80FFFFFFu;
        s.life = kRingEndless;
        return s;
    }
    // Creation can return null, so callers assert on the result before using it. RING_FIXED is set
    // after creation because it lives on the ring and not in the shape; a test that calls
    // FX_CreateRing directly has to set it itself.
    FXRing* Make(const FxRingShape& s) {
        FXRing* r = FX_CreateRing(&owner, qel::Vector3(0.0f, 0.0f, 400.0f), 0, qel::Matrix4{}, kRingOwnRotation, s);
        if (r != nullptr) r->ringFlags |= RING_FIXED;
        return r;
    }
    static datagen::ObjectDefinitionSpec Spec(int32_t table, const void* row, size_t size) {
        return testing_fx::TableSpec(table, row, size);
    }
    // Puts an all-zero environment record in the store under the given id. The order matters: the
    // handle comes from the start call, the bytes are delivered to it, and the loaded call
    // completes the entry. Afterwards DTP_GetLoadedData(id) is the pointer that a pulse's queue
    // entry must carry.
    void LoadLightSet(uint32_t id) {
        const uint32_t size = sizeof(qel::EnvironmentRecord);
        std::vector<uint8_t> bytes(size, 0);
        bool skip = false;
        const int32_t h = dtp.StartTypedResource(id, qel::kEnvironmentItemSubType, 0, size, &skip);
        dtp.HandleResourceData(h, bytes.data(), size, 0);
        ResSectionRecord record{};
        record.dataSize = size;
        record.type = 7;
        record.id = id;
        dtp.HandleResourceLoaded(h, record);
    }

    Instance owner;
    qel::Matrix4 bones[2];
    DTPDataSection dtp;
};

TEST_F(Rings, TheRadiusGrowsByItsSpeedAndAcceleration) {
    FxRingShape s = Shape();
    s.accel = 1.0f;   // 256 a whole tick on the 20.12 speed
    FXRing* r = Make(s);
    ASSERT_NE(r, nullptr);
    // The radius moves by the speed as it was before this step, and the acceleration is added
    // afterwards: 100 + 2 = 102, then the speed becomes 8192 + 256 = 8448.
    FX_RingStep(r, 1.0f, 1);
    EXPECT_EQ(r->radius, 102 * 4096);
    EXPECT_EQ(r->radiusSpeed, 2 * 4096 + 256);
    // Half of 8448 is 4224 in 20.12, so the radius goes from 417792 to 422016. The speed gained in
    // the first step is therefore in use here.
    FX_RingStep(r, 0.5f, 0);
    EXPECT_EQ(r->radius, 102 * 4096 + (2 * 4096 + 256) / 2) << "half a tick moves half the speed";
}

TEST_F(Rings, TheColourFollowsTheKeysAndFadesTowardsTheEnd) {
    // Base up to K2 = 120, the second colour at K1 = 150, the third (alpha 0)
    // at the end radius 200.
    FxRingShape s = Shape();
    s.colours[0] = 0x800000FFu;
    s.colours[1] = 0x8000FF00u;
    s.colours[2] = 0x0000FF00u;
    // The keys are radii. At 135 the ring is 15 of 30 units from key 120 to key 150, so red and
    // green are both half of 255, cut down to 0x7F. At 175 it is 25 of 50 units from 150 to 200,
    // so alpha 0x80 halves to 0x40.
    const struct {
        int32_t radius;
        uint32_t colour;
    } cases[] = {{110, 0x800000FFu}, {135, 0x80007F7Fu} /* half way base -> second */, {150, 0x8000FF00u},
                 {175, 0x4000FF00u} /* half way to the transparent third */};
    for (const auto& c : cases) {
        FXRing* r = Make(s);
        ASSERT_NE(r, nullptr);
        // With no speed and a step of zero time the radius stays where the test put it, and the
        // step only works out the colour for it.
        r->radiusSpeed = 0;
        r->radius = c.radius * 4096;
        FX_RingStep(r, 0.0f, 0);
        EXPECT_EQ(r->colour, c.colour) << "radius " << c.radius;
        r->Stop();
    }
}

TEST_F(Rings, ALifeEndsTheRingByUpdatesAndTheEndRadiusByRadius) {
    constexpr int32_t kNever = 50;
    const struct {
        const char* name;
        int16_t life;
        int32_t speed;
        // Frame times alternate 0.25 and 0.75. Seven updates make 3.25 ticks, which at 30 a tick
        // is 97.5 units: radius 197.5, still inside 200. The eighth makes 4 ticks and 220, past
        // the end. Shrinking mirrors this, from 2.5 after seven updates to -20 after eight.
        int32_t updates;   // the update that stops it
    } cases[] = {
        {"life 10 ends after 10 updates whatever the frame time", 10, 0, 10},
        {"life 0 ends in its first update", 0, 0, 1},
        {"life -1: only past the end radius (100 -> 200 at 30 a tick)", -1, 30, 8},
        {"life -1, shrinking: below its end radius", -1, -30, 8},
        {"life -99: neither life nor radius ends it", kRingEndless, 30, kNever},
    };
    for (const auto& c : cases) {
        FxRingShape s = Shape();
        s.life = c.life;
        s.speed = c.speed;
        // A shrinking ring needs an end radius below its start of 100, or it would already be past
        // its end.
        if (c.speed < 0) s.endRadius = 0;
        FXRing* r = Make(s);
        ASSERT_NE(r, nullptr);
        int32_t n = 0;
        // The count is of calls, not of time, which is what separates a life from a radius limit.
        // The cap of kNever ends the loop for the ring that is not meant to stop.
        while (!(r->kind & FX_KIND_ENDING) && n < kNever) {
            FX_RingStep(r, 0.25f + 0.5f * static_cast<float>(n % 2), 1);
            ++n;
        }
        EXPECT_EQ(n, c.updates) << c.name;
    }
}

TEST_F(Rings, APlainRingDrawsTwoBandsAtDepthTwentyWithClearEdges) {
    FXRing* r = Make(Shape());
    ASSERT_NE(r, nullptr);
    FX_DrawRing(r, qel::Matrix4{}, nullptr);
    ASSERT_EQ(g_quads.size(), 64u) << "32 segments, two bands";
    for (const SubmittedQuad& q : g_quads)
        for (const FxScreenVertex& v : q.v) ASSERT_FLOAT_EQ(v.z, kRingNearDepth);
    // Quad 0 is the inner band of the first segment and quad 1 its outer band. Corner 0 lies on a
    // quad's inner edge and corner 2 on its outer one, so the middle edge is corner 2 of quad 0.
    // Only the alpha byte is checked on the clear edges.
    EXPECT_EQ(g_quads[0].v[0].colour >> 24, 0u) << "inner edge";
    EXPECT_EQ(g_quads[0].v[2].colour, 0x80FFFFFFu) << "middle edge";
    EXPECT_EQ(g_quads[1].v[2].colour >> 24, 0u) << "outer edge";
}

TEST_F(Rings, ADepthRingLosesOnlyTheSegmentsNearTheCamera) {
    FxRingShape s = Shape();
    s.depth = true;
    // Created directly because Make puts the centre at depth 400. At depth 50 a standing ring of
    // radius 100 reaches from about -50 to 150, so it crosses the near limit and only part of it
    // can be drawn.
    FXRing* r = FX_CreateRing(&owner, qel::Vector3(0.0f, 0.0f, 50.0f), 0, qel::Matrix4{}, kRingOwnRotation, s);
    ASSERT_NE(r, nullptr);
    r->ringFlags |= RING_FIXED;
    // Turned about x by a quarter turn: the ring stands in the y-z plane and
    // its near half comes closer than 20.
    r->rotation = qel::Vector3(1.5707964f, 0.0f, 0.0f);
    FX_DrawRing(r, qel::Matrix4{}, nullptr);
    ASSERT_FALSE(g_quads.empty());
    // The upper bound is the 64 quads of a full ring. The exact number is left open, and the depth
    // check below covers the segments that remain.
    EXPECT_LT(g_quads.size(), 64u);
    for (const SubmittedQuad& q : g_quads)
        for (const FxScreenVertex& v : q.v) EXPECT_GE(v.z, kRingNearDepth);
}

TEST_F(Rings, ADistortionRingSamplesTheScreenAndDrawsPlainWithoutIt) {
    FxRingShape s = Shape();
    // The size of the shift is 3 in steps of 1/256 of the screen, and the sign gives its
    // direction.
    s.distortion = -3;
    FXRing* r = Make(s);
    ASSERT_NE(r, nullptr);
    // Set on the finished ring, so the shift applies to v alone, as the two coordinate checks
    // below show.
    r->distortionAxes = 2;
    EXPECT_EQ(r->variant, 1);
    EXPECT_EQ(r->textureId, kFxScreenTexture + 1);
    FX_DrawRing(r, qel::Matrix4{}, nullptr);
    ASSERT_EQ(g_quads.size(), 32u) << "one band";
    EXPECT_EQ(g_quads[0].texture, kFxScreenTexture + 1);
    EXPECT_EQ(FX_TextureById(kFxScreenTexture + 1), nullptr) << "no screen texture: the quads go on untextured";
    // Texture coordinates map the screen range -1..1 to 0..1 and stop at 1. A corner at x = 0.2
    // samples u = 0.6, while one at y = 0 samples v = 0.5 - 0.0117, about 0.488.
    const FxScreenVertex& v = g_quads[3].v[1];
    EXPECT_FLOAT_EQ(v.u, std::min(0.5f + 0.5f * v.x, 1.0f)) << "u not shifted";
    EXPECT_FLOAT_EQ(v.v, std::min(0.5f + 0.5f * v.y - 3.0f / 256.0f, 1.0f)) << "v shifted";
}

// Follows the whole path from a table row, through an instruction, to a live effect. Instruction
// 10 reads a ring row and 11 a pulse row. The result comes back as a common type, so the casts are
// right only while the opcode and the row's table agree.
TEST_F(Rings, RowsAndTheirInstructionsMakeRingsAndPulses) {
    FxRingRow ring{};
    ring.flags = kFxRowEnabled;
    ring.life = 7;
    ring.orientSegment = -126;
    ring.startRadius = 5;
    ring.endRadius = 50;
    ring.radiusSpeed = 3;
    ring.texture = 33;
    ring.drawDistance = 10;
    ring.effectId = 4;
    ArenaObject rings(Spec(3, &ring, sizeof ring));
    const FxEffectInstruction op10{10, 0, 0, 0, 0, 0.0f};
    auto* r = static_cast<FXRing*>(
        FX_RunObjectInstruction(&owner, &rings.entry, nullptr, &op10, nullptr, 0, 255, 0, 0, 0, nullptr));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->kind, FX_KIND_RING);
    EXPECT_EQ(r->variant, 2) << "a textured ring";
    EXPECT_EQ(r->orientSegment, 0) << "-126 counts as segment 0";
    EXPECT_EQ(r->radius, 5 * 4096);
    // The draw distance is kept squared, 10 x 10, so it compares with a squared distance.
    EXPECT_EQ(r->maxDistanceSq, 100u);
    EXPECT_EQ(r->endCountdown, 7);
    EXPECT_EQ(r->id, 4);
    EXPECT_FLOAT_EQ(r->centre.z, 400.0f) << "bone 0";
    // Without the enabled flag the row makes nothing, and the count of two further down confirms
    // that no ring was left behind by this attempt.
    ring.flags = 0;
    ArenaObject disabled(Spec(3, &ring, sizeof ring));
    EXPECT_EQ(FX_CreateRingFromRow(&owner, &disabled.entry, nullptr, 0, 0, 0, 1), nullptr);

    FxPulseRow pulse{};
    pulse.fadeIn = 10;
    pulse.hold = -1;
    pulse.fadeOut = 20;
    ArenaObject pulses(Spec(4, &pulse, sizeof pulse));
    const FxEffectInstruction op11{11, 0, 0, 0, 0, 0.0f};
    auto* p = static_cast<FXPulse*>(
        FX_RunObjectInstruction(&owner, &pulses.entry, nullptr, &op11, nullptr, 0, 255, 0, 0, 0, nullptr));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->kind, FX_KIND_PULSE);
    EXPECT_EQ(FX_CountLiveRingsAndPulses(), 2);
    // Rings are left running by a stop of the instance's effects.
    FX_StopInstanceEffects(&owner, -1);
    EXPECT_FALSE(r->kind & FX_KIND_ENDING);
}

// ---- pulses ----

class Pulses : public Rings {
protected:
    // Hides Rings::Make for pulse tests. Each row gets its own object, which is kept until the
    // test ends so that its entry stays valid for the pulse made from it.
    FXPulse* Make(const FxPulseRow& row) {
        objects.push_back(std::make_unique<ArenaObject>(Spec(4, &row, sizeof row)));
        return FX_CreatePulseFromRow(&owner, &objects.back()->entry, nullptr, 0, 0);
    }
    static FxPulseRow Row() {
        FxPulseRow row{};
        row.fadeIn = 10;
        row.hold = -1;
        row.fadeOut = 20;
        row.colour = 0x80FFFFFFu;
        return row;
    }
    // Held by pointer so that growing the vector does not move an object whose entry address has
    // already been handed out.
    std::vector<std::unique_ptr<ArenaObject>> objects;
};

TEST_F(Pulses, AnEndlessHoldStaysFullUntilFinishedThenFadesOutAndEnds) {
    FXPulse* p = Make(Row());
    ASSERT_NE(p, nullptr);
    // Five of ten fade-in ticks give 4096 x 5 / 10 = 2048; 4096 is full strength.
    for (int32_t i = 0; i < 5; ++i) FX_PulseStep(p, 1.0f);
    EXPECT_EQ(FX_PulseFade(*p), 2048) << "half through the fade-in";
    for (int32_t i = 0; i < 100; ++i) FX_PulseStep(p, 1.0f);
    EXPECT_EQ(FX_PulseFade(*p), 4096);
    EXPECT_FALSE(p->kind & FX_KIND_ENDING) << "held until finished";
    // With hold -1 time alone never starts the fade-out; this call does. The fade-out then takes
    // the row's 20 ticks, so ten leave 2048.
    p->Finish();
    EXPECT_EQ(FX_PulseFade(*p), 4096) << "fades out from full strength";
    for (int32_t i = 0; i < 10; ++i) FX_PulseStep(p, 1.0f);
    EXPECT_EQ(FX_PulseFade(*p), 2048);
    // These bring the fade-out to 19 ticks, one short of the end, so the single step after the
    // check pins the exact tick that ends the pulse.
    for (int32_t i = 0; i < 9; ++i) FX_PulseStep(p, 1.0f);
    EXPECT_FALSE(p->kind & FX_KIND_ENDING);
    FX_PulseStep(p, 1.0f);
    EXPECT_TRUE(p->kind & FX_KIND_ENDING) << "20 ticks after the finish";
}

TEST_F(Pulses, AColourOnlyPulseTintsTheScreen) {
    const struct {
        uint32_t colour;
        uint32_t mode;
    } cases[] = {{0x80FF0000u, 1}, {0x40FF0000u, 2}};
    for (const auto& c : cases) {
        FxPulseRow row = Row();
        row.colour = c.colour;
        // Without a fade-in the pulse has full strength before any step, so the tint drawn is the
        // row's colour unchanged.
        row.fadeIn = 0;
        FXPulse* p = Make(row);
        ASSERT_NE(p, nullptr);
        g_quads.clear();
        FX_DrawPulse(p, qel::Matrix4{}, nullptr);
        ASSERT_EQ(g_quads.size(), 1u);
        EXPECT_EQ(g_quads[0].v[0].colour, c.colour);
        // Corner 0 at x = -1 and corner 3 at y = 1 lie on the screen's edges.
        EXPECT_FLOAT_EQ(g_quads[0].v[0].x, -1.0f);
        EXPECT_FLOAT_EQ(g_quads[0].v[3].y, 1.0f);
        EXPECT_FLOAT_EQ(g_quads[0].v[0].z, 16.0f);
        FxScreenVertex probe[4];
        uint32_t state = 0;
        // The same draw mode word a direct submission of that mode gets.
        g_quads.clear();
        FX_SubmitScreenQuads(c.mode, 0, probe, 1);
        state = g_quads[0].state;
        g_quads.clear();
        FX_DrawPulse(p, qel::Matrix4{}, nullptr);
        EXPECT_EQ(g_quads[0].state, state) << "alpha 0x80 draws with mode 1, others 2";
        p->Stop();
    }
}

TEST_F(Pulses, TheLightSetWeightFollowsThePulseAndASixthRequestIsDropped) {
    LoadLightSet(40);
    FxPulseRow row = Row();
    row.lightSetId = 40;
    row.lightWeight = 64;   // 0.5
    FXPulse* p = Make(row);
    ASSERT_NE(p, nullptr);
    // Half of the fade-in is done, and a row weight of 64 counts as 0.5 because 128 stands for 1,
    // hence the expected 0.5 x 0.5 = 0.25.
    for (int32_t i = 0; i < 5; ++i) FX_PulseStep(p, 1.0f);
    FX_DrawPulse(p, qel::Matrix4{}, nullptr);
    ASSERT_EQ(WeightedRenderQueueCount(), 1);
    EXPECT_FLOAT_EQ(WeightedRenderQueueEntries()[0].weight, 0.25f) << "half strength x 0.5";
    EXPECT_EQ(WeightedRenderQueueEntries()[0].lightSet, DTP_GetLoadedData(40));
    EXPECT_TRUE(g_quads.empty()) << "a light-set pulse tints nothing";
    // With the request already queued this makes six, one more than the queue holds. A full queue
    // drops the newcomer and keeps its count.
    for (int32_t i = 0; i < 5; ++i) FX_DrawPulse(p, qel::Matrix4{}, nullptr);
    EXPECT_EQ(WeightedRenderQueueCount(), kWeightedRenderQueueSize) << "the sixth request is dropped";
    ClearWeightedRenderQueue();
    FxPulseRow unloaded = Row();
    unloaded.lightSetId = 41;
    unloaded.lightWeight = 64;
    FX_DrawPulse(Make(unloaded), qel::Matrix4{}, nullptr);
    EXPECT_EQ(WeightedRenderQueueCount(), 0) << "a light set that is not loaded weights nothing";
    EXPECT_TRUE(g_quads.empty());
}

TEST_F(Pulses, APulseWithAScreenRadiusDrawsNothingAtOrBeforeTheNearPlane) {
    LoadLightSet(40);
    FxPulseRow row = Row();
    row.fadeIn = 0;
    row.lightSetId = 40;
    row.lightWeight = 128;
    row.screenRadius = 2.0f;
    // The view is the identity, so the owner's z is its depth from the camera.
    owner.position = qel::Vector3(0.0f, 0.0f, -10.0f);   // behind the camera
    FX_DrawPulse(Make(row), qel::Matrix4{}, nullptr);
    EXPECT_EQ(WeightedRenderQueueCount(), 0);
    owner.position = qel::Vector3(0.0f, 0.0f, 500.0f);   // in the middle of the screen, nothing in the way
    FX_DrawPulse(Make(row), qel::Matrix4{}, nullptr);
    ASSERT_EQ(WeightedRenderQueueCount(), 1);
    // Weight 128 is 1.0, there is no fade-in and no cover, so nothing reduces the result.
    EXPECT_FLOAT_EQ(WeightedRenderQueueEntries()[0].weight, 1.0f);
}

TEST_F(Pulses, BehindCoverAPulseLosesAQuarterATickAndRegainsIt) {
    FxPulseRow row = Row();
    row.fadeIn = 0;
    row.lightSetId = 40;
    row.screenRadius = 2.0f;
    owner.position = qel::Vector3(0.0f, 0.0f, 500.0f);
    FXPulse* p = Make(row);
    ASSERT_NE(p, nullptr);
    // Static, so the lambda below can read it without a capture and the test can switch the cover
    // off while the stub stays installed.
    static bool s_blocked = true;
    SetCollisionRayQueryStub([](uint32_t, CollisionRayRecord&, Instance*) { return s_blocked; });
    const float behind[] = {0.75f, 0.5f, 0.25f, 0.0f, 0.0f};
    // Each call is also a step: it moves the pulse's visibility by a quarter for one tick and
    // returns the new value. The fifth call shows that it stops at 0, and the fifth on the way
    // back that it stops at 1. An extra call would shift every later value.
    for (float expected : behind) EXPECT_FLOAT_EQ(FX_PulseStrength(*p, qel::Matrix4{}, 1.0f), expected);
    s_blocked = false;
    const float back[] = {0.25f, 0.5f, 0.75f, 1.0f, 1.0f};
    for (float expected : back) EXPECT_FLOAT_EQ(FX_PulseStrength(*p, qel::Matrix4{}, 1.0f), expected);
    // The stub is global, so it is taken out before another test can run into it.
    SetCollisionRayQueryStub(nullptr);
}

TEST_F(Pulses, TheDispatchDrawsRingsAndPulsesButNotThoseOfAHiddenOwner) {
    FXPulse* p = Make(Row());
    ASSERT_NE(p, nullptr);
    // Make takes a pulse row in this fixture, so the ring is created directly.
    FXRing* r = FX_CreateRing(&owner, qel::Vector3(0.0f, 0.0f, 400.0f), 0, qel::Matrix4{}, kRingOwnRotation,
                              Rings::Shape());
    ASSERT_NE(r, nullptr);
    r->ringFlags |= RING_FIXED;
    FX_DrawKinds(qel::Matrix4{}, nullptr);
    EXPECT_EQ(g_quads.size(), 1u + 64u) << "the pulse's tint and the ring's two bands";
    g_quads.clear();
    // The flag is on the owner, not on the effects: both stay alive and are merely skipped when
    // drawn.
    owner.flags |= 0x200;   // hidden
    FX_DrawKinds(qel::Matrix4{}, nullptr);
    EXPECT_TRUE(g_quads.empty());
}

}  // namespace
