// The state control's message handling and the ride, state-message and
// camera activities: what reaches the player's own handling, the impact
// push, records copied by their size, the vehicle blends and step, the
// dismount probe and the recipients of state messages.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "anim/anim_component.h"
#include "camera/camera_manager.h"
#include "core/options/game_options.h"
#include "game/combat/health_component.h"
#include "game/statecontrol/sc_ride_actions.h"
#include "instance/messages/instance_message.h"
#include "instance/markup/markup_item.h"
#include "physics/multibody_system.h"
#include "game/player/player_activity_fixture.h"
#include "support/test_players.h"

namespace {

// Messages posted to the instances the tests give a handler.
std::vector<std::pair<const Instance*, int32_t>> g_posted;
// Stands in as an instance's message handler: it notes who got which id in g_posted, drops the
// third argument and answers 0. Tests read the list back, so they can check the recipient and the
// id but not the message's data.
uintptr_t Keep(Instance* instance, int32_t id, uintptr_t) {
    g_posted.emplace_back(instance, id);
    return 0;
}

// Builds on the player activities fixture, adding a vehicle that belongs to the fixture and an
// animation component with two processors. Messages go in through Message(), and what the code
// posts to an instance handled by Keep comes out in g_posted.
class RideActions : public PlayerActivities {
protected:
    // The base runs first because instance comes from it. g_posted is global and outlives a test,
    // so it is emptied here; otherwise a size check would count an earlier test's messages.
    void SetUp() override {
        PlayerActivities::SetUp();
        g_posted.clear();
        instance->anim = AnimComponent::Create(2, instance);
        vehicle.serial = 77;
        vehicle.messageHandler = &Keep;
    }
    // The vehicle reader, the vehicle step and the ray stub are global hooks, so they are taken
    // out even after tests that did not set them. The player's reference to the vehicle is dropped
    // before the fixture that holds the vehicle goes away, and the animation component is
    // destroyed while the instance is still there for the base's own teardown.
    void TearDown() override {
        PLAYER_SetVehicleReader(nullptr);
        PLAYER_SetVehicleStep(nullptr);
        SetCollisionRayQueryStub(nullptr);
        player->vehicle.Set(nullptr);
        AnimComponent::Destroy(instance->anim);
        instance->anim = nullptr;
        instance->messageHandler = nullptr;
        PlayerActivities::TearDown();
    }
    // The event is kept in a member because the handler may hand the same pointer back. Comparing
    // with &m_event tells the outcomes apart: the same pointer means the message goes on
    // unchanged, null means it stops here, and another event means it was rewritten.
    const PlayerEvent* Message(int32_t id, intptr_t data = 0) {
        m_event = PlayerEvent{id, data};
        return player->m_stateControl->HandleMessage(player, &m_event);
    }
    // Points into the instance's motion array, so Velocity()[0] to [2] are x, y and z, and writing
    // through it changes the instance itself.
    float* Velocity() { return &instance->motion[kInstanceMotionVelocity]; }

    Instance vehicle{};
    PlayerEvent m_event;
};

// ---- messages ----

TEST_F(RideActions, AnimationEndsNotTakenGoOnAtOnceAndBlockedMessagesNeverDo) {
    for (int32_t id = 140; id <= 143; ++id) EXPECT_EQ(Message(id, 0), &m_event) << id;
    // Both agents take an id nobody handles, so it goes on...
    EXPECT_EQ(Message(461), &m_event);
    // ...unless property 310 blocks it.
    Bool(kSCPropertyBlock461, true);
    EXPECT_EQ(Message(461), nullptr);
    // Setting the property back to false must let the message through again, so the block follows
    // the current value and does not latch.
    Bool(kSCPropertyBlock461, false);
    EXPECT_EQ(Message(461), &m_event);
}

TEST_F(RideActions, MessagesSetTheirWordsAndMessage145IsRewritten) {
    for (int32_t id : {532, 533, 534, 535}) {
        Message(id);
        EXPECT_EQ(player->messageKind, id);
    }
    // Message 145 carries an address. The handler reads the 7 behind it into the upper agent, and
    // the event that goes on is 484 with data 0, so the pointer to this local does not travel
    // further.
    const int32_t value = 7;
    const PlayerEvent* out = Message(145, reinterpret_cast<intptr_t>(&value));
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->id, 484);
    EXPECT_EQ(out->data, 0);
    EXPECT_EQ(upper->motion.engagementValue, 7);
    // The timer starts at 5 so that the clearing by 456 shows; a timer already at 0 would pass
    // without it.
    agent->motion.timers.first = 5;
    Message(456);
    EXPECT_EQ(agent->motion.timers.first, 0);
    gGT.gameTimeMs = 1234;
    Message(458);
    EXPECT_EQ(agent->motion.timers.second, 1234u);
}

TEST_F(RideActions, RecordsAreCopiedByTheirSizeAndAMissingOneIsRefused) {
    // A short impact record fills what it carries; the rest is zero.
    std::memset(&player->impactRecord, 0xFF, sizeof player->impactRecord);
    // Two floats are 8 bytes, enough for position[0] and [1]. The record was filled with 0xFF
    // beforehand, so the zeros found in position[2] and values[7] must have been written by the
    // copy.
    const float point[2] = {3.0f, 4.0f};
    PlayerMessageRecord shortRecord{point, sizeof point};
    Message(148, reinterpret_cast<intptr_t>(&shortRecord));
    EXPECT_EQ(player->impactRecord.position[0], 3.0f);
    EXPECT_EQ(player->impactRecord.position[1], 4.0f);
    EXPECT_EQ(player->impactRecord.position[2], 0.0f);
    EXPECT_EQ(player->impactRecord.values[7], 0.0f);
    // No envelope, or an envelope without bytes, leaves the record alone.
    PlayerMessageRecord empty{nullptr, 48};
    // The second envelope claims 48 bytes but points to none, so a size alone is not enough to
    // start a copy. The 3 still standing in position[0] is from the short record above.
    for (intptr_t data : {intptr_t{0}, reinterpret_cast<intptr_t>(&empty)}) {
        Message(148, data);
        EXPECT_EQ(player->impactRecord.position[0], 3.0f);
    }
    // A record longer than the message block is cut to the block.
    uint8_t big[100];
    // Each byte holds its own index, so the last byte of the block must equal the block size less
    // one. This needs a source longer than the block, or nothing would be cut.
    for (int32_t i = 0; i < 100; ++i) big[i] = static_cast<uint8_t>(i);
    PlayerMessageRecord longRecord{big, sizeof big};
    Message(459, reinterpret_cast<intptr_t>(&longRecord));
    EXPECT_EQ(player->messageBlockSize, Player::kMessageBlockSize);
    EXPECT_EQ(player->messageBlock[Player::kMessageBlockSize - 1], Player::kMessageBlockSize - 1);
    EXPECT_EQ(agent->motion.timers.refreshes, 1);
    // Byte 3 of the block still holds 3 from the long record. Finding 0 there after a 3-byte
    // record shows that the rest of the block is cleared, not left with old data.
    PlayerMessageRecord three{big, 3};
    Message(458, reinterpret_cast<intptr_t>(&three));
    EXPECT_EQ(player->messageBlockSize, 3u);
    EXPECT_EQ(player->messageBlock[3], 0);
}

TEST_F(RideActions, TheImpactPushShovesAwayFromTheImpact) {
    struct Case {
        float impactX, velocityX, expected;
    };
    // The player stands at the origin; an impact on its -x side shoves +x.
    const Case cases[] = {
        {0.0f, 30.0f, 30.0f},     // at the instance position: nothing
        {-50.0f, 95.0f, 100.0f},  // moving away at 95: +10, capped at 100
        {-50.0f, 20.0f, 30.0f},   // moving away slowly: +10
        {-50.0f, -40.0f, -20.0f}, // moving toward it: + max(10, 0.5 x 40)
        {-50.0f, -8.0f, 2.0f},    // toward it slowly: + 10
    };
    gGT.timeMultiplier = 1.0f;
    for (const Case& c : cases) {
        PlayerImpactRecord impact;
        impact.position[0] = c.impactX;
        // The push changes the velocity in place, so each case has to set all three parts again
        // before it runs.
        Velocity()[0] = c.velocityX;
        Velocity()[1] = Velocity()[2] = 0.0f;
        PLAYER_ApplyImpactPush(player, impact);
        EXPECT_NEAR(Velocity()[0], c.expected, 1e-4f) << c.impactX << " " << c.velocityX;
        EXPECT_EQ(Velocity()[1], 0.0f);
    }
    // The vertical speed is what it was, even when the cap scales the rest.
    PlayerImpactRecord impact;
    impact.position[0] = -50.0f;
    // The push takes 99 to 109. A cap on the horizontal speed alone would give 100, so the strict
    // less-than below asks for a cap that counts the -30 as well: the length is about 113, and
    // scaling it to 100 leaves x near 96.4.
    Velocity()[0] = 99.0f;
    Velocity()[2] = -30.0f;
    PLAYER_ApplyImpactPush(player, impact);
    EXPECT_EQ(Velocity()[2], -30.0f);
    EXPECT_LT(Velocity()[0], 100.0f);
}

TEST_F(RideActions, Message155PushesOnlyUnderItsPropertyAndMarksTheCounter) {
    gGT.timeMultiplier = 1.0f;
    // Message 155 is sent without data; the impact it pushes from is the record already held by
    // the player, the same one message 148 fills. With the property set, 20 moving away becomes
    // 30, and the counter reads -2 instead of -4.
    player->impactRecord.position[0] = -50.0f;
    Velocity()[0] = 20.0f;
    EXPECT_EQ(Message(155), &m_event) << "handled: it goes on";
    EXPECT_EQ(Velocity()[0], 20.0f);
    EXPECT_EQ(agent->motion.impactCounter, -4);
    Bool(kSCPropertyImpactPush, true);
    Message(155);
    EXPECT_FLOAT_EQ(Velocity()[0], 30.0f);
    EXPECT_EQ(agent->motion.impactCounter, -2);
}

// ---- vehicles ----

PlayerVehicleView g_view;
int32_t g_steps = 0;
PlayerVehicleInput g_input;
// Answers for whichever vehicle is asked about with a copy of g_view, so a test changes the
// vehicle's state by assigning g_view before the call.
bool ReadView(const Instance*, PlayerVehicleView* out) {
    *out = g_view;
    return true;
}
// The input arrives by reference, so a copy is kept for the checks made after the call has
// returned.
void CountStep(Instance*, const PlayerVehicleInput& input) {
    ++g_steps;
    g_input = input;
}

TEST_F(RideActions, VehicleBlendsNeverMakeANumberThatIsNot) {
    struct Case {
        const char* name;
        PlayerVehicleView view;
        float x, y;
        bool impact;
    };
    // Builds a view with flag 0x8 set, which the driving views leave clear. In the "range below 1"
    // row 0.5 / 0.25 would be 2; the expected -0.5 is what a divisor held at 1 gives.
    auto impact = [](int32_t kind, float strength, float angle, float range, float minimum) {
        PlayerVehicleView v;
        v.kind = kind;
        v.flags = 0x8;
        v.impactStrength = strength;
        v.impactAngle = angle;
        v.impactRange = range;
        v.impactMinimum = minimum;
        return v;
    };
    // For kind 0 in states 6 and 9 the blend is half the share of the drive: 2 of 4 gives 0.25. A
    // maximum of 0 must still give a finite number, and the row expects 0.5, the same as a full
    // share.
    auto driving = [](int32_t kind, int32_t state, float drive, float maximum) {
        PlayerVehicleView v;
        v.kind = kind;
        v.state = state;
        v.drive = drive;
        v.driveMax = maximum;
        return v;
    };
    PlayerVehicleView reversing = driving(1, 6, 3.0f, 4.0f);
    reversing.flags = 0x4000000;
    PlayerVehicleView riding = driving(1, 4, 0.0f, 1.0f);
    riding.speedValue = -50.0f;
    riding.range = 100.0f;
    riding.verticalVelocity = 3.0f;
    riding.axisXZ = 0.1f;
    const Case cases[] = {
        {"plain impact", impact(0, 5.0f, 0.0f, 10.0f, 0.0f), 0.0f, -1.0f, true},
        {"side impact", impact(1, 5.0f, 1.57f, 20.0f, 10.0f), 1.0f, -0.5f, true},
        {"range below 1", impact(1, 0.5f, -0.785f, 0.25f, 0.0f), -0.5f, -0.5f, true},
        {"drive maximum 0", driving(0, 6, 5.0f, 0.0f), 0.5f, 0.0f, false},
        {"half drive", driving(0, 9, 2.0f, 4.0f), 0.25f, 0.0f, false},
        {"reverse steering", reversing, -0.75f, 0.0f, false},
        {"speed and tilt", riding, 0.45f, 0.7f, false},
        {"other state", driving(1, 3, 2.0f, 4.0f), 0.0f, 0.0f, false},
    };
    PLAYER_SetVehicleReader(&ReadView);
    PLAYER_SetVehicleStep(&CountStep);
    player->vehicle.Set(&vehicle);
    AnimProcessor* body = instance->anim->GetProcessor(0);
    for (const Case& c : cases) {
        g_view = c.view;
        // Reset for each case, so the count of 1 proves one step per call and not a sum over the
        // table.
        g_steps = 0;
        EXPECT_EQ(PLAYER_VehicleBlends(agent), c.impact) << c.name;
        EXPECT_NEAR(body->blendParams[0], c.x, 1e-5f) << c.name;
        EXPECT_NEAR(body->blendParams[1], c.y, 1e-5f) << c.name;
        EXPECT_EQ(g_steps, 1) << c.name << ": the vehicle steps after its blends";
        EXPECT_EQ(g_input.impactTaken, c.impact) << c.name;
    }
    // State 2 mirrors while the drive is not forward.
    g_view = driving(1, 2, -1.0f, 4.0f);
    PLAYER_VehicleBlends(agent);
    EXPECT_NE(body->flags & 0x20u, 0u);
    // The state stays 2 and just the drive changes sign, so the mirror bit set by the call before
    // has to be cleared actively.
    g_view.drive = 1.0f;
    PLAYER_VehicleBlends(agent);
    EXPECT_EQ(body->flags & 0x20u, 0u);
    // On foot nothing steps.
    player->vehicle.Set(nullptr);
    // The reader and the step are still installed here; it is the missing vehicle alone that keeps
    // the step from running.
    g_steps = 0;
    EXPECT_FALSE(PLAYER_VehicleBlends(agent));
    EXPECT_EQ(g_steps, 0);
}

float g_groundZ = 0.0f;
bool g_rayHits = false;
// Stands in for the collision ray. A miss leaves the record untouched, and a hit fills in the
// height of the end point and nothing else.
bool Ground(uint32_t, CollisionRayRecord& record, Instance*) {
    if (!g_rayHits) return false;
    record.end.z = g_groundZ;
    return true;
}

TEST_F(RideActions, ADismountDropsOntoTheGroundBelowOrKeepsItsHeight) {
    SetCollisionRayQueryStub(&Ground);
    struct Case {
        bool hits;
        float expectedZ;
    };
    // The ground is hit at 100 and the player ends at 80, 20 below the hit; without a hit the 250
    // stays. The dismount clears the vehicle, the word and the tilt, so each pass sets them up
    // afresh.
    for (const Case c : {Case{true, 80.0f}, Case{false, 250.0f}}) {
        g_posted.clear();
        player->vehicle.Set(&vehicle);
        player->dismountWord = 3;
        instance->position = qel::Vector3(0.0f, 0.0f, 250.0f);
        instance->rotation = qel::Vector3(0.3f, 0.2f, 1.0f);
        g_rayHits = c.hits;
        g_groundZ = 100.0f;
        PSCAF_X_Vehicle_Dismount(agent);
        EXPECT_EQ(instance->position.z, c.expectedZ);
        EXPECT_EQ(instance->rotation.x, 0.0f);
        EXPECT_EQ(instance->rotation.z, 1.0f) << "the yaw stays";
        EXPECT_EQ(player->vehicle.Get(), nullptr);
        EXPECT_EQ(player->dismountWord, 0);
        ASSERT_EQ(g_posted.size(), 1u);
        EXPECT_EQ(g_posted[0].second, kMessageRide);
    }
}

TEST_F(RideActions, LeavingTheRideTellsTheVehicleUnlessTornDown) {
    player->vehicle.Set(&vehicle);
    player->movementBlock.index = 4;
    player->movementBlock.words[2] = 9;
    SetGameOption(kGameOptionRiding, 1.0f, false);
    PSCAF_X_Vehicle_Ride(agent);
    EXPECT_EQ(GetGameOption(kGameOptionRiding), 0.0f);
    EXPECT_EQ(player->movementBlock.index, -1);
    EXPECT_EQ(player->movementBlock.words[2], 0);
    ASSERT_EQ(g_posted.size(), 1u);
    EXPECT_EQ(g_posted[0].second, kMessageRide);
    g_posted.clear();
    // The same exit runs again with the instance marked as being torn down, and now nothing may be
    // posted. The flag is taken off before the check so that the fixture's teardown finds the
    // instance as usual.
    instance->flags |= kInstanceFlagTearingDown;
    PSCAF_X_Vehicle_Ride(agent);
    instance->flags &= ~kInstanceFlagTearingDown;
    EXPECT_TRUE(g_posted.empty());
}

TEST_F(RideActions, TheDirectionPropertyFallsBackToStraightDown) {
    struct Case {
        uint32_t value;
        float z;
    };
    // 38 points down and 39 up, while 12 stands for a value without a direction of its own and
    // falls back to down. The return value is the raw property even then, so a caller can't tell
    // the fallback from it.
    for (const Case c : {Case{38, -1.0f}, Case{39, 1.0f}, Case{12, -1.0f}}) {
        Value(320, 17, c.value);
        // Starts at 5 in each part so that a component the function failed to write would show.
        qel::Vector3 d(5.0f, 5.0f, 5.0f);
        EXPECT_EQ(PLAYER_ReadDirectionProperty(d, agent), static_cast<int32_t>(c.value));
        EXPECT_EQ(d.x, 0.0f);
        EXPECT_EQ(d.z, c.z) << c.value;
    }
}

// ---- state messages ----

TEST_F(RideActions, StateMessagesReachTheRecipientsOfTheirClass) {
    test_players::SetPlayers(2);
    Player* other = PlayerManager::GetPlayer(1);
    ASSERT_NE(other, nullptr);
    instance->messageHandler = &Keep;
    other->m_instance->messageHandler = &Keep;
    Value(kSCPropertyMessageId, 17, 600);
    struct Case {
        int32_t recipients;
        uint8_t ownFlag, otherFlag;
        int32_t paired;
        bool standsOnUs;
        const Instance* expected;   // null: nobody
    };
    // A player counts as standing on us when its support is a markup item owned by our instance;
    // recipient class 4 looks for that.
    MarkupItem support{};
    support.owner = instance;
    // Class 2 needs three things at once: our flag set, the other's flag clear and the pairing.
    // The three null rows after its success break one condition each. Class 9 is not a known class
    // and goes to the sender, like class 0.
    const Case cases[] = {
        {0, 0, 0, 0, false, instance},
        {2, 1, 0, 1, false, other->m_instance},
        {2, 1, 1, 1, false, nullptr},   // the other's flag is set
        {2, 0, 0, 1, false, nullptr},   // our flag is clear
        {2, 1, 0, 0, false, nullptr},   // not paired
        {3, 0, 0, 0, false, other->m_instance},
        {4, 0, 0, 0, true, other->m_instance},
        {4, 0, 0, 0, false, nullptr},
        {9, 0, 0, 0, false, instance},
    };
    for (const Case& c : cases) {
        g_posted.clear();
        Value(kSCPropertyMessageRecipients, 17, static_cast<uint32_t>(c.recipients));
        player->m_singlePlayerData.byte = c.ownFlag;
        player->m_singlePlayerData.m_state = c.paired;
        other->m_singlePlayerData.byte = c.otherFlag;
        other->m_support = c.standsOnUs ? &support : nullptr;
        // The delivered count is a running total, so the difference around one send is compared,
        // not its value.
        const int32_t before = PLAYER_StateMessagesDelivered();
        EXPECT_EQ(PLAYER_SendStateMessage(agent), c.expected != nullptr ? 1 : 0) << c.recipients;
        EXPECT_EQ(PLAYER_StateMessagesDelivered() - before, c.expected != nullptr ? 1 : 0);
        if (c.expected == nullptr) {
            EXPECT_TRUE(g_posted.empty()) << c.recipients;
            continue;
        }
        ASSERT_EQ(g_posted.size(), 1u) << c.recipients;
        EXPECT_EQ(g_posted[0].first, c.expected) << c.recipients;
        EXPECT_EQ(g_posted[0].second, 600);
    }
    // The support item is a local of this test and the other player is not reset by this fixture's
    // teardown, so both pointers are cleared by hand before the item goes out of scope.
    other->m_support = nullptr;
    other->m_instance->messageHandler = nullptr;
}

TEST_F(RideActions, ARepeatingStateMessageWaitsForItsTimer) {
    instance->messageHandler = &Keep;
    Value(kSCPropertyMessageId, 17, 600);
    Value(kSCPropertyMessageMode, 17, 1);
    Float(kSCPropertyMessageTimer, 0.05f);   // a frame and a half
    PSCAF_A_Message_Start(agent);
    EXPECT_TRUE(g_posted.empty()) << "the entry only starts the timer";
    EXPECT_FLOAT_EQ(player->m_messageTimer, 0.05f);
    // One frame at 30 per second takes about 0.033 s off the timer: 0.05 leaves 0.017 after the
    // first call, and the second runs it out. The restart gives the full 0.05 again, without
    // carrying over the overshoot.
    gGT.frameTime = 1.0f;
    PSCAF_P_Message_Repeat(agent);
    EXPECT_TRUE(g_posted.empty());
    PSCAF_P_Message_Repeat(agent);
    EXPECT_EQ(g_posted.size(), 1u) << "sent once the timer ran out";
    EXPECT_FLOAT_EQ(player->m_messageTimer, 0.05f) << "and started again";
    // Without a message id nothing is sent; an absent timer gives 30 s.
    agent->links[kSCPropertyMessageId].propertyValue = nullptr;
    agent->links[kSCPropertyMessageTimer].propertyValue = nullptr;
    // A timer at 0 has run out, so this call would send if there were an id. It sends nothing but
    // still restarts the timer, now with the 30 s used when the property is absent.
    player->m_messageTimer = 0.0f;
    g_posted.clear();
    PSCAF_P_Message_Repeat(agent);
    EXPECT_TRUE(g_posted.empty());
    EXPECT_FLOAT_EQ(player->m_messageTimer, 30.0f);
}

TEST_F(RideActions, TheRowsAreOnBothAgents) {
    EXPECT_EQ(agent->links[211].activities[kSCPerFrame], &PSCAF_P_Vehicle_Ride);
    EXPECT_EQ(agent->links[212].activities[kSCExit], &PSCAF_X_Vehicle_Dismount);
    // Rows 215 and 224 must be in both agents' tables, so either one can run the message and
    // refresh activities; 211, 212 and 221 are checked on one agent.
    for (Agent* a : {agent, upper}) {
        EXPECT_EQ(a->links[215].activities[kSCAfterEnter], &PSCAF_A_Message_Start);
        EXPECT_EQ(a->links[215].activities[kSCPerFrame], &PSCAF_P_Message_Repeat);
        EXPECT_EQ(a->links[224].activities[kSCAfterEnter], &PSCAF_A_Anim_RefreshProcessors);
    }
    EXPECT_EQ(agent->links[221].activities[kSCAfterEnter], &PSCAF_X_Camera_EndRequest);
}

}  // namespace
