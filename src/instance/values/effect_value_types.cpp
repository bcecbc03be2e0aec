/*
 * Gives scripts two native types: an effect value that plays instructions on its owner's instance,
 * and a stateless handle on screen-wide state. StartMember binds an effect value to its instance
 * and ConstructValue finds its instructions. Each play then runs them under a fresh serial, and
 * FindRunning later looks for that serial as a tag in the global list of active effects, which is
 * how stopping, waiting and querying reach the right effect. The global natives work on fade
 * channels, render state, the override kept here and a table of hooks that may be null. Bind ties
 * each native to its row number.
 */
#include "instance/values/effect_value_types.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <vector>

#include "core/debug/debug_channels.h"
#include "core/fade/fade_channel.h"
#include "core/tracker/game_tracker.h"
#include "data/stream/level_record.h"
#include "data/stream/stream_signals.h"
#include "data/stream/stream_unit.h"
#include "instance/record/instance.h"
#include "render/layer/area_blend.h"
#include "render/layer/unit_environment.h"
#include "render/layer/fx_instance.h"
#include "script/script_dispatcher.h"
#include "render/layer/overlay_state.h"
#include "render/layer/render_layer.h"
#include "render/layer/unit_environment.h"
#include "script/native_args.h"
#include "script/script_data.h"
#include "script/script_exec.h"
#include "script/script_type.h"
#include "script/script_values.h"

using qel::ArgB;
using qel::ArgF;
using qel::ArgI;
using qel::Ref32;
using qel::ResultB;
using qel::ResultI;
using qel::ScriptObject;

namespace {


// The descriptor starts this many bytes past the pointer the initial data holds.
constexpr uint32_t kDescriptorSkip = 12;
// What a descriptor must at least hold to be handed on: one instruction header.
constexpr uint32_t kDescriptorMinimum = 4;
constexpr int32_t kNoSegment = 255;
// The channel FadeOut and FadeIn share; Fade lets the script name the channel itself.
constexpr int32_t kFadeChannel = 1;
// Turns the hooks' frame counts into the whole seconds that scripts read.
constexpr int32_t kFramesPerSecond = 30;

// Shared by all effect values, so two values do not get the same serial until the 32-bit counter
// wraps.
uint32_t s_serialCounter = 0;
// Read by OverrideEnvironment each time it runs. It keeps the last accepted values after the
// callback is removed, so its content does not tell whether an override is in force.
GlobalEnvironmentOverride s_override{};

// For these natives the self pointer is the address of the value's own storage, not a real script
// object, so nothing virtual may be called through it before this cast.
NtEffect* EffectOf(ScriptObject* self) { return reinterpret_cast<NtEffect*>(self); }

// The first running effect instance of the value's latest play, or null.
FXInstance* FindRunning(const NtEffect* value) {
    // A value that has not played yet must not match a tagged effect whose tag happens to be 0.
    if (value->serial == 0) return nullptr;
    for (FXInstance* e = gActiveEffects; e != nullptr; e = e->next)
        if (e->active != 0 && e->tagged != 0 && static_cast<uint32_t>(e->tag) == value->serial) return e;
    return nullptr;
}

// --- effect natives ------------------------------------------------------------

void EffectEquals(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result) {
    // The argument points at another effect value, and its first word is that value's instance id.
    // Equality therefore means "same instance", whatever the descriptors are, and an unbound value
    // equals nothing.
    const auto* other = qel::ArgRef<uint32_t>(argc, args, 0);
    const NtEffect* value = EffectOf(self);
    ResultB(result, value != nullptr && other != nullptr && value->instance != 0 && value->instance == *other);
}

// The play must come before the sequence is made, because the sequence copies the value and needs
// the new serial in its copy. If the effect was already running, the play changes nothing and the
// script waits for the running one.
qel::ScriptSequence* PlayEffectAndWait(ScriptObject* self, int32_t, const uint32_t*) {
    NtEffect* value = EffectOf(self);
    if (value == nullptr) return nullptr;
    NtEffect_Play(value);
    return new NtEffectSequence(*value);
}

void PlayEffect(ScriptObject* self, int32_t, const uint32_t*, Ref32<void>) {
    if (NtEffect* value = EffectOf(self)) NtEffect_Play(value);
}

void StopEffect(ScriptObject* self, int32_t, const uint32_t*, Ref32<void>) {
    if (NtEffect* value = EffectOf(self)) NtEffect_Stop(value, false);
}

void KillEffect(ScriptObject* self, int32_t, const uint32_t*, Ref32<void>) {
    if (NtEffect* value = EffectOf(self)) NtEffect_Stop(value, true);
}

// Waits for the play that is current now: a later play gives the value a new serial, but the copy
// in the sequence keeps the old one.
qel::ScriptSequence* WaitForEffect(ScriptObject* self, int32_t, const uint32_t*) {
    const NtEffect* value = EffectOf(self);
    return value != nullptr ? new NtEffectSequence(*value) : nullptr;
}

void IsEffectPlaying(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    NtEffect* value = EffectOf(self);
    ResultB(result, value != nullptr && NtEffect_IsPlaying(value));
}

// --- globaleffect natives ---------------------------------------------------------

// Natives whose only effect is on state nothing reads.
void NoEffect(ScriptObject*, int32_t, const uint32_t*, Ref32<void>) {}

// Positive frames fade towards 0, the others towards 100 over the negated
// count (INT_MIN, which has no negation, saturates).
void Fade(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) {
    const int32_t channel = ArgI(argc, args, 0);
    const int32_t frames = ArgI(argc, args, 1);
    // A count of 30 fades to 0 over 30 frames, -30 fades to 100 over 30 frames, and 0 goes to 100
    // over 0 frames.
    if (frames > 0) {
        FadeChannel_Start(channel, 0, frames, 0);
    } else {
        FadeChannel_Start(channel, 100, frames == INT_MIN ? INT_MAX : -frames, 0);
    }
}

void FadeOut(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) {
    // Zero or negative counts become a one-frame fade.
    const int32_t frames = std::max(ArgI(argc, args, 0), 1);
    QEL_DPRINTF(g_dcScriptCritical, "NtGlobalEffect::FadeOut called over %d frames\n", frames);
    FadeChannel_Start(kFadeChannel, 100, frames, 0);
}

void FadeIn(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) {
    const int32_t frames = std::max(ArgI(argc, args, 0), 1);
    QEL_DPRINTF(g_dcScriptCritical, "NtGlobalEffect::FadeIn called over %d frames\n", frames);
    FadeChannel_Start(kFadeChannel, 0, frames, 0);
}

void ResetEnvironmentBlend(ScriptObject*, int32_t, const uint32_t*, Ref32<void>) {
    ClearWeightedRenderQueue();
    ClearDataBlendSlots();
    // After the clearing, the current unit's level is activated again at full weight; with no such
    // unit or level, only the clearing takes place.
    const StreamUnit* unit = STREAM_GetStreamUnitWithID(gGT.currentUnitId);
    const LevelRecord* level = unit != nullptr ? unit->level : nullptr;
    // The unit's own environment entry, when it has one in use.
    if (level != nullptr) STREAM_ActivateLevelAreaBlend(level, level->unitId, 1.0f);
}

// Replaced as a whole by GLOBALEFFECT_SetAmbienceHooks. Each native tests its own entry, so a
// partly filled table works.
GlobalEffectAmbienceHooks s_ambience;

void SetAmbienceLevel(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (s_ambience.setModeA != nullptr) s_ambience.setModeA(qel::ScriptFloatToInt(ArgF(argc, args, 0)));
}

void SetFlashAmbienceLevel(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (s_ambience.setModeB != nullptr) s_ambience.setModeB(qel::ScriptFloatToInt(ArgF(argc, args, 0)));
}

// The hook takes seconds, while the getters below receive frames from theirs, which is why only
// they convert.
void SetFlashInterval(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (s_ambience.setFlashInterval != nullptr) s_ambience.setFlashInterval(ArgI(argc, args, 0), ArgI(argc, args, 1));
}

void GetFlashIntervalMin(ScriptObject*, int32_t, const uint32_t*, Ref32<void> result) {
    // The integer division drops the rest: 95 frames read as 3 seconds.
    ResultI(result, s_ambience.flashIntervalMin != nullptr ? s_ambience.flashIntervalMin() / kFramesPerSecond : 0);
}

void GetFlashIntervalMax(ScriptObject*, int32_t, const uint32_t*, Ref32<void> result) {
    ResultI(result, s_ambience.flashIntervalMax != nullptr ? s_ambience.flashIntervalMax() / kFramesPerSecond : 0);
}

// Forces the script's fog into every view's environment blend: both fog
// colour copies and the fog start and end.
void OverrideEnvironment(EnvironmentBlendResult& result) {
    std::copy(s_override.colour, s_override.colour + 3, result.environmentFogColour);
    std::copy(s_override.colour, s_override.colour + 3, result.deviceFogColour);
    result.fogStart = s_override.nearDistance;
    result.fogEnd = s_override.farDistance;
}

void SetEnvironmentOverride(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) {
    const float nearDistance = ArgF(argc, args, 3);
    const float farDistance = ArgF(argc, args, 4);
    // Distances that are equal or reversed remove the override: near 100 with far 100 clears the
    // callback and leaves s_override as it was.
    if (!(nearDistance < farDistance)) {   // also NaN
        SetEnvironmentCallback(nullptr);
        return;
    }
    // Filled before the callback is installed, so the callback does not run on the values of an
    // earlier override.
    s_override = GlobalEnvironmentOverride{{ArgF(argc, args, 0), ArgF(argc, args, 1), ArgF(argc, args, 2)},
                                           nearDistance, farDistance};
    SetEnvironmentCallback(&OverrideEnvironment);
}

void ShowOverlay(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) {
    // The script says whether to show, the renderer whether to suppress, hence the negation.
    RENDER_SetOverlaySuppressed(!ArgB(argc, args, 0));
}

}  // namespace

// --- effect -------------------------------------------------------------------

uint32_t NtEffect_NextSerial() {
    // After 0xFFFFFFFF the first increment wraps to 0 and the second gives 1.
    if (++s_serialCounter == 0) ++s_serialCounter;   // 0 is "no play"
    return s_serialCounter;
}

bool NtEffect_IsPlaying(NtEffect* value) {
    // The idle flag spares the walk over the active effects until the next play clears it.
    if (value == nullptr || value->idle != 0) return false;
    // Once the instance is gone the effect counts as ended, even if a tagged entry is still
    // listed.
    if (VALUE_InstanceFromId(value->instance) != nullptr && FindRunning(value) != nullptr) return true;
    value->idle = 1;
    return false;
}

void NtEffect_Play(NtEffect* value) {
    Instance* instance = value != nullptr ? VALUE_InstanceFromId(value->instance) : nullptr;
    if (instance == nullptr) {
        QEL_DPRINTF(g_dcScriptCritical, "Effect played by a value that is not bound to an instance\n");
        return;
    }
    if (value->descriptor.IsNull()) return;   // nothing to play
    // A play while the last one still runs is dropped, so the value keeps a serial that matches
    // the running effect.
    if (value->idle == 0 && NtEffect_IsPlaying(value)) return;
    // Both fields are set before the instructions run, since the serial is passed along as their
    // tag. If they start nothing, the next NtEffect_IsPlaying finds no match and sets idle again.
    value->idle = 0;
    value->serial = NtEffect_NextSerial();
    FX_RunObjectInstruction(instance, instance->object, nullptr, value->descriptor.Get(), nullptr, 0, kNoSegment, 1,
                            value->serial, 0, nullptr);
}

void NtEffect_Stop(NtEffect* value, bool kill) {
    if (value == nullptr) return;
    // Set before the early returns, so the value counts as stopped even without an instance. An
    // effect that is still ending gently no longer blocks a new play either.
    value->idle = 1;
    if (VALUE_InstanceFromId(value->instance) == nullptr) return;
    FXInstance* effect = FindRunning(value);
    if (effect == nullptr) return;
    if (kill) {
        effect->Stop();
    } else {
        FX_EndGently(effect);
    }
}

void FX_EndGently(FXInstance* effect) {
    if (effect != nullptr) effect->Finish();
}

namespace qel {

bool NtEffect_ScriptType::Bind(ScriptType* type) {
    NativeScriptType::Bind(type);
    // Built on the first bind and reused by later ones. The numbers are function rows of the
    // script type, so they must agree with the compiled scripts.
    static const qel::NativeRows rows = qel::MakeNativeRows({
        {0, EffectEquals},
        {1, PlayEffectAndWait},
        {2, PlayEffect},
        {3, StopEffect},
        {4, KillEffect},
        {5, WaitForEffect},
        {6, IsEffectPlaying}});
    BindNativeRows(this, rows);
    return true;
}

void NtEffect_ScriptType::ConstructValue(void* address, const void* source) {
    // Instance and serial start cleared: storage may hold another value's
    // words, and a stop must not find that value's effect.
    auto* value = new (address) NtEffect{0, Ref32<const uint8_t>(), 1, 0};
    // Without a readable source the descriptor stays null, and NtEffect_Play then returns without
    // starting anything.
    if (source == nullptr || !ScriptType::LiveImageHolds(source, 4)) return;
    uint32_t word = 0;
    // Copied bytewise, so the source need not be aligned.
    std::memcpy(&word, source, 4);
    const auto* record = static_cast<const uint8_t*>(ArenaPointer(word));
    // The skip and the smallest instruction header must both fit: 12 + 4 = 16 bytes inside a
    // loaded image.
    if (record == nullptr || !ScriptType::LiveImageHolds(record, kDescriptorSkip + kDescriptorMinimum)) return;
    value->descriptor = record + kDescriptorSkip;
}

// The copy takes the serial and instance too, so both values then refer to the same running
// effect.
void NtEffect_ScriptType::CopyValue(void* destination, const void* source) {
    if (source != nullptr && destination != source) std::memmove(destination, source, sizeof(NtEffect));
}

void NtEffect_ScriptType::StartMember(void* address, ScriptObject* owner, ScriptFunctionEntry*) {
    auto* value = static_cast<NtEffect*>(address);
    // Only an owner derived from NsInstance has an instance to play on; with another owner the id
    // stays 0 and each play is refused with a log line.
    if (const auto* object = dynamic_cast<const NsInstance*>(owner)) {
        value->instance = VALUE_InstanceId(object->m_instance);
        return;
    }
    value->instance = 0;
    QEL_DPRINTF(g_dcScriptCritical,
                "Effect data can only be instantiated in a script that derives from native script Instance\n");
}

bool NtGlobalEffect_ScriptType::Bind(ScriptType* type) {
    NativeScriptType::Bind(type);
    static const qel::NativeRows rows = qel::MakeNativeRows({
        {0, NoEffect},
        {1, NoEffect},
        {2, NoEffect},
        {3, NoEffect},
        {4, Fade},
        {5, FadeOut},
        {6, FadeIn},
        {7, ResetEnvironmentBlend},
        {8, SetAmbienceLevel},
        {9, NoEffect},
        {10, NoEffect},
        {11, SetFlashAmbienceLevel},
        {12, SetFlashInterval},
        {13, GetFlashIntervalMin},
        {14, GetFlashIntervalMax},
        {15, SetEnvironmentOverride},
        {16, NoEffect},
        {17, ShowOverlay}});
    BindNativeRows(this, rows);
    return true;
}

}  // namespace qel

qel::NativeScriptType* INSTANCE_MakeEffectType(const qel::NativeTypeRow& row) {
    return new qel::NtEffect_ScriptType(row);
}

qel::NativeScriptType* INSTANCE_MakeGlobalEffectType(const qel::NativeTypeRow& row) {
    return new qel::NtGlobalEffect_ScriptType(row);
}

const GlobalEnvironmentOverride& GLOBALEFFECT_GetEnvironmentOverride() { return s_override; }

// Copies the whole table, so a null entry in the new one also takes away a hook set earlier.
void GLOBALEFFECT_SetAmbienceHooks(const GlobalEffectAmbienceHooks& hooks) { s_ambience = hooks; }
const GlobalEffectAmbienceHooks& GLOBALEFFECT_GetAmbienceHooks() { return s_ambience; }
