// The player's frame: its event queues, timers, stick input and filter,
// the time it runs in and the end-of-frame dispatch.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "core/debug/trace.h"
#include "core/tracker/game_tracker.h"
#include "game/player/move_stick_filter.h"
#include "game/player/player_events.h"
#include "game/player/player_heading.h"
#include "game/player/player_manager.h"
#include "game/player/player_setup.h"
#include "game/player/player_frame_steps.h"
#include "game/statecontrol/sc_rope_activities.h"
#include "game/player/state_control.h"
#include "input/input_action_map.h"
#include "input/input_controller.h"
#include "input/input_remap_device.h"
#include "instance/record/instance.h"
#include "instance/markup/markup_manager.h"
#include "net/packets.h"
#include "support/test_players.h"

namespace {

// Angles here are in radians. Multiples of this float round, so the headings built from it are
// compared within 1e-5 and not for exact equality.
constexpr float kPi = 3.14159265f;

// Copies each event before the next Pop, so the result does not depend on how long the returned
// pointer stays good. The queue is empty afterwards, and the vector keeps the order in which
// events came out.
std::vector<PlayerEvent> Drain(PlayerEventQueue& q) {
    std::vector<PlayerEvent> out;
    while (const PlayerEvent* e = q.Pop()) out.push_back(*e);
    return out;
}

// Five pushes leave three events, in push order: (5,1), (5,2) and (6,1). With the id flag alone a
// queued event of the same id blocks the push; with both flags the id and the data must both
// match.
TEST(PlayerEventQueue, PushDropsRepeatsOnlyWhenAskedAndPopHandsOutCopies) {
    PlayerEventQueue q;
    q.Push(5, 1);
    q.Push(5, 2, kPlayerEventUniqueId);                            // same id: dropped
    q.Push(5, 2, kPlayerEventUniqueId | kPlayerEventUniqueData);   // other data: kept
    q.Push(5, 1, kPlayerEventUniqueId | kPlayerEventUniqueData);   // same id and data: dropped
    // Goes in although data 1 is already queued under id 5, because this flag compares ids and not
    // data.
    q.Push(6, 1, kPlayerEventUniqueId);
    EXPECT_EQ(q.Count(), 3);
    const PlayerEvent* first = q.Pop();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->id, 5);
    EXPECT_EQ(first->data, 1);
    const std::vector<PlayerEvent> rest = Drain(q);
    ASSERT_EQ(rest.size(), 2u);
    EXPECT_EQ(rest[0].data, 2);
    EXPECT_EQ(rest[1].id, 6);
    EXPECT_EQ(q.Pop(), nullptr);
}

// The stick event outlives both Clear and a removal by its own id; it goes when the remove-all
// flag is given.
TEST(PlayerEventQueue, ClearAndRemoveMatchingKeepTheMarkedIds) {
    PlayerEventQueue q;
    q.Push(1, 0);
    q.Push(kPlayerEventStick, kPlayerEventStickAhead);
    q.Push(2, 7);
    q.Push(2, 8);
    q.Clear();
    // Four events were queued; the three with ids 1 and 2 are gone and the stick event is what
    // remains.
    ASSERT_EQ(q.Count(), 1);
    q.Push(2, 7);
    q.Push(2, 8);
    // Both flags together match id and data, so (2,8) goes and (2,7) stays.
    EXPECT_EQ(q.RemoveMatching(kPlayerEventUniqueId | kPlayerEventUniqueData, 2, 8), 1);
    EXPECT_EQ(q.RemoveMatching(kPlayerEventUniqueId, kPlayerEventStick, 0), 0) << "kept without flag 0x1";
    // The two removed are the stick event and (2,7). The id and data arguments play no part with
    // this flag, since neither event has id 0.
    EXPECT_EQ(q.RemoveMatching(kPlayerEventRemoveAll, 0, 0), 2);
    EXPECT_TRUE(q.Empty());
}

TEST(PlayerStick, QuantisationAndDirectionCodes) {
    struct Case {
        float value;
        int8_t sent;
    } cases[] = {{0.999f, 126}, {1.0f, 127}, {-1.0f, -127}, {0.5f, 63}, {-0.5f, -63}, {NAN, 0}, {0.0f, 0}};
    for (const Case& c : cases) EXPECT_EQ(PLAYER_QuantiseStick(c.value), c.sent) << c.value;
    const float q = kPi / 4.0f;
    struct Dir {
        float angle;
        // The cases sit on both sides of each boundary. Below a quarter of pi either way is ahead,
        // from there up to three quarters is a turn, and the rest is behind. The boundary angle
        // itself belongs to the outer sector on both sides. The last angle is a full circle plus
        // 0.1, so it has to be wrapped first.
        int32_t code;
    } dirs[] = {{0.0f, kPlayerEventStickAhead},         {q - 1e-4f, kPlayerEventStickAhead},
                {q, kPlayerEventStickTurnPositive},       {3 * q - 1e-4f, kPlayerEventStickTurnPositive},
                {3 * q, kPlayerEventStickBehind},         {-q, kPlayerEventStickTurnNegative},
                {-3 * q + 1e-4f, kPlayerEventStickTurnNegative}, {-3 * q, kPlayerEventStickBehind},
                {2 * kPi + 0.1f, kPlayerEventStickAhead}};
    for (const Dir& d : dirs) EXPECT_EQ(PLAYER_StickDirectionCode(d.angle), d.code) << d.angle;
}

// A curve without samples passes its input through, limited to -1..1, with NaN read as 0. Samples
// are spread evenly over 0..1 and joined by straight lines: with four, 0.5 falls at index 1.5,
// halfway between 0.0625 and 0.25, which is 0.15625. Negative input mirrors the result, so -2/3
// gives -0.25.
TEST(ResponseCurve, EvaluationTable) {
    ResponseCurve none;
    ResponseCurve c;
    c.count = 4;
    const float s[4] = {0.0f, 0.0625f, 0.25f, 1.0f};
    for (int i = 0; i < 4; ++i) c.samples[i] = s[i];
    ResponseCurve over = c;
    // The last stored sample then answers for input 1.0. It was never filled from the table above,
    // so the expected result is 0 and not the 1.0 of the four-sample curve.
    over.count = 1000;   // more than it holds: read as its storage
    struct Case {
        const ResponseCurve* curve;
        float x, y;
    } cases[] = {
        {&none, 0.5f, 0.5f}, {&none, -1.5f, -1.0f}, {&none, 2.0f, 1.0f}, {&none, NAN, 0.0f},
        {&c, 0.0f, 0.0f},    {&c, 1.0f / 3.0f, 0.0625f}, {&c, 0.5f, 0.15625f}, {&c, 1.0f, 1.0f},
        {&c, -1.5f, -1.0f},  {&c, -2.0f / 3.0f, -0.25f}, {&over, 1.0f, 0.0f},
    };
    for (const Case& k : cases) EXPECT_NEAR(k.curve->Evaluate(k.x), k.y, 1e-5f) << k.x;
}

TEST(MoveStickFilter, TheLastDirectionNeedsMoreThanTheSignificantMagnitude) {
    MoveStickFilter f;
    f.SetStick(0.0f, 0.5f);
    EXPECT_FLOAT_EQ(f.lastDirection[1], 0.5f);
    // A magnitude of exactly 0.2 is recorded but does not replace the direction, because the
    // comparison is strict. The direction from the earlier 0.5 push has to survive.
    f.SetStick(0.2f, 0.0f);
    EXPECT_FLOAT_EQ(f.magnitude, 0.2f);
    EXPECT_FLOAT_EQ(f.lastDirection[0], 0.0f) << "exactly 0.2 keeps the last direction";
    EXPECT_FLOAT_EQ(f.lastDirection[1], 0.5f);
    // A value that is not finite counts as 0; the other axis stays.
    f.SetStick(NAN, 0.6f);
    EXPECT_FLOAT_EQ(f.x, 0.0f);
    EXPECT_FLOAT_EQ(f.y, 0.6f);
    // Curves bound per axis, the magnitude at most 1.
    f.SetStick(3.0f, -4.0f);
    EXPECT_FLOAT_EQ(f.x, 1.0f);
    EXPECT_FLOAT_EQ(f.y, -1.0f);
    // The bounded axes 1 and -1 have a length of about 1.414, so limiting each axis is not enough
    // and the magnitude needs its own limit.
    EXPECT_FLOAT_EQ(f.magnitude, 1.0f);
}

// A stick pushed to y = -1 has angle 0 and one pushed to x = 1 has angle 1.5 pi. The wanted
// heading is that angle plus the reference, brought back into 0 to 2 pi.
TEST(MoveStickFilter, TheHeadingIsTheReferencePlusTheStickAngleWrapped) {
    MoveStickFilter f;
    f.SetHeadingReference(-0.5f, false);
    // References are stored wrapped: -0.5 becomes about 5.783.
    EXPECT_NEAR(f.headingSlots[0][0], 2.0f * kPi - 0.5f, 1e-5f);
    // A stick pushed right asks for a quarter turn to the right.
    f.SetStick(1.0f, 0.0f);
    // About 5.783 + 4.712 = 10.495, less one full circle of 6.283, gives 4.212.
    EXPECT_NEAR(f.wantedHeading, std::fmod(2.0f * kPi - 0.5f + 1.5f * kPi, 2.0f * kPi), 1e-5f);
    EXPECT_NEAR(f.cameraRelativeHeading, 1.5f * kPi, 1e-5f);
    // The same quarter turn in signed form: 1.5 pi less a full circle is -pi/2.
    EXPECT_NEAR(f.instanceFrameHeading, -kPi / 2.0f, 1e-5f);
    // Locked: held until the stick turns past the release angle.
    f.tuning.values[kMoveStickTuningReleaseAngle] = 0.5f;
    // Both sticks pushed below end up with magnitude 1, so what separates holding from releasing
    // is the angle.
    f.tuning.values[kMoveStickTuningReleaseMagnitude] = 2.0f;
    f.modeWord |= kMoveStickHeadingLocked;
    f.lockedHeading = 1.0f;
    f.lockedStickAngle = 1.5f * kPi;
    // This stick lies about 0.1 radians from the locked angle, inside the 0.5 allowed, so the
    // locked heading 1.0 stands.
    f.SetStick(1.0f, 0.1f);
    EXPECT_FLOAT_EQ(f.wantedHeading, 1.0f);
    // Angle 0 is a quarter turn from the locked 1.5 pi, about 1.57 and past 0.5. The lock bit is
    // cleared and the heading recomputed in the same call, which gives the bare reference again.
    f.SetStick(0.0f, -1.0f);
    EXPECT_TRUE(f.released);
    EXPECT_EQ(f.modeWord & kMoveStickHeadingLocked, 0u);
    EXPECT_NEAR(f.wantedHeading, 2.0f * kPi - 0.5f, 1e-5f);
}

// Linked filters with the same camera index refresh one another when one of them gets new input.
// Here a and b share an index, while the third filter has index 1.
TEST(MoveStickFilter, FiltersOnOneCameraIndexRecomputeEachOther) {
    auto a = std::make_unique<MoveStickFilter>();
    auto b = std::make_unique<MoveStickFilter>();
    MoveStickFilter other;
    other.cameraIndex = 1;
    a->Link();
    b->Link();
    other.Link();
    b->SetStick(0.0f, -1.0f);
    other.SetStick(0.0f, -1.0f);
    EXPECT_NEAR(b->wantedHeading, 0.0f, 1e-5f);
    // Writing the slot directly triggers no recompute, so b still holds heading 0 until a is
    // updated. That makes the change seen afterwards a's doing.
    b->headingSlots[0][0] = 1.0f;   // b's reference moved without an update
    a->SetStick(1.0f, 0.0f);
    EXPECT_NEAR(b->wantedHeading, 1.0f, 1e-5f) << "a's new stick recomputed b";
    // Plants a value that would show up as heading 1.0 if a's update wrongly reached this filter.
    other.headingSlots[1][0] = 1.0f;
    a->SetHeadingReference(0.0f, true);
    EXPECT_NEAR(other.wantedHeading, 0.0f, 1e-5f) << "another index is left alone";
    // A filter that goes leaves the chain; a copy is never in it.
    MoveStickFilter copy = *b;
    // Destroying b must take it out of the chain, or a's next update would walk into freed memory.
    b.reset();
    copy.headingSlots[0][0] = 2.0f;
    a->SetStick(1.0f, 0.0f);
    // The copy keeps the 1.0 it took over from b. Had it joined the chain, a's update would have
    // picked up the 2.0 just written.
    EXPECT_NEAR(copy.wantedHeading, 1.0f, 1e-5f);
    a->Unlink();
    other.Unlink();
}

// Each tracker ignores tiny steps, adds up the time its value keeps moving one way, and notes a
// peak when the movement turns round.
TEST(MoveStickFilter, ChangeTrackersIgnoreSmallStepsAndTimeAKeptDirection) {
    MoveStickFilter f;
    // The frame time is global and this test has no fixture to put it back. The checks are all
    // EXPECT, which carry on after a failure, so the restore at the end is reached.
    const float saved = gGT.frameTime;
    gGT.frameTime = 1.0f;
    f.SetStick(0.01f, 0.0f);
    EXPECT_EQ(f.trackers[0].change, 0.0f) << "a change below 0.02 is none";
    f.SetStick(0.3f, 0.0f);
    f.SetStick(0.6f, 0.0f);
    // The step to 0.3 sets the direction, and the step to 0.6 keeps it for one frame of 1.0
    // seconds.
    EXPECT_FLOAT_EQ(f.trackers[0].heldTime, 1.0f);
    f.SetStick(0.2f, 0.0f);   // turned: 0.6 was a high peak
    EXPECT_FLOAT_EQ(f.trackers[0].heldTime, 0.0f);
    EXPECT_FLOAT_EQ(f.trackers[0].peakHigh, 0.6f);
    // One hundredth of the 0.6 peak: the smoothed value moves a small part of the way from 0.
    EXPECT_NEAR(f.trackers[0].smoothHigh, 0.006f, 1e-6f);
    EXPECT_NEAR(f.trackers[2].value, 0.2f, 1e-6f);
    gGT.frameTime = saved;
}

// A player on a stand-in instance with one input controller of its own.
class PlayerFrame : public ::testing::Test {
protected:
    // Saves the globals before changing them, then gives player 0 a controller whose axes and
    // actions the tests write directly. The frame of 1.0 at normal speed keeps timer sums to whole
    // numbers.
    void SetUp() override {
        savedEnabled = gInputEnabled;
        savedController = gInputControllers[0];
        savedGT = gGT;
        test_players::SetPlayers(1);
        controller = new InputController(nullptr);
        controller->SetBindingTable(nullptr, 0);
        gInputControllers[0] = controller;
        gInputEnabled = true;
        gGT.gameMode = 0;
        gGT.frameTime = 1.0f;
        gGT.timeMultiplier = 1.0f;
        player = PlayerManager::GetPlayer(0);
        instance = player->m_instance;
        instance->messageHandler = &CountMessage;
        s_messages.clear();
    }
    // The message handler goes first, so nothing posted from here on is recorded. The controller
    // is deleted last, once neither the players nor the global table need it.
    void TearDown() override {
        instance->messageHandler = nullptr;
        PlayerManager::Destroy();
        gInputControllers[0] = savedController;
        gInputEnabled = savedEnabled;
        gGT = savedGT;
        delete controller;
    }
    // Static because the instance stores a bare function address with no object. The record it
    // writes to is static for the same reason, and SetUp empties it for each test.
    static uintptr_t CountMessage(Instance*, int32_t message, uintptr_t) {
        s_messages.push_back(message);
        return 0;
    }
    InputActionRecord& Action(int32_t a) { return controller->actionMap->actions[a]; }

    static inline std::vector<int32_t> s_messages;
    bool savedEnabled = false;
    InputController* savedController = nullptr;
    GameTracker savedGT{};
    InputController* controller = nullptr;
    Player* player = nullptr;
    Instance* instance = nullptr;
};

TEST_F(PlayerFrame, TimersCountDownByTheirRules) {
    // Twice the fixture's frame, so that timers overshoot 0 and their different end values show.
    gGT.frameTime = 2.0f;
    *player->Timer(0) = 3.0f;              // the first attach record's: posts 187 once
    player->weaponReleaseTimer = 1.0f;      // runs out to -1.0
    player->movementTimers[0] = 2.0f;       // stops only below 0: exactly 0 stays 0
    player->afterDeathEffectTimer = 1.0f;   // below 0: 0
    player->movementTimers[1] = 1.0f;       // plain
    player->m_invulnerableTime = 5.0f;
    player->TickTimers();
    EXPECT_FLOAT_EQ(*player->Timer(0), 1.0f);
    EXPECT_TRUE(s_messages.empty());
    EXPECT_FLOAT_EQ(player->weaponReleaseTimer, -1.0f);
    EXPECT_FLOAT_EQ(player->movementTimers[0], 0.0f);
    EXPECT_FLOAT_EQ(player->afterDeathEffectTimer, 0.0f);
    EXPECT_FLOAT_EQ(player->movementTimers[1], 0.0f);
    EXPECT_FLOAT_EQ(player->m_invulnerableTime, 3.0f);
    // The first timer goes 3, 1, then below 0, where it posts 187 and is set to 0. The third tick
    // finds it idle and must not post again.
    player->TickTimers();
    player->TickTimers();
    EXPECT_EQ(s_messages, std::vector<int32_t>{187});
    EXPECT_FLOAT_EQ(*player->Timer(0), 0.0f);
    EXPECT_FLOAT_EQ(player->weaponReleaseTimer, -1.0f) << "an idle timer is left alone";
    EXPECT_EQ(player->Timer(Player::kTimerCount), nullptr);
}

// Events come out by action number, not in the order set here. A tap queues the plain action
// number, while a press or release adds its own bit. The held state of action 54 adds no event.
TEST_F(PlayerFrame, ButtonEventsFromTheActionStates) {
    Action(54).state = kActionPressed | kActionDown;
    Action(1).state = kActionTapped | kActionReleased;
    Action(146).state = kActionPressed | kActionReleased;   // pressed wins
    Action(147).state = kActionPressed;                     // past the player's actions
    player->QueueButtonEvents();
    std::vector<int32_t> ids;
    for (const PlayerEvent& e : Drain(player->m_inputEvents)) ids.push_back(e.id);
    EXPECT_EQ(ids, (std::vector<int32_t>{1, 1 + kPlayerEventReleasedBit, 54 + kPlayerEventPressedBit,
                                         146 + kPlayerEventPressedBit}));
    // The actions are still set, so the empty queue comes from the missing input slot.
    player->m_inputSlot = -1;
    player->QueueButtonEvents();
    EXPECT_TRUE(player->m_inputEvents.Empty());
}

TEST_F(PlayerFrame, TheMoveAxesReadTheControllerOnlyWhileInputIsOpen) {
    controller->axes[0].value = 0.999f;
    controller->axes[1].value = NAN;
    PlayerLocalController local;
    instance->localController = &local;
    EXPECT_FLOAT_EQ(player->GetMoveAxisX(), 0.999f);
    EXPECT_EQ(player->GetMoveAxisY(), 0.0f);
    // 0.999 times 127, cut to 126: reading the axis also hands the quantised value to the local
    // network controller.
    EXPECT_EQ(local.sentMove[0], 126);
    player->m_flags = Player::kFlagDeadWaiting;
    EXPECT_EQ(player->GetMoveAxisX(), 0.0f);
    player->m_flags = 0;
    // The controller's dead zone, when one is set.
    controller->SetAxisDeadZone(0, 0.25f);
    controller->axes[0].value = -0.2f;
    EXPECT_EQ(player->GetMoveAxisX(), 0.0f);
    controller->axes[0].value = -0.3f;
    // Past the dead zone the value comes through as it is, not rescaled from the edge. It is sent
    // as -38, from -38.1.
    EXPECT_FLOAT_EQ(player->GetMoveAxisX(), -0.3f);
    EXPECT_EQ(local.sentMove[0], -38);
    // The partner's player reads the replicated values.
    PlayerRemoteController remote;
    remote.replicatedMove[0] = -0.25f;
    remote.replicatedMove[1] = NAN;
    instance->localController = &remote;
    EXPECT_FLOAT_EQ(player->GetMoveAxisX(), -0.25f);
    EXPECT_EQ(player->GetMoveAxisY(), 0.0f);
    gGT.gameMode = Player::kGameModeNoInput;
    EXPECT_EQ(player->GetMoveAxisX(), 0.0f);
    // Both network controllers are locals of this test and the instance outlives them, so the
    // pointer is cleared before they go.
    instance->localController = nullptr;
}

// The heading update refreshes the analog trigger first: the controller's
// axis 0 while the player takes input, handed to a local network controller
// to send; the partner's received value for its player.
TEST_F(PlayerFrame, TheHeadingUpdateRefreshesTheAnalogTriggerWhileInputIsOpen) {
    PlayerLocalController local;
    PlayerRemoteController remote;
    remote.replicatedTrigger = -0.4f;
    struct Case {
        const char* what;
        InstanceNetworkController* controller;
        float axis;
        uint32_t flags;
        uint8_t gameMode;
        bool inputEnabled;
        int32_t slot;
        float expected;
    } cases[] = {
        {"the controller's axis", nullptr, 0.7f, 0, 0, true, 0, 0.7f},
        {"sent by a local controller", &local, 0.5f, 0, 0, true, 0, 0.5f},
        {"not a number", nullptr, NAN, 0, 0, true, 0, 0.0f},
        {"locked out (0x10)", nullptr, 0.7f, 0x10, 0, true, 0, 0.0f},
        {"locked out (0x20)", nullptr, 0.7f, 0x20, 0, true, 0, 0.0f},
        {"a game that takes no input", nullptr, 0.7f, 0, Player::kGameModeNoInput, true, 0, 0.0f},
        {"input not flushed in", nullptr, 0.7f, 0, 0, false, 0, 0.0f},
        {"no input slot", nullptr, 0.7f, 0, 0, true, -1, 0.0f},
        {"the partner's player", &remote, 0.7f, 0, 0, true, -1, -0.4f},
        {"the partner's player locked out", &remote, 0.7f, 0x10, 0, true, -1, 0.0f},
    };
    const int32_t slot = player->m_inputSlot;
    for (const Case& c : cases) {
        instance->localController = c.controller;
        controller->axes[0].value = c.axis;
        player->m_flags = c.flags;
        gGT.gameMode = c.gameMode;
        gInputEnabled = c.inputEnabled;
        player->m_inputSlot = c.slot;
        // 9.0 lies outside the expected results, so a value that was never written cannot pass for
        // a proper 0.
        player->analogTrigger = 9.0f;
        local.sentTrigger = 9.0f;
        PLAYER_UpdateHeading(player);
        EXPECT_FLOAT_EQ(player->analogTrigger, c.expected) << c.what;
        EXPECT_FLOAT_EQ(local.sentTrigger, c.controller == &local ? c.expected : 9.0f) << c.what;
    }
    instance->localController = nullptr;
    player->m_flags = 0;
    gGT.gameMode = 0;
    gInputEnabled = true;
    player->m_inputSlot = slot;
}

// The frame time is divided by the time multiplier for the player's steps: 1.0 / 0.5 = 2.0, which
// takes the timer from 10 to 8. It is put back before the frame ends.
TEST_F(PlayerFrame, StepsBeforeTheRestoreRunInThePlayersOwnTime) {
    gGT.timeMultiplier = 0.5f;
    player->movementTimers[2] = 10.0f;
    PLAYER_Process(instance);
    EXPECT_FLOAT_EQ(player->movementTimers[2], 8.0f) << "the timers saw twice the frame";
    EXPECT_FLOAT_EQ(gGT.frameTime, 1.0f) << "the world's time is back";
    EXPECT_EQ(player->velocityHistory.count, 1);
    EXPECT_EQ(player->secondHistory.count, 1);
    // A stopped or broken time scale leaves the frame as it is (no division
    // into an infinite frame).
    for (float scale : {0.0f, -1.0f, NAN}) {
        gGT.timeMultiplier = scale;
        player->movementTimers[2] = 10.0f;
        PLAYER_Process(instance);
        // The plain frame of 1.0 applies: 10 - 1 = 9. NaN is listed because it fails every ordered
        // comparison, so a test for zero or below would let it through.
        EXPECT_FLOAT_EQ(player->movementTimers[2], 9.0f) << scale;
        EXPECT_FLOAT_EQ(gGT.frameTime, 1.0f) << scale;
    }
}

// A hidden player still empties its message queue but leaves the frame early, before velocity is
// recorded and before the frame time is put back.
TEST_F(PlayerFrame, AnOutOfPlayPlayerDispatchesButRecordsNoVelocity) {
    player->m_flags = Player::kFlagHidden;
    gGT.timeMultiplier = 0.5f;
    player->m_messageEvents.Push(300, 1);
    PLAYER_Process(instance);
    EXPECT_TRUE(player->m_messageEvents.Empty());
    EXPECT_EQ(player->velocityHistory.count, 0);
    EXPECT_FLOAT_EQ(gGT.frameTime, 2.0f) << "the early return leaves the player's time for the loop to reset";
}

// While the player works an engaged object the first controller's keyboard
// stick ramps linearly (its mode above 2), and turns by angle again after.
TEST_F(PlayerFrame, AnEngagedObjectPutsTheKeyboardStickIntoItsRampMode) {
    InputRemapDevice remap(nullptr);
    // Declared after the device it points to, so it is destroyed first. The global slot must point
    // back at the fixture's controller before this one goes out of scope.
    InputController padController(&remap);
    padController.SetBindingTable(nullptr, 0);
    gInputControllers[0] = &padController;
    Instance engaged{};
    player->engagedObject = &engaged;
    PLAYER_Process(instance);
    EXPECT_FLOAT_EQ(remap.keyboardStickMode, 30.0f);
    EXPECT_GT(remap.keyboardStickMode, kKeyboardStickRampMode);
    player->engagedObject = nullptr;
    PLAYER_Process(instance);
    EXPECT_FLOAT_EQ(remap.keyboardStickMode, 1.0f);
    gInputControllers[0] = controller;
}

TEST_F(PlayerFrame, TheStickAndInputFlagsOfTheFrame) {
    controller->axes[0].value = 1.0f;
    instance->rotation.z = 0.25f;
    PLAYER_Process(instance);
    const MoveStickFilter* f = player->MoveInput();
    ASSERT_NE(f, nullptr);
    EXPECT_FLOAT_EQ(f->magnitude, 1.0f);
    // The instance's rotation of 0.25 serves as the reference here, and the stick to the right
    // adds 1.5 pi.
    EXPECT_NEAR(f->wantedHeading, 0.25f + 1.5f * kPi, 1e-5f);
    // An instance that takes no input neither reads the stick nor queues.
    instance->flags |= 0x10;
    // The stick is now at rest while the filter still holds 1.0, so an unchanged magnitude proves
    // the axis was not read.
    controller->axes[0].value = 0.0f;
    PLAYER_Process(instance);
    EXPECT_FLOAT_EQ(player->MoveInput()->magnitude, 1.0f);
    instance->flags &= ~0x10u;
    // With flags3 0x10000 the frame queues event 0 in place of its input:
    // neither the buttons nor the stick are read.
    player->m_flags3 |= Player::kFlags3NoInputEvents;
    Action(54).state = kActionPressed;
    // Dispatched events are then traced to stderr, which is captured for this one frame.
    qel::SetTraceSwitch("player-event");
    testing::internal::CaptureStderr();
    PLAYER_Process(instance);
    const std::string dispatched = testing::internal::GetCapturedStderr();
    qel::SetTraceSwitch(nullptr);
    EXPECT_NE(dispatched.find("player 0 id 0 data 0"), std::string::npos) << dispatched;
    // Ids are traced in hex: action 54 is 0x36, so this would be its press event.
    EXPECT_EQ(dispatched.find("id 2000036"), std::string::npos) << dispatched;
    EXPECT_EQ(dispatched.find("id 1000000"), std::string::npos) << "no stick event: " << dispatched;
    EXPECT_FLOAT_EQ(player->MoveInput()->magnitude, 1.0f);
    player->m_flags3 &= ~Player::kFlags3NoInputEvents;
    PLAYER_Process(instance);
    EXPECT_EQ(player->MoveInput()->magnitude, 0.0f) << "read again once the flag is clear";
}

// The rope stick points along the filter's world heading and its length is the magnitude times the
// reach, so half a push gives half the reach. Its z stays 0.
TEST_F(PlayerFrame, TheRopeStickIsTheMoveStickInWorldAxes) {
    struct Case {
        float x, y, length;
    } cases[] = {
        {1.0f, 0.0f, kRopeStickReach},
        {0.0f, 1.0f, kRopeStickReach},
        {-0.5f, 0.0f, 0.5f * kRopeStickReach},
        {0.0f, 0.0f, 0.0f},   // at rest: no stick, whatever heading the filter keeps
    };
    for (const Case& c : cases) {
        controller->axes[0].value = c.x;
        controller->axes[1].value = c.y;
        PLAYER_Process(instance);
        const MoveStickFilter* f = player->MoveInput();
        ASSERT_NE(f, nullptr);
        const qel::Vector4& s = player->m_ropeStick;
        EXPECT_NEAR(std::sqrt(s.x * s.x + s.y * s.y), c.length, 1e-3f) << c.x << " " << c.y;
        EXPECT_EQ(s.z, 0.0f);
        if (c.length > 0.0f) {
            qel::Vector3 heading;
            qel::Vector3FromHeading(heading, f->stickWorldHeading);
            EXPECT_NEAR(s.x, heading.x * c.length, 1e-3f) << "along the stick's world heading";
            EXPECT_NEAR(s.y, heading.y * c.length, 1e-3f);
        }
    }
    // Sideways and forward sticks lie across each other in the world.
    controller->axes[0].value = 1.0f;
    controller->axes[1].value = 0.0f;
    PLAYER_Process(instance);
    // Copied by value, because the next frame overwrites the player's field.
    const qel::Vector4 side = player->m_ropeStick;
    controller->axes[0].value = 0.0f;
    controller->axes[1].value = 1.0f;
    PLAYER_Process(instance);
    const qel::Vector4 ahead = player->m_ropeStick;
    // Perpendicular vectors have a dot product of 0, whatever the reference heading is.
    EXPECT_NEAR(side.x * ahead.x + side.y * ahead.y, 0.0f, 1e-2f);
    // An instance that takes no input keeps the stick it had, as its filter does.
    instance->flags |= 0x10;
    controller->axes[1].value = 0.0f;
    PLAYER_Process(instance);
    EXPECT_FLOAT_EQ(player->m_ropeStick.x, ahead.x);
    EXPECT_FLOAT_EQ(player->m_ropeStick.y, ahead.y);
    instance->flags &= ~0x10u;
}

// DispatchEvent returns null once an event is used up. For 456 that happens with or without the
// flag, so the motion record is what tells the two apart: 5.0 is kept without it and reset to 0
// with it.
TEST_F(PlayerFrame, EventFourFiftySixReachesTheChainOnlyWithItsFlag) {
    // The player's own reaction to 456 resets its motion records: that shows
    // whether the event reached the chain (it is used up there either way).
    const PlayerEvent e{456, 0};
    player->motionRecords[0].values[0].x = 5.0f;
    player->m_flags3 &= ~Player::kFlags3Event456;
    EXPECT_EQ(player->DispatchEvent(e), nullptr);
    EXPECT_EQ(player->motionRecords[0].values[0].x, 5.0f);
    player->m_flags3 |= Player::kFlags3Event456;
    EXPECT_EQ(player->DispatchEvent(e), nullptr);
    EXPECT_EQ(player->motionRecords[0].values[0].x, 0.0f);
    // Event 300 is used by nothing here and comes back, which shows that null is not the answer to
    // every event.
    EXPECT_NE(player->DispatchEvent(PlayerEvent{300, 0}), nullptr);
}

// The first frame takes 4096 of the events and warns; the second takes the ten left over and stays
// under the cap.
TEST_F(PlayerFrame, OneFrameDispatchesAtMostItsCapAndTheRestWait) {
    for (int32_t i = 0; i < Player::kMaxEventsPerFrame + 10; ++i) player->m_messageEvents.Push(300, i);
    testing::internal::CaptureStderr();
    PLAYER_Process(instance);
    PLAYER_Process(instance);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(player->m_messageEvents.Empty());
    EXPECT_NE(err.find("more than 4096 events in one frame"), std::string::npos) << err;
    // The search starts one character past the first hit, so it finds a second warning if there is
    // one.
    EXPECT_EQ(err.find("events in one frame", err.find("events in one frame") + 1), std::string::npos)
        << "said once";
}

// The first call with box sizes creates two markup items and later calls reuse them, so the
// pointers must stay the same after the instance moves.
TEST_F(PlayerFrame, TheQueryBoxesAreMadeOnceThenMoved) {
    auto markup = std::make_unique<VQMarkupManager>();
    SetMarkupManager(markup.get());
    player->UpdateMarkupQueryBoxes();   // a stand-in has no player data: nothing
    EXPECT_EQ(player->m_queryBoxes[0], nullptr);
    const int16_t boxes[6] = {40, 80, 80, 120, 120, 80};
    instance->position = qel::Vector3(10.0f, 20.0f, 30.0f);
    player->UpdateMarkupQueryBoxes(boxes);
    MarkupItem* inner = player->m_queryBoxes[0];
    MarkupItem* outer = player->m_queryBoxes[1];
    ASSERT_NE(inner, nullptr);
    ASSERT_NE(outer, nullptr);
    instance->position = qel::Vector3(50.0f, 20.0f, 30.0f);
    player->UpdateMarkupQueryBoxes(boxes);
    EXPECT_EQ(player->m_queryBoxes[0], inner) << "moved, not made again";
    EXPECT_EQ(player->m_queryBoxes[1], outer);
    // Must come before the manager is unset and freed. TearDown calls Destroy again, so a second
    // call has to be harmless.
    PlayerManager::Destroy();   // the player hands its boxes back while the manager lives
    SetMarkupManager(nullptr);
}

}  // namespace
