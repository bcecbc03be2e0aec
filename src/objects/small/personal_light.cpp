/*
 * Steps a carried light through one frame at a time and holds the light mode that the whole game
 * shares. Process takes the on flag from the family data and the tuning from the object data, then
 * works through on-time, holder, blend and mode in that order. Mode changes pass through
 * UpdateModeFor to SetMode, which ignores an unchanged mode, so a transition animation starts once
 * per change. GearSetup and ResetMode write the shared mode directly and play nothing.
 */
#include "objects/small/personal_light.h"

#include "core/containers/scratch.h"
#include "core/tracker/game_tracker.h"
#include "data/objects/object_definition.h"
#include "data/stream/level_record.h"
#include "data/stream/stream_unit.h"
#include "game/player/player_manager.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_attach.h"
#include "instance/messages/instance_message.h"
#include "objects/family/object_anim.h"

namespace {

// One value for the game, not one per light: SetMode compares against whatever the last call left
// here, whichever instance made it.
int32_t s_mode = 0;

// The tag and family id are checked before the cast; on null, Process does nothing and SetMode
// changes the mode without an animation.
const PersonalLightFamilyRecord* Settings(const Instance* instance) {
    const auto* header = static_cast<const ObjectFamilyHeader*>(instance->objectData);
    if (header == nullptr || header->tag != kObjectFamilyTag || header->familyId != kObjectFamilyPersonalLight)
        return nullptr;
    return static_cast<const PersonalLightFamilyRecord*>(instance->objectData);
}

// A level that can't be found counts as unset, so a lit light then gets mode 1 and its on-time
// runs.
bool LevelLightMode() {
    const LevelRecord* level = STREAM_GetLevelWithID(gGT.currentUnitId);
    return level != nullptr && level->settings.bytes[1] != 0;
}

// The transition slot for a move from `from` to `to`.
int32_t TransitionSlot(int32_t from, int32_t to) {
    // Two slots per starting mode, lower target first: 0 to 1 is slot 0, 0 to 2 is 1, 1 to 0 is 2,
    // 1 to 2 is 3, 2 to 0 is 4, 2 to 1 is 5. The modes must differ, which SetMode ensures.
    const int32_t base = from == 0 ? 0 : (from == 1 ? 2 : 4);
    const bool toFirst = from == 0 ? to == 1 : to == 0;
    return base + (toFirst ? 0 : 1);
}

}  // namespace

int32_t PersonalLight::CurrentMode() { return s_mode; }
void PersonalLight::ResetMode(int32_t mode) { s_mode = mode; }

void PersonalLight::GearSetup(Instance* instance) {
    if (instance == nullptr || (instance->flags & kInstanceFlagTearingDown)) return;
    s_mode = 0;
}

void PersonalLight::Process(Instance* instance) {
    if (instance == nullptr) return;
    auto* data = static_cast<PersonalLightFamilyData*>(instance->familyData);
    const PersonalLightFamilyRecord* settings = Settings(instance);
    if (data == nullptr || settings == nullptr) return;
    // Sampled once for the timer and the blend; UpdateMode at the end reads the flag again.
    const bool on = (data->flags & kPersonalLightOn) != 0;
    const float dt = gGT.frameTime;

    // 1. On-time.
    if (settings->duration != -1) {
        if (on && !LevelLightMode()) {
            data->remaining -= dt;
            // The on flag is not cleared here, so while it stays set the next frame runs below 0
            // and posts again.
            if (data->remaining < 0.0f) {
                data->remaining = 0.0f;
                data->timer = 0;
                INSTANCE_PostMessage(instance, kPersonalLightMessageRanOut, 0);
            }
        } else {
            // Off, or under the level's light mode, the timer refills in one step: with a duration
            // of 300 and 200 left, one such frame gives 300.
            data->remaining = settings->duration;
        }
    }

    // 2. Holder state.
    const int32_t before = data->holderState;
    Instance* parent = instance->parent;
    // A player parent with neither the control flag nor the property keeps the previous holder
    // state; just a missing or non-player parent clears it.
    if (parent != nullptr && (parent->flags & kInstanceFlagPlayer) && parent->familyData != nullptr) {
        const Player* player = INSTANCE_GetPlayer(parent);
        if (player != nullptr && (player->controlFlags & Player::kControlPlayerLight)) {
            data->holderState = 2;
        } else if (player != nullptr && (player->GetSCPropertyBool(kPersonalLightHeldProperty, 0) ||
                                         player->GetSCPropertyBool(kPersonalLightHeldProperty, 1))) {
            data->holderState = 1;
        }
    } else {
        data->holderState = 0;
    }

    // 3. A change of holder.
    if (data->holderState != before) {
        if (data->holderState != 0) {
            // Reached on a change between 1 and 2 as well as on a pick-up from 0.
            INSTANCE_Detach(&instance->attachment);
        } else {
            // The payload comes from the scratch ring, not the stack, so it does not end with this
            // call.
            auto* message = static_cast<PersonalLightDropMessage*>(qel::ScratchRing_Alloc(sizeof(PersonalLightDropMessage)));
            *message = PersonalLightDropMessage{0, 0, 1, parent, settings->holderWord};
            INSTANCE_PostMessage(instance, kPersonalLightMessageDropped, reinterpret_cast<uintptr_t>(message));
        }
    }

    // 4. Blend: towards 0 while on, towards 1 while off. A fade of 0 frames jumps
    // to its end at once.
    if (on) {
        // The test makes the message a one-time event on arrival at 0. With 10 frames and a dt of
        // 1, each frame takes off 0.1.
        if (data->blend > 0.0f) {
            data->blend = settings->fadeOutFrames > 0 ? data->blend - dt / settings->fadeOutFrames : 0.0f;
            if (data->blend <= 0.0f) {
                data->blend = 0.0f;
                INSTANCE_PostMessage(instance, kPersonalLightMessageFadedIn, 0);
            }
        }
    } else if (data->blend < 1.0f) {
        data->blend = settings->fadeInFrames > 0 ? data->blend + dt / settings->fadeInFrames : 1.0f;
        if (data->blend > 1.0f) data->blend = 1.0f;
    }

    // 5.
    UpdateMode(instance);
}

void PersonalLight::UpdateMode(Instance* instance) {
    const auto* data = instance != nullptr ? static_cast<const PersonalLightFamilyData*>(instance->familyData) : nullptr;
    if (data == nullptr) return;
    UpdateModeFor(instance, (data->flags & kPersonalLightOn) != 0);
}

void PersonalLight::UpdateModeFor(Instance* instance, bool on) {
    int32_t mode = 0;
    if (on) mode = LevelLightMode() ? 2 : 1;
    SetMode(instance, mode);
}

void PersonalLight::SetMode(Instance* instance, int32_t mode) {
    if (mode == s_mode) return;
    const int32_t from = s_mode;
    // Stored before the checks below, so the game's mode changes even for an instance without
    // settings or family data.
    s_mode = mode;
    const PersonalLightFamilyRecord* settings = instance != nullptr ? Settings(instance) : nullptr;
    auto* data = instance != nullptr ? static_cast<PersonalLightFamilyData*>(instance->familyData) : nullptr;
    if (settings == nullptr || data == nullptr || from < 0 || from > 2) return;
    const PersonalLightTransition& t = settings->transitions[TransitionSlot(from, mode)];
    // No animation for this change: the done flag and the last transition value stay as they were.
    if (t.animation == -1) return;
    data->flags &= ~kPersonalLightAnimDone;
    INSTANCE_PlayObjectAnim(instance, t.animation);
    data->transitionValue = t.value;
}
