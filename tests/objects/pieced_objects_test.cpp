// Breakable (family 30) and articulated (family 34) objects and their pieces,
// born from demo-data definitions as the game births them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/tracker/game_tracker.h"
#include "data/stream/level_record.h"
#include "data/stream/stream_unit.h"
#include "datagen/object_writer.h"
#include "game/combat/damage.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_attach.h"
#include "instance/birth/instance_kill.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance_pool.h"
#include "instance/messages/instance_query.h"
#include "objects/pieced/articulated_object.h"
#include "objects/pieced/breakable_object.h"
#include "objects/family/object_joints.h"
#include "objects/pieced/piece_set.h"
#include "physical_birth_fixture.h"
#include "physics/body.h"
#include "physics/joint.h"
#include "physics/multibody_system.h"

namespace {

using qel::Vector3;

// Joint speeds are checked in radians a frame. Degrees a second are multiplied by pi / 5400, that
// is by pi / 180 and then divided by 30 frames.
constexpr float kPi = 3.14159265f;

// Adds a loaded stream unit with a level to the birth fixture, so that objects have a unit to
// belong to and a kill height to fall below. The helpers birth an object, send it messages and run
// its process by hand; physics moves only where a test steps it.
class PiecedObjects : public PhysicalBirthTest {
protected:
    LevelRecord level{};
    StreamUnit saved;
    void SetUp() override {
        // The base comes first: it sets up the instance pool, the class hooks and the physics
        // world that every birth here relies on.
        PhysicalBirthTest::SetUp();
        // The clock starts above 0, so a time stamp taken from it can be told from an unset one.
        gGT.gameTimeMs = 1000;
        gGT.frameTime = 1.0f;
        level.version = kLevelRecordVersion;
        level.unitId = 21;
        // A piece whose z is below this height is removed by its object's process.
        level.killHeight = -500.0f;
        StreamUnit* slot = STREAM_GetUnitSlot(5);
        // The slot is copied before it is changed because it will point at this fixture's own
        // level, which is gone after the test. TearDown puts the copy back.
        saved = *slot;
        slot->unitId = 21;
        slot->loadState = kStreamUnitLoaded;
        slot->level = &level;
    }
    void TearDown() override {
        *STREAM_GetUnitSlot(5) = saved;
        PhysicalBirthTest::TearDown();
        // The clock and frame time go back to their defaults last, after the base has destroyed
        // the instances.
        gGT = GameTracker{};
    }

    // Every object is born at the origin under the same id and is given unit 21, the one SetUp
    // loaded. A refused birth comes back as null, which some tests check for.
    Instance* Birth(const datagen::ObjectDefinitionSpec& spec, const char* name = "pieced") {
        Instance* i = BirthObject(spec, Vector3(), name, 720);
        if (i != nullptr) INSTANCE_SetStreamUnitID(i, 21);
        return i;
    }
    // The message has been handled when this returns: the tests read its effect straight away, and
    // callers pass the address of local data.
    static void Send(Instance* i, int32_t id, uintptr_t data = 0) { INSTANCE_PostMessage(i, id, data); }
    // Damage of `type` and `amount` on `hit` (null: the object itself).
    static DamageMessageData Damage(int32_t type, float amount = 1.0f, Instance* hit = nullptr) {
        // Fields not named here stay zero, so a test sets only what it is about.
        DamageMessageData d{};
        d.value = type;
        d.amount = amount;
        d.second = hit;
        return d;
    }
    // The message carries the address of d, a copy that lives until Send has returned. A hit only
    // makes a break pending, so an Advance has to follow before the object is seen broken.
    static void Hit(Instance* i, DamageMessageData d) { Send(i, 285, reinterpret_cast<uintptr_t>(&d)); }
    // The clock moves before the handler runs, so the process sees the new time. With ms at 0 it
    // runs once at the same time, which carries out a pending break without ageing anything.
    // Neither the physics step nor the late process runs here.
    static void Advance(Instance* i, uint32_t ms, int32_t frames = 1) {
        for (int32_t f = 0; f < frames; ++f) {
            gGT.gameTimeMs += ms;
            i->processHandler(i);
        }
    }
    // Serves both families: the breakable data is asked for first, and an object without it is
    // taken to be articulated. It must not be used on an object of any other family.
    static PieceSet& Pieces(Instance* i) {
        if (BreakableObject* b = BREAKABLE_Data(i)) return b->pieceSet;
        return ARTIC_Data(i)->pieceSet;
    }

    // A wall of `n` pieces on as many box models, breaking on damage type 7.
    static datagen::ObjectDefinitionSpec Wall(int32_t n = 3, int16_t hits = 1, int16_t kind = kResponseBreak) {
        datagen::ObjectDefinitionSpec spec = datagen::DemoWallDefinition();
        auto& wall = *spec.breakable;
        wall.record.hits = hits;
        // The kind decides what the last counted hit starts: a break at once or a shake first.
        wall.rules[0].response->kind = kind;
        // Copied by value, since the clear below would destroy the piece a reference points to.
        const datagen::ObjectDefinitionSpec::Piece piece = wall.pieces[0];
        wall.pieces.clear();
        for (int32_t i = 0; i < n; ++i) {
            wall.pieces.push_back(piece);
            // The models repeat, so piece 3 uses model 0 again and a wall of 30 pieces needs no
            // more than the demo wall's three.
            wall.pieces.back().record.model = static_cast<uint8_t>(i % 3);
        }
        return spec;
    }
};

}  // namespace

TEST_F(PiecedObjects, TheDemoWallIsOneIntactBodyOfThreePieces) {
    Instance* wall = Birth(datagen::DemoWallDefinition(), "demo_wall");
    ASSERT_NE(wall, nullptr);
    BreakableObject* data = BREAKABLE_Data(wall);
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(PIECES_LiveCount(data->pieceSet), 3);
    ASSERT_NE(wall->rigidBody, nullptr);
    for (int32_t i = 0; i < 3; ++i) {
        const Instance* piece = data->pieceSet.Piece(i);
        EXPECT_EQ(piece->rigidBody, wall->rigidBody) << "the pieces share the intact body";
        EXPECT_EQ(piece->parent, wall);
        EXPECT_EQ(piece->modelIndex, i);
    }
    // The expected mass is 3 * 0.001 * 72000 = 216, so each of the three pieces adds 72 to the one
    // shared body.
    EXPECT_NEAR(static_cast<Body*>(wall->rigidBody)->GetMass(), 3 * 0.001f * 60 * 20 * 60, 1e-2f);
    EXPECT_EQ(INSTANCE_Query(wall, 1), 32u);
    // Query 321 answers the number of pieces, and 204 whether the object is broken: 0 here, 1
    // after a break.
    EXPECT_EQ(INSTANCE_Query(wall, 321), 3u);
    EXPECT_EQ(INSTANCE_Query(wall, 204), 0u);
    char text[64];
    BREAKABLE_TraceText(wall, text, sizeof text);
    EXPECT_STREQ(text, " pieces 3 broken 0");
}

// Only matching damage counts; the last hit makes the break pending and the
// next process carries it out, with the pieces' own bodies at the total mass.
TEST_F(PiecedObjects, TheThirdMatchingDamageBreaksAHitsThreeObject) {
    datagen::ObjectDefinitionSpec spec = Wall(3, 3);
    // Applies to the pieces' own bodies after the break: they are scaled until their masses add up
    // to 12.
    spec.breakable->record.totalMass = 12.0f;
    Instance* wall = Birth(spec);
    ASSERT_NE(wall, nullptr);
    BreakableObject* data = BREAKABLE_Data(wall);
    // The hit of type 5 comes first in each round. If it counted, the third hit would fall in
    // round 2 and the wall would already be broken there.
    for (int32_t hit = 1; hit <= 3; ++hit) {
        Hit(wall, Damage(5));   // another type never counts
        Hit(wall, Damage(7));
        Advance(wall, 33);
        EXPECT_EQ((data->familyFlags & kBreakableBroken) != 0, hit == 3) << "after hit " << hit;
    }
    // The break takes away the shared body, and from then on each piece has one of its own.
    EXPECT_EQ(wall->rigidBody, nullptr);
    float mass = 0.0f;
    for (int32_t i = 0; i < 3; ++i) {
        const Instance* piece = data->pieceSet.Piece(i);
        ASSERT_NE(piece->rigidBody, nullptr);
        mass += static_cast<Body*>(piece->rigidBody)->GetMass();
        EXPECT_EQ(data->pieceSet.states[i].mode, kPieceLoose);
    }
    EXPECT_NEAR(mass, 12.0f, 1e-3f);
    EXPECT_EQ(INSTANCE_Query(wall, 204), 1u);
}

TEST_F(PiecedObjects, PiecesFadeAfterTheirDelayForTheirDuration) {
    struct Case {
        // Both are in thirtieths of a second, so 30 is 1000 ms. A piece with {30, 30} starts to
        // fade at 1000 ms and is gone at 2000, which puts 1500 ms at a fade of 0.5.
        int16_t delay, duration;
        uint32_t at;        // ms after the break
        bool gone;
        float fade;         // the piece's fade value while it is there
    };
    const Case cases[] = {
        {0, 30, 100000, false, 0.0f},   // delay 0 never fades
        {30, 0, 900, false, 0.0f},      // before its delay
        {30, 0, 1100, true, 0.0f},      // duration 0: gone once the delay passed
        {30, 30, 1500, false, 0.5f},    // half way through its fade
        {30, 30, 2100, true, 0.0f},
    };
    for (const Case& c : cases) {
        datagen::ObjectDefinitionSpec spec = Wall(1);
        spec.breakable->pieces[0].record.fadeDelay = c.delay;
        spec.breakable->pieces[0].record.fadeDuration = c.duration;
        // Each case starts from the same clock, as the one before has moved it far ahead.
        gGT.gameTimeMs = 1000;
        Instance* wall = Birth(spec);
        ASSERT_NE(wall, nullptr);
        Hit(wall, Damage(7));
        // Breaks the wall without moving the clock, so the time read below is exactly the time of
        // the break.
        Advance(wall, 0);
        const uint32_t broken = gGT.gameTimeMs;
        // Stops 33 ms short and lets Advance cover the rest, so one process runs exactly at the
        // wanted time. For 1500 ms after a break at 1000 the clock is set to 2467 and then moves
        // to 2500.
        gGT.gameTimeMs = broken + c.at - 33;
        Advance(wall, 33);
        PieceSet& set = Pieces(wall);
        EXPECT_EQ(set.Piece(0) == nullptr, c.gone) << c.delay << " " << c.duration << " " << c.at;
        if (c.gone) {
            EXPECT_NE(wall->flags & kInstanceFlagKilled, 0u) << "the last piece gone removes the object";
        } else {
            EXPECT_NEAR(set.Piece(0)->fade, c.fade, 0.02f) << c.delay << " " << c.duration << " " << c.at;
        }
        // Releases the walls killed in this case. Those still standing stay in the pool until
        // TearDown.
        INSTANCE_DestroyKilled();
    }
}

// A dying piece waits for its delay before its fade starts (the wrapped
// difference of a stamp still ahead is not a finished fade).
TEST_F(PiecedObjects, ADyingPieceFadesOnlyAfterItsDelay) {
    datagen::ObjectDefinitionSpec spec = Wall(1);
    spec.breakable->pieces[0].record.takesDamage = 1;
    // Fewer than the 9 points of the hit below, so that one hit is enough to kill the piece.
    spec.breakable->pieces[0].record.hitPoints = 5;
    // 60 thirtieths of a second, that is 2000 ms.
    spec.breakable->pieces[0].record.fadeDelay = 60;
    Instance* wall = Birth(spec);
    // The first hit breaks the wall. Only then is the piece hit by itself, named as the damage's
    // second instance.
    Hit(wall, Damage(7));
    Advance(wall, 0);
    Instance* piece = Pieces(wall).Piece(0);
    Hit(wall, Damage(7, 9.0f, piece));
    // The mode changes at once although the delay still runs, so the mode alone does not say that
    // the piece is visibly fading.
    EXPECT_EQ(Pieces(wall).states[0].mode, kPieceFading);
    // Ten steps make 330 ms, well inside the delay of 2000 ms.
    Advance(wall, 33, 10);
    EXPECT_EQ(Pieces(wall).Piece(0), piece) << "still in its delay";
    EXPECT_NEAR(piece->fade, 0.0f, 1e-6f);
    // Now 3330 ms after the hit, past the delay and the fade that follows it.
    Advance(wall, 1000, 3);
    EXPECT_EQ(Pieces(wall).Piece(0), nullptr);
}

// The share of hit points left is compared with each stage's percentage before and after the hit.
// It has to be a real number: in whole numbers 40 / 100 is 0, and every stage would look passed
// already. Reaching a stage exactly counts, as the case from 80 to 50 shows.
TEST_F(PiecedObjects, DamageStagesSwitchByRealQuotients) {
    struct Case {
        int16_t max, before;
        float amount;
        int32_t model;   // the piece's model afterwards
    };
    const Case cases[] = {
        {100, 40, 30.0f, 2},   // 40 -> 10 of 100: the 25 percent stage, not the 50
        {100, 80, 30.0f, 1},   // 80 -> 50: the 50 percent stage
        {100, 40, 5.0f, 0},    // 40 -> 35: no stage crossed
        {0, 40, 30.0f, 0},     // max 0: no stage checks, no division
    };
    for (const Case& c : cases) {
        datagen::ObjectDefinitionSpec spec = Wall(1);
        auto& piece = spec.breakable->pieces[0];
        piece.record.takesDamage = 1;
        piece.record.hitPoints = c.max;
        // In the first case the piece drops from 40 to 10 percent. It was already below 50, so
        // that stage does not count; 25 is crossed and gives model 2; 10 is reached as well, but
        // its model 7 does not exist and leaves model 2 in place.
        piece.stages = {PieceDamageStage{50.0f, 1, kPieceNoAnim, {}}, PieceDamageStage{25.0f, 2, kPieceNoAnim, {}},
                        PieceDamageStage{10.0f, 7, kPieceNoAnim, {}}};   // a model past the object's is skipped
        Instance* wall = Birth(spec);
        Hit(wall, Damage(7));
        Advance(wall, 0);
        PieceSet& set = Pieces(wall);
        // Written straight into the state, so the present hit points can differ from the maximum,
        // which stays in the piece's record.
        set.states[0].hitPoints = c.before;
        Hit(wall, Damage(7, c.amount, set.Piece(0)));
        EXPECT_EQ(set.Piece(0)->modelIndex, c.model) << c.max << " " << c.before << " " << c.amount;
        // The amount is cut to a whole number before it is taken off, so hit points stay whole.
        EXPECT_EQ(set.states[0].hitPoints, static_cast<int16_t>(c.before - static_cast<int16_t>(c.amount)));
        INSTANCE_Destroy(wall, false);
    }
}

TEST_F(PiecedObjects, PieceRecordsPastTheLimitOrTheModelsAreSkipped) {
    // Asks for 30 pieces; the set keeps the first 28 and the birth still succeeds.
    Instance* many = Birth(Wall(30));
    ASSERT_NE(many, nullptr);
    EXPECT_EQ(INSTANCE_Query(many, 321), 28u);
    EXPECT_EQ(PIECES_LiveCount(Pieces(many)), 28);
    datagen::ObjectDefinitionSpec spec = Wall(3);
    // The object has models 0 to 2, so this middle piece cannot be born. Its slot stays empty and
    // piece 2 keeps its own number instead of moving up.
    spec.breakable->pieces[1].record.model = 9;
    Instance* gap = Birth(spec);
    ASSERT_NE(gap, nullptr);
    EXPECT_NE(Pieces(gap).Piece(0), nullptr);
    EXPECT_EQ(Pieces(gap).Piece(1), nullptr);
    EXPECT_NE(Pieces(gap).Piece(2), nullptr) << "family 30 goes on past a piece it cannot birth";
}

TEST_F(PiecedObjects, ContactsWhileShakingDoNotRestartTheShakeAndTheEndTimeBreaks) {
    datagen::ObjectDefinitionSpec spec = Wall(2, 1, kResponseShakeBreak);
    auto& rule = spec.breakable->rules[0];
    // Lets a contact of kind 0 set off the rule, so this test needs no damage.
    rule.record.flags = kRuleContactKind0;
    rule.response->shakeDelay = 30;   // a second
    rule.response->amplitude[0] = 2.0f;
    rule.response->frequency[0] = 0.01f;
    Instance* wall = Birth(spec);
    BreakableObject* data = BREAKABLE_Data(wall);
    PhysObjContact contact{};
    contact.kind = 0;
    // The contact makes the shake pending, and the process that follows starts it.
    Send(wall, 43, reinterpret_cast<uintptr_t>(&contact));
    Advance(wall, 33);
    ASSERT_NE(data->familyFlags & kBreakableShaking, 0u);
    const uint32_t end = data->shakeEnd;
    // A second contact arrives about a third of the way through the shake of one second.
    Advance(wall, 300);
    Send(wall, 43, reinterpret_cast<uintptr_t>(&contact));
    Advance(wall, 33);
    EXPECT_EQ(data->shakeEnd, end) << "not restarted";
    EXPECT_EQ(data->familyFlags & kBreakableBroken, 0u);
    // These steps bring the total to 1166 ms, past the end of the first shake. Had the second
    // contact restarted it, the end would lie beyond 1300 ms and the wall would still be whole.
    Advance(wall, 100, 8);
    EXPECT_NE(data->familyFlags & kBreakableBroken, 0u) << "the end time breaks it, with no shake animation too";
}

TEST_F(PiecedObjects, AShakeWhoseDurationPassesFirstStopsWithoutBreaking) {
    datagen::ObjectDefinitionSpec spec = Wall(2, 1, kResponseShakeBreakBlast);
    auto& response = *spec.breakable->rules[0].response;
    // The break would come after 300 thirtieths, ten seconds, but the shake may last only 5
    // thirtieths, about 167 ms.
    response.shakeDelay = 300;
    response.shakeDuration = 5;
    // Without this flag the duration above is not applied.
    response.flags = kResponseShakeDuration;
    Instance* wall = Birth(spec);
    BreakableObject* data = BREAKABLE_Data(wall);
    Hit(wall, Damage(7));
    Advance(wall, 33);
    ASSERT_NE(data->familyFlags & kBreakableShaking, 0u);
    // Eight steps make 264 ms, past the duration but far from the delay, so the shake ends and the
    // wall keeps its one body.
    Advance(wall, 33, 8);
    EXPECT_EQ(data->familyFlags & kBreakableShaking, 0u);
    EXPECT_EQ(data->familyFlags & kBreakableBroken, 0u);
    EXPECT_NE(wall->rigidBody, nullptr);
}

TEST_F(PiecedObjects, ABrokenObjectWhosePiecesAllFellIsRemovedAnd309Rebuilds) {
    Instance* wall = Birth(Wall(3));
    BreakableObject* data = BREAKABLE_Data(wall);
    Hit(wall, Damage(7));
    Advance(wall, 0);
    ASSERT_NE(data->familyFlags & kBreakableBroken, 0u);
    // 309: one body again, shared by every piece.
    const int32_t bodies = GetMultibodySystem().GetBodyCount();
    // Three separate bodies go and one shared body comes back, so the count expected below is
    // lower by two.
    Send(wall, 309);
    EXPECT_EQ(data->familyFlags & kBreakableBroken, 0u);
    ASSERT_NE(wall->rigidBody, nullptr);
    EXPECT_EQ(GetMultibodySystem().GetBodyCount(), bodies - 2);
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(data->pieceSet.Piece(i)->rigidBody, wall->rigidBody);
    // One hit is enough again: the rebuild also starts the count of hits afresh.
    Hit(wall, Damage(7));
    Advance(wall, 0);
    ASSERT_NE(data->familyFlags & kBreakableBroken, 0u);
    // Below the level's kill height of -500. The next process removes this piece alone, and the
    // object lives on while it has others.
    data->pieceSet.Piece(0)->position.z = -600.0f;
    Advance(wall, 33);
    EXPECT_EQ(PIECES_LiveCount(data->pieceSet), 2);
    EXPECT_EQ(wall->flags & kInstanceFlagKilled, 0u);
    data->pieceSet.Piece(1)->position.z = -600.0f;
    // With the last two pieces gone as well nothing is left of the object, so the same process
    // marks it killed.
    data->pieceSet.Piece(2)->position.z = -700.0f;
    Advance(wall, 33);
    EXPECT_NE(wall->flags & kInstanceFlagKilled, 0u);
}

TEST_F(PiecedObjects, TheBreakableSaveRecordRoundTripsAndAShortOneIsRefused) {
    Instance* wall = Birth(Wall(3));
    Hit(wall, Damage(7));
    Advance(wall, 0);
    // The data is the piece's index. The loaded copy below must show the same gap at piece 1.
    Send(wall, 394, 1);   // one piece gone
    const auto* record = reinterpret_cast<const InstanceScriptData*>(INSTANCE_Query(wall, 23));
    ASSERT_NE(record, nullptr);
    // The size is 52 bytes for the object and 32 for each piece slot, 148 in all. The missing
    // piece still takes up its 32 bytes, so the size depends on the definition and not on how many
    // pieces are left.
    ASSERT_EQ(record->size, 52 + 3 * 32);
    std::vector<uint8_t> bytes(record->data, record->data + record->size);
    // Set to 1 first, so the 0 expected below can only have come from the record.
    uint32_t pointerWord = 1;
    std::memcpy(&pointerWord, bytes.data() + 24, 4);
    EXPECT_EQ(pointerWord, 0u);

    Instance* fresh = Birth(Wall(3));
    // One byte too few, 147 instead of 148. The record must be turned down before any of it is
    // used.
    InstanceScriptData shorter{record->size - 1, bytes.data()};
    Send(fresh, 35, reinterpret_cast<uintptr_t>(&shorter));
    EXPECT_EQ(BREAKABLE_Data(fresh)->familyFlags & kBreakableBroken, 0u) << "refused whole";
    InstanceScriptData whole{static_cast<int32_t>(bytes.size()), bytes.data()};
    // Loading breaks the fresh wall at once, with no hit and no process in between.
    Send(fresh, 35, reinterpret_cast<uintptr_t>(&whole));
    BreakableObject* data = BREAKABLE_Data(fresh);
    EXPECT_NE(data->familyFlags & kBreakableBroken, 0u);
    EXPECT_EQ(fresh->rigidBody, nullptr);
    EXPECT_EQ(PIECES_LiveCount(data->pieceSet), 2);
    EXPECT_EQ(data->pieceSet.Piece(1), nullptr);
    ASSERT_NE(data->pieceSet.Piece(0), nullptr);
    // The pieces that were saved have bodies of their own again, as after a real break.
    EXPECT_NE(data->pieceSet.Piece(0)->rigidBody, nullptr);
}

namespace {

// A little-endian word put into a copy of a save record.
std::vector<uint8_t> With(std::vector<uint8_t> bytes, size_t at, uint32_t value) {
    // The caller must keep at + 4 within the record, since nothing is checked here. The bytes are
    // taken by value, so one good record can serve every case.
    std::memcpy(bytes.data() + at, &value, sizeof value);
    return bytes;
}
// The bits of a quiet NaN. Comparing it with either end of a range is false, so a check that only
// asks whether a value is too low or too high would let it through.
constexpr uint32_t kNaNBits = 0x7FC00000u;

}  // namespace

// A record of the right size but with a value no save of this object can
// hold is refused whole: the wall stays intact.
TEST_F(PiecedObjects, ABreakableSaveRecordOutOfRangeIsRefusedWhole) {
    Instance* wall = Birth(Wall(3));
    Hit(wall, Damage(7));
    Advance(wall, 0);
    Send(wall, 394, 1);
    const auto* record = reinterpret_cast<const InstanceScriptData*>(INSTANCE_Query(wall, 23));
    ASSERT_NE(record, nullptr);
    const std::vector<uint8_t> bytes(record->data, record->data + record->size);
    const struct {
        const char* name;
        // A byte offset into the record: the object's part is 52 bytes long, so 52 + 28 is the
        // last word of piece 0.
        size_t at;
        uint32_t value;
    } cases[] = {{"a response past the rules", 8, 7}, {"an intro position that is no number", 12, kNaNBits},
                 {"a shake time that is no number", 48, kNaNBits}, {"an unknown piece flag", 52 + 28, 0x40},
                 {"a piece rotation of no length", 52 + 12 + 12, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bad = With(bytes, c.at, c.value);
        // A piece's rotation is four floats at bytes 12 to 27 of its part. With only the last one
        // at 0 it could still have a length, so the case at 52 + 24 clears the other three too.
        if (c.at == 52 + 24) bad = With(With(With(bad, 52 + 12, 0), 52 + 16, 0), 52 + 20, 0);
        // A new wall for each case, so a value let through in one cannot hide in the next.
        Instance* fresh = Birth(Wall(3));
        InstanceScriptData data{static_cast<int32_t>(bad.size()), bad.data()};
        Send(fresh, 35, reinterpret_cast<uintptr_t>(&data));
        EXPECT_EQ(BREAKABLE_Data(fresh)->familyFlags & kBreakableBroken, 0u);
        EXPECT_NE(fresh->rigidBody, nullptr);
    }
}

// ---- family 34 ----

namespace {

datagen::ObjectDefinitionSpec Door() { return datagen::DemoDoorDefinition(); }

// Two slabs: joint 0 holds piece 0 to the world, joint 1 piece 1 to piece 0.
datagen::ObjectDefinitionSpec Chain() {
    datagen::ObjectDefinitionSpec spec = Door();
    spec.modelRecords.push_back(spec.modelRecords[0]);
    // The copied model brought its joint markers along. They are dropped, or the hinge to the
    // world would be described twice.
    spec.modelRecords[1].jointMarkers.clear();
    spec.modelSlots = {0, 1};
    // The link starts as a copy of the hinge's marker, so it keeps that marker's kind and place
    // and only the pieces differ. Being second in the list, it becomes joint 1.
    ObjectJointMarker link = spec.modelRecords[0].jointMarkers[0];
    link.firstPiece = 0;
    link.secondPiece = 1;
    spec.modelRecords[0].jointMarkers.push_back(link);
    auto& door = *spec.articulated;
    door.pieces.push_back(door.pieces[0]);
    door.pieces[1].record.model = 1;
    // Once let go, piece 1 waits one second (30 thirtieths) and then fades for three (90), so it
    // is gone 4000 ms after its release.
    door.pieces[1].record.fadeDelay = 30;
    door.pieces[1].record.fadeDuration = 90;
    door.pieces[0].record.fadeDelay = 30;
    return spec;
}

}  // namespace

TEST_F(PiecedObjects, TheDemoDoorHangsOnAMotorisedHingeInTheJointsUnits) {
    Instance* door = Birth(Door(), "demo_door");
    ASSERT_NE(door, nullptr);
    ArticulatedObject* data = ARTIC_Data(door);
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(PIECES_LiveCount(data->pieceSet), 1);
    EXPECT_EQ(data->pieceSet.states[0].mode, kPieceAttached);
    Joint* hinge = ARTIC_Joint(door, 0);
    ASSERT_NE(hinge, nullptr);
    EXPECT_EQ(hinge->GetType(), kJointRevolute);
    EXPECT_EQ(hinge->GetFirstBody(), nullptr) << "to the world";
    EXPECT_EQ(hinge->GetSecondBody(), data->pieceSet.Piece(0)->rigidBody);
    // Only the direction matters, so an axis that points straight down is as good.
    EXPECT_NEAR(std::fabs(hinge->axis1.z), 1.0f, 1e-4f) << "an upright hinge axis";
    EXPECT_NEAR(hinge->anchor1.x, -0.0f, 1e-3f);
    EXPECT_NEAR(hinge->anchor1.z, 50.0f, 1e-3f);
    // 90 degrees a second is 3 degrees a frame at 30 frames a second, about 0.0524 radians.
    EXPECT_NEAR(hinge->motor[0].velocity, 90.0f * kPi / 5400.0f, 1e-6f);
    EXPECT_EQ(hinge->motor[0].maxForce, kJointUnlimitedForce);
    EXPECT_TRUE(hinge->IsMotorEnabled(0));
    EXPECT_NEAR(hinge->limit[0].low, -80.0f * kPi / 180.0f, 1e-5f);
    EXPECT_NEAR(hinge->limit[0].high, 80.0f * kPi / 180.0f, 1e-5f);
    EXPECT_TRUE(hinge->IsLimitEnabled(0));
    EXPECT_EQ(hinge->baseRows, 6) << "the hinge's five rows and its motor's";
    EXPECT_EQ(hinge->iterations, 5) << "the default solver iterations";
    EXPECT_EQ(hinge->warmStart, 1.0f) << "the default strength";
    EXPECT_TRUE(hinge->IsEnabled());
    EXPECT_EQ(data->brokenMask, 0u);
    // Query 254 hands out the joint in a slot as a pointer value, and 0 if there is none.
    EXPECT_EQ(reinterpret_cast<Joint*>(INSTANCE_QueryWithData(door, 254, 0)), hinge);
    EXPECT_EQ(INSTANCE_QueryWithData(door, 254, 40), 0u) << "a joint index past the slots";
    char text[64];
    ARTIC_TraceText(door, text, sizeof text);
    EXPECT_STREQ(text, " pieces 1 broken 0 angle 0.00 pathend 0 dir 0 value 0");

    // The same velocity on a prismatic joint is linear: 90 / 30.
    datagen::ObjectDefinitionSpec slider = Door();
    // Kind 2 makes a sliding joint. Its speed is in units a frame and its limits are plain units,
    // so the 80 of the settings stays 80 and is not turned into radians.
    slider.modelRecords[0].jointMarkers[0].kind = 2;
    Instance* lift = Birth(slider);
    ASSERT_NE(ARTIC_Joint(lift, 0), nullptr);
    EXPECT_EQ(ARTIC_Joint(lift, 0)->GetType(), kJointPrismatic);
    EXPECT_FLOAT_EQ(ARTIC_Joint(lift, 0)->motor[0].velocity, 3.0f);
    EXPECT_NEAR(ARTIC_Joint(lift, 0)->limit[0].high, 80.0f, 1e-5f);
}

// The settings' tuning reaches the joint: the two axis parameters on the
// linear and the angular row slots, the strength and the iterations.
TEST_F(PiecedObjects, JointSettingsTuneTheirJoint) {
    datagen::ObjectDefinitionSpec spec = Door();
    JointSettings& s = spec.articulated->settings[0];
    s.axisParam1 = 0.25f;
    s.axisParam2 = 0.5f;
    s.strength = 0.75f;
    s.iterations = 9;
    s.flags |= kJointSettingCoupling;
    // The joint is still made with this flag off; it is only not switched on.
    s.flags &= ~kJointSettingEnabled;
    // Axis 0's greatest motor force, which replaces the unlimited force the demo door has.
    s.motors[0][1] = 40.0f;
    Instance* door = Birth(spec);
    const Joint* hinge = ARTIC_Joint(door, 0);
    ASSERT_NE(hinge, nullptr);
    // The first three row slots are the linear ones and take axisParam1, the last three are
    // angular and take axisParam2.
    for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(hinge->rowSoftness[i], i < 3 ? 0.25f : 0.5f) << i;
    EXPECT_EQ(hinge->warmStart, 0.75f);
    EXPECT_EQ(hinge->iterations, 9);
    EXPECT_NE(hinge->flags & kJointLimitMotorCoupling, 0u);
    EXPECT_EQ(hinge->motor[0].maxForce, 40.0f);
    EXPECT_FALSE(hinge->IsEnabled()) << "bit 6 clear";
}

// Stepped by the physics world, the hinge's motor turns the door, awake at
// birth, at 90 degrees a second (3 a frame) until its limit at 80 holds it,
// within the joint's angular margin. Away from the origin too: the hinge
// stands at the slab's edge where the object is placed (the marker's turn
// must not carry the placement elsewhere), and the slab stays on it.
TEST_F(PiecedObjects, TheDemoDoorsMotorOpensItUntilItsLimitHoldsIt) {
    for (const Vector3& at : {Vector3(), Vector3(-260.0f, 300.0f, 0.0f, 0.0f)}) {
        SCOPED_TRACE(at.x);
        Instance* door = BirthObject(Door(), at, "demo_door", 720);
        ASSERT_NE(door, nullptr);
        Joint* hinge = ARTIC_Joint(door, 0);
        ASSERT_NE(hinge, nullptr);
        Body* slab = static_cast<Body*>(ARTIC_Data(door)->pieceSet.Piece(0)->rigidBody);
        ASSERT_NE(slab, nullptr);
        EXPECT_FALSE(slab->IsAsleep());
        EXPECT_NEAR(hinge->anchor1.x, at.x, 1e-3f);
        EXPECT_NEAR(hinge->anchor1.y, at.y, 1e-3f);
        EXPECT_NEAR(hinge->anchor1.z, at.z + 50.0f, 1e-3f);
        const auto onHinge = [&] {
            // The joint's second anchor is in the slab's own space and moves with it. The first is
            // a fixed point in the world, as the door has no first body. Bringing the second into
            // the world makes the two comparable.
            const Vector3 edge = slab->LocalToWorldPoint(hinge->anchor2);
            EXPECT_NEAR(edge.x, hinge->anchor1.x, 0.5f);
            EXPECT_NEAR(edge.y, hinge->anchor1.y, 0.5f);
            EXPECT_NEAR(edge.z, hinge->anchor1.z, 0.5f);
        };
        onHinge();
        const auto step = [&](int32_t frames) {
            // Each call moves physics by one frame. The object's own process does not run, so it
            // is the joint alone that turns the door.
            for (int32_t f = 0; f < frames; ++f) GetMultibodySystem().Step(1.0f, 0);
            return ARTIC_JointAngle(door, 0);
        };
        EXPECT_NEAR(ARTIC_JointAngle(door, 0), 0.0f, 1e-3f);
        // A full-speed door would be at 15 degrees after five frames. The looser bound of 5 leaves
        // room for the motor to get going, and the exact rate is taken from the ten frames after
        // it.
        const float a5 = step(5);
        const float a15 = step(10);
        EXPECT_GT(a5, 5.0f);
        EXPECT_NEAR(a15 - a5, 30.0f, 3.0f) << "3 degrees a frame";
        onHinge();
        // By now 75 frames have passed, enough for 225 degrees at 3 a frame, so staying near 80
        // can only be the work of the limit.
        const float held = step(60);
        EXPECT_GE(held, 79.5f);
        EXPECT_LE(held, 82.5f);
        EXPECT_NEAR(step(30), held, 0.1f) << "the limit keeps holding it";
        onHinge();
        EXPECT_NEAR(slab->position.z, at.z + 50.0f, 0.5f) << "it does not sag off its hinge";
        INSTANCE_Destroy(door, false);
    }
}

// A gear is a link joint between the two joints its settings name, its ratio
// in radians per unit when it links a hinge to a slide.
TEST_F(PiecedObjects, AGearLinksTheTwoJointsItsSettingsName) {
    // 0 makes the second joint a hinge and 2 makes it a slide, which covers both ways of working
    // out the ratio.
    for (const uint32_t secondKind : {0u, 2u}) {
        datagen::ObjectDefinitionSpec spec = Chain();
        spec.modelRecords[0].jointMarkers[1].kind = secondKind;
        ObjectJointMarker gear = spec.modelRecords[0].jointMarkers[0];
        // Kind 11 is a gear. Its marker is third in the list, so it becomes joint 2, the number
        // its settings must give. The two joints it links come before it.
        gear.kind = 11;
        spec.modelRecords[0].jointMarkers.push_back(gear);
        JointSettings s{};
        s.joint = 2;
        s.gearJoints[0] = 0;
        s.gearJoints[1] = 1;
        s.gearRatio = 2.0f;
        // The settings start out zeroed, so without this flag the gear would be made but left
        // switched off.
        s.flags = kJointSettingEnabled;
        spec.articulated->settings.push_back(s);
        Instance* chain = Birth(spec);
        Joint* a = ARTIC_Joint(chain, 0);
        Joint* b = ARTIC_Joint(chain, 1);
        Joint* link = ARTIC_Joint(chain, 2);
        ASSERT_NE(link, nullptr) << secondKind;
        EXPECT_EQ(link->GetType(), kJointLink);
        EXPECT_EQ(link->linkJoint1, a);
        EXPECT_EQ(link->linkJoint2, b);
        // The gear acts on the second body of each joint. The first body would not do, since for
        // joint 0 that is the world.
        EXPECT_EQ(link->GetFirstBody(), a->GetSecondBody());
        EXPECT_EQ(link->GetSecondBody(), b->GetSecondBody());
        EXPECT_NE(link->flags & kJointLinkEngaged, 0u);
        EXPECT_NE(link->flags & kJointLinkFirstAngular, 0u);
        EXPECT_NE(link->flags & (secondKind == 0 ? kJointLinkSecondAngular : kJointLinkSecondLinear), 0u);
        // Between two hinges the ratio has no unit and stays 2. With a slide it is in degrees a
        // unit, so 2 becomes about 0.0349 radians.
        EXPECT_NEAR(link->param[2], secondKind == 0 ? 2.0f : 2.0f * kPi / 180.0f, 1e-6f) << secondKind;
        EXPECT_TRUE(link->IsEnabled());
        INSTANCE_Destroy(chain, false);
    }
}

TEST_F(PiecedObjects, PieceCountZeroGivesOnePiecePerModelWithTheObjectsDescriptor) {
    datagen::ObjectDefinitionSpec spec = Chain();
    // With no piece records the set is filled from the model slots, of which the chain has two.
    // The link needs both pieces, so finding joint 1 shows that the second one is really in the
    // set.
    spec.articulated->pieces.clear();
    Instance* chain = Birth(spec);
    ArticulatedObject* data = ARTIC_Data(chain);
    ASSERT_EQ(PIECES_LiveCount(data->pieceSet), 2);
    EXPECT_EQ(data->pieceSet.Piece(1)->modelIndex, 1);
    EXPECT_NE(data->pieceSet.Piece(1)->rigidBody, nullptr);
    EXPECT_NE(ARTIC_Joint(chain, 1), nullptr);
}

TEST_F(PiecedObjects, BreakingAPiecesLastJointReleasesItAndAHeldPieceStays) {
    Instance* chain = Birth(Chain());
    ArticulatedObject* data = ARTIC_Data(chain);
    ASSERT_NE(ARTIC_Joint(chain, 1), nullptr);
    const int32_t joints = GetMultibodySystem().GetJointCount();
    Send(chain, 53, 40);   // outside the slots: nothing
    Send(chain, 53, static_cast<uintptr_t>(-1));
    EXPECT_EQ(GetMultibodySystem().GetJointCount(), joints);
    // The data is the joint's index. Joint 1 is all that holds piece 1, so breaking it sets the
    // piece loose.
    Send(chain, 53, 1);
    EXPECT_EQ(ARTIC_Joint(chain, 1), nullptr);
    // The mask has one bit for each joint, so joint 1 broken reads as 2.
    EXPECT_EQ(data->brokenMask, 2u);
    EXPECT_EQ(GetMultibodySystem().GetJointCount(), joints - 1);
    EXPECT_EQ(data->pieceSet.states[0].mode, kPieceAttached) << "joint 0 still holds it";
    EXPECT_EQ(data->pieceSet.states[1].mode, kPieceLoose);
    // The time of the release, from which the fade is measured.
    EXPECT_NE(data->pieceSet.states[1].stamp, 0u);
    // Halfway to the 4000 ms at which the piece goes: its delay is over and 1000 of its 3000 ms of
    // fading have passed.
    gGT.gameTimeMs += 2000;
    // Loose pieces of an articulated object are aged in its late process, so Advance would not do
    // here.
    chain->lateProcessHandler(chain);
    EXPECT_NE(data->pieceSet.Piece(1), nullptr) << "fading, not yet gone";
    // Exactly 4000 ms after the release; reaching the end is enough to remove the piece.
    gGT.gameTimeMs += 2000;
    chain->lateProcessHandler(chain);
    EXPECT_EQ(data->pieceSet.Piece(1), nullptr);
    EXPECT_NE(data->pieceSet.Piece(0), nullptr);
}

TEST_F(PiecedObjects, JointRecordsAndGearsNamingWhatIsNotThereMakeNoJoint) {
    struct Case {
        // -1 stands for the world and 0 for the door's only piece.
        int32_t first, second;
        uint32_t kind;
        bool settings;
        uint8_t gear[2];
        bool made;
    };
    const Case cases[] = {
        {-1, 5, 0, true, {0, 0}, false},    // a piece past the set
        {-2, 0, 0, true, {0, 0}, false},    // neither the world nor a piece
        {-1, 0, 11, false, {0, 0}, false},  // a gear without settings
        {-1, 0, 11, true, {0, 40}, false},  // a gear naming a slot past 31
        {-1, 0, 11, true, {0, 5}, false},   // a gear naming an empty slot
        {-1, 0, 11, true, {0, 0}, true},    // a gear of joint 0 with itself
        {-1, 0, 10, true, {0, 0}, false},   // a path joint without a path player
    };
    for (const Case& c : cases) {
        datagen::ObjectDefinitionSpec spec = Door();
        // The second marker, so whatever comes of it is joint 1. The door's own hinge in slot 0
        // must be made in every case.
        ObjectJointMarker extra = spec.modelRecords[0].jointMarkers[0];
        extra.firstPiece = c.first;
        extra.secondPiece = c.second;
        extra.kind = c.kind;
        spec.modelRecords[0].jointMarkers.push_back(extra);
        if (c.settings) {
            JointSettings s = spec.articulated->settings[0];
            // Settings find their joint by this number and not by their place in the list.
            s.joint = 1;
            s.gearJoints[0] = c.gear[0];
            s.gearJoints[1] = c.gear[1];
            s.gearRatio = 2.0f;
            spec.articulated->settings.push_back(s);
        }
        Instance* door = Birth(spec);
        ASSERT_NE(door, nullptr);
        EXPECT_NE(ARTIC_Joint(door, 0), nullptr);
        EXPECT_EQ(ARTIC_Joint(door, 1) != nullptr, c.made) << c.first << " " << c.second << " kind " << c.kind;
        if (c.made) {
            EXPECT_EQ(ARTIC_Joint(door, 1)->GetType(), kJointLink);
        }
        INSTANCE_Destroy(door, false);
    }
}

TEST_F(PiecedObjects, JointMessagesTakeOnlyIndicesAndAxesInRange) {
    Instance* door = Birth(Door());
    Joint* hinge = ARTIC_Joint(door, 0);
    // Four words in the order the joint messages read them: the joint, its axis and up to two
    // values.
    struct Msg {
        int32_t joint, axis, a, b;
    };
    Msg off{0, 0, 0, 0};
    // Message 396 switches the motor off. It stays off for the rest of the test, so a bad message
    // that switched it on would be noticed.
    Send(door, 396, reinterpret_cast<uintptr_t>(&off));
    EXPECT_FALSE(hinge->IsMotorEnabled(0));
    // Message 398 takes the low and the high limit in degrees, and the joint keeps them in
    // radians.
    Msg limits{0, 0, -30, 45};
    Send(door, 398, reinterpret_cast<uintptr_t>(&limits));
    EXPECT_NEAR(hinge->limit[0].high, 45.0f * kPi / 180.0f, 1e-5f);
    // Message 400 takes degrees a second: 180 is 6 degrees a frame, about 0.105 radians.
    Msg velocity{0, 0, 180, 0};
    Send(door, 400, reinterpret_cast<uintptr_t>(&velocity));
    EXPECT_NEAR(hinge->motor[0].velocity, 180.0f * kPi / 5400.0f, 1e-6f);
    // 32 is the first index past the joint slots and the axes -1 and 3 lie outside the joint's.
    // The value 1 differs from the 180 set above, so a velocity taken by mistake would show.
    for (const Msg bad : {Msg{32, 0, 1, 0}, Msg{-1, 0, 1, 0}, Msg{0, 3, 1, 0}, Msg{0, -1, 1, 0}}) {
        for (const int32_t id : {395, 396, 397, 398, 399, 400})
            Send(door, id, reinterpret_cast<uintptr_t>(&bad));
        EXPECT_FALSE(hinge->IsMotorEnabled(0));
        EXPECT_NEAR(hinge->motor[0].velocity, 180.0f * kPi / 5400.0f, 1e-6f);
    }
}

TEST_F(PiecedObjects, TheArticulatedSaveRecordRoundTripsItsJointsAndPieces) {
    Instance* chain = Birth(Chain());
    Send(chain, 53, 1);
    const auto* record = reinterpret_cast<const InstanceScriptData*>(INSTANCE_Query(chain, 23));
    ASSERT_NE(record, nullptr);
    // The size is 64 bytes for the object, 32 for each piece and 80 for each joint, 288 in all.
    // The broken joint keeps its 80 bytes.
    ASSERT_EQ(record->size, 64 + 2 * 32 + 2 * 80);
    std::vector<uint8_t> bytes(record->data, record->data + record->size);
    Instance* fresh = Birth(Chain());
    // Leaves out the whole last joint, so the cut falls between two parts and only the total
    // length gives it away.
    InstanceScriptData shorter{record->size - 80, bytes.data()};
    Send(fresh, 35, reinterpret_cast<uintptr_t>(&shorter));
    EXPECT_NE(ARTIC_Joint(fresh, 1), nullptr) << "a short record changes nothing";
    InstanceScriptData whole{record->size, bytes.data()};
    Send(fresh, 35, reinterpret_cast<uintptr_t>(&whole));
    EXPECT_NE(ARTIC_Joint(fresh, 0), nullptr);
    EXPECT_EQ(ARTIC_Joint(fresh, 1), nullptr) << "saved as broken";
    // The unbroken joint must also get its motor back, both switched on and at its speed.
    EXPECT_TRUE(ARTIC_Joint(fresh, 0)->IsMotorEnabled(0));
    EXPECT_NEAR(ARTIC_Joint(fresh, 0)->motor[0].velocity, 90.0f * kPi / 5400.0f, 1e-6f);
}

// Nothing of a record with a value out of range reaches the object: its
// joints stay as born.
TEST_F(PiecedObjects, AnArticulatedSaveRecordOutOfRangeIsRefusedWhole) {
    Instance* chain = Birth(Chain());
    Send(chain, 53, 1);
    const auto* record = reinterpret_cast<const InstanceScriptData*>(INSTANCE_Query(chain, 23));
    ASSERT_NE(record, nullptr);
    const std::vector<uint8_t> bytes(record->data, record->data + record->size);
    // The joints follow the object's 64 bytes and two pieces of 32, so joint 0 starts at byte 128.
    constexpr size_t kJoint0 = 64 + 2 * 32;
    const struct {
        const char* name;
        size_t at;
        uint32_t value;
    } cases[] = {{"a path time that is no number", 4, kNaNBits},
                 {"engagement properties past the list", 28, 5},
                 {"an unknown piece flag", 64 + 28, 0x40},
                 {"a piece position that is no number", 64 + 16, kNaNBits},
                 {"a motor velocity that is no number", kJoint0, kNaNBits},
                 {"an unknown joint flag", kJoint0 + 60, 0x100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bad = With(bytes, c.at, c.value);
        Instance* fresh = Birth(Chain());
        InstanceScriptData data{static_cast<int32_t>(bad.size()), bad.data()};
        Send(fresh, 35, reinterpret_cast<uintptr_t>(&data));
        // The record says that joint 1 is broken, so the joint would be missing if any valid part
        // had been applied before the bad value was found.
        EXPECT_NE(ARTIC_Joint(fresh, 1), nullptr) << "the joint saved broken is still there";
    }
}

TEST_F(PiecedObjects, TotalMassScalesThePieceBodiesAtBirth) {
    datagen::ObjectDefinitionSpec spec = Chain();
    spec.articulated->record.totalMass = 10.0f;
    Instance* chain = Birth(spec);
    EXPECT_NEAR(PIECES_MassSum(ARTIC_Data(chain)->pieceSet), 10.0f, 1e-4f);
    PieceSet empty;
    EXPECT_FALSE(PIECES_ScaleToTotalMass(empty, 10.0f)) << "no bodies: nothing to scale, no division by 0";
}

// A piece torn down on its own (a unit unload, the kill height) lets go of
// the intact body it shares: the object still owns it.
TEST_F(PiecedObjects, APieceTornDownAloneLeavesTheSharedBodyToItsObject) {
    Instance* wall = Birth(Wall(3));
    void* body = wall->rigidBody;
    ASSERT_NE(body, nullptr);
    const int32_t bodies = GetMultibodySystem().GetBodyCount();
    // The piece points at the same body as the wall, so destroying the piece must clear its slot
    // and nothing else.
    INSTANCE_Destroy(Pieces(wall).Piece(0), false);
    EXPECT_EQ(GetMultibodySystem().GetBodyCount(), bodies);
    EXPECT_EQ(wall->rigidBody, body);
    EXPECT_EQ(Pieces(wall).Piece(0), nullptr) << "its slot reads empty";
    EXPECT_EQ(PIECES_LiveCount(Pieces(wall)), 2);
    // Destroying the object itself is what frees the shared body, and it does so once, although
    // two pieces still point at it.
    INSTANCE_Destroy(wall, false);
    EXPECT_EQ(GetMultibodySystem().GetBodyCount(), bodies - 1);
}

// Pushes of kind 7 on an articulated piece are scaled by its primitives'
// push byte (the door's box has 0: no push); other kinds push whole.
TEST_F(PiecedObjects, KindSevenPushesFollowThePiecesPushFactor) {
    struct Case {
        // A percentage: a factor of 50 turns the impulse of 10 into a speed of 5.
        uint8_t factor;
        int32_t kind;
        float speed;   // of the 1-unit-mass body after an impulse of 10
    };
    const Case cases[] = {{0, 7, 0.0f}, {50, 7, 5.0f}, {0, 0, 10.0f}};
    for (const Case& c : cases) {
        datagen::ObjectDefinitionSpec spec = Door();
        spec.modelRecords[0].boxes[0].bytes51[8] = c.factor;
        // With a mass of 1 the speed gained equals the impulse that got through.
        spec.articulated->record.totalMass = 1.0f;
        Instance* door = Birth(spec);
        Instance* piece = Pieces(door).Piece(0);
        ASSERT_NE(piece->rigidBody, nullptr);
        auto* body = static_cast<Body*>(piece->rigidBody);
        PhysObjContact push{};
        push.kind = c.kind;
        push.point = body->GetPosition();
        push.impulse = Vector3(10.0f, 0.0f, 0.0f, 0.0f);
        Send(door, 43, reinterpret_cast<uintptr_t>(&push));
        // Read right after the message with no physics step in between, so the hinge has not yet
        // worked against the push.
        EXPECT_NEAR(body->GetLinearVelocity().x, c.speed, 1e-3f) << int(c.factor) << " kind " << c.kind;
        INSTANCE_Destroy(door, false);
    }
}

// The object's markers are answered through its pieces (message 257 names
// the piece that carries a model): a marker of the second piece's model is
// found where that piece stands.
TEST_F(PiecedObjects, TheObjectsMarkersAreFoundOnThePieceThatCarriesTheirModel) {
    datagen::ObjectDefinitionSpec spec = Wall(3);
    ObjectMarkerRecord marker{};
    marker.id = 12;
    marker.offset[2] = 5.0f;
    marker.secondId = 0x4;
    // The marker belongs to model 1, which piece 1 carries, so it can be found only by going
    // through the pieces.
    spec.modelRecords[1].markers = {marker};
    Instance* wall = Birth(spec);
    Instance* carrier = Pieces(wall).Piece(1);
    ASSERT_NE(carrier, nullptr);
    // Moves only this piece's bones. The marker must then be at x 40 and z 5; an answer worked out
    // from the object itself would give x 0.
    INSTANCE_OffsetBoneMatrices(carrier, Vector3(40.0f, 0.0f, 0.0f, 0.0f));
    qel::Matrix4 at;
    ASSERT_TRUE(INSTANCE_GetMarkerMatrix(wall, 12, at, false));
    EXPECT_NEAR(at.m[3][0], 40.0f, 1e-3f);
    EXPECT_NEAR(at.m[3][2], 5.0f, 1e-3f);
    EXPECT_FALSE(INSTANCE_GetMarkerMatrix(wall, 13, at, false));
    // Queries 224 (the marker's place into the block, its key at +16), 334
    // (the piece that carries it) and 225 (a bit of a marker's mask).
    uint32_t block[5] = {};
    // Word 4 is byte 16, where the query looks for the marker's id. The words before it receive
    // the position.
    block[4] = 12;
    ASSERT_EQ(INSTANCE_QueryWithData(wall, 224, reinterpret_cast<uintptr_t>(block)), 1u);
    float where[4];
    // The block is made of integers but holds floats after the query, so their bits are copied and
    // not converted.
    std::memcpy(where, block, sizeof where);
    EXPECT_NEAR(where[0], 40.0f, 1e-3f);
    EXPECT_NEAR(where[2], 5.0f, 1e-3f);
    EXPECT_EQ(where[3], 0.0f);
    block[4] = 13;
    EXPECT_EQ(INSTANCE_QueryWithData(wall, 224, reinterpret_cast<uintptr_t>(block)), 0u);
    EXPECT_EQ(INSTANCE_QueryWithData(wall, 224, 0), 0u) << "no block";
    EXPECT_EQ(INSTANCE_QueryWithData(wall, 334, 12), reinterpret_cast<uintptr_t>(carrier));
    // The marker's mask is 0x4, so only bit 2 is set. Asking for 3 names a clear bit, while 34
    // gets the same answer as 2.
    for (const auto& [word, set] : {std::pair{2u, true}, {34u, true}, {3u, false}, {18u, false}})
        EXPECT_EQ(INSTANCE_QueryWithData(wall, 225, word), set ? 1u : 0u) << word;
    // Starts as something other than null, so the null expected below proves that the handler
    // wrote its answer.
    Instance* found = wall;
    InstanceMarkerRequest request{7, &found, 0};   // no piece carries model 7
    Send(wall, 257, reinterpret_cast<uintptr_t>(&request));
    EXPECT_EQ(found, nullptr);
    InstanceMarkerRequest noOut{1, nullptr, 0};
    Send(wall, 257, reinterpret_cast<uintptr_t>(&noOut));   // nowhere to write: nothing
}

TEST_F(PiecedObjects, AModelBornInstanceRunsNoSetUpAndIsReleasedThroughTheDestroyPass) {
    Instance* wall = Birth(Wall(3));
    ASSERT_NE(wall, nullptr);
    const ObjectTrackerEntry* object = wall->object;
    // The wall's models are 0 to 2, so 3 is the first index that must be refused.
    EXPECT_EQ(INSTANCE_BirthFromModel(21, Vector3(), Vector3(), object, 3), nullptr) << "past the object's models";
    EXPECT_EQ(INSTANCE_BirthFromModel(21, Vector3(), Vector3(), object, -1), nullptr);
    EXPECT_EQ(INSTANCE_BirthFromModel(21, Vector3(), Vector3(), nullptr, 0), nullptr);
    Instance* piece = INSTANCE_BirthFromModel(21, Vector3(5.0f, 6.0f, 7.0f, 0.0f), Vector3(), object, 2);
    ASSERT_NE(piece, nullptr);
    EXPECT_EQ(piece->modelIndex, 2);
    EXPECT_EQ(piece->streamUnitID, 21);
    EXPECT_NEAR(piece->position.y, 6.0f, 1e-6f);
    EXPECT_NE(piece->flags & kInstanceFlagAttachedPart, 0u);
    EXPECT_EQ(piece->flags & kInstanceFlagSetupDone, 0u) << "its object drives it";
    EXPECT_EQ(piece->familyData, nullptr);
    EXPECT_EQ(piece->processHandler, nullptr);
    // The serial changes when the record is torn down, so comparing it tells a record that is only
    // marked killed from one already released.
    const uint32_t serial = piece->serial;
    INSTANCE_ReleaseModelInstance(piece);
    EXPECT_NE(piece->flags & kInstanceFlagKilled, 0u);
    EXPECT_EQ(piece->serial, serial) << "torn down by the destroy pass, not at once";
    INSTANCE_DestroyKilled();
    EXPECT_NE(piece->serial, serial);
    INSTANCE_ReleaseModelInstance(piece);   // a dead record: nothing
}
