// Level sound triggers: when each kind fires, repeatability, the actions on
// the marker's sounds and the global byte variables, and re-arming.
#include "sound/sound_triggers.h"

#include <gtest/gtest.h>

#include <string>

#include "core/debug/debug_channel.h"
#include "core/memory/allocator.h"
#include "core/util/global_byte_vars.h"
#include "data/stream/level_record.h"
#include "sound/sound_owner.h"
#include "sound/sound_system_fixture.h"
#include "sound/sound_system.h"

namespace {

// Gives count elements set to T{}, so fields that the fixture does not fill start from their
// defaults. TearDown returns the blocks with Free and runs no destructor, so T must not need one.
template <class T>
T* ArenaArray(size_t count) {
    auto* p = static_cast<T*>(qel::GetDefaultAllocator()->Alloc(sizeof(T) * count, qel::kMemTagMisc));
    for (size_t i = 0; i < count; ++i) p[i] = T{};
    return p;
}

// The kind sits in the lowest bits of the flags and needs no shift; the action is shifted above
// it, so the two can be joined with |.
constexpr uint32_t Kind(uint32_t kind) { return kind; }
constexpr uint32_t Action(uint32_t action) { return action << kTriggerActionShift; }

// One marker at (100, 0, 0) with two sounds (ids 21, 22) and one trigger over
// both, of radius 10, in a level of its own.
class Trigger : public ::testing::Test {
protected:
    // As a member it is built before SetUp and destroyed after TearDown, so the sound system is
    // there for the whole life of the owners.
    ScopedSoundSystem sounds{21, 22};
    void SetUp() override {
        // Owners, byte variables and the listener are global, so each test resets them. The
        // listener at the origin is 100 away from the marker, well outside the radius of 10.
        SOUND_StopAllOwners();
        ClearGlobalByteVars();
        SOUND_SetListenerPosition(qel::Vector3(0, 0, 0));
        level = ArenaArray<LevelRecord>(1);
        marker = ArenaArray<LevelSoundMarker>(1);
        trigger = ArenaArray<LevelSoundTrigger>(1);
        indices = ArenaArray<int32_t>(2);
        ids = ArenaArray<int32_t>(2);
        slots = ArenaArray<LevelSoundHandleSlot>(2);
        // The trigger lists places in the marker's sound list, not sound ids: 0 leads to 21 and 1
        // leads to 22.
        indices[0] = 0;
        indices[1] = 1;
        ids[0] = 21;
        ids[1] = 22;
        marker->position[0] = 100.0f;
        marker->soundCount = 2;
        // These references do not own anything; the fixture keeps the plain pointers and frees the
        // arrays itself.
        marker->soundIds = qel::Ref32<int32_t>(ids);
        marker->handles = qel::Ref32<LevelSoundHandleSlot>(slots);
        marker->triggerCount = 1;
        marker->triggers = qel::Ref32<LevelSoundTrigger>(trigger);
        trigger->radius = 10.0f;
        trigger->soundCount = 2;
        trigger->sounds = qel::Ref32<int32_t>(indices);
        // SOUND_RearmLevelTriggers is given the level, so it reaches the trigger through this
        // list, while the frame update is given the marker directly.
        level->soundMarkers.count = 1;
        level->soundMarkers.first = qel::Ref32<LevelSoundMarker>(marker);
    }
    void TearDown() override {
        // The owners started from these records are stopped before the memory is freed.
        SOUND_StopAllOwners();
        for (void* p : {static_cast<void*>(level), static_cast<void*>(marker), static_cast<void*>(trigger),
                        static_cast<void*>(indices), static_cast<void*>(ids), static_cast<void*>(slots)})
            qel::GetDefaultAllocator()->Free(p);
    }
    // Runs one frame with the listener at x and reports whether variable 9 grew.
    bool FrameAt(float x) {
        // The trigger sees the listener only through its global position, so that is set before
        // the update. Counting must have been called first, since its action is what changes
        // variable 9.
        SOUND_SetListenerPosition(qel::Vector3(x, 0, 0));
        const uint8_t before = GetGlobalByteVar(9);
        SOUND_UpdateMarkerTriggers(marker);
        return GetGlobalByteVar(9) != before;
    }
    // Prepares the trigger to add 1 to variable 9 whenever it fires. Flags and state are assigned
    // whole, which also drops kTriggerArmed and the fire count left by an earlier case.
    void Counting(uint32_t kind, bool repeatable) {
        trigger->flags = Kind(kind) | Action(3);
        // The low byte is the variable and the high byte the operand, here 0x0109.
        trigger->stopParameter = 9 | 1 << 8;   // variable 9 += 1
        trigger->state = repeatable ? kTriggerRepeatable : 0;
    }

    LevelRecord* level = nullptr;
    LevelSoundMarker* marker = nullptr;
    LevelSoundTrigger* trigger = nullptr;
    int32_t* indices = nullptr;
    int32_t* ids = nullptr;
    LevelSoundHandleSlot* slots = nullptr;
};

// Global because the sink is a plain function with no context argument to carry a string.
std::string g_log;
void Capture(const qel::DebugChannel*, const char* text) { g_log += text; }

}  // namespace

// The repeatable bit does not make kind 0 fire again; only re-arming does. The listener moves into
// and out of the radius in between to show that distance plays no part.
TEST_F(Trigger, KindZeroFiresOncePerArming) {
    Counting(0, true);
    EXPECT_TRUE(FrameAt(500.0f)) << "fires on its first frame wherever the listener is";
    EXPECT_FALSE(FrameAt(100.0f));
    EXPECT_FALSE(FrameAt(500.0f));
    SOUND_RearmLevelTriggers(level);
    EXPECT_TRUE(FrameAt(500.0f));
    EXPECT_FALSE(FrameAt(500.0f));
}

// The listener is inside the radius on the very first frame, so no crossing has happened.
// Re-arming after each case makes the next FrameAt a first frame again.
TEST_F(Trigger, EnterFiresWhenTheUnitLoadsAroundTheListenerLeaveDoesNot) {
    struct Case {
        uint32_t kind;
        bool firstFrame;
    } cases[] = {{2, true}, {6, false}, {4, false}};   // kind 6 acts as enter only when crossing
    for (const Case& c : cases) {
        Counting(c.kind, true);
        EXPECT_EQ(FrameAt(100.0f), c.firstFrame) << c.kind;
        SOUND_RearmLevelTriggers(level);
    }
}

// Each case walks the same path and compares frame by frame. Leaving needs an earlier frame
// inside, so kind 4 stays quiet on frame 0 although the listener is outside, and first fires on
// frame 2.
TEST_F(Trigger, CrossingsFireByDirectionAndRepeatability) {
    struct Case {
        uint32_t kind;
        bool repeatable;
        // Frames outside, in, out, in, out: which fired.
        bool fired[5];
    } cases[] = {
        {2, false, {false, true, false, false, false}},
        {2, true, {false, true, false, true, false}},
        {6, true, {false, true, false, true, false}},
        {4, false, {false, false, true, false, false}},
        {4, true, {false, false, true, false, true}},
    };
    // 500 is 400 away from the marker and thus outside. 100 is at the marker and 105 is 5 away,
    // both inside the radius of 10.
    const float path[5] = {500.0f, 100.0f, 500.0f, 105.0f, 500.0f};
    for (const Case& c : cases) {
        Counting(c.kind, c.repeatable);
        for (int i = 0; i < 5; ++i) EXPECT_EQ(FrameAt(path[i]), c.fired[i]) << "kind " << c.kind << " frame " << i;
        SOUND_RearmLevelTriggers(level);
        // Re-arming alone is not relied on here: this also clears the repeatable bit and the fire
        // count.
        trigger->state = 0;
    }
}

TEST_F(Trigger, FireCountNeverReadsZeroAgain) {
    Counting(2, true);
    // The count has six bits and starts at its maximum, 63. One more would wrap to 0, which would
    // look like a trigger that never fired, so it goes on at 1.
    trigger->state = kTriggerRepeatable | 0x3Fu << kTriggerFireCountShift;
    trigger->flags |= kTriggerArmed;
    EXPECT_TRUE(FrameAt(100.0f));
    EXPECT_EQ((trigger->state >> kTriggerFireCountShift) & 0x3F, 1u);
}

TEST_F(Trigger, PlayStartsOnlySoundsThatAreNotAliveAndStopUsesItsParameter) {
    // Kind 0 with action 0, the play action, so the first update fires wherever the listener is.
    trigger->flags = Action(0);
    SOUND_UpdateMarkerTriggers(marker);
    EXPECT_EQ(SOUND_GetLiveOwnerCount(), 2);
    // A slot keeps the owner and a serial. Unpacking gives a handle whose Get returns null once
    // that owner is gone.
    SoundHandle first = SOUND_UnpackHandle(SoundHandlePacked{slots[0].owner, slots[0].serial});
    ASSERT_NE(first.Get(), nullptr);
    EXPECT_EQ(first.Get()->resource, 21);
    EXPECT_EQ(first.Get()->position.x, 100.0f);

    // Runs the action directly, past the distance and repeat rules, so the rest of the test sees
    // nothing but the action.
    SOUND_RunTriggerAction(marker, trigger);
    EXPECT_EQ(SOUND_GetLiveOwnerCount(), 2) << "a live sound is not restarted";
    EXPECT_EQ(SOUND_UnpackHandle(SoundHandlePacked{slots[0].owner, slots[0].serial}).Get(), first.Get());

    // Only the second sound is released, and the update with zero time clears it away. The count
    // coming back to 2 shows that one sound was started and the live one was left alone.
    SOUND_UnpackHandle(SoundHandlePacked{slots[1].owner, slots[1].serial}).Release();
    SOUND_UpdateOwners(0.0f);
    SOUND_RunTriggerAction(marker, trigger);
    EXPECT_EQ(SOUND_GetLiveOwnerCount(), 2) << "a dead one is started again";

    trigger->flags = Action(1);
    trigger->stopParameter = 0x0305;   // no command: the sounds play on
    qel::SoundOwner* owner = first.Get();
    SOUND_RunTriggerAction(marker, trigger);
    // The stop parameter reaches the owner whole, with both of its bytes.
    EXPECT_EQ(owner->lastCommand, 0x0305);
    SOUND_UpdateOwners(0.0f);
    EXPECT_EQ(SOUND_GetLiveOwnerCount(), 2);
    trigger->stopParameter = 6;        // the kill
    SOUND_RunTriggerAction(marker, trigger);
    // The command is carried out by the owner update, so the count is read after it.
    SOUND_UpdateOwners(0.0f);
    EXPECT_EQ(SOUND_GetLiveOwnerCount(), 0);
    // A further stop finds dead handles. It sends nothing to them and sets the slot's owner back
    // to 0, its empty value.
    SOUND_RunTriggerAction(marker, trigger);
    EXPECT_EQ(slots[0].owner, 0u) << "a dead handle is dropped";
}

TEST_F(Trigger, VariableActionsWrapAsBytesAndUnknownActionsAreLogged) {
    // Action 2 stores the operand, so 250 becomes 3. Action 3 adds: 250 + 10 = 260, less 256 is 4.
    // Action 4 subtracts: 5 - 10 = -5, which as a byte is 251.
    struct Case {
        uint32_t action;
        uint8_t start;
        uint8_t operand;
        uint8_t result;
    } cases[] = {{2, 250, 3, 3}, {3, 250, 10, 4}, {4, 5, 10, 251}};
    for (const Case& c : cases) {
        SetGlobalByteVar(7, c.start);
        trigger->flags = Action(c.action);
        trigger->stopParameter = static_cast<uint16_t>(7 | c.operand << 8);
        SOUND_RunTriggerAction(marker, trigger);
        EXPECT_EQ(GetGlobalByteVar(7), c.result) << c.action;
    }
    // The sink and the threshold are global. Both are saved, and both are put back before the
    // check.
    const qel::DebugSink previous = qel::SetDebugSink(&Capture);
    const int32_t threshold = qel::GetDebugLogThreshold();
    qel::SetDebugLogThreshold(100);
    g_log.clear();
    trigger->flags = Action(7);
    SOUND_RunTriggerAction(marker, trigger);
    qel::SetDebugLogThreshold(threshold);
    qel::SetDebugSink(previous);
    EXPECT_NE(g_log.find("Unknown Trigger Action 7 at 100.000000, 0.000000, 0.000000"), std::string::npos) << g_log;
}
