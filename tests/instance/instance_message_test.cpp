// Messages and queries: resume before delivery, broadcasts by class mask, the
// default query answers and the default message handler.
#include "instance/messages/instance_message.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "anim/anim_component.h"
#include "instance/birth/instance_birth.h"
#include "instance/record/instance_pool.h"
#include "instance/record/instance_services.h"
#include "instance_test_support.h"

using instance_test::Log;
using qel::Vector3;

namespace {

// Logs each message as "id:message/data", so message 60 with data 2 to instance 1 reads "1:60/2".
// The answer 5 is a marker: seeing it come out of INSTANCE_PostMessage proves that the handler's
// own result is passed back.
uintptr_t Recording(Instance* instance, int32_t message, uintptr_t data) {
    Log().push_back(std::to_string(instance->introUniqueID) + ":" + std::to_string(message) + "/" +
                    std::to_string(data));
    return 5;
}

class Messages : public ::testing::Test {
protected:
    // The pool, the service hooks and the log are shared by the whole process, so each test starts
    // by emptying all three.
    void SetUp() override {
        INSTANCE_InitPool();
        INSTANCE_ClearServiceHooks();
        Log().clear();
    }
    void TearDown() override {
        // Components go before the pool is reset, while the records that point at them are still
        // intact. The list also holds instances made without a component, so Destroy is handed
        // null for those.
        for (Instance* i : made) AnimComponent::Destroy(i->anim), i->anim = nullptr;
        INSTANCE_ClearServiceHooks();
        INSTANCE_InitPool();
    }
    // Builds a bare record straight from the pool, with no object and no script. Every instance is
    // remembered in made so that TearDown can release its component.
    Instance* Make(uint32_t id, InstanceMessageHandler message = &Recording,
                   InstanceQueryHandler query = &INSTANCE_DefaultQuery, bool anim = false) {
        Instance* i = INSTANCE_Alloc();
        i->introUniqueID = id;
        i->messageHandler = message;
        i->queryHandler = query;
        if (anim) i->anim = AnimComponent::Create(1);
        made.push_back(i);
        return i;
    }
    std::vector<Instance*> made;
};

}  // namespace

TEST_F(Messages, SuspendedInstanceHearsResumedFirstAndGetsItsSwitchedOffStateBack) {
    Instance* i = Make(1);
    // Both bits are set, so the resume has a saved state to put back. The handler must hear
    // message 19 with data 0 before message 60, and the value returned is the handler's answer to
    // the posted message.
    i->flags |= kInstanceFlagSuspended | kInstanceFlagSwitchedOffSaved;
    EXPECT_EQ(INSTANCE_PostMessage(i, 60, 2), 5u);
    EXPECT_EQ(Log(), (std::vector<std::string>{"1:19/0", "1:60/2"}));
    EXPECT_EQ(i->flags & (kInstanceFlagSuspended | kInstanceFlagSwitchedOffSaved), 0u);
    EXPECT_NE(i->flags2 & kInstanceFlag2SwitchedOff, 0u);

    Log().clear();
    // The switched-off bit is still set from the first resume. Suspending again without the saved
    // bit shows that a resume overwrites that state instead of leaving it alone.
    i->flags |= kInstanceFlagSuspended;
    INSTANCE_PostMessage(i, 61, 0);
    EXPECT_EQ(Log().size(), 2u);
    EXPECT_EQ(i->flags2 & kInstanceFlag2SwitchedOff, 0u) << "resumed without the saved bit: switched on";

    Instance* silent = Make(2, nullptr);
    silent->flags |= kInstanceFlagSuspended;
    EXPECT_EQ(INSTANCE_PostMessage(silent, 60, 0), 0u);
    EXPECT_NE(silent->flags & kInstanceFlagSuspended, 0u) << "no handler: nothing is called, not even the resume";
}

TEST_F(Messages, BroadcastReachesInstancesWhoseClassMaskSharesABit) {
    Instance* a = Make(1);
    Make(2);
    Make(3, &Recording, nullptr);   // no query handler: answers 0
    // Instance 1 shares the mask too but is passed as the exception, and instance 3 has no query
    // handler to report a mask, which leaves instance 2.
    INSTANCE_BroadcastMessage(a, kClassMaskDefault, 70, 9);
    EXPECT_EQ(Log(), (std::vector<std::string>{"2:70/9"})) << "all but the excepted and the silent one";
    Log().clear();
    // No instance is excepted here, so the empty log can come from the mask alone.
    INSTANCE_BroadcastMessage(nullptr, 0, 70, 9);
    EXPECT_TRUE(Log().empty()) << "mask 0 reaches none";
}

TEST_F(Messages, DefaultQueryAnswers) {
    Instance* i = Make(1);
    i->position = Vector3(1, 2, 3);
    i->rotation = Vector3(0.5f, 0, 0);
    // These flag values are read back further down as the first word of the saved state.
    i->flags = 0x11;
    i->flags2 = 0;
    struct Case {
        int32_t query;
        uintptr_t answer;
    };
    // Plain number answers while flags2 is 0. Query 9999 stands for an unknown one and answers 0,
    // while 98 answers 1 here and turns to 0 once the flags2 bits below are set.
    for (const Case& c : {Case{1, 0x80000000u}, Case{98, 1}, Case{374, 0xFFFFFFFFu}, Case{376, 1}, Case{17, 0},
                          Case{23, 0}, Case{9999, 0}}) {
        EXPECT_EQ(INSTANCE_DefaultQuery(i, c.query), c.answer) << c.query;
    }
    // Vector queries answer with the address of three floats carried in the integer result, so the
    // caller has to know from the query id that a cast is due.
    const auto* position = reinterpret_cast<const float*>(INSTANCE_DefaultQuery(i, kQueryPosition));
    EXPECT_EQ(position[2], 3.0f);
    const auto* rotation = reinterpret_cast<const float*>(INSTANCE_DefaultQuery(i, kQueryRotation));
    EXPECT_EQ(rotation[0], 0.5f);
    const auto* zero = reinterpret_cast<const float*>(INSTANCE_DefaultQuery(i, kQueryZeroVector));
    EXPECT_EQ(zero[0] + zero[1] + zero[2], 0.0f);
    EXPECT_EQ(INSTANCE_DefaultQuery(i, kQueryFirstBoneMatrix), 0u) << "no bone matrices";
    // Query 95 is answered by the tagged variant alone; the plain default query gives 0 for the
    // same instance.
    EXPECT_EQ(INSTANCE_DefaultQueryWithTag(i, 95), 1u);
    EXPECT_EQ(INSTANCE_DefaultQuery(i, 95), 0u);

    i->flags2 = kInstanceFlag2SaveState | kInstanceFlag2Definition40000000;
    EXPECT_EQ(INSTANCE_DefaultQuery(i, 98), 0u);
    const auto* saved = reinterpret_cast<const InstanceScriptData*>(INSTANCE_DefaultQuery(i, kQuerySaveState));
    ASSERT_NE(saved, nullptr);
    // An assertion, not an expectation: the two words read next need all eight bytes. The layout
    // is flags first, then flags2, the same one kMsgRestoreState takes.
    ASSERT_EQ(saved->size, 8);
    const auto* words = reinterpret_cast<const uint32_t*>(saved->data);
    EXPECT_EQ(words[0], 0x11u);
    EXPECT_EQ(words[1], kInstanceFlag2SaveState | kInstanceFlag2Definition40000000);
}

TEST_F(Messages, DefaultMessageNeedsAnAnimationComponent) {
    Instance* still = Make(1, &INSTANCE_DefaultMessage);
    INSTANCE_PostMessage(still, kMsgSwitchOff, 1);
    EXPECT_EQ(still->flags, 0u) << "no animation component: no effect";

    Instance* i = Make(2, &INSTANCE_DefaultMessage, &INSTANCE_DefaultQuery, true);
    // Data 1 sets two bits in each word: 0x8000 and 0x200 in flags, 0x200000 and 0x100000 in
    // flags2. Data 0 takes all four away again.
    INSTANCE_PostMessage(i, kMsgSwitchOff, 1);
    EXPECT_EQ(i->flags, 0x8200u);
    EXPECT_EQ(i->flags2, 0x300000u);
    INSTANCE_PostMessage(i, kMsgSwitchOff, 0);
    EXPECT_EQ(i->flags | i->flags2, 0u);

    const uint32_t words[2] = {0x40, 0x2000};
    // The message data is the address of this record, which in turn points at words, so both must
    // stay alive until the post returns.
    const InstanceScriptData saved{8, reinterpret_cast<const uint8_t*>(words)};
    INSTANCE_PostMessage(i, kMsgRestoreState, reinterpret_cast<uintptr_t>(&saved));
    EXPECT_EQ(i->flags, 0x40u);
    EXPECT_EQ(i->flags2, 0x2000u);
    // Same words but a size of 4. Had the message been applied, flags would read 0x40 instead of
    // the 1 set just below.
    const InstanceScriptData shortState{4, reinterpret_cast<const uint8_t*>(words)};
    i->flags = 1;
    INSTANCE_PostMessage(i, kMsgRestoreState, reinterpret_cast<uintptr_t>(&shortState));
    EXPECT_EQ(i->flags, 1u) << "a state shorter than two words restores nothing";

    const InstancePlayAnimData play{0, 7, 1, 0, 2};
    // Static so that the lambda can write it without a capture. It stays at -1 if the hook is not
    // called and becomes -2 if the hook is called for a track other than 0.
    static int32_t mode = -1;
    InstanceServiceHooks hooks;
    hooks.setAnimPlayMode = [](Instance*, int32_t track, int32_t m) { mode = track == 0 ? m : -2; };
    INSTANCE_SetServiceHooks(hooks);
    INSTANCE_PostMessage(i, kMsgPlayAnim, reinterpret_cast<uintptr_t>(&play));
    EXPECT_EQ(INSTANCE_DefaultQuery(i, kQueryTrack0Anim), 7u);
    EXPECT_EQ(mode, 2);
}

TEST_F(Messages, RemoveRequestOf256OrMoreBecomesAKill) {
    static std::vector<std::pair<int32_t, uintptr_t>> filtered;
    // A static list outlives the test body, so entries from a repeated run have to be dropped
    // first.
    filtered.clear();
    InstanceServiceHooks hooks;
    hooks.handleFlagMessages = [](Instance*, int32_t id, uintptr_t data) -> uintptr_t {
        filtered.emplace_back(id, data);
        return 0;
    };
    INSTANCE_SetServiceHooks(hooks);
    Instance* i = Make(1, &INSTANCE_DefaultMessage, &INSTANCE_DefaultQuery, true);
    // 300 is at least 256, so it goes out as kMsgKill with 300 - 256 = 44. The hook just records
    // it, which leaves the killed bit clear and the instance usable for the second half.
    INSTANCE_PostMessage(i, kMsgRemoveRequest, 300);
    ASSERT_EQ(filtered.size(), 1u);
    EXPECT_EQ(filtered[0], (std::pair<int32_t, uintptr_t>{kMsgKill, 44}));
    EXPECT_EQ(i->flags & kInstanceFlagKilled, 0u);

    INSTANCE_PostMessage(i, kMsgRemoveRequest, 12);
    EXPECT_NE(i->flags & kInstanceFlagKilled, 0u) << "below 256 removes the instance";
    EXPECT_NE(i->flags & kInstanceFlagDying, 0u);
}

TEST_F(Messages, PlayAnimFromObjectPlaysTheSourceEntryAtItsSpeedOnTheFirstSection) {
    instance_test::TestObject object;
    ObjectAnimEntry entries[2] = {{1, 11, {}, 1.0f}, {1, 42, {}, 2.0f}};
    auto* anims = static_cast<ObjectAnimEntry*>(instance_test::ArenaZeroed(sizeof entries));
    std::memcpy(anims, entries, sizeof entries);
    // The object's list is reached through a 32-bit reference, so the entries are copied into
    // arena memory instead of being referenced on the stack.
    object.def->anims = qel::Ref32<ObjectAnimEntry>(anims);
    object.def->animCount = 2;
    Instance* source = Make(1);
    source->object = &object.entry;
    Instance* target = Make(2, &Recording, &INSTANCE_DefaultQuery, true);

    // Entry 1 has speed 2.0 and the call asks for 0.5, so the playback rate checked below is 2.0 *
    // 0.5 = 1.0. The entry comes from the source's object; the target has none of its own.
    ASSERT_TRUE(INSTANCE_PlayAnimFromObject(target, source, 1, 5.0f, 0.5f, 2));
    AnimProcessor* p = target->anim->GetProcessor(0);
    const AnimSection* first = p->GetSection(0);
    EXPECT_EQ(first->animIndex, 1) << "the list entry, not its animation id";
    EXPECT_EQ(first->param1, 2);
    EXPECT_EQ(first->param2, 0);
    EXPECT_FLOAT_EQ(first->currentTime, 5.0f);
    EXPECT_FLOAT_EQ(p->GetPlaybackRate(), 1.0f);
    EXPECT_EQ(p->GetSection(1)->playState, 0u);
    ASSERT_TRUE(INSTANCE_PlayAnimFromObject(target, source, 0, 0.0f, 1.0f, 9));
    EXPECT_EQ(first->param1, 0) << "an unknown blend set-up takes the first";

    // No such entry, no object, no processor: nothing plays.
    for (int32_t bad : {-1, 2, 1 << 20}) EXPECT_FALSE(INSTANCE_PlayAnimFromObject(target, source, bad, 0, 1, 0)) << bad;
    EXPECT_FALSE(INSTANCE_PlayAnimFromObject(target, Make(3), 0, 0, 1, 0));
    EXPECT_FALSE(INSTANCE_PlayAnimFromObject(Make(4), source, 0, 0, 1, 0));
    EXPECT_FALSE(INSTANCE_PlayAnimFromObject(nullptr, source, 0, 0, 1, 0));
    // The refused calls left the section as the last successful call set it, at entry 0.
    EXPECT_EQ(first->animIndex, 0);
    qel::GetDefaultAllocator()->Free(anims);
}
