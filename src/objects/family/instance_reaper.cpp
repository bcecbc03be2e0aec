// The instance reaper (family 46) and the stick-steered object (family 24).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "core/math/vector.h"
#include "core/memory/allocator.h"
#include "core/tracker/game_tracker.h"
#include "input/input_controller.h"
#include "instance/model/anim_graph_holder.h"
#include "instance/record/instance.h"
#include "instance/birth/instance_kill.h"
#include "instance/record/instance_pool.h"
#include "objects/family/object_anim.h"
#include "objects/family/object_data_ref.h"
#include "objects/family/object_family.h"
#include "objects/family/object_state.h"
#include "objects/small/small_families.h"
#include "objects/small/spawner.h"
#include "objects/family/state_object.h"

namespace {
namespace reaperfam {

constexpr int32_t kMsgPrune = 496;
constexpr int32_t kMsgPause = 497;
constexpr int32_t kMsgResume = 499;
constexpr int32_t kQueryCount = 364;
constexpr float kStepPerFrameUnit = 0.033f;   // a frame unit (1/30 s) in seconds, as the family counts it
constexpr uint32_t kSteerFrozenFlag = 0x2000;
constexpr uint32_t kSteerInstanceFlag = 0x80000000u;
constexpr uint32_t kButtonPressedBit = 0x10;
constexpr float kPi = 3.14159265358979f;

bool TearingDown(const Instance* instance) { return (instance->flags & kInstanceFlagTearingDown) != 0; }

// Brings an angle into -pi to pi by whole turns. A difference of 1.5 pi becomes -0.5 pi, which
// makes a turn take the shorter way round.
float Wrap(float a) {
    while (a > kPi) a -= 2.0f * kPi;
    while (a < -kPi) a += 2.0f * kPi;
    return a;
}

// The reaper's settings: its intro's override record, when it lies whole in
// its unit's data.
const ReaperSettings* SettingsOf(const Instance* instance) {
    if (instance->overrides == nullptr) return nullptr;
    // The record's place is checked before the pointer is typed. A null result is a normal case
    // for the callers: the prune message then does nothing and the countdown restarts from its
    // default.
    const SectionSpan span = INSTANCE_GetUnitData(instance->birthUnitID);
    if (span.begin == 0 || !span.Holds(qel::ArenaOffsetOf(instance->overrides), 1, sizeof(ReaperSettings), 4))
        return nullptr;
    return static_cast<const ReaperSettings*>(instance->overrides);
}

// ---- the steered object's graph ----
void GraphEvent(Instance* instance, int32_t event) {
    // An instance without a graph holder or a root node drops the event silently.
    auto* holder = static_cast<AnimGraphHolder*>(instance->animGraph);
    if (holder != nullptr && holder->player.root != nullptr)
        holder->player.root->HandleMessage(instance, event, 0, nullptr);
}
void GraphInput(Instance* instance, int32_t input, float value) {
    auto* holder = static_cast<AnimGraphHolder*>(instance->animGraph);
    // The index is checked against the variable table's size before it is used, so an input
    // outside the table writes nothing.
    if (holder == nullptr || input < 0 || input >= kAnimGraphVariables) return;
    AnimSocketValue& v = holder->player.variables[input].value;
    v.type = kAnimValueFloat;
    v.SetFloat(0, value);
}
// Both members start as the built-in functions, and STEER_SetGraphHooks puts those back for a null
// member. STEER_Process relies on this and calls both without a null check.
SteerGraphHooks s_graph{&GraphEvent, &GraphInput};

const SteerObjectData* SteerData(const Instance* instance) {
    const auto* data = static_cast<const SteerObjectData*>(instance->objectData);
    // The typed pointer is only handed out when the whole record fits in the object's data; until
    // then it is not read.
    return OBJDATA_Contains(instance, data, sizeof(SteerObjectData)) ? data : nullptr;
}

SteerRecord* SteerOf(const Instance* instance) {
    // The family data pointer is untyped, so the family and the state mark must both agree before
    // it is read as a steer record.
    if (instance == nullptr || !INSTANCE_HasFamily(instance, kFamilySteered) || !(instance->familyMarks & kFamilyMarkState))
        return nullptr;
    return static_cast<SteerRecord*>(instance->familyData);
}

}  // namespace reaperfam
}  // namespace

// ---- instance reaper ---------------------------------------------------------------

ReaperRecord* REAPER_Get(const Instance* instance) {
    // The gate for each use of the record here: a null instance, another family or a missing state
    // mark gives null, and callers must expect that.
    if (instance == nullptr || !INSTANCE_HasFamily(instance, kFamilyReaper) || !(instance->familyMarks & kFamilyMarkState))
        return nullptr;
    return static_cast<ReaperRecord*>(instance->familyData);
}

// Serves both set-up and removal, chosen by the tearing-down flag. A set-up call on an instance
// that already has family data changes nothing.
void REAPER_Init(Instance* instance, GameTracker*) {
    using namespace reaperfam;
    if (instance == nullptr) return;
    if (TearingDown(instance)) {
        ReaperRecord* record = REAPER_Get(instance);
        if (record == nullptr) return;
        // The instance lets go of the record before it is destroyed, so a lookup from here on
        // cannot return freed memory. The destructor is called by hand because the record was
        // built in allocator memory, and Free takes only the raw block.
        instance->familyData = nullptr;
        PHYSOBJ_MarkStateUserData(instance, false);
        record->~ReaperRecord();
        qel::GetDefaultAllocator()->Free(record);
        return;
    }
    if (instance->familyData != nullptr) return;
    void* block = qel::GetDefaultAllocator()->Alloc(sizeof(ReaperRecord), qel::kMemTagMisc);
    if (block == nullptr) return;
    auto* record = ::new (block) ReaperRecord{};
    record->owner = instance;
    record->objectData = instance->objectData;
    record->settings = SettingsOf(instance);
    INSTANCE_EnsureExtraBlock(instance);
    instance->familyData = record;
    PHYSOBJ_MarkStateUserData(instance, true);
    instance->flags |= kReaperInstanceFlag;
    // The state change comes last because the state function finds its record through REAPER_Get,
    // which needs the family data in place.
    ObjState::ChangeState(instance, &REAPER_StateFunction, 0);
}

// Kills watched instances that are too far from the camera and closes the gaps in the list. With
// entries A, gone, C, the third moves to index 1 and the count becomes 2.
void REAPER_Prune(ReaperRecord* record) {
    if (record == nullptr) return;
    // Kept entries move down over removed ones: each is looked at once.
    int32_t kept = 0;
    for (int32_t i = 0; i < record->watched.Count(); ++i) {
        Instance* watched = record->watched[i].Get();
        // A handle that no longer resolves is dropped from the list without a kill.
        if (watched == nullptr) continue;
        const int32_t range = (watched->flags & kInstanceFlagNearRange) ? watched->nearRange : watched->farRange;
        const float limit = static_cast<float>(range);
        // The stored distance is squared, so the range is squared too: range 50 kills beyond 2500.
        // A range of 0 or less exempts the instance from the distance test.
        if (range > 0 && watched->cameraDistanceSquared > limit * limit) {
            INSTANCE_Kill(watched);
            continue;
        }
        if (kept != i) record->watched[kept] = record->watched[i];
        ++kept;
    }
    // The count is cut only after the loop, since the loop still reads entries up to the old
    // count.
    record->watched.SetCountInPlace(kept);
}

void REAPER_Process(Instance* instance) {
    using namespace reaperfam;
    ReaperRecord* record = REAPER_Get(instance);
    if (record == nullptr) return;
    // Frame time is in 1/30 s units, so a frame of 2 units steps the clocks by 0.066 s.
    const float step = gGT.frameTime * kStepPerFrameUnit;
    // The countdown stands still while nothing is watched, and goes on from where it stopped once
    // the list has entries.
    if (!record->watched.IsEmpty()) {
        record->countdown -= step;
        if (record->countdown <= 0.0f) {
            REAPER_Prune(record);
            // The countdown is set afresh, not added to, so time past zero is not carried into the
            // next interval.
            record->countdown = record->settings != nullptr ? record->settings->interval : kReaperFirstCountdown;
        }
    }
    // Pausing holds only this timer; the pruning above goes on. The last step may leave the timer
    // slightly below zero, where it stays.
    if (!record->paused && record->timer > 0.0f) record->timer -= step;
}

uintptr_t REAPER_StateFunction(Instance* instance, ObjStateMessage* message) {
    using namespace reaperfam;
    ReaperRecord* record = REAPER_Get(instance);
    // Without a record or a message, the message pointer itself is returned; the messages handled
    // below return 0.
    if (record == nullptr || message == nullptr) return reinterpret_cast<uintptr_t>(message);
    switch (message->id) {
    case kObjStateMessageEnter:
    case kObjStateMessageLeave: return 0;
    case kMsgPrune:
        // This prune does not wait for the countdown and does not restart it. It runs only once
        // the list has reached the limit: with a limit of 20, 19 entries are left alone.
        if (record->settings != nullptr && record->watched.Count() >= record->settings->limit) REAPER_Prune(record);
        return 0;
    case kMsgPause:
        record->paused = 1;
        instance->flags |= kReaperPausedFlag;
        return 0;
    case kMsgResume:
        record->paused = 0;
        instance->flags &= ~kReaperPausedFlag;
        return 0;
    default: return INSTANCE_HandleFlagMessages(instance, message);
    }
}

uintptr_t REAPER_Query(Instance* instance, int32_t query) {
    using namespace reaperfam;
    if (query == kQueryCount) {
        // The count is the raw list length, so it can include instances that have gone since the
        // last prune.
        const ReaperRecord* record = REAPER_Get(instance);
        return record != nullptr ? static_cast<uintptr_t>(record->watched.Count()) : 0;
    }
    return STATEOBJ_Query(instance, query);
}

// ---- stick-steered object --------------------------------------------------------------

void STEER_SetGraphHooks(const SteerGraphHooks& hooks) {
    reaperfam::s_graph = hooks;
    if (reaperfam::s_graph.event == nullptr) reaperfam::s_graph.event = &reaperfam::GraphEvent;
    if (reaperfam::s_graph.input == nullptr) reaperfam::s_graph.input = &reaperfam::GraphInput;
}

void STEER_Init(Instance* instance, GameTracker*) {
    using namespace reaperfam;
    if (instance == nullptr) return;
    if (TearingDown(instance)) {
        if (SteerRecord* record = SteerOf(instance)) {
            // As with the reaper, the pointer is cleared before the block is freed, so SteerOf
            // cannot return a freed record.
            instance->familyData = nullptr;
            PHYSOBJ_MarkStateUserData(instance, false);
            qel::GetDefaultAllocator()->Free(record);
        }
        return;
    }
    if (instance->familyData != nullptr) return;
    void* block = qel::GetDefaultAllocator()->Alloc(sizeof(SteerRecord), qel::kMemTagMisc);
    if (block == nullptr) return;
    std::memset(block, 0, sizeof(SteerRecord));
    ::new (block) SteerRecord{};
    INSTANCE_EnsureExtraBlock(instance);
    instance->familyData = block;
    PHYSOBJ_MarkStateUserData(instance, true);
}

void STEER_Process(Instance* instance) {
    using namespace reaperfam;
    SteerRecord* record = SteerOf(instance);
    const SteerObjectData* data = SteerData(instance);
    const InputController* pad = gInputControllers[0];
    // Axes 0 and 1 are both read below, so a pad with fewer than two is ignored, and the animation
    // is then not updated here either.
    if (record == nullptr || data == nullptr || pad == nullptr || pad->axisCount < 2) return;
    const float x = pad->GetAxisValue(0), y = pad->GetAxisValue(1);
    const float magnitude = std::sqrt(x * x + y * y);
    // Starting from the present heading makes the turn input 0 when the stick rests in the dead
    // zone.
    float target = instance->rotation.z;
    if (magnitude > kSteerDeadZone) {
        // Turns the stick's angle into a heading: pushed along +y (0, 1) it gives 0, along +x (1,
        // 0) it gives pi / 2.
        target = Wrap(kPi / 2.0f - std::atan2(y, x));
        // The difference is wrapped before it is clamped. From heading 3.0 to -3.0 it is -6.0,
        // which wraps to about 0.28, so the object crosses pi instead of turning almost a full
        // circle back.
        const float turn = Wrap(target - instance->rotation.z);
        const float most = gGT.frameTime * kSteerTurnRate;
        instance->rotation.z = Wrap(instance->rotation.z + std::clamp(turn, -most, most));
        s_graph.event(instance, data->moveEvent);
    } else {
        s_graph.event(instance, data->idleEvent);
    }
    // The button count is tested first so that the transition is only asked for a button the pad
    // has.
    if (pad->buttonCount > kSteerToggleButton &&
        (pad->GetButtonTransition(kSteerToggleButton) & static_cast<int32_t>(kButtonPressedBit))) {
        // The event is chosen from the state before the flip, so the first press sends the
        // toggle-on event.
        s_graph.event(instance, record->toggled ? data->toggleOffEvent : data->toggleOnEvent);
        record->toggled = record->toggled ? 0 : 1;
    }
    if (pad->buttonCount > kSteerSecondButton &&
        (pad->GetButtonTransition(kSteerSecondButton) & static_cast<int32_t>(kButtonPressedBit)))
        s_graph.event(instance, data->secondEvent);
    // The turn still left after this frame's step, as a share of pi and with the sign of heading
    // minus target. At heading 0.1 with target 1.571 it is about -0.47.
    s_graph.input(instance, kSteerInputTurn, std::clamp(Wrap(instance->rotation.z - target) / kPi, -1.0f, 1.0f));
    // A diagonal of (1, 1) has length 1.41, so the magnitude is cut to 1.
    s_graph.input(instance, kSteerInputMagnitude, std::clamp(magnitude, 0.0f, 1.0f));
    // The update comes after the events and inputs, so it runs with this frame's values.
    INSTANCE_UpdateAnimation(instance);
}

uintptr_t STEER_Query(Instance* instance, int32_t query) {
    using namespace reaperfam;
    SteerRecord* record = SteerOf(instance);
    // Answered before the record check, so it gives 32 even when no record exists.
    if (query == 1) return 32;
    if (record == nullptr) return 0;
    if (query == 47) {
        // Queries 47 and 49 act as commands: they set or clear a flag on the record and one on the
        // instance together, and return 0.
        record->flags |= kSteerFrozenFlag;
        instance->flags |= kSteerInstanceFlag;
    } else if (query == 49) {
        record->flags &= ~kSteerFrozenFlag;
        instance->flags &= ~kSteerInstanceFlag;
    }
    return 0;
}
