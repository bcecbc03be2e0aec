// Segment trails: the ring of recorded positions, the quads laid between
// frames (and the curve quads of a wide swing), their alphas, the trail's
// life and end, and the rows and instructions that make trails.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include "core/math/matrix.h"
#include "data/objects/object_definition.h"
#include "datagen/object_writer.h"
#include "instance/record/instance.h"
#include "render/layer/arena_object_fixture.h"
#include "render/layer/fx_instance.h"
#include "render/layer/fx_textures.h"
#include "render/layer/particle_draw.h"
#include "render/layer/particle_system.h"
#include "render/layer/segment_trail.h"

namespace {

using testing_fx::ArenaObject;
using testing_fx::FreeActiveEffects;

// Moves the bones of an owner instance by hand, steps trails on it, and reads back the ring index
// and the quads they leave in the shared particle system. Creation records a first pair when the
// bones can be read, and a later step records the next and joins the two into a quad, so most
// tests place bones first and step afterwards. The effect pool, active list, default textures and
// particle system are global, which is why the fixture resets them around each test. The row tests
// build an object in the arena and make trails from its data. The draw test at the end needs none
// of this: it hands one hand-filled particle to the quad builder.
class Trails : public ::testing::Test {
protected:
    void SetUp() override {
        GetEffectPool().Reset();
        gActiveEffects = nullptr;
        gFxDefaultTextures = FxDefaultTextures{};
        // The one default frame that is set, so a trail that reads 44 can only have taken it from
        // slot 4.
        gFxDefaultTextures.frames[4] = 44;
        system().Reset();
        owner.serial = 5;
        // Bounds the segment indices: bones 0 to 3 exist, matching the two arrays below, and the
        // tests use 5 and 9 as indices past the end.
        owner.boneCountOverride = 4;
        // The owner points at the fixture's arrays, so a later Place is seen by the next step
        // without telling the owner.
        owner.boneMatrices = bones;
        owner.prevBoneMatrices = previous;
        Place(qel::Vector3(0.0f, 0.0f, 0.0f), qel::Vector3(0.0f, 0.0f, 100.0f));
    }
    void TearDown() override {
        // Trails go before the particles, because a trail keeps a pointer to its last particle.
        FreeActiveEffects();
        system().Reset();
        gFxDefaultTextures = FxDefaultTextures{};
    }
    static ParticleSystem& system() { return GetParticleSystem(); }
    // Bones 0 and 1: the two ends of the blade.
    void Place(const qel::Vector3& a, const qel::Vector3& b) {
        qel::Matrix4SetTranslation(bones[0], a);
        qel::Matrix4SetTranslation(bones[1], b);
    }
    // Collects the trail quads in slot order, which need not be the order they were laid in; the
    // newest one is reached through the trail's lastParticle. The pointers lead into the particle
    // array itself, so a slot that is reused later shows its new contents through an old pointer.
    static std::vector<Particle*> Quads() {
        std::vector<Particle*> out;
        for (int32_t i = 0; i < kParticleCount; ++i) {
            Particle& p = system().particles[i];
            if (system().live[i] == 3 && p.kind == kTrailParticleKind) out.push_back(&p);
        }
        return out;
    }
    // A blade from bone 0 to bone 1. A life of -1 is endless, and the quad life and the alpha are
    // stored doubled: 20 ticks become 40 half ticks and an alpha of 1024 becomes a head alpha of
    // 2048.
    FXSegmentTrail* Pair(int32_t life = -1, int32_t particleLife = 20, int32_t alpha = 1024) {
        return TRAIL_Create(&owner, 0, 1, kTrailTypePair, life, particleLife, alpha, 0x80FF0000u, 0x800000FFu);
    }

    Instance owner;
    qel::Matrix4 bones[4];
    qel::Matrix4 previous[4];
};

TEST_F(Trails, TheRingWrapsAfterFourFramesAndEachFrameLaysOneQuad) {
    FXSegmentTrail* t = Pair();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->ringSize, 8);
    EXPECT_EQ(t->writeIndex, 2) << "creation records the first pair";
    EXPECT_EQ(t->texture, 44u) << "the default trail texture";
    // Each frame takes two entries, one per end of the blade, so the ring of 8 holds four frames.
    // From 2 the index goes to 4 and 6, then 6 + 2 = 8 wraps to 0 and the count starts again.
    const int16_t expected[] = {4, 6, 0, 2, 4};
    for (int32_t frame = 0; frame < 5; ++frame) {
        // The bones move before the step, because the step records where they are at that moment.
        Place(qel::Vector3(10.0f * (frame + 1), 0.0f, 0.0f), qel::Vector3(10.0f * (frame + 1), 0.0f, 100.0f));
        // One tick, given a second time as two half ticks. As creation has already recorded a
        // pair, even the first step has two frames to join, hence frame + 1 quads.
        TRAIL_Step(t, &system(), 1, 2);
        EXPECT_EQ(t->writeIndex, expected[frame]) << "frame " << frame;
        EXPECT_EQ(Quads().size(), static_cast<size_t>(frame + 1)) << "frame " << frame;
    }
    // The newest quad joins the pair just written (x 50) to the frame before (x 40).
    const Particle& q = *t->lastParticle;
    // A trail quad keeps its four corners in size, fadeValue and depthBias, then orientation,
    // localPosition and spin. They run round the edge as new a, new b, old b, old a, so the first
    // two make the head edge and the last two the tail edge.
    EXPECT_FLOAT_EQ(q.size, 50.0f) << "new a";
    EXPECT_FLOAT_EQ(q.orientation.z, 100.0f) << "new b";
    EXPECT_FLOAT_EQ(q.localPosition.x, 40.0f) << "old b";
    EXPECT_FLOAT_EQ(q.spin[0], 40.0f) << "old a";
    EXPECT_EQ(q.startColour, 0x80FF0000u);
    EXPECT_EQ(q.endColour, 0x800000FFu);
    EXPECT_EQ(q.life, 40) << "twice the quad life, in half ticks";
    EXPECT_EQ(q.frameId, 44);
}

// Each case spoils one thing and leaves the rest usable. A chain needs two different segments to
// have anything to span, and a life of 0 is refused rather than taken as endless, which is what -1
// means.
TEST_F(Trails, CreationRefusesWhatCannotMakeATrail) {
    const struct {
        const char* name;
        int32_t a, b, type, life, particleLife;
    } cases[] = {
        {"a chain of one segment", 3, 3, kTrailTypeChain, -1, 10},
        {"a life of 0", 0, 1, kTrailTypePair, 0, 10},
        {"a quad life of 0", 0, 1, kTrailTypePair, -1, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TRAIL_Create(&owner, c.a, c.b, c.type, c.life, c.particleLife, 0, 0, 0), nullptr) << c.name;
    EXPECT_EQ(TRAIL_Create(nullptr, 0, 1, kTrailTypePair, -1, 10, 0, 0, 0), nullptr);
    // A refused creation must not leave a half-made record linked in the active list.
    EXPECT_EQ(gActiveEffects, nullptr);
}

// A write index of -1 means that nothing is recorded yet. The first step with bones does what
// creation would have done and moves it to 2; a quad needs two recorded frames, so it comes one
// step later.
TEST_F(Trails, WithoutBonesAtCreationTheFirstUpdateRecordsAPairButLaysNoQuad) {
    owner.boneMatrices = nullptr;
    FXSegmentTrail* t = Pair();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->writeIndex, -1);
    owner.boneMatrices = bones;
    TRAIL_Step(t, &system(), 1, 2);
    EXPECT_EQ(t->writeIndex, 2);
    EXPECT_TRUE(Quads().empty());
    TRAIL_Step(t, &system(), 1, 2);
    EXPECT_EQ(Quads().size(), 1u);
}

// Creation still succeeds with a segment out of range; it is the recording that is skipped, at
// creation and at each step. One missing end is enough: bone 0 is readable here, yet no half pair
// is stored.
TEST_F(Trails, SegmentsPastTheBoneCountAreAbsent) {
    // Bone 9 lies past the four bone matrices: nothing is read there.
    FXSegmentTrail* t = TRAIL_Create(&owner, 0, 9, kTrailTypePair, -1, 10, 0, 0, 0);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->writeIndex, -1);
    for (int32_t frame = 0; frame < 3; ++frame) TRAIL_Step(t, &system(), 1, 2);
    EXPECT_EQ(t->writeIndex, -1);
    EXPECT_TRUE(Quads().empty());
    // Segments 2 to 5 straddle the limit: 2 and 3 exist, 4 and 5 do not, and the whole chain is
    // skipped rather than cut short.
    FXSegmentTrail* chain = TRAIL_Create(&owner, 2, 5, kTrailTypeChain, -1, 10, 0, 0, 0);
    ASSERT_NE(chain, nullptr);
    TRAIL_Step(chain, &system(), 1, 2);
    EXPECT_EQ(chain->writeIndex, -1) << "a chain reaching past the bones records nothing";
    EXPECT_TRUE(Quads().empty());
}

// Segments 0 to 2 are three positions a frame, so four frames need a ring of 12 and each step lays
// 3 - 1 = 2 quads. The index stands at 3 after creation and at 6 after one step.
TEST_F(Trails, AChainLaysAQuadBetweenEachTwoNeighbouringSegments) {
    FXSegmentTrail* t = TRAIL_Create(&owner, 0, 2, kTrailTypeChain, -1, 10, 0, 0, 0);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->ringSize, 12);
    EXPECT_EQ(t->alphaStep, 8192 / 10) << "no three-quarter step for a chain";
    TRAIL_Step(t, &system(), 1, 2);
    EXPECT_EQ(Quads().size(), 2u);
    EXPECT_EQ(t->writeIndex, 6);
}

// Trail alphas run backwards: 0 is full strength and 8192 is gone, so fading adds to the value.
TEST_F(Trails, AlphasFadeInFromGoneAndTheTailFollowsTheLastHead) {
    FXSegmentTrail* t = Pair(-1, 16, 1024);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->headAlpha, 2048);
    // (8192 - 2048) / 16 = 384, and three quarters of that is 288. The divisions are whole-number
    // ones, so their order matters when the values do not divide evenly.
    EXPECT_EQ(t->alphaStep, (8192 - 2048) / 16 * 6 / 8);
    EXPECT_EQ(t->step, 8192 / 16);
    // The fade-in is set up by hand after creation: ten ticks long and five of them gone. The
    // alpha is expected from the age as set here, not from an age the step has already moved on.
    t->fadeIn = 10;
    t->tailAlpha = kTrailAlphaGone;
    t->age = 5;
    TRAIL_Step(t, &system(), 1, 2);
    // Only one quad exists at this point, so the slot order of Quads does not matter. The
    // reference stays good through the next step because particles stay in their slots.
    const Particle& first = *Quads().front();
    // 8192 - 6144 * 5 / 10 = 5120, between gone and the full 2048.
    EXPECT_EQ(first.kindWords[0], 8192 + (2048 - 8192) * 5 / 10) << "half way in";
    EXPECT_EQ(first.kindWords[1], 8192) << "the tail of the first quad is gone";
    EXPECT_EQ(first.kind3Rate, t->alphaStep);
    EXPECT_EQ(first.kind3LifeFraction, 2 * t->step) << "the tail edge is two half ticks older";
    // Past the ten ticks of the fade-in, so the next head has its full alpha.
    t->age = 20;
    TRAIL_Step(t, &system(), 1, 2);
    const Particle* second = t->lastParticle;
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->kindWords[0], 2048);
    // The shared edge has aged by two half ticks since it was the head of the first quad: 5120 + 2
    // * 288 = 5696. Taking the tail from the last head keeps the trail free of a visible step
    // where two quads meet.
    EXPECT_EQ(second->kindWords[1], first.kindWords[0] + 2 * t->alphaStep);
}

// The curve needs recorded positions on both sides of the quad it bends, so it is the quad before
// the newest that is replaced, once the swing after it is known.
TEST_F(Trails, AWideSwingReplacesTheQuadBeforeWithCurveQuadsUpToTheSubdivisions) {
    FXSegmentTrail* t = Pair();
    ASSERT_NE(t, nullptr);
    // The default limit; the count of curve quads below rests on it.
    ASSERT_EQ(t->subdivisions, 3);
    // Three quiet frames fill the ring; the fourth swings 140 units.
    for (int32_t frame = 1; frame <= 3; ++frame) {
        // Moves of 10 stay below the 35 units that ask for a quad, so these frames lay plain
        // quads: 0 to 10, 10 to 20 and 20 to 30.
        Place(qel::Vector3(frame * 10.0f, 0.0f, 0.0f), qel::Vector3(frame * 10.0f, 0.0f, 100.0f));
        TRAIL_Step(t, &system(), 1, 2);
    }
    ASSERT_EQ(Quads().size(), 3u);
    // Only the addresses are kept. They tell which slots the quiet quads had, not what those slots
    // hold after the swing.
    const std::vector<Particle*> quiet = Quads();
    Particle* before = t->lastParticle;
    // From x 30 to x 170, the 140 units of the swing.
    Place(qel::Vector3(170.0f, 0.0f, 0.0f), qel::Vector3(170.0f, 0.0f, 100.0f));
    TRAIL_Step(t, &system(), 1, 2);
    // 140 / 35 = 4 quads, held to 3: the quad before (x 20 to 30) becomes
    // three along the curve, beside the new one.
    ASSERT_EQ(Quads().size(), 2u + 3u + 1u);
    EXPECT_NE(t->lastParticle, before);
    std::vector<const Particle*> curve;
    for (const Particle* q : Quads()) {
        // A curve quad may land in the slot that the replaced quad gave up, so the address alone
        // cannot tell old from new. The two quiet quads that remain have their old a at x 0 and
        // 10, while a curve quad starts at 20 or beyond.
        const bool old = q == quiet[0] || q == quiet[1] || q == quiet[2];
        if (q != t->lastParticle && !(old && q->spin[0] < 20.0f)) curve.push_back(q);
    }
    ASSERT_EQ(curve.size(), 3u);
    // The curve quads join end to end from the quad's tail edge to its head
    // edge, their alphas stepping from its tail alpha to its head alpha.
    std::sort(curve.begin(), curve.end(),
              [](const Particle* a, const Particle* b) { return a->kindWords[1] > b->kindWords[1]; });
    // Sorted by falling tail alpha, the faintest and so oldest quad comes first, which puts the
    // curve in the order it was swept.
    EXPECT_NEAR(curve.front()->spin[0], 20.0f, 1e-3f) << "old a of the first";
    EXPECT_NEAR(curve.back()->size, 30.0f, 1e-3f) << "new a of the last";
    for (size_t k = 0; k + 1 < curve.size(); ++k) {
        // Each head edge must be the next tail edge, in place and in alpha, or the curve would
        // show gaps or bands.
        EXPECT_FLOAT_EQ(curve[k]->size, curve[k + 1]->spin[0]) << "quad " << k;
        EXPECT_EQ(curve[k]->kindWords[0], curve[k + 1]->kindWords[1]) << "quad " << k;
    }
}

TEST_F(Trails, ALifeEndsTheTrailAndFinishStopsAnEndlessOneAtOnce) {
    // Ends in the second step of two ticks: 3 - 2 leaves 1, and the next step overshoots it. The
    // trail must end in that very step, since a count that slipped to -1 would read as endless.
    FXSegmentTrail* timed = Pair(3);
    FXSegmentTrail* endless = Pair(-1);
    ASSERT_NE(timed, nullptr);
    ASSERT_NE(endless, nullptr);
    TRAIL_Step(timed, &system(), 2, 4);
    EXPECT_EQ(timed->endCountdown, 1);
    EXPECT_FALSE(timed->kind & FX_KIND_ENDING);
    TRAIL_Step(timed, &system(), 2, 4);
    EXPECT_TRUE(timed->kind & FX_KIND_ENDING);
    // Finish only marks the trail as ending; the record can still be read until the next pass over
    // the effects.
    endless->Finish();
    EXPECT_TRUE(endless->kind & FX_KIND_ENDING);
    // The next pass frees both records and their rings; the quads fade on.
    const size_t quads = Quads().size();
    // Both pointers are dead after this call, so what follows asks only the lists and the particle
    // system. The quads belong to the particle system and outlive the trail that laid them.
    RemoveOrphanedEffects();
    EXPECT_EQ(gActiveEffects, nullptr);
    EXPECT_EQ(TRAIL_CountLive(), 0);
    EXPECT_EQ(Quads().size(), quads);
}

// Recording goes on while the owner is unseen. When it shows again, the first quad therefore joins
// to the frame just before, not to the place where the owner vanished.
TEST_F(Trails, AHiddenOrSuspendedOwnerRecordsButLaysNoQuad) {
    for (const uint32_t flag : {kInstanceFlagHidden, kInstanceFlagSuspended}) {
        FXSegmentTrail* t = Pair();
        owner.flags = flag;
        TRAIL_Step(t, &system(), 1, 2);
        EXPECT_EQ(t->writeIndex, 4) << flag;
        EXPECT_TRUE(Quads().empty()) << flag;
        owner.flags = 0;
        TRAIL_Step(t, &system(), 1, 2);
        EXPECT_EQ(Quads().size(), 1u) << flag;
        // Both flags share one fixture, so the trail and its quad must go before the next round
        // counts quads from none.
        t->Stop();
        system().Reset();
    }
}

// ---- rows and instructions ----

FxTrailRow TrailRow() {
    // Fields not named below stay zero; a target of zero asks for no link slot. The values differ
    // from one another, so that a value read from the wrong field shows.
    FxTrailRow row{};
    row.effectId = 7;
    // The blend sits in the flag word from bit 6 up; the 2 stored here comes back as the trail's
    // blend.
    row.flags = kFxRowEnabled | (2 << 6);
    row.frameWord = 0x1234;
    row.segmentA = 0;
    row.segmentB = 1;
    row.type = kTrailTypePair;
    row.life = 30;
    row.particleLife = 12;
    row.alpha = 512;
    row.colourA = 0x80112233u;
    row.colourB = 0x80445566u;
    row.subdivisions = 2;
    row.texture = 91;
    row.spare = 6;
    row.fadeIn = 4;
    row.fadeOut = 5;
    return row;
}

// Builds an object with one model and one trail row. The row goes into table 0 as raw bytes and
// the table is just one row long, so any index but 0 lies outside it.
datagen::ObjectDefinitionSpec TrailSpec(const FxTrailRow& row) {
    datagen::ObjectDefinitionSpec spec;
    spec.modelRecords = {datagen::ObjectModelSpec{}};
    spec.modelSlots = {0};
    spec.effects = datagen::ObjectDefinitionSpec::EffectTables{};
    spec.effects->rowTables[0].resize(sizeof row);
    std::memcpy(spec.effects->rowTables[0].data(), &row, sizeof row);
    // The entry that lets op 47 find row 0 by the number 9.
    spec.effects->map = {FxInstructionMapEntry{9, 1, 0, 0}};
    return spec;
}

TEST_F(Trails, ARowGivesTheTrailItsValues) {
    ArenaObject object(TrailSpec(TrailRow()));
    // The zeros after the row index stand for both segments and both lives, and mean that the
    // row's own values are used. The final 1 asks for the row's enabled flag to be checked.
    FXSegmentTrail* t = TRAIL_CreateFromRow(&owner, &object.entry, nullptr, 0, 0, 0, 0, 0, 1);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->id, 7);
    EXPECT_EQ(t->endCountdown, 30);
    EXPECT_EQ(t->particleLife, 12);
    // The row's 512, doubled like the alpha given to TRAIL_Create.
    EXPECT_EQ(t->headAlpha, 1024);
    EXPECT_EQ(t->blend, 2);
    EXPECT_EQ(t->texture, 91u);
    EXPECT_EQ(t->frameWord, 0x1234u);
    EXPECT_EQ(t->subdivisions, 2);
    EXPECT_EQ(t->spare, 6);
    EXPECT_EQ(t->fadeOut, 5);
    EXPECT_EQ(t->tailAlpha, kTrailAlphaGone) << "a fade-in starts from gone";
    EXPECT_NE(t->particleKey, 0);
    // Arguments replace the row's segments and lives.
    FXSegmentTrail* o = TRAIL_CreateFromRow(&owner, &object.entry, nullptr, 0, 1, 2, 9, 3, 1);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->segA, 1);
    EXPECT_EQ(o->segB, 2);
    EXPECT_EQ(o->endCountdown, 9);
    EXPECT_EQ(o->particleLife, 3);
}

TEST_F(Trails, AMissingDisabledOrUntargetedRowMakesNoTrail) {
    ArenaObject object(TrailSpec(TrailRow()));
    EXPECT_EQ(TRAIL_CreateFromRow(&owner, &object.entry, nullptr, 5000, 0, 0, 0, 0, 0), nullptr)
        << "a row past the object's data";
    FxTrailRow off = TrailRow();
    off.flags = 0;
    ArenaObject disabled(TrailSpec(off));
    // The same disabled row is refused or taken by the last argument alone: 1 respects the enabled
    // flag, 0 passes over it.
    EXPECT_EQ(TRAIL_CreateFromRow(&owner, &disabled.entry, nullptr, 0, 0, 0, 0, 0, 1), nullptr);
    EXPECT_NE(TRAIL_CreateFromRow(&owner, &disabled.entry, nullptr, 0, 0, 0, 0, 0, 0), nullptr);
    FxTrailRow linked = TrailRow();
    linked.target = 1;   // link slot 2, empty
    ArenaObject target(TrailSpec(linked));
    EXPECT_EQ(TRAIL_CreateFromRow(&owner, &target.entry, nullptr, 0, 0, 0, 0, 0, 0), nullptr);
}

// The third and fourth fields of an instruction change meaning with the op: segments for op 5, the
// two lives for op 22. Op 47 uses neither here and finds its row through the map by its second
// field.
TEST_F(Trails, TheTrailOpsMakeTrails) {
    ArenaObject object(TrailSpec(TrailRow()));
    const struct {
        const char* name;
        FxEffectInstruction in;
        int16_t segA, segB, life, particleLife;
    } cases[] = {
        {"op 5: segments from the instruction", {5, 0, 2, 3, 0, 0.0f}, 2, 3, 30, 12},
        {"op 22: the row's segments, life and fade overridden", {22, 0, 40, 8, 0, 0.0f}, 0, 1, 40, 8},
        {"op 47 kind 1: the mapped row", {47, 9, 0, 0, 0, 0.0f}, 0, 1, 30, 12},
    };
    for (const auto& c : cases) {
        FXInstance* e =
            FX_RunObjectInstruction(&owner, &object.entry, nullptr, &c.in, nullptr, 0, 255, 0, 0, 0, nullptr);
        ASSERT_NE(e, nullptr) << c.name;
        // Checked before the cast, as the runner answers with the base type and the cast itself
        // tests nothing.
        ASSERT_EQ(e->kind, FX_KIND_SEGMENT_TRAIL) << c.name;
        auto* t = static_cast<FXSegmentTrail*>(e);
        EXPECT_EQ(t->segA, c.segA) << c.name;
        EXPECT_EQ(t->segB, c.segB) << c.name;
        EXPECT_EQ(t->endCountdown, c.life) << c.name;
        EXPECT_EQ(t->particleLife, c.particleLife) << c.name;
    }
    EXPECT_EQ(TRAIL_CountLive(), 3);
}

}  // namespace

// The flat-quad builder draws a trail quad: the head edge at the quad's
// alpha, the tail edge fading by its ramp, gone at 8192.
TEST(TrailQuadDraw, EachEdgeFadesByItsRampTowardsGone) {
    // The builder writes vertices into this buffer and the test reads them back in place as
    // structures, hence the alignment. It is static to keep 256 KB off the stack.
    alignas(16) static uint8_t stream[1 << 18];
    std::atomic<uint32_t> bytes{0};
    std::atomic<int32_t> drawn{0};
    ParticleDrawContext context;
    context.commandStart = stream;
    context.commandCapacity = sizeof stream;
    context.commandBytes = &bytes;
    context.drawn = &drawn;
    context.drawing = true;
    ParticleDrawState state;
    state.context = &context;
    Particle p;
    p.kind = kTrailParticleKind;
    p.flags = 0x1000;
    p.startColour = p.endColour = 0xFF204060u;
    // Corners 100 units ahead, on the screen view the identity.
    const qel::Vector3 corners[4] = {{-10, -10, 100}, {10, -10, 100}, {10, 10, 100}, {-10, 10, 100}};
    // The corners go into the same fields that a step fills: 0 and 1 are the head edge, 2 and 3
    // the tail edge.
    p.size = corners[0].x;
    p.fadeValue = corners[0].y;
    p.depthBias = corners[0].z;
    p.orientation = corners[1];
    p.localPosition = corners[2];
    p.spin[0] = corners[3].x;
    p.spin[1] = corners[3].y;
    p.spin[2] = corners[3].z;
    // The head at full strength, the tail three quarters of the way to 8192. That leaves 2048 /
    // 8192 of the colour's alpha: 255 / 4 is 63, or 0x3F.
    p.kindWords[0] = 0;
    p.kindWords[1] = 6144;
    ParticleDraw_BuildRing(context, p, state, qel::Matrix4{});
    ASSERT_NE(state.open, nullptr);
    ASSERT_EQ(state.open->quadCount, 1);
    // The open batch gives its vertices as an offset in bytes from the start of the stream.
    const auto* v = reinterpret_cast<const ParticlePlainVertex*>(stream + state.open->vertices);
    EXPECT_EQ(v[0].colour >> 24, 0xFFu) << "head edge";
    EXPECT_EQ(v[1].colour >> 24, 0xFFu) << "head edge";
    EXPECT_EQ(v[2].colour >> 24, 0x3Fu) << "tail edge, a quarter left";
    EXPECT_EQ(v[3].colour >> 24, 0x3Fu) << "tail edge, a quarter left";
    // The fade touches only the top byte; the colour below it passes through unchanged.
    EXPECT_EQ(v[0].colour & 0xFFFFFFu, 0x204060u);
}
