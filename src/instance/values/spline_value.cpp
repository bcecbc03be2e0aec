#include "instance/values/spline_value.h"

#include <new>
#include <utility>
#include <vector>

#include "core/memory/arena.h"
#include "instance/record/instance.h"
#include "instance/birth/spline_player.h"
#include "instance/values/value_owner.h"
#include "script/native_args.h"
#include "script/script_values.h"

using qel::ArgI;
using qel::ArgRef;
using qel::Ref32;
using qel::ResultB;
using qel::ResultI;
using qel::ScriptObject;

SplineAnimPlayer* NtSpline_GetPlayer(const NtSpline* value) {
    Instance* instance = value != nullptr ? VALUE_InstanceFromId(value->instanceId) : nullptr;
    return instance != nullptr ? INSTANCE_GetSplinePlayer(instance) : nullptr;
}

void NtSplineSequence::Update(float) {
    if (!m_running) return;
    Instance* instance = VALUE_InstanceFromId(m_instanceId);
    const SplineAnimPlayer* player = instance != nullptr ? INSTANCE_GetSplinePlayer(instance) : nullptr;
    if (m_target == -1) {
        if (player == nullptr || (player->flags & kSplineMoving) == 0) m_running = false;
        return;
    }
    const int32_t frame = player != nullptr ? player->GetFrame() : 0;
    if (frame == m_target) m_running = false;
}

namespace {

using Rows = std::vector<std::pair<uint32_t, uint32_t>>;

const NtSpline* Self(ScriptObject* self) { return reinterpret_cast<const NtSpline*>(self); }
SplineAnimPlayer* Player(ScriptObject* self) { return NtSpline_GetPlayer(Self(self)); }

uint32_t LinkOf(const NtSpline* value) {
    return qel::ArenaContains(value) ? qel::ArenaOffsetOf(value) : 0;
}

void PlayClip(SplineAnimPlayer* player, int32_t style, int32_t start, int32_t end) {
    if (player == nullptr) return;
    player->SetPlayStyle(style);
    if (end == -1) {
        // A clip from the start to the end means "keep the clip there is".
        if (start == 0) return;
        end = player->GetFrameCount();
    }
    player->SetClipRange(start, end);
}

void GetFrameCount(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    const SplineAnimPlayer* p = Player(self);
    ResultI(result, p != nullptr ? p->GetFrameCount() : 0);
}
void GetFrame(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    const SplineAnimPlayer* p = Player(self);
    ResultI(result, p != nullptr ? p->GetFrame() : 0);
}
void SetFrame(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (SplineAnimPlayer* p = Player(self)) p->SetFrame(ArgI(argc, args, 0));
}
void GetPlayStyle(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    const SplineAnimPlayer* p = Player(self);
    ResultI(result, p != nullptr ? p->GetPlayStyle() : -1);
}
void PlayClipNative(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    PlayClip(Player(self), ArgI(argc, args, 0), ArgI(argc, args, 1), ArgI(argc, args, 2));
}
void Play(ScriptObject* self, int32_t, const uint32_t*, Ref32<void>) {
    if (SplineAnimPlayer* p = Player(self)) p->Start();
}
void StopNative(ScriptObject* self, int32_t, const uint32_t*, Ref32<void>) {
    if (SplineAnimPlayer* p = Player(self)) p->Stop();
}
void IsPlaying(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    const SplineAnimPlayer* p = Player(self);
    ResultB(result, p != nullptr && (p->flags & kSplineMoving) != 0);
}
void PlayToFrame(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    SplineAnimPlayer* p = Player(self);
    if (p == nullptr) return;
    const int32_t target = ArgI(argc, args, 0);
    const int32_t direction = ArgI(argc, args, 1);
    if (direction == 0) {
        p->RunToFrame(target);
        return;
    }
    if (p->data == nullptr) return;
    const int32_t current = p->GetFrame();
    if (current == target) {
        p->SetFrame(target);
        p->Stop();
        return;
    }
    p->flags |= kSplineRunToTarget;
    p->targetFrame = static_cast<int16_t>(target);
    p->Start();
    // The player announces a direction change for any value other than its
    // current 1 or -1, so only those two are handed on.
    p->SetDirection(direction < 0 ? -1 : 1);
    // Behind the current frame in the asked direction: loop round to reach it.
    if ((direction == 1 && target < current) || (direction != 1 && target > current)) p->SetPlayStyle(2);
}
void GetDirection(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    const SplineAnimPlayer* p = Player(self);
    ResultI(result, p == nullptr ? 0 : (p->flags & kSplineBackwards) ? -1 : 1);
}
void SetDirection(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (SplineAnimPlayer* p = Player(self)) p->SetDirection(ArgI(argc, args, 0) < 0 ? -1 : 1);
}
void GetRepeatCount(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    const SplineAnimPlayer* p = Player(self);
    ResultI(result, p != nullptr ? p->repeatCount : 0);
}
void SetRepeatCount(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (SplineAnimPlayer* p = Player(self)) p->repeatCount = static_cast<int16_t>(ArgI(argc, args, 0));
}
void PlayLoop(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    PlayClip(Player(self), 2, ArgI(argc, args, 0), ArgI(argc, args, 1));
}
void PlayRepeat(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    SplineAnimPlayer* p = Player(self);
    if (p == nullptr) return;
    PlayClip(p, 3, ArgI(argc, args, 1), ArgI(argc, args, 2));
    p->repeatCount = static_cast<int16_t>(ArgI(argc, args, 0));
}
void PlayOnce(ScriptObject* self, int32_t, const uint32_t*, Ref32<void>) {
    if (SplineAnimPlayer* p = Player(self)) p->SetPlayStyle(1);
}
void PlayBackAndForth(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    PlayClip(Player(self), 4, ArgI(argc, args, 0), ArgI(argc, args, 1));
}
void IsClipped(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    const SplineAnimPlayer* p = Player(self);
    ResultB(result, p != nullptr && (p->flags & kSplineClipRange) != 0);
}
void ClearClip(ScriptObject* self, int32_t, const uint32_t*, Ref32<void>) {
    if (SplineAnimPlayer* p = Player(self)) p->flags &= static_cast<uint16_t>(~kSplineClipRange);
}
void AddFrameMarker(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    SplineAnimPlayer* p = Player(self);
    if (p == nullptr) return;
    SplineFrameRange range;
    range.first = static_cast<int16_t>(ArgI(argc, args, 0));
    range.last = static_cast<int16_t>(ArgI(argc, args, 1));
    p->markers.Insert(ArgI(argc, args, 2), range);
}
void HasFrameMarker(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const SplineAnimPlayer* p = Player(self);
    ResultB(result, p != nullptr && p->markers.Find(ArgI(argc, args, 0)) != nullptr);
}
void RemoveFrameMarker(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (SplineAnimPlayer* p = Player(self)) p->markers.Erase(ArgI(argc, args, 0));
}
// Latent calls name no object: the compiled row passes the value as the first
// argument. A direct call gives the value as self and only the frame.
qel::ScriptSequence* WaitUntilStopped(ScriptObject* self, int32_t argc, const uint32_t* args) {
    const NtSpline* value = argc >= 1 ? ArgRef<const NtSpline>(argc, args, 0) : Self(self);
    return new NtSplineSequence(value != nullptr ? value->instanceId : 0, -1);
}
qel::ScriptSequence* WaitForFrame(ScriptObject* self, int32_t argc, const uint32_t* args) {
    const bool valueFirst = argc >= 2;
    const NtSpline* value = valueFirst ? ArgRef<const NtSpline>(argc, args, 0) : Self(self);
    const int32_t frame = ArgI(argc, args, valueFirst ? 1 : 0);
    return new NtSplineSequence(value != nullptr ? value->instanceId : 0, frame);
}
void Equals(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const NtSpline* other = ArgRef<const NtSpline>(argc, args, 0);
    const NtSpline* value = Self(self);
    if (other == nullptr || value == nullptr) return;
    ResultB(result, value->instanceId == other->instanceId);
}

class NtSpline_ScriptType : public qel::NativeValueType<NtSpline> {
public:
    using NativeValueType::NativeValueType;
    const Rows& Natives() const override {
        static const Rows rows = [] {
            Rows r;
            const qel::ImmediateNative immediates[] = {
                GetFrameCount, GetFrame,         SetFrame,     GetPlayStyle,   PlayClipNative, Play,
                StopNative,    IsPlaying,        PlayToFrame,  GetDirection,   SetDirection,   GetRepeatCount,
                SetRepeatCount, PlayLoop,        PlayRepeat,   PlayOnce,       PlayBackAndForth, IsClipped,
                ClearClip,     AddFrameMarker,   HasFrameMarker, RemoveFrameMarker};
            uint32_t row = 0;
            for (qel::ImmediateNative f : immediates) r.emplace_back(row++, qel::RegisterNativeFunction(f));
            r.emplace_back(22, qel::RegisterNativeFunction(WaitUntilStopped));
            r.emplace_back(23, qel::RegisterNativeFunction(WaitForFrame));
            r.emplace_back(24, qel::RegisterNativeFunction(Equals));
            return r;
        }();
        return rows;
    }
    void ConstructValue(void* address, const void*) override { new (address) NtSpline{0, 0}; }
    void DestructValue(void* address) override {
        // The player's events must never carry a value that is gone.
        const auto* value = static_cast<const NtSpline*>(address);
        SplineAnimPlayer* player = NtSpline_GetPlayer(value);
        const uint32_t link = LinkOf(value);
        if (player != nullptr && link != 0 && static_cast<uint32_t>(player->eventArg) == link) player->eventArg = 0;
    }
    void CopyValue(void* destination, const void* source) override {
        if (source == nullptr || destination == source) return;
        static_cast<NtSpline*>(destination)->instanceId = static_cast<const NtSpline*>(source)->instanceId;
    }
    void StartMember(void* address, ScriptObject* owner, qel::ScriptFunctionEntry*) override {
        auto* value = static_cast<NtSpline*>(address);
        value->instanceId = VALUE_InstanceId(VALUE_StartOwnerInstance(owner, "Spline"));
        SplineAnimPlayer* player = NtSpline_GetPlayer(value);
        if (player != nullptr && player->eventArg == 0) player->eventArg = static_cast<int32_t>(LinkOf(value));
    }
};

}  // namespace

qel::NativeScriptType* INSTANCE_CreateSplineValueType(const qel::NativeTypeRow& row) {
    return new NtSpline_ScriptType(row);
}
