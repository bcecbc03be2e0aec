// A small enemy for the state tests: the demo enemy's object with a
// two-entry animation list and three requests in its animation table
// (0 loops entry 0, 1 plays entry 1 once, 2 holds no animation), idle and
// posture records in its first component set, an animation processor, a
// test-owned clock and a helper to run the enemy's state frame.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ai/enemy_data_block.h"
#include "ai/enemy_fixture.h"
#include "ai/enemy_patrol_path.h"
#include "ai/state/enemy_state_machine.h"
#include "anim/anim_component.h"
#include "anim/anim_request.h"
#include "datagen/animation_writer.h"
#include "data/objects/object_tracker.h"
#include "datagen/demo_enemy.h"
#include "instance/record/instance.h"

namespace enemy_body {

inline constexpr AnimRef kLoop{kAnimPlayRequest, 0};
inline constexpr AnimRef kOnce{kAnimPlayRequest, 1};
inline constexpr AnimRef kEmpty{kAnimPlayRequest, 2};
inline constexpr AnimRef kNone{kAnimPlayRequest, kAnimRefNone};

inline EnemyWeightedAnimEntry Entry(AnimRef anim, uint32_t weight, int16_t duration, bool interruptible = true) {
    EnemyWeightedAnimEntry e{};
    e.anim = anim;
    e.weight = weight;
    e.duration = duration;
    e.durationValid = duration >= 0 ? 1 : 0;
    e.interruptible = interruptible ? 1 : 0;
    return e;
}

// A turn set with the pairs asked for: 45, 90 and 180 each set or not.
inline TurnAnimSet Turns(bool with45, bool with90, bool with180) {
    TurnAnimSet set{kNone, kNone, kNone, kNone, kNone, kNone};
    if (with45) set.left45 = set.right45 = kOnce;
    if (with90) set.left90 = set.right90 = kOnce;
    if (with180) set.left180 = set.right180 = kOnce;
    return set;
}

inline datagen::ObjectDefinitionSpec BodyDefinition(const std::vector<EnemyWeightedAnimEntry>& idle,
                                                    uint32_t faceTarget = 0) {
    datagen::ObjectDefinitionSpec spec = datagen::DemoEnemyDefinition();
    spec.animCount = 2;
    spec.animIds = {datagen::kDemoTurnAnimationId, datagen::kDemoTurnAnimationId};
    datagen::ObjectDefinitionSpec::AnimRequestSpec loop;
    loop.record.playMode = kAnimPlayLoop;
    loop.entries = {AnimRequestListEntry{0, 1, 0}};
    datagen::ObjectDefinitionSpec::AnimRequestSpec once;
    once.entries = {AnimRequestListEntry{1, 1, 0}};
    datagen::ObjectDefinitionSpec::AnimRequestSpec empty;
    spec.animRequests = {loop, once, empty};
    datagen::EnemyComponentSetSpec::IdleAnims anims;
    anims.record.faceTarget = faceTarget;
    anims.record.animatedSet = Turns(false, true, false);
    anims.record.minAnimatedDegrees = 45;
    anims.record.turnRate = 10;
    anims.entries = idle;
    spec.enemyData->sets[0].idleAnims = anims;
    spec.enemyData->sets[0].posture = EnemyPostureRecord{kOnce, 0, kLoop, {}, 0.0f};
    return spec;
}

// While it lives, entry 1 of the enemy objects' animation lists (what
// request 1, kOnce, plays) has `clip` as its animation record; no other
// entry has one.
class EntryOneClip {
public:
    explicit EntryOneClip(const AnimationData* clip) : m_saved(ANIM_GetInstanceHooks()) {
        s_clip = clip;
        AnimInstanceHooks hooks = m_saved;
        hooks.getObjectAnim = [](const void*, uint16_t entry) -> const AnimationData* {
            return entry == 1 ? s_clip : nullptr;
        };
        hooks.instanceObject = [](const Instance* i) -> const void* { return i->object->objectData; };
        ANIM_SetInstanceHooks(hooks);
    }
    ~EntryOneClip() { ANIM_SetInstanceHooks(m_saved); }
    EntryOneClip(const EntryOneClip&) = delete;
    EntryOneClip& operator=(const EntryOneClip&) = delete;

private:
    static inline const AnimationData* s_clip = nullptr;
    AnimInstanceHooks m_saved;
};

class BodyTest : public ::testing::Test {
protected:
    explicit BodyTest(const std::vector<EnemyWeightedAnimEntry>& idle = {Entry(kLoop, 1, -1)})
        : object(BodyDefinition(idle)), enemy((INSTANCE_InitPool(), object)) {
        enemy.instance->anim = AnimComponent::Create(1, enemy.instance);
        m_start = g_enemyTime;
        Machine().lastUpdateTime = g_enemyTime;
        block().selector.current = object.Set(0);
    }
    ~BodyTest() override {
        for (int32_t layer = 0; layer < EnemyStateMachine::kLayers; ++layer) {
            Machine().current[layer] = nullptr;
            Machine().pending[layer] = nullptr;
        }
        AnimComponent::Destroy(enemy.instance->anim);
        enemy.instance->anim = nullptr;
        // A waypoint a test selected stays claimed in the shared claim list
        // (the enemy's teardown is not run): later tests start without it.
        ReleasePatrolPointClaims(enemy.instance);
        g_enemyTime = m_start;
    }

    EnemyDataBlock& block() { return *enemy.block; }
    EnemyStateMachine& Machine() { return enemy.block->stateMachine; }
    EnemyBehaviorTreeContext& Context() { return enemy.block->behaviorContext; }
    EnemyAnimDriver::Processor& Slot0() { return enemy.block->animDriver.processors[0]; }

    bool Request(const char* name, const EnemyStateSwitchRequest* payload = nullptr,
                 int32_t mode = EnemyStateMachine::kReplace) {
        return Machine().RequestStateByName(enemy.instance, Context(), name, payload, mode);
    }
    template <class T>
    bool RequestWith(const char* name, const T& payload, int32_t mode = EnemyStateMachine::kReplace) {
        const EnemyStateSwitchRequest request = EnemyStateSwitchRequestFor(payload);
        return Request(name, &request, mode);
    }
    void Apply() { Machine().ApplyPendingSwitches(enemy.instance, Context()); }
    // The states' steps of one enemy frame.
    void Frame() {
        Apply();
        Machine().BeginUpdate(enemy.instance, Context());
        Machine().EndUpdate(enemy.instance, Context());
    }
    bool Message(int32_t id, uintptr_t data = 0) {
        return Machine().HandleMessage(enemy.instance, Context(), EnemyMessage{nullptr, id, data});
    }
    void Advance(float units) { g_enemyTime.Add(units); }
    // What was asked of slot 0 since the last call, then forgotten.
    AnimRef Played() {
        const AnimRef played{static_cast<uint16_t>(Slot0().pending.kind), static_cast<uint16_t>(Slot0().pending.animation)};
        Slot0().pending = EnemyAnimDriver::Request{};
        block().animDriver.flags = 0;
        return played;
    }
    bool Ended() {
        const bool ended = (Context().flags & kBehaviorStateEnded) != 0;
        Context().flags &= ~(kBehaviorStateEnded | kBehaviorExitLatched | kBehaviorStateEndedFlag);
        return ended;
    }
    bool Released() const { return (enemy.block->stateMachine.layerFlags[0] & EnemyStateMachine::kLayerReleased) != 0; }

    EnemyTestObject object;
    EnemyTestInstance enemy;
    GameTime m_start{};
    EnemyLineCapture capture;
};

}  // namespace enemy_body

inline bool operator==(const AnimRef& a, const AnimRef& b) { return a.kind == b.kind && a.id == b.id; }
