// Beams: the points of a ribbon, its fades by facing and distance, seeded
// jitter, frozen ends, the rows and instructions that make beams, and the
// corners of a composite quad.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "core/math/matrix.h"
#include "core/math/random.h"
#include "data/objects/object_tracker.h"
#include "datagen/object_writer.h"
#include "instance/record/instance.h"
#include "render/layer/arena_object_fixture.h"
#include "render/layer/beam.h"
#include "render/layer/fx_draw_kinds.h"
#include "render/layer/fx_global_fade.h"
#include "render/layer/fx_instance.h"
#include "render/layer/fx_quad_record.h"
#include "render/layer/fx_textures.h"
#include "render/layer/render_view.h"

namespace {

using testing_fx::ArenaObject;
using testing_fx::ListBytes;
using SubmittedQuad = testing_fx::RecordedQuad;
// Makes beams from rows, draws them and checks the quads they submit, read from the shared
// recording list this reference names. Make wraps a row in an arena object and creates the beam,
// BEAM_Step advances its time, and the fixture's Draw empties the list before drawing once.
// Anchors name bones of the fixture's owner, so Place moves a beam's ends between draws. A test
// comparing two draws must copy the list first, since the next Draw clears it.
std::vector<SubmittedQuad>& g_quads = testing_fx::RecordedQuads();

// Starts from zero, so a test sets only the fields it is about. Life is -1 because a row with life
// 0 makes no beam. The ends hang on bones 0 and 1, and the colour's top byte, 0x80, is the alpha
// of 128 that the fade tests take as full strength.
FxBeamRow Row() {
    FxBeamRow row{};
    row.flags = kFxRowEnabled;
    row.life = -1;
    row.startAnchor = 0;
    row.endAnchor = 1;
    row.orientAnchor = 0xFF81;
    row.orientAnchor2 = 0xFF81;
    row.segments = 4;
    row.innerStartWidth = 10;
    row.colours[0] = 0x80FFFFFFu;
    row.effectId = 5;
    return row;
}

// Owns one instance with four bones and sets global state, the view hooks and default textures, so
// both SetUp and TearDown reset the hooks to keep tests independent.
class Beams : public ::testing::Test {
protected:
    void SetUp() override {
        testing_fx::BeginEffectTest();
        gFxDefaultTextures = FxDefaultTextures{};
        RenderViewHooks hooks;
        hooks.ratio192 = [](const Player*) { return 2.0f; };   // widths as given
        RENDER_SetViewHooks(hooks);
        owner.serial = 5;
        owner.boneCountOverride = 4;
        owner.boneMatrices = bones;
        owner.prevBoneMatrices = previous;
        // The default beam is 200 units long, lies across the view and is 300 units deep; the
        // tests' expected points and travel distances follow from this.
        Place(0, qel::Vector3(-100.0f, 0.0f, 300.0f));
        Place(1, qel::Vector3(100.0f, 0.0f, 300.0f));
    }
    void TearDown() override {
        testing_fx::EndEffectTest();
        RENDER_SetViewHooks(RenderViewHooks{});
    }
    // Changes only the translation; the bone's rotation stays as it was.
    void Place(int32_t bone, const qel::Vector3& at) { qel::Matrix4SetTranslation(bones[bone], at); }
    // Returns null when the row makes no beam. The object is held through a pointer, so its
    // tracker entry keeps its address when the vector grows.
    FXBeam* Make(const FxBeamRow& row) {
        objects.push_back(std::make_unique<ArenaObject>(Spec(row, {})));
        return BEAM_CreateFromRow(&owner, &objects.back()->entry, nullptr, 0, 0, 0, 0, 0);
    }
    void Draw(FXBeam* b) {
        g_quads.clear();
        BEAM_Draw(b, qel::Matrix4{}, nullptr);
    }
    static datagen::ObjectDefinitionSpec Spec(const FxBeamRow& row, std::vector<testing_fx::RowList> lists) {
        return testing_fx::TableSpec(2, &row, sizeof row, std::move(lists));
    }
    static testing_fx::RowList List(uint32_t at, std::vector<uint8_t> bytes) {
        return testing_fx::TableList(2, at, std::move(bytes));
    }
    // The screen centre of a quad's far edge.
    static qel::Vector3 Far(const SubmittedQuad& q) {
        // Vertices 0 and 1 form the near edge, 2 and 3 the far one. Averaging the pair cancels the
        // ribbon's width and leaves the point on its centre line.
        return qel::Vector3((q.v[2].x + q.v[3].x) / 2, (q.v[2].y + q.v[3].y) / 2, q.v[2].z);
    }

    Instance owner;
    qel::Matrix4 bones[4];
    qel::Matrix4 previous[4];
    // Members are destroyed after TearDown, so the rows' data outlives the clean-up of the effects
    // made from it.
    std::vector<std::unique_ptr<ArenaObject>> objects;
};

TEST_F(Beams, FourSegmentsGiveFivePointsOnTheLine) {
    FXBeam* b = Make(Row());
    ASSERT_NE(b, nullptr);
    Draw(b);
    ASSERT_EQ(g_quads.size(), 4u) << "one inner quad per segment, no outer width";
    for (int32_t k = 1; k <= 4; ++k) {
        // Point k lies 50 units further along x: -50, 0, 50 and 100. Quad k - 1 ends there, so the
        // far edges cover points 1 to 4, and point 0 is checked separately from the first quad's
        // near edge.
        qel::Vector3 expected;
        FX_ProjectToScreen(expected, qel::Vector3(-100.0f + 50.0f * k, 0.0f, 300.0f));
        const qel::Vector3 far = Far(g_quads[k - 1]);
        EXPECT_NEAR(far.x, expected.x, 1e-5f) << "point " << k;
        EXPECT_NEAR(far.y, 0.0f, 1e-5f) << "point " << k;
        EXPECT_FLOAT_EQ(far.z, 300.0f);
    }
    qel::Vector3 first;
    FX_ProjectToScreen(first, qel::Vector3(-100.0f, 0.0f, 300.0f));
    EXPECT_NEAR((g_quads[0].v[0].x + g_quads[0].v[1].x) / 2, first.x, 1e-5f) << "point 0 starts the first quad";
}

TEST_F(Beams, InAFrameOnlyTheMiddleCarriesTheFullWave) {
    FxBeamRow row = Row();
    // With an orienting bone the offsets are taken in that bone's frame: the beam runs from (0, 0,
    // 200) to (0, 0, 400), not between bones 0 and 1.
    row.orientAnchor = 2;   // frame of bone 2 at the origin; the beam runs along its z
    row.startOffset[2] = 200;
    row.endOffset[2] = 400;
    row.waveAmplitude = 4096;
    FXBeam* b = Make(row);
    ASSERT_NE(b, nullptr);
    // Fixes the wave's starting angle, so the middle point's position is known apart from its
    // noise.
    b->phase = 0;
    Draw(b);
    ASSERT_EQ(g_quads.size(), 4u);
    // The middle point (k = 2): w = 2 x 512, cos 0 .. amplitude 4096 gives x
    // = 0 + noise below 8, y = 4096 + noise; the last point lies on the axis.
    const qel::Vector3 middle = Far(g_quads[1]);
    const qel::Vector3 last = Far(g_quads[3]);
    qel::Vector3 onAxis;
    FX_ProjectToScreen(onAxis, qel::Vector3(0.0f, 0.0f, 400.0f));
    EXPECT_NEAR(last.x, onAxis.x, 1e-5f);
    EXPECT_NEAR(last.y, onAxis.y, 1e-5f);
    EXPECT_GT(std::fabs(middle.y), 2.0f) << "the middle point is pushed out by the whole amplitude";
}

TEST_F(Beams, TheAngleFadeAndTheDistanceFadeSetTheAlpha) {
    // The distance fade works in sixteenths: 500 x 16 = 8000 and 384 x 16 = 6144, so 1856 / 8192
    // of 128 is 29. At 896 units the difference reaches 8192 and the alpha is full. The
    // angle-faded beam across the view is 1000 units away, where distance takes nothing off. At
    // 384 units quads are still submitted, with alpha 0, whereas the beam seen along its length
    // submits none.
    const struct {
        const char* name;
        qel::Vector3 start, end;
        bool angleFade;
        int32_t alpha;   // -1: nothing drawn
    } cases[] = {
        {"seen along its length: vanishes", {0, 0, 600}, {0, 0, 300}, true, -1},
        {"seen across at full strength", {-100, 0, 1000}, {100, 0, 1000}, true, 128},
        {"500 units away: (8000 - 6144) / 8192 of the alpha", {-100, 0, 500}, {100, 0, 500}, false, 29},
        {"beyond 896 units: full alpha", {-100, 0, 900}, {100, 0, 900}, false, 128},
        {"384 units or nearer: transparent", {-100, 0, 384}, {100, 0, 384}, false, 0},
    };
    for (const auto& c : cases) {
        Place(0, c.start);
        Place(1, c.end);
        FxBeamRow row = Row();
        row.angleLimit = 360.0f;
        if (c.angleFade) row.flags |= kFxBeamAngleFade;
        FXBeam* b = Make(row);
        ASSERT_NE(b, nullptr);
        Draw(b);
        if (c.alpha < 0) {
            EXPECT_TRUE(g_quads.empty()) << c.name;
        } else {
            ASSERT_FALSE(g_quads.empty()) << c.name;
            // The alpha is the colour's top byte. Vertex 2 of the first quad belongs to point 1,
            // so the value is read inside the beam and not at its end.
            EXPECT_EQ(static_cast<int32_t>(g_quads[0].v[2].colour >> 24), c.alpha) << c.name;
        }
        b->Stop();
    }
}

TEST_F(Beams, ASeededBeamJittersTheSameWayEveryFrame) {
    FxBeamRow row = Row();
    row.jitterAmplitude = 40;
    row.segments = 8;
    FXBeam* seeded = Make(row);
    ASSERT_NE(seeded, nullptr);
    // A seed other than 0 repeats the same jitter at each draw; 0 lets it run on from draw to
    // draw.
    seeded->jitterSeed = 321;
    Draw(seeded);
    const std::vector<SubmittedQuad> first = g_quads;
    Draw(seeded);
    ASSERT_EQ(first.size(), g_quads.size());
    for (size_t i = 0; i < first.size(); ++i)
        EXPECT_EQ(std::memcmp(first[i].v, g_quads[i].v, sizeof first[i].v), 0) << "quad " << i;
    seeded->jitterSeed = 0;
    Draw(seeded);
    const std::vector<SubmittedQuad> free1 = g_quads;
    Draw(seeded);
    // One differing quad is enough, and the loop stops at the shorter list in case the two draws
    // give different numbers of quads.
    bool differs = false;
    for (size_t i = 0; i < free1.size() && i < g_quads.size(); ++i)
        differs = differs || std::memcmp(free1[i].v, g_quads[i].v, sizeof free1[i].v) != 0;
    EXPECT_TRUE(differs) << "free jitter changes every frame";
}

TEST_F(Beams, AFrozenBeamKeepsItsFirstPositions) {
    FxBeamRow row = Row();
    row.flags |= kFxBeamFreeze;
    FXBeam* b = Make(row);
    ASSERT_NE(b, nullptr);
    Draw(b);
    const std::vector<SubmittedQuad> first = g_quads;
    // Moves the start in all three axes. The beam has taken its positions by the end of the first
    // draw, so the second must match it byte for byte.
    Place(0, qel::Vector3(-50.0f, 40.0f, 500.0f));
    Draw(b);
    ASSERT_EQ(first.size(), g_quads.size());
    for (size_t i = 0; i < first.size(); ++i)
        EXPECT_EQ(std::memcmp(first[i].v, g_quads[i].v, sizeof first[i].v), 0) << "quad " << i;
    EXPECT_TRUE(b->flags & BEAM_FROZEN);
}

TEST_F(Beams, TheCountdownEndsTheBeamAndATravellingBeamEndsAtItsFarEnd) {
    FxBeamRow row = Row();
    row.life = 3;
    FXBeam* b = Make(row);
    ASSERT_NE(b, nullptr);
    // 3 - 2 leaves 1 and the beam lives on; the next tick brings the countdown to 0 and marks it
    // as ending.
    BEAM_Step(b, 2, 2.0f);
    EXPECT_FALSE(b->kind & FX_KIND_ENDING);
    BEAM_Step(b, 1, 1.0f);
    EXPECT_TRUE(b->kind & FX_KIND_ENDING);

    // Life stays at -1, so only the travel can end this beam. The steps put it at 0, 100 and then
    // 200 units, which is the whole distance between the bones; from there nothing is drawn.
    FxBeamRow moving = Row();
    moving.travelStart = 50;
    moving.travelLength = 100;   // units a tick
    FXBeam* t = Make(moving);
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->flags & BEAM_MOVING);
    BEAM_Step(t, 1, 1.0f);
    EXPECT_FLOAT_EQ(t->travelPos, 0.0f) << "the first update starts the travel";
    BEAM_Step(t, 1, 1.0f);
    Draw(t);
    EXPECT_FALSE(g_quads.empty()) << "100 of 200 units travelled";
    BEAM_Step(t, 1, 1.0f);
    Draw(t);
    EXPECT_TRUE(g_quads.empty());
    // Read after both the step and the draw, so it holds whichever of the two ends the beam.
    EXPECT_EQ(t->endCountdown, 0) << "past its far end the beam ends";
}

TEST_F(Beams, ARowAndItsInstructionsMakeTheBeam) {
    FxBeamRow row = Row();
    row.colourMode = 3;
    row.phase = 90;
    row.distortion = 4;
    objects.push_back(std::make_unique<ArenaObject>(Spec(row, {})));
    // The instruction's arguments 2 and 3 replace the row's anchors 0 and 1.
    const FxEffectInstruction op9{9, 0, 2, 3, 0, 0.0f};
    auto* b = static_cast<FXBeam*>(FX_RunObjectInstruction(&owner, &objects.back()->entry, nullptr, &op9, nullptr, 0,
                                                           255, 0, 0, 0, nullptr));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->kind, FX_KIND_BEAM);
    EXPECT_EQ(b->id, 5);
    EXPECT_EQ(b->startAnchor, 2);
    EXPECT_EQ(b->endAnchor, 3);
    // The row's colour mode 3 is held as 2 in the beam.
    EXPECT_EQ(b->colourMode, 2);
    // Degrees become 4096ths of a turn: 90 / 360 x 4096 = 1024.
    EXPECT_EQ(b->phase, 1024);
    EXPECT_EQ(b->innerTexture, kFxScreenTexture) << "a distortion beam samples the screen";
    const FxEffectInstruction op25{25, 0, 12, 0, 0, 0.0f};
    auto* c = static_cast<FXBeam*>(FX_RunObjectInstruction(&owner, &objects.back()->entry, nullptr, &op25, nullptr, 0,
                                                           255, 0, 0, 0, nullptr));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->endCountdown, 12) << "op 25's countdown overrides the row";
    FxBeamRow none = Row();
    none.life = 0;
    EXPECT_EQ(Make(none), nullptr) << "a row without life makes no beam";
    // The two beams made by instructions; the refused row has left nothing in the live list.
    EXPECT_EQ(BEAM_CountLive(), 2);
}

TEST_F(Beams, AnEndObjectWithNoActiveInstanceIsLookedUpAmongTheTrackedObjects) {
    ObjectTrackerEntry entry;
    entry.objectId = 123;
    Instance tracked;
    tracked.serial = 9;
    tracked.object = &entry;
    // The lookup is a lambda without captures, so it can reach the instance only through a
    // variable with static storage.
    static Instance* s_tracked;
    s_tracked = &tracked;
    FxBeamRow row = Row();
    row.endObjectId = 123;
    FXBeam* without = Make(row);
    ASSERT_NE(without, nullptr);
    EXPECT_EQ(without->endInstance, &owner) << "no instance of the object: the owner";
    BEAM_SetTrackedObjectLookup([](int32_t id) { return id == 123 ? s_tracked : nullptr; });
    FXBeam* with = Make(row);
    // Cleared before the assertions, so a failed one cannot return with the lookup still installed
    // and pointing at a local that is gone.
    BEAM_SetTrackedObjectLookup(nullptr);
    ASSERT_NE(with, nullptr);
    EXPECT_EQ(with->endInstance, &tracked);
    EXPECT_EQ(with->endSerial, 9u);
}

TEST_F(Beams, AGlobalFadeBeamTakesItsStrengthFromTheSourceAndDrawsNothingWithoutOne) {
    // At 1000 units the distance fade is complete, so the alpha below comes from the global fade
    // alone.
    Place(0, qel::Vector3(-100.0f, 0.0f, 1000.0f));
    Place(1, qel::Vector3(100.0f, 0.0f, 1000.0f));
    FxBeamRow row = Row();
    row.globalFade = 1;
    FXBeam* b = Make(row);
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(b->flags & BEAM_GLOBAL_FADE);
    Draw(b);
    EXPECT_TRUE(g_quads.empty()) << "no source";
    FxGlobalFadeSource source;
    FX_SetGlobalFadeSource(&source);
    // The strength is value x scale, held to 1, times 128: 0.5 x 0.5 gives 32, and 3.0 still gives
    // 128. At 0.005 no quad is submitted at all, not one with alpha 0.
    const struct {
        float value, scale;
        int32_t alpha;   // -1: nothing drawn
    } cases[] = {{1.0f, 1.0f, 128}, {0.5f, 1.0f, 64}, {0.5f, 0.5f, 32}, {0.005f, 1.0f, -1}, {3.0f, 1.0f, 128}};
    for (const auto& c : cases) {
        source.value = c.value;
        gFxGlobalFadeScale = c.scale;
        Draw(b);
        if (c.alpha < 0) {
            EXPECT_TRUE(g_quads.empty()) << c.value;
        } else {
            ASSERT_FALSE(g_quads.empty()) << c.value;
            EXPECT_EQ(static_cast<int32_t>(g_quads[0].v[2].colour >> 24), c.alpha) << c.value << " x " << c.scale;
        }
    }
    // The owner's fade no longer counts: the global fade is the strength.
    owner.fade = 0.5f;
    source.value = 1.0f;
    gFxGlobalFadeScale = 1.0f;
    Draw(b);
    ASSERT_FALSE(g_quads.empty());
    EXPECT_EQ(static_cast<int32_t>(g_quads[0].v[2].colour >> 24), 128);
    // The source is a local variable, so it is unregistered before it goes out of scope.
    FX_SetGlobalFadeSource(nullptr);
}

TEST_F(Beams, ListsThatWouldRunPastTheDataAreAbsent) {
    // The list references are four bytes each. The first is composite list [0][0], the seventh
    // plain list [0][0] and the tenth plain list [1][0], which matches the checks below.
    const uint32_t first = offsetof(FxBeamRow, lists);
    ArenaObject object(Spec(Row(), {List(first, ListBytes(2, {71, 72})),
                                    List(first + 4 * 6, ListBytes(0x40000000, {81})),
                                    List(first + 4 * 9, ListBytes(-3, {91}))}));
    FXBeam* b = BEAM_CreateFromRow(&owner, &object.entry, nullptr, 0, 0, 0, 0, 0);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->compositeLists[0][0].count, 2) << "a list inside the data is taken";
    EXPECT_EQ(b->plainLists[0][0].ids, nullptr) << "a count past the data";
    EXPECT_EQ(b->plainLists[1][0].ids, nullptr) << "a negative count";
    // Without the plain lists the inner texture is the default one, frame 4.
    EXPECT_EQ(b->innerTexture, gFxDefaultTextures.frames[4]);
}

TEST_F(Beams, ACompositeQuadIsReorderedAndItsSeamsAreUnfolded) {
    FxScreenVertex q[4];
    // Near first, near second, far first, far second. Along each direction the texture coordinate
    // grows by exactly 1, so both sides have the same fraction, 0.25 in u and 0.5 in v.
    const float corners[4][4] = {{-1, -1, 0.25f, 0.5f}, {1, -1, 1.25f, 0.5f}, {-1, 1, 0.25f, 1.5f}, {1, 1, 1.25f, 1.5f}};
    for (int32_t i = 0; i < 4; ++i) {
        q[i].x = corners[i][0];
        q[i].y = corners[i][1];
        q[i].z = 30.0f;
        q[i].colour = 0x80112233u;
        q[i].u = corners[i][2];
        q[i].v = corners[i][3];
    }
    FxScreenVertex out[4];
    // Positions go from -1..1 to 0..1, and the corners come out as a loop round the quad instead
    // of row by row.
    BEAM_CompositeCorners(q, 1, out);
    // Order 1: near first at 0, near second at 1, far first at 3, far second at 2.
    EXPECT_FLOAT_EQ(out[0].x, 0.0f);
    EXPECT_FLOAT_EQ(out[1].x, 1.0f);
    EXPECT_FLOAT_EQ(out[3].y, 1.0f);
    EXPECT_EQ(out[0].colour, 0x80332211u) << "red and blue exchanged";
    // u 0.25 on both first corners, the second ones 0.25 after the cut: each
    // seam gets a whole texture.
    EXPECT_FLOAT_EQ(out[0].u, 0.25f);
    EXPECT_FLOAT_EQ(out[1].u, 1.25f);
    EXPECT_FLOAT_EQ(out[2].u, 1.25f);
    EXPECT_FLOAT_EQ(out[3].u, 0.25f);
    // In v the near corners are the ones raised, from 0.5 to 1.5.
    EXPECT_FLOAT_EQ(out[0].v, 1.5f);
    EXPECT_FLOAT_EQ(out[1].v, 1.5f);
    BEAM_CompositeCorners(q, 0, out);
    EXPECT_FLOAT_EQ(out[3].x, 0.0f) << "order 0 puts the first vertex at corner 3";
}

}  // namespace
