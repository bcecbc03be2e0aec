/*
 * Gives scripts control of global world state: time scales, reverb, screen colour, enemy AI and
 * tracked instances, plus a group of debug-draw calls. The natives read their untyped argument
 * words by index and pass them on to the system concerned. The debug colour is the one value kept
 * per script object: a native stores it on the object's native part, and the shape natives read it
 * back from there. GameWorldNatives registers the functions once and pairs each with its row, and
 * PLAYER_RegisterGameBaseNatives offers that table under the class name NsGameBase.
 */
#include "game/player/game_world_natives.h"

#include "ai/instance_proximity_list.h"
#include "ai/enemy_services.h"
#include "core/tracker/game_tracker.h"
#include "game/player/player_manager.h"
#include "game/player/time_scales.h"
#include "instance/record/checkpoint_debug_draw.h"
#include "instance/birth/instance_kill.h"
#include "instance/record/instance_pool.h"
#include "render/layer/screen_colour.h"
#include "script/core_base.h"
#include "script/native_args.h"
#include "script/native_classes.h"
#include "script/script_object.h"
#include "sound/sound_system.h"

namespace qel {

namespace {

// Writes the scale directly, with no player request and no ramp, unlike the request natives
// further down.
void SetSecondTimeScale(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) {
    TIME_SetScale(kTimeScaleSecond, ArgF(argc, args, 0));
}
void SetFirstTimeScale(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) {
    TIME_SetScale(kTimeScaleFirst, ArgF(argc, args, 0));
}
void SetReverb(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) {
    SOUND_SetReverb(ArgI(argc, args, 0), ArgF(argc, args, 1));
}

// With the player: the request table's script entry, which the player code
// ramps into the scale; without one the scale the native names is ramped
// directly, so both scales still end at 1 once requests are gone.
void RequestTimeScale(int32_t which, int32_t argc, const uint32_t* args) {
    const float scale = ArgF(argc, args, 0);
    // The duration matters only when the player's request table does not take the request. An
    // accepted request carries the scale and the current game time, but not these seconds.
    const float seconds = ArgF(argc, args, 1);
    const int32_t player = ArgI(argc, args, 2);
    if (PLAYER_SetScaleRequest(player, kScaleRequestScript, which, scale, gGT.gameTimeMs)) return;
    // The ramp length is in milliseconds to match the game clock, so 0.5 seconds from the script
    // becomes 500.
    TIME_RampScale(which, scale, seconds * 1000.0f, gGT.gameTimeMs);
}
void RequestFirstTimeScale(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) {
    RequestTimeScale(kTimeScaleFirst, argc, args);
}
void RequestSecondTimeScale(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) {
    RequestTimeScale(kTimeScaleSecond, argc, args);
}

void BlendScreenColour(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) {
    RENDER_BlendScreenColour(ArgI(argc, args, 0), ArgF(argc, args, 1), ArgF(argc, args, 2), ArgF(argc, args, 3),
                             ArgF(argc, args, 4));
}
void SetScreenColourOverride(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) {
    RENDER_SetScreenColourOverride(ArgF(argc, args, 0), ArgF(argc, args, 1), ArgF(argc, args, 2));
}
void ClearScreenColourOverride(ScriptObject*, int32_t, const uint32_t*, Ref32<void>) {
    RENDER_ClearScreenColourOverride();
}
void SetEnemyAIEnabled(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) {
    // The flag has the opposite sense to the argument: true clears it and false sets it.
    const bool enable = ArgB(argc, args, 0);
    // The switch changes before the enemies hear of it.
    if (enable) gGT.stateFlags &= ~kStateFlagEnemiesPuppeted;
    else gGT.stateFlags |= kStateFlagEnemiesPuppeted;
    // The payload of message 12 is inverted in the same way, 0 for enabled and 1 for disabled.
    // Without a proximity list the flag still changes and no message is sent.
    if (InstanceProximityList* enemies = InstanceProximityList::Get()) enemies->BroadcastMessage(nullptr, 12, enable ? 0u : 1u);
}
void KillTrackedInstances(ScriptObject*, int32_t, const uint32_t*, Ref32<void>) { TrackedInstances_KillAll(); }

// Debug drawing: the calls only make sure the holder exists.
uint32_t FirstWordOf(int32_t argc, const uint32_t* args, int32_t i) {
    // A reference that resolves to null reads as 0, which the callers take as "nothing given".
    const auto* value = ArgRef<uint32_t>(argc, args, i);
    return value ? *value : 0;
}
void DebugDrawWithInt(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (ArgWord(argc, args, 1) != 0) DPCheckptsHolder::Get();
}
void DebugDrawAtReference(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (FirstWordOf(argc, args, 1) != 0) DPCheckptsHolder::Get();
}
void DebugDrawBetween(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (ArgWord(argc, args, 0) != 0 || ArgWord(argc, args, 1) != 0) DPCheckptsHolder::Get();
}
void DebugDrawBetweenReferences(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (FirstWordOf(argc, args, 0) != 0 || ArgWord(argc, args, 1) != 0) DPCheckptsHolder::Get();
}
void DebugDrawInstance(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (FirstWordOf(argc, args, 0) != 0) DPCheckptsHolder::Get();
}
void DebugAttachInstance(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) {
    const uint32_t id = FirstWordOf(argc, args, 0);
    // An id of 0 skips the lookup, and an id that finds no instance leaves the holder untouched.
    if (id != 0 && INSTANCE_FindByIntroUniqueID(id) != nullptr) DPCheckptsHolder::Get();
}
void EnsureDebugDrawHolder(ScriptObject*, int32_t, const uint32_t*, Ref32<void>) { DPCheckptsHolder::Get(); }

NeGameBase* ProxyOf(ScriptObject* self) {
    // The downcast is unchecked, so self must belong to a class whose native part is an
    // NeGameBase. A null self, or one with no native part, gives null.
    return self ? static_cast<NeGameBase*>(static_cast<NeCoreBase*>(self->GetNativePart())) : nullptr;
}
void SetDebugColour(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    NeGameBase* proxy = ProxyOf(self);
    if (!proxy) return;
    // Arguments 0 to 3 are the four components, kept until the next call so that later shape calls
    // on the same object use them.
    for (int32_t i = 0; i < 4; ++i) proxy->m_debugColour[i] = ArgF(argc, args, i);
}
// Kinds come in pairs that share a shape; only 4 and 5 differ, through the flag given to DrawAxes.
// A box of size 10 is passed as 10 and 20. The colour is null when self has no native part, and an
// unknown kind calls no draw method although the holder has been fetched.
void DrawShape(ScriptObject* self, uint32_t kind, float size) {
    NeGameBase* proxy = ProxyOf(self);
    const float* colour = proxy ? proxy->m_debugColour : nullptr;
    DPCheckptsHolder* holder = DPCheckptsHolder::Get();
    switch (kind) {
        case 0:
        case 1: holder->DrawSphere(colour, size); break;
        case 2:
        case 3: holder->DrawBox(colour, size, 2.0f * size); break;
        case 4:
        case 5: holder->DrawAxes(colour, kind == 5); break;
        default: break;
    }
}
void DebugDrawShape(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (ArgWord(argc, args, 2) == 0) return;
    // Only the low byte of argument 0 picks the shape, so 0x0103 counts as kind 3.
    DrawShape(self, ArgWord(argc, args, 0) & 0xFF, ArgF(argc, args, 1));
}
void DebugDrawShapeAt(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (FirstWordOf(argc, args, 2) == 0) return;
    DrawShape(self, ArgWord(argc, args, 0), ArgF(argc, args, 1));
}

}  // namespace

const std::vector<std::pair<uint32_t, uint32_t>>& GameWorldNatives() {
    // The lambda runs on the first call only, so the functions are registered once and later calls
    // return the same vector.
    static const std::vector<std::pair<uint32_t, uint32_t>> natives = [] {
        std::vector<std::pair<uint32_t, uint32_t>> n;
        auto add = [&](uint32_t row, ImmediateNative f) { n.emplace_back(row, RegisterNativeFunction(f)); };
        // Row 1 is the second scale and row 2 the first, while rows 26 and 27 go first then
        // second. Keep each row with its function when editing this list.
        add(1, SetSecondTimeScale);
        add(2, SetFirstTimeScale);
        add(3, SetReverb);
        add(26, RequestFirstTimeScale);
        add(27, RequestSecondTimeScale);
        add(30, BlendScreenColour);
        add(31, SetScreenColourOverride);
        add(32, ClearScreenColourOverride);
        add(33, SetEnemyAIEnabled);
        add(35, KillTrackedInstances);
        add(37, DebugDrawWithInt);
        add(38, DebugDrawAtReference);
        add(39, DebugDrawBetween);
        add(40, DebugDrawBetweenReferences);
        add(41, DebugDrawInstance);
        add(42, DebugAttachInstance);
        add(43, EnsureDebugDrawHolder);
        add(44, SetDebugColour);
        add(45, DebugDrawShape);
        add(46, DebugDrawShapeAt);
        return n;
    }();
    return natives;
}

}  // namespace qel

// Passes the function itself, not its result, so registration happens when the table is first
// asked for.
void PLAYER_RegisterGameBaseNatives() { qel::AddNativeRows("NsGameBase", &qel::GameWorldNatives); }
