// The balance beam alignment of a player stepping onto a beam, and the
// prompt object's spawn where it cannot birth.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "../../instance/markup_test_support.h"
#include "core/math/random.h"
#include "core/math/scalar.h"
#include "data/objects/object_tracker.h"
#include "game/player/sc_agent_fixture.h"
#include "game/statecontrol/sc_shared_routines.h"
#include "instance/markup/markup_item.h"
#include "game/statecontrol/sc_activities.h"

namespace {

using qel::Vector3;

// Drives the beam alignment and the prompt spawn through a fixture agent. The Beam fixture
// registers one three-point markup record, gives its item to the player as support and sets known
// tuning ranges; a test then picks a position and a heading, calls the alignment and reads the
// agent's beam motion and the player's side. The prompt tests use no markup: they build instances,
// slots and requests on the stack and check the returned pointers, the prompt count and the number
// of reports.
constexpr float kPi = 3.14159265f;

class Beam : public SCAgentFixture {
protected:
    void SetUp() override {
        SCAgentFixture::SetUp();
        agent->owner = &m_owner;
        PlayerBalanceTuning& t = ObjectData()->balance;
        t.swayBounds[0][0] = 10;
        t.swayBounds[0][1] = 20;
        t.swayBounds[1][0] = -5;
        t.swayBounds[1][1] = 5;
        // These bounds are in degrees, while the sway angle drawn from them is stored in radians.
        t.angleBounds[0] = 2.0f;
        t.angleBounds[1] = 4.0f;
        t.value = 7.0f;
        // A fixed seed makes the random draws repeat from run to run.
        qel::GlobalRandomGenerator().Seed(99);
        // A beam from the origin 200 along +x, then 200 along +y.
        MarkupRecord* record = m_records.One(0, {Vector3(0, 0, 0), Vector3(200, 0, 0), Vector3(200, 200, 0)});
        m_manager->AddMarkupRecords(record, 1, 0xFFFFFFFFu, nullptr);
        // The manager is new and has taken one record, so its first used item is this beam.
        player->m_support = m_manager->FirstUsed();
    }
    void TearDown() override {
        // The manager lives until the fixture is destroyed, after TearDown, so the player lets go
        // of the item first.
        player->m_support = nullptr;
        SCAgentFixture::TearDown();
    }
    // The instance faces `direction` (its heading).
    void Face(const Vector3& direction) { m_owner.rotation = Vector3(0.0f, 0.0f, qel::Vector3ToYaw(direction)); }

private:
    MarkupRecords m_records;
    std::unique_ptr<VQMarkupManager> m_manager = std::make_unique<VQMarkupManager>();
};

// The whole part of the position names the segment: 0.5 is on segment 0, 1.25 on segment 1. The
// side follows from the facing against that segment: (-1, 0.3) points against (1, 0), so half a
// turn is added. The small sideways parts show that the yaw comes from the segment and not from
// the facing.
TEST_F(Beam, WalkedAlongOrBackwardsTheYawFollowsTheSegment) {
    struct Case {
        const char* what;
        float position;
        Vector3 facing;
        int32_t side;
        float yaw;   // the segment's yaw plus the offset
    } cases[] = {
        {"along the first segment", 0.5f, Vector3(1, 0.2f, 0), kBeamSideAlong, qel::Vector3ToYaw(Vector3(1, 0, 0))},
        {"backwards on the first", 0.5f, Vector3(-1, 0.3f, 0), kBeamSideAgainst,
         qel::AngleWrapTwoPi(qel::Vector3ToYaw(Vector3(1, 0, 0)) + kPi)},
        {"along the second", 1.25f, Vector3(0, 1, 0), kBeamSideAlong, qel::Vector3ToYaw(Vector3(0, 1, 0))},
        {"backwards on the second", 1.25f, Vector3(0.1f, -1, 0), kBeamSideAgainst,
         qel::AngleWrapTwoPi(qel::Vector3ToYaw(Vector3(0, 1, 0)) + kPi)},
    };
    for (const Case& c : cases) {
        player->supportPosition = c.position;
        Face(c.facing);
        AgentMotion::Beam& beam = agent->motion.beam;
        BEAM_AlignToSegment(beam, agent);
        EXPECT_EQ(player->beamSide, c.side) << c.what;
        EXPECT_FLOAT_EQ(beam.yawOffset, c.side == kBeamSideAgainst ? kPi : 0.0f) << c.what;
        EXPECT_NEAR(beam.yaw, c.yaw, 1e-5f) << c.what;
        EXPECT_EQ(beam.segment, static_cast<int32_t>(c.position)) << c.what;
        // The yaw must stay in [0, 2 pi) even after the half turn is added.
        EXPECT_GE(beam.yaw, 0.0f);
        EXPECT_LT(beam.yaw, 2.0f * kPi);
    }
}

TEST_F(Beam, TheSwayIsDrawnAgainOnlyWhenTheYawChanges) {
    player->supportPosition = 0.5f;
    Face(Vector3(1, 0, 0));
    AgentMotion::Beam& beam = agent->motion.beam;
    BEAM_AlignToSegment(beam, agent);
    EXPECT_GE(beam.sway[0], 10.0f);
    EXPECT_LE(beam.sway[0], 20.0f);
    EXPECT_GE(beam.sway[1], -5.0f);
    EXPECT_LE(beam.sway[1], 5.0f);
    // The sign is drawn too, so the size alone is compared, turned back into degrees: 0.0524
    // radians is about 3.
    const float angle = std::fabs(beam.swayAngle) * 180.0f / kPi;
    // The slack covers rounding in the conversion to radians and back.
    EXPECT_GE(angle, 2.0f - 1e-4f);
    EXPECT_LE(angle, 4.0f + 1e-4f);
    EXPECT_EQ(beam.swayDirection != 0, beam.swayAngle < 0.0f) << "the direction flag negates the angle";
    EXPECT_FLOAT_EQ(beam.swayValue, 7.0f);
    // The same yaw a frame later: the sway and its phase stand.
    beam.phase = 0.75f;
    const float sway = beam.sway[0];
    BEAM_AlignToSegment(beam, agent);
    EXPECT_FLOAT_EQ(beam.phase, 0.75f);
    EXPECT_FLOAT_EQ(beam.sway[0], sway);
    // Turned round: a new sway from phase 0.
    Face(Vector3(-1, 0, 0));
    BEAM_AlignToSegment(beam, agent);
    EXPECT_FLOAT_EQ(beam.phase, 0.0f);
    // In the still state the beam gives no sway angle and no value.
    SCProperty still{166, 7, static_cast<uint32_t>(kBeamStillState)};
    // The link keeps a pointer to this local, so it has to be cleared before the test returns.
    agent->links[166].propertyValue = &still;
    // Turning round again is needed: with an unchanged yaw the old sway would stand and the still
    // state would not show.
    Face(Vector3(1, 0, 0));
    BEAM_AlignToSegment(beam, agent);
    EXPECT_EQ(beam.swayAngle, 0.0f);
    EXPECT_EQ(beam.swayValue, 0.0f);
    agent->links[166].propertyValue = nullptr;
}

// Three points make two segments, so positions from 0 up to but not including 2 are on the beam.
// 2.0 is the first value past the end, and NaN must be turned away like the rest.
TEST_F(Beam, OffTheBeamOrPastItsEndNothingChanges) {
    AgentMotion::Beam& beam = agent->motion.beam;
    const float positions[] = {2.0f, 9.0f, -0.5f, std::nanf("")};
    for (float p : positions) {
        player->supportPosition = p;
        BEAM_AlignToSegment(beam, agent);
        EXPECT_EQ(beam.segment, -1) << p;
        EXPECT_EQ(player->beamSide, 0) << p;
    }
    player->m_support = nullptr;
    // 0.5 is a good position, so the missing support alone stops the alignment.
    player->supportPosition = 0.5f;
    BEAM_AlignToSegment(beam, agent);
    EXPECT_EQ(beam.segment, -1) << "not attached: no beam";
}

using Prompts = SCAgentFixture;

// Suppression needs 0x200 in flags and 0x200000 in flags2 together, and then either 0x8000 in
// flags or 0x10 in the first byte of the object data. Each false row lacks one of these.
TEST_F(Prompts, SuppressedInstances) {
    uint8_t data[4] = {};
    ObjectTrackerEntry object;
    object.objectData = data;
    object.dataSize = sizeof data;
    Instance instance;
    instance.object = &object;
    struct Case {
        uint32_t flags, flags2;
        uint8_t firstByte;
        bool expect;
    } cases[] = {
        {0x200, 0x200000, 0x10, true},  {0x8200, 0x200000, 0, true}, {0x200, 0x200000, 0, false},
        {0x8000, 0x200000, 0x10, false}, {0x8200, 0, 0x10, false},   {0, 0, 0x10, false},
    };
    for (const Case& c : cases) {
        instance.flags = c.flags;
        instance.flags2 = c.flags2;
        data[0] = c.firstByte;
        EXPECT_EQ(Instance_IsSuppressed(&instance), c.expect) << std::hex << c.flags << " " << c.flags2;
    }
    instance.object = nullptr;
    instance.flags = 0x200;
    instance.flags2 = 0x200000;
    EXPECT_FALSE(Instance_IsSuppressed(&instance)) << "no object: only flag 0x8000 counts";
    EXPECT_FALSE(Instance_IsSuppressed(nullptr));
}

TEST_F(Prompts, AnObjectThatIsNotLoadedBirthsNothingAndIsReportedOnce) {
    // The prompt count is shared between tests, so it has to start from nothing.
    PLAYER_ClearPrompts();
    Instance owner;
    owner.serial = 3;
    PromptSlot slot;
    PromptRequest request;
    request.objectId = 4321;   // never loaded
    request.owner = &owner;
    EXPECT_EQ(Player_SpawnPrompt(slot, request), nullptr);
    EXPECT_EQ(Player_SpawnPrompt(slot, request), nullptr);
    EXPECT_EQ(Count("object 4321 is not loaded"), 1);
    EXPECT_EQ(PLAYER_PromptCount(), 0);
    EXPECT_EQ(slot.instance.Get(), nullptr);
    // A suppressed owner asks for nothing (and nothing is reported).
    owner.flags = 0x8200;
    owner.flags2 = 0x200000;
    // A new id, since 4321 has already been reported and would stay silent anyway.
    request.objectId = 4322;
    EXPECT_EQ(Player_SpawnPrompt(slot, request), nullptr);
    EXPECT_EQ(Count("object 4322"), 0);
    // A prompt already shown is left as it is.
    owner.flags = owner.flags2 = 0;
    Instance shown;
    shown.serial = 9;
    slot.instance.Set(&shown);
    // Object 4322 is still not loaded, so this pointer can only come from the slot.
    EXPECT_EQ(Player_SpawnPrompt(slot, request), &shown);
    EXPECT_EQ(Count("object 4322"), 0);
    request.owner = nullptr;
    // A fresh slot, because the other one still holds a prompt to hand back.
    PromptSlot empty;
    EXPECT_EQ(Player_SpawnPrompt(empty, request), nullptr) << "no owner";
}

}  // namespace
