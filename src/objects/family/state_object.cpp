/*
 * Steps an object's fade, flicker and countdown once per call and answers numbered queries about
 * it. The step picks its work from the family flag word and clears bits as phases end; the fade
 * and light records are fetched through the instance's queries and written in place. The queries
 * read the same flag word, the placement and the body. Query 23 packs the flag word for saving,
 * and message 35 puts it back.
 */
#include "objects/family/state_object.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "anim/anim_component.h"
#include "core/containers/scratch.h"
#include "core/math/matrix.h"
#include "core/tracker/game_tracker.h"
#include "data/objects/object_data.h"
#include "instance/record/instance.h"
#include "instance/birth/instance_birth.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance_pool.h"
#include "instance/messages/instance_query.h"
#include "objects/family/object_anim.h"
#include "objects/family/object_family.h"
#include "objects/family/object_state.h"
#include "physics/body.h"

namespace {

constexpr int32_t kFadeMax = 4096;   // the instance's fade value when fully faded
// One word shared by all instances: each successful query 322 overwrites it, so an address
// answered earlier then shows the newest owner.
Instance* s_bodyOwnerWord = nullptr;

uintptr_t Address(const void* p) { return reinterpret_cast<uintptr_t>(p); }

// A float readout as the integer the query answers; NaN and huge values give 0.
uintptr_t AsInteger(float v) {
    // The bound lies below the largest int32, about 2.147e9, so the cast stays defined. Fractions
    // are cut toward zero and negatives are sign-extended: -1.5 answers as -1 in the full word.
    if (!(std::fabs(v) < 2.0e9f)) return 0;
    return static_cast<uintptr_t>(static_cast<intptr_t>(static_cast<int32_t>(v)));
}

const Body* BodyOf(const Instance* instance) { return static_cast<const Body*>(instance->rigidBody); }

float Component(const qel::Vector3& v, uintptr_t axis) { return axis == 0 ? v.x : axis == 1 ? v.y : axis == 2 ? v.z : 0.0f; }

// Moves the instance's fade record; at either end the fade stops, and a fade
// in may switch the light as the object asks. The light follows the fade.
void FadeStep(Instance* instance, ObjState* state, StateObjLight* light, float frameTime) {
    auto* fade = reinterpret_cast<StateObjFade*>(INSTANCE_Query(instance, kStateObjQueryFade));
    if (fade == nullptr) return;
    // The sign before the step tells a fade in from a fade out, so it must be read before the
    // value moves. From -0.1 with rate 0.25 and frame time 1 the sum is 0.15, which ends a fade in
    // at 0 and does not begin a fade out.
    const bool wasNegative = fade->value < 0.0f;
    fade->value += fade->rate * frameTime;
    if (wasNegative && fade->value >= 0.0f) {
        fade->value = 0.0f;
        state->flags &= ~kStateObjFading;
        const auto* header = static_cast<const ObjectData*>(instance->objectData);
        // The light takes its on state from the flag bit, so this has to come before the bit is
        // cleared below. The bit is cleared even when no light was switched.
        if (header != nullptr && (header->flags & kObjectDataLightFollowsFade) && light != nullptr)
            light->on = (state->flags & kStateObjLightOn) ? 1 : 0;
        state->flags &= ~kStateObjLightOn;
    } else if (!wasNegative && fade->value >= 1.0f) {
        fade->value = 1.0f;
        state->flags &= ~kStateObjFading;
    }
    // The fading bit is tested after the step may have cleared it, so the frame that ends a fade
    // already drives the light at full level. During a fade, a value of -0.5 gives level 2048.
    if (light != nullptr)
        STATEOBJ_DriveFlicker(light, (state->flags & kStateObjFading) ? kStateObjFullLevel * std::fabs(fade->value)
                                                                      : kStateObjFullLevel);
}

}  // namespace

bool STATEOBJ_DriveFlicker(StateObjLight* light, float level) {
    // A count of zero must stop here, since the span below would be zero and is used as a divisor.
    if (light == nullptr || light->flicker == nullptr || light->flicker->count == 0) return false;
    const StateObjFlickerTable& table = *light->flicker;
    // The game clock in frames, as a 4096-per-frame counter shifted down.
    const int64_t frames = static_cast<int64_t>(static_cast<uint64_t>(gGT.gameTimeMs) * 30u / 1000u) & 0xFFFF;
    const int64_t span = static_cast<int64_t>(table.count) * 4096;
    // With 4 keys the span is 16384; at period 1024, frame 18 gives 18432, which wraps to 2048:
    // key 0, halfway to key 1. A negative period leaves a negative remainder, which the next line
    // lifts back into range.
    int64_t t = (static_cast<int64_t>(table.period) * frames) % span;
    if (t < 0) t += span;
    const int32_t key = static_cast<int32_t>(t >> 12);
    // The last key blends into the first, so the table loops without a jump.
    const int32_t next = key + 1 < table.count ? key + 1 : 0;
    const float f = static_cast<float>(t & 4095) / 4096.0f;
    // The keys run past the declared first one: read them through a pointer.
    const int16_t* keys = &table.keys[0][0];
    float value[4];
    for (int i = 0; i < 4; ++i) {
        const float a = keys[key * 4 + i], b = keys[next * 4 + i];
        // The constant is 1/4096, so at level 4096 the key values come through unscaled and at
        // 2048 they are halved.
        value[i] = (a + (b - a) * f) * level * 0.000244140625f;
    }
    light->colour[0] = value[0];
    light->colour[1] = value[1];
    light->colour[2] = value[2];
    light->colour[3] = 1.0f;
    light->intensity = std::max(value[3], 1.0f);
    return true;
}

Instance* STATEOBJ_BodyOwnerWord() { return s_bodyOwnerWord; }

void STATEOBJ_Process(Instance* instance, GameTracker* gameTracker) {
    if (instance == nullptr) return;
    const float frameTime = gameTracker != nullptr ? gameTracker->frameTime : gGT.frameTime;
    ObjState::TickTimers(instance, frameTime);
    ObjState* state = OBJSTATE_Get(instance);
    if (state == nullptr) return;
    auto* light = reinterpret_cast<StateObjLight*>(INSTANCE_Query(instance, kStateObjQueryLight));
    // A fade takes precedence over plain flicker because its step drives the flicker table itself,
    // at the faded level.
    if (state->flags & kStateObjFading) {
        FadeStep(instance, state, light, frameTime);
    } else if (state->flags & kStateObjFlicker) {
        // The bit drops itself when there is no light or no usable table, so the attempt is not
        // repeated each frame.
        if (light == nullptr || !STATEOBJ_DriveFlicker(light, kStateObjFullLevel)) state->flags &= ~kStateObjFlicker;
    }
    if (!(state->flags & kStateObjCountdown)) return;
    state->timer -= frameTime;
    // The timer keeps falling below zero while the countdown bit stays set, which is what carries
    // the fade on in later frames.
    if (state->timer > 0.0f) return;
    // Timed out: the object fades out, and is told once the fade is full.
    const int32_t before = instance->fadeValue;
    // At frame time 1 each call adds 128, so a fade from 0 takes 32 calls. The step is cut to a
    // whole number, and the cap keeps the value from passing 4096.
    instance->fadeValue = std::min(kFadeMax, before + static_cast<int32_t>(frameTime * kStateObjFadeOutRate));
    // Full: told every frame from then on.
    if (instance->fadeValue >= kFadeMax) INSTANCE_PostMessage(instance, kStateObjMessageFadedOut, 0);
}

uintptr_t STATEOBJ_Query(Instance* instance, int32_t query) {
    if (instance == nullptr) return 0;
    const ObjState* state = OBJSTATE_Get(instance);
    const uint32_t flags = state != nullptr ? state->flags : 0;
    const auto* header = static_cast<const ObjectData*>(instance->objectData);
    const Body* body = BodyOf(instance);
    switch (query) {
    // The condition groups as (no header or matching tag), so an instance without object data also
    // answers 32.
    case 1: return header == nullptr || header->tag == kObjectDataTag ? 32 : 0;
    case 2: {
        if (header == nullptr) return 0;
        uint16_t word = 0;
        std::memcpy(&word, reinterpret_cast<const uint8_t*>(header) + 6, sizeof word);
        return word;
    }
    case 3: return flags;
    case 5:
    case 113: return 0;
    // This answers a copy, so writing through it does not move the object; query 7 hands out the
    // live rotation.
    case 6: return Address(qel::ScratchRing_AllocVector3(instance->position.x, instance->position.y, instance->position.z));
    case 7: return Address(&instance->rotation);
    case 11: {
        qel::Matrix4 m;
        qel::Matrix4BuildRotationZYX(m, instance->rotation);
        qel::Matrix4SetTranslation(m, instance->position);
        // The matrix is a local, so it is copied to scratch memory before its address leaves the
        // function.
        return Address(qel::ScratchRing_CopyMatrix(&m.m[0][0]));
    }
    case 17: return INSTANCE_GetCurrentAnim(instance, 0) & 0xFFFF;
    // Both the word and the block describing it are scratch memory, so the caller should copy them
    // out promptly. A missing state saves as 0.
    case 23: {
        auto* words = static_cast<uint32_t*>(qel::ScratchRing_Alloc(4));
        words[0] = flags;
        auto* answer = static_cast<InstanceScriptData*>(qel::ScratchRing_Alloc(sizeof(InstanceScriptData)));
        answer->size = 4;
        answer->data = reinterpret_cast<const uint8_t*>(words);
        return Address(answer);
    }
    case 25: return (flags & kObjStateFrozen) == 0 ? 1 : 0;
    case 26: return (flags & kObjStateFrozen) != 0 ? 1 : 0;
    case 30:
    case 215: return 1;
    case 95:
        return (instance->flags2 & 0x2) || INSTANCE_HasFamily(instance, kPhysObjFamilyPlainState) ? 1 : 0;
    case 116: return 100;
    case 224: return 0;   // model markers carry no points yet: no marker matches
    // The axis comes from the query data, which must be set before asking; an axis other than 0, 1
    // or 2 answers 0.
    case 295: return body != nullptr ? AsInteger(Component(body->GetLinearVelocity(), INSTANCE_GetQueryData())) : 0;
    case 296: return body != nullptr ? AsInteger(qel::Vector3Length(body->GetLinearVelocity())) : 0;
    case 297: return body != nullptr ? AsInteger(Component(body->GetAngularVelocity(), INSTANCE_GetQueryData())) : 0;
    case 298: return body != nullptr ? AsInteger(qel::Vector3Length(body->GetAngularVelocity())) : 0;
    case 299: return body != nullptr ? AsInteger(body->GetMass()) : 0;
    case 321: return body != nullptr ? 1 : 0;
    case 322:
        if (body == nullptr) return 0;
        s_bodyOwnerWord = instance;
        return Address(&s_bodyOwnerWord);
    default: return INSTANCE_DefaultQuery(instance, query);
    }
}

uintptr_t STATEOBJ_StateFunction(Instance* instance, ObjStateMessage* message) {
    if (instance == nullptr || message == nullptr) return reinterpret_cast<uintptr_t>(message);
    // Enter and leave need no work here; returning 0 marks them as consumed.
    if (message->id == kObjStateMessageEnter || message->id == kObjStateMessageLeave) return 0;
    if (message->id == 35) {
        const auto* saved = reinterpret_cast<const InstanceScriptData*>(message->data);
        ObjState* state = OBJSTATE_Get(instance);
        // A longer block is accepted and only its first word is read. A missing or short block
        // leaves the flags alone, yet the message still counts as consumed.
        if (state != nullptr && saved != nullptr && saved->data != nullptr && saved->size >= 4)
            std::memcpy(&state->flags, saved->data, sizeof state->flags);
        return 0;
    }
    return INSTANCE_HandleFlagMessages(instance, message);
}
