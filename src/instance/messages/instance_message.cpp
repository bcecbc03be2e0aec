/*
 * Delivers messages and queries through the handler pointers of an instance, supplies the default
 * handlers and starts animations on processor 0. Posting wakes a suspended instance before its
 * handler runs, while a query leaves it suspended. The default message handler changes flags,
 * placement and animation itself, and passes sounds, removal and object-specific playback to other
 * functions or to service hooks, several of which are tested for null first. Both default handlers
 * read the instance without a null check, so callers must pass a valid one.
 */
#include "instance/messages/instance_message.h"

#include "data/objects/object_loaded.h"

#include <cstring>

#include "anim/anim_component.h"
#include "core/containers/scratch.h"
#include "data/objects/object_definition.h"
#include "data/objects/object_loaded.h"
#include "instance/birth/instance_birth.h"
#include "instance/birth/instance_kill.h"
#include "instance/record/instance_pool.h"
#include "instance/record/instance_services.h"

namespace {

// Message 7 sets or clears these bits together with the pair below. The saved bit is the one
// INSTANCE_Resume reads, so an instance switched off this way stays off through a later suspend
// and resume.
constexpr uint32_t kSwitchOffFlags = kInstanceFlagHidden | kInstanceFlagSwitchedOffSaved;
constexpr uint32_t kSwitchOffFlags2 = kInstanceFlag2SwitchedOff | kInstanceFlag2SwitchedOffBy7;
// Definition first word: the first bone matrix is not handed out (query 11).
constexpr uint32_t kDefinitionNoBoneQuery = 0x20000000;
// Definition first byte: special objects whose families remove them (message 9).
constexpr uint8_t kDefinitionFamilyRemoves = 0x0C;

// Without a definition block the word reads as 0, so tests on it fail: the bone matrix may be
// handed out and a remove request takes the ordinary path.
uint32_t DefinitionFirstWord(const Instance* instance) {
    const ObjectDefinitionBlock* b = INSTANCE_GetDefinitionBlock(instance);
    return b != nullptr ? b->flags : 0;
}

uintptr_t Address(const void* p) { return reinterpret_cast<uintptr_t>(p); }

AnimProcessor* Processor0(Instance* instance) {
    return instance->anim != nullptr ? instance->anim->GetProcessor(0) : nullptr;
}

}  // namespace

uintptr_t INSTANCE_PostMessage(Instance* instance, int32_t message, uintptr_t data) {
    if (instance == nullptr || instance->messageHandler == nullptr) return 0;
    // The resume comes before the delivery, so message 19 reaches the handler ahead of this
    // message, and what this message changes is not overwritten by the restored switch-off state.
    INSTANCE_Resume(instance);
    return instance->messageHandler(instance, message, data);
}

uintptr_t INSTANCE_Query(Instance* instance, int32_t query) {
    if (instance == nullptr || instance->queryHandler == nullptr) return 0;
    return instance->queryHandler(instance, query);
}

void INSTANCE_BroadcastMessage(Instance* except, uint32_t mask, int32_t message, uintptr_t data) {
    for (Instance* i = INSTANCE_FirstActive(); i != nullptr; i = INSTANCE_NextActive(i)) {
        if (i == except) continue;
        // An instance without a query handler answers 0 and is passed over. With the default
        // answer 0x80000000, a mask of 0x80000001 reaches the instance and a mask of 1 does not.
        const auto answer = static_cast<uint32_t>(INSTANCE_Query(i, kQueryClassMask));
        if ((answer & mask) == 0 || i->messageHandler == nullptr) continue;
        // Only instances that match are woken; the rest stay suspended.
        INSTANCE_Resume(i);
        i->messageHandler(i, message, data);
    }
}

void INSTANCE_Resume(Instance* instance) {
    if (instance == nullptr || (instance->flags & kInstanceFlagSuspended) == 0) return;
    // The bit must go before message 19 is posted: INSTANCE_PostMessage calls back into this
    // function, which would otherwise recurse without end.
    instance->flags &= ~kInstanceFlagSuspended;
    INSTANCE_PostMessage(instance, kMsgResumed, 0);
    // The handler of message 19 has run by now and saw the switched-off bit as it was before this
    // step. The saved bit is used up here, and without it the instance comes back switched on.
    if (instance->flags & kInstanceFlagSwitchedOffSaved) {
        instance->flags2 |= kInstanceFlag2SwitchedOff;
        instance->flags &= ~kInstanceFlagSwitchedOffSaved;
    } else {
        instance->flags2 &= ~kInstanceFlag2SwitchedOff;
    }
}

uintptr_t INSTANCE_DefaultQuery(Instance* instance, int32_t query) {
    switch (query) {
    case kQueryClassMask: return kClassMaskDefault;
    case kQueryPosition:
        // The answer is the address of a copy, so writing through it does not move the instance.
        return Address(qel::ScratchRing_AllocVector3(instance->position.x, instance->position.y, instance->position.z));
    case kQueryRotation:
        return Address(qel::ScratchRing_AllocVector3(instance->rotation.x, instance->rotation.y, instance->rotation.z));
    case kQueryFirstBoneMatrix:
        if ((DefinitionFirstWord(instance) & kDefinitionNoBoneQuery) || instance->boneMatrices == nullptr) return 0;
        return Address(qel::ScratchRing_CopyMatrix(&instance->boneMatrices[0].m[0][0]));
    case kQueryTrack0Anim: {
        AnimProcessor* p = Processor0(instance);
        // An index of 0 and a missing processor give the same answer.
        return p != nullptr ? static_cast<uint32_t>(p->GetTrack(0)->animIndex) : 0;
    }
    case kQuerySection0Value: {
        AnimProcessor* p = Processor0(instance);
        if (p == nullptr) return 0;
        const float value = p->GetCurrentAnimValue(0);
        uint32_t bits;
        // The answer carries the bit pattern of the float, not its rounded value: 1.0 is returned
        // as 0x3F800000, and the asker has to copy the bits back into a float.
        std::memcpy(&bits, &value, sizeof bits);
        return bits;
    }
    case kQuerySaveState: {
        if ((instance->flags2 & kInstanceFlag2SaveState) == 0) return 0;
        // The saved state is the two flag words; the answer names them with
        // their size, as message 35 hands them back.
        auto* words = static_cast<uint32_t*>(qel::ScratchRing_Alloc(8));
        // The order of the two words has to match the offsets 0 and 4 that message 35 reads.
        words[0] = instance->flags;
        words[1] = instance->flags2;
        auto* answer = static_cast<InstanceScriptData*>(qel::ScratchRing_Alloc(sizeof(InstanceScriptData)));
        answer->size = 8;
        answer->data = reinterpret_cast<const uint8_t*>(words);
        return Address(answer);
    }
    case kQueryNotDefinitionBit: return (instance->flags2 & kInstanceFlag2Definition40000000) == 0 ? 1 : 0;
    case kQueryZeroVector: return Address(qel::ScratchRing_AllocVector3(0.0f, 0.0f, 0.0f));
    // This is 32 bits of ones, which on a 64-bit platform does not equal a uintptr_t of -1.
    case 374: return 0xFFFFFFFFu;
    case 376: return 1;
    default: return 0;
    }
}

uintptr_t INSTANCE_DefaultQueryWithTag(Instance* instance, int32_t query) {
    return query == kInstanceQueryWantsSave ? 1 : INSTANCE_DefaultQuery(instance, query);
}

uintptr_t INSTANCE_DefaultMessage(Instance* instance, int32_t message, uintptr_t data) {
    // Without an animation component no message is handled here, not even a position change or a
    // remove request.
    if (instance->anim == nullptr) return 0;
    const InstanceServiceHooks& hooks = INSTANCE_GetServiceHooks();
    switch (message) {
    case kMsgRemoveRequest:
        // Values from 256 up turn the request into a kill with the remainder as its data: 256
        // kills with 0, 300 with 44.
        if (data >= 256) return INSTANCE_PostMessage(instance, kMsgKill, data - 256);
        // Either of the bits 0x04 and 0x08 is enough. The instance's own handler then gets message
        // 9, and neither the sounds nor the instance are touched here.
        if (static_cast<uint8_t>(DefinitionFirstWord(instance)) & kDefinitionFamilyRemoves) {
            INSTANCE_PostMessage(instance, kMsgRemoveSpecial, data);
        } else {
            INSTANCE_CommandSounds(instance, kSoundCommandStop);
            INSTANCE_Remove(instance);
        }
        return 0;
    case kMsgSwitchOff:
        if (data != 0) {
            instance->flags |= kSwitchOffFlags;
            instance->flags2 |= kSwitchOffFlags2;
        } else {
            instance->flags &= ~kSwitchOffFlags;
            instance->flags2 &= ~kSwitchOffFlags2;
        }
        return 0;
    case kMsgPlayObjectAnim: {
        const auto* d = reinterpret_cast<const InstancePlayObjectAnimData*>(data);
        if (d == nullptr) return 0;
        AnimProcessor* p = Processor0(instance);
        if (p != nullptr && !p->IsPlayingRequest(0) && d->blend != 0) p->ResetCurrentTrackCache();
        if (hooks.playAnimFromObject != nullptr)
            hooks.playAnimFromObject(d->instance, d->source, d->entry, d->start, d->blend, d->mode);
        return 0;
    }
    case kMsgSetPosition:
        if (data != 0) INSTANCE_SetPosition(instance, reinterpret_cast<const qel::Vector3*>(data));
        return 0;
    case kMsgSetRotation:
        if (data != 0) INSTANCE_SetRotation(instance, reinterpret_cast<const qel::Vector3*>(data));
        return 0;
    case kMsgPlayAnim: {
        const auto* d = reinterpret_cast<const InstancePlayAnimData*>(data);
        if (d == nullptr) return 0;
        AnimProcessor* p = Processor0(instance);
        if (p != nullptr && !p->IsPlayingRequest(0) && d->param2 != 0) p->ResetCurrentTrackCache();
        INSTANCE_PlayAnim(instance, 0, d->animIndex, d->param1, d->param2);
        if (hooks.setAnimPlayMode != nullptr) hooks.setAnimPlayMode(instance, 0, d->playMode);
        return 0;
    }
    case kMsgSetPlayMode:
        if (hooks.setAnimPlayMode != nullptr) hooks.setAnimPlayMode(instance, 0, static_cast<int32_t>(data));
        return 0;
    case kMsgRestoreState: {
        const auto* saved = reinterpret_cast<const InstanceScriptData*>(data);
        // A saved state shorter than the two flag words restores nothing.
        if (saved == nullptr || saved->data == nullptr || saved->size < 8) return 0;
        // Both words are replaced whole, so flag changes made since the save are lost.
        std::memcpy(&instance->flags, saved->data, 4);
        std::memcpy(&instance->flags2, saved->data + 4, 4);
        return 0;
    }
    default:
        return hooks.handleFlagMessages != nullptr ? hooks.handleFlagMessages(instance, message, data) : 0;
    }
}

void INSTANCE_PlayAnim(Instance* instance, int32_t section, int32_t animIndex, int32_t param1, int32_t param2) {
    AnimProcessor* p = Processor0(instance);
    if (p == nullptr) return;
    p->StartAnimRequest(section, animIndex, param1, param2);
    // An object with a request of that index plays it on the tracks.
    const AnimRequest* request = section == 0 ? OBJECT_GetAnimRequest(instance, nullptr, animIndex) : nullptr;
    if (request == nullptr) return;
    p->StartAnimRequest(request, nullptr, true);
    // The stored rate is a fixed-point number: kAnimRequestRateOne gives 1.0 and half of it 0.5.
    // Converting before the division keeps the fraction.
    p->SetPlaybackRate(static_cast<float>(request->rate) / static_cast<float>(kAnimRequestRateOne));
    p->currentEntry = animIndex;
}

bool INSTANCE_PlayAnimFromObject(Instance* target, const Instance* source, int32_t index, float frame,
                                 float speedFactor, int32_t mode) {
    AnimProcessor* p = target != nullptr ? Processor0(target) : nullptr;
    const ObjectDefinition* def = source != nullptr ? INSTANCE_GetDefinition(source) : nullptr;
    // These tests guard the array read below: with an animCount of 3, only entries 0 to 2 pass.
    if (p == nullptr || def == nullptr || index < 0 || index >= def->animCount || def->anims.IsNull()) return false;
    const ObjectAnimEntry& entry = def->anims.Get()[index];
    const int32_t setUp = (mode >= 0 && mode <= 2) ? mode : 0;
    // The first section names the list entry it plays (its length is looked
    // up by entry), and the tracks take the entry's animation: before, the
    // section was given the animation id and nothing new reached the tracks,
    // so whatever played went on at the new rate.
    p->StartAnimRequest(0, index, setUp, 0);
    // When the entry's animation is not loaded the tracks keep what they had, yet the time and
    // rate are still set and the result is still true.
    if (const AnimationData* animation = OBJECT_GetAnim(def, index))
        p->SetAnimationDirect(animation, static_cast<uint16_t>(index), def, OBJECT_GetLoadedAnimEvents(def, index));
    p->SetSectionTime(0, frame);
    p->SetPlaybackRate(entry.speed * speedFactor);
    return true;
}

void INSTANCE_EnsureAnimAndPlay(Instance* instance, uint8_t animIndex) {
    if (instance == nullptr) return;
    if (instance->anim == nullptr) {
        instance->anim = AnimComponent::Create(1, instance);
        if (instance->anim == nullptr) return;
        // Only a component created here is given the model; one that already exists keeps its own
        // set-up.
        AnimProcessor& p = instance->anim->processors[0];
        p.modelIndex = instance->animModelIndex;
        p.SetModel(instance->model);
    }
    if (animIndex == kEnsureAnimNoPlay) return;
    INSTANCE_PlayAnim(instance, 0, animIndex, 0, 0);
    constexpr int32_t kPlayModeRewindAndPlay = 2;
    const InstanceServiceHooks& hooks = INSTANCE_GetServiceHooks();
    if (hooks.setAnimPlayMode != nullptr) {
        hooks.setAnimPlayMode(instance, 0, kPlayModeRewindAndPlay);
    } else if (AnimTrack* track = Processor0(instance)->GetTrack(0)) {
        // Without the object families' own rule the track takes the mode as is.
        track->playMode = kPlayModeRewindAndPlay;
    }
}
