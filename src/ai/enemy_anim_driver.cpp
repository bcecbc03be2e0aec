/*
 * Turns the requests that enemy states leave per slot into calls on the instance's animation
 * processors. The setters only write into a slot's record, so nothing plays until Update hands
 * each slot to ApplyProcessorRequest, which starts an animation, holds the old one or leaves the
 * processor alone. The slot bits of the flag word carry the restart, release and held marks
 * between these steps. Update then advances all processors by the enemy clock, so a freshly
 * started animation already moves in the same frame.
 */
#include "ai/enemy_anim_driver.h"

#include "ai/behavior/enemy_anim_events.h"
#include "ai/enemy_channel.h"
#include "ai/enemy_data_block.h"
#include "anim/anim_component.h"
#include "anim/anim_request.h"
#include "anim/anim_track.h"
#include "core/math/euler.h"
#include "core/math/matrix.h"
#include "data/objects/object_definition.h"
#include "data/objects/object_loaded.h"
#include "instance/record/instance.h"
#include "instance/birth/instance_birth.h"
#include "instance/record/instance_pool.h"

namespace {

// One enemy-clock frame in animation time (1/3000 s).
constexpr float kUnitsPerFrame = 100.0f;

// The enemy's default playback rate. The data components name none yet, so
// it is the normal rate.
float DefaultRate(const Instance*) { return 1.0f; }

// The playback speed of entry `id` of the instance's animation list (1.0 is
// normal), 1.0 when the list has no such entry.
float EntrySpeed(const Instance* instance, int32_t id) {
    // Valid ids run from 0 to animCount - 1: with animCount 3, id 2 is read and id 3 gives 1.0.
    const ObjectDefinition* def = INSTANCE_GetDefinition(instance);
    if (def == nullptr || def->anims.IsNull() || id < 0 || id >= def->animCount) return 1.0f;
    return def->anims.Get()[id].speed;
}

}  // namespace

EnemyAnimDriver::EnemyAnimDriver(Instance* instance) : owner(instance) { ENEMY_PrepareAnimProcessors(instance); }

// One request fits in a slot, so a second call before the update replaces the first. Call this
// before SetSlotValue, since it wipes the slot's parameters, and before the alignment setters
// unless the alignment is kept.
void EnemyAnimDriver::PlayAnimation(const AnimRef& anim, int32_t slot, bool restart, Instance* target,
                                    float blendTime, float speed, bool keepAlignment) {
    if (!anim.IsSet() || slot < 0 || slot >= kProcessors) return;
    if (anim.kind == kAnimPlayRequest) {
        // A request the table holds without any animation plays nothing.
        const AnimRequest* request = OBJECT_GetAnimRequest(owner, nullptr, anim.id);
        if (request != nullptr && request->ListCount() == 0) return;
    }
    Processor& p = processors[slot];
    p.pending = Request{static_cast<int16_t>(anim.kind), static_cast<int16_t>(anim.id)};
    p.blendTime = blendTime;
    p.rate = speed;
    // Emptied first, so a call without a target does not inherit the sync source of an earlier
    // request.
    p.syncSource = qel::InstanceHandle{};
    if (target != nullptr) p.syncSource.Set(target);
    if (restart) Set(static_cast<uint32_t>(slot));
    else Clear(static_cast<uint32_t>(slot));
    flags |= kFlag8000;
    if (!keepAlignment || target != nullptr) p.alignment = Alignment{};
    for (float& value : p.parameters) value = kKeepParameter;
}

void EnemyAnimDriver::SetSlotValue(int32_t slot, int32_t index, float value) {
    if (slot >= 0 && slot < kProcessors && index >= 0 && index < 3) processors[slot].parameters[index] = value;
}

void EnemyAnimDriver::SetSlotAlignment(int32_t slot, const Alignment& record) {
    if (slot >= 0 && slot < kProcessors) processors[slot].alignment = record;
}

// Position and time keep their old values, which mode 1 with the animation's length does not read.
void EnemyAnimDriver::SetSlotOrientation(int32_t slot, const qel::Quat& orientation) {
    if (slot < 0 || slot >= kProcessors) return;
    Alignment& a = processors[slot].alignment;
    a.orientation = orientation;
    a.mode = 1;
    a.active = 1;
    // A turn reaches its facing as its animation ends.
    a.useAnimationLength = 1;
}

// With no instance or animation component the slot bits are still cleared and the clock stamp
// still moves on, so the time spent that way is not made up later.
void EnemyAnimDriver::Update(Instance* instance, float factor) {
    AnimComponent* anim = instance != nullptr ? instance->anim : nullptr;
    const int32_t count = anim != nullptr && anim->processors != nullptr ? anim->processorCount : 0;
    // Three bits per processor in the flag word: the sixth and later are not
    // driven.
    if (count > kProcessors && warnedProcessors == 0) {
        warnedProcessors = 1;
        QEL_DPRINTF(ENEMY_Channel(), "EnemyAnimDriver: %d animation processors, only the first %d are driven\n", count,
                    kProcessors);
    }
    const int32_t driven = count < kProcessors ? count : kProcessors;
    for (int32_t n = 0; n < driven; ++n) {
        // Requests go first: a stop must see the release bit before it is cleared below. For slot
        // 1 the bits are 1 (restart), 17 (release) and 22 (held).
        ApplyProcessorRequest(instance, n);
        const uint32_t release = kReleaseShift + static_cast<uint32_t>(n);
        const uint32_t held = kHeldShift + static_cast<uint32_t>(n);
        if (Test(release) && Test(held)) {
            anim->processors[n].ClearTrackBit0();
            Clear(held);
        }
    }
    // Restart and release bits last one update, for undriven slots too; held bits stay until a
    // release.
    for (int32_t n = 0; n < kProcessors; ++n) {
        Clear(static_cast<uint32_t>(n));
        Clear(kReleaseShift + static_cast<uint32_t>(n));
    }
    // The difference must be taken before the stamp is overwritten. lastDelta stays free of
    // `factor`, which scales only the advance: one frame at factor 0.5 advances 50 units.
    lastDelta = g_enemyTime.SubtractScaled(lastUpdate, 1.0f);
    lastUpdate = g_enemyTime;
    if (anim != nullptr) anim->AdvanceAll(factor * lastDelta * kUnitsPerFrame);
}

void EnemyAnimDriver::ApplyProcessorRequest(Instance* instance, int32_t n) {
    AnimComponent* anim = instance != nullptr ? instance->anim : nullptr;
    AnimProcessor* processor = anim != nullptr && n < kProcessors ? anim->GetProcessor(n) : nullptr;
    if (processor == nullptr) return;
    Processor& p = processors[n];
    const uint32_t apply = static_cast<uint32_t>(n);
    if (p.pending.animation != -1) {
        // Asking again for what already plays, without restart, changes nothing: its rate,
        // alignment and parameters are not applied either.
        if (p.pending.kind == p.current.kind && p.pending.animation == p.current.animation && !Test(apply)) return;
        float rate = p.rate >= 0.0f ? p.rate : DefaultRate(instance);
        // The sync source gives the start time, when it plays something.
        Instance* source = p.syncSource.Get();
        bool synced = false;
        float start = 0.0f;
        if (source != nullptr) {
            // The time comes from the same slot number of the source; a negative time counts as no
            // sync.
            AnimProcessor* from = source->anim != nullptr ? source->anim->GetProcessor(n) : nullptr;
            if (from != nullptr && from->GetCurrentAnimData() != nullptr) {
                start = from->GetCurrentAnimTime();
                synced = start >= 0.0f;
            }
        }
        // The block's event byte is shared, so a start on any slot zeroes it.
        eventBytes[n] = 0;
        if (EnemyDataBlock* block = ENEMY_GetData(instance)) block->animEventByte = 0;
        const AnimRequestRecord record{static_cast<uint16_t>(p.pending.kind), static_cast<uint16_t>(p.pending.animation)};
        processor->PlayAnimRequest(&record, nullptr, false);
        // Only an entry id indexes the animation list. A requested speed of 1.5 on an entry of
        // speed 2.0 plays at 3.0.
        if (record.type == kAnimPlayEntry) rate *= EntrySpeed(instance, p.pending.animation);
        processor->SetPlaybackRate(rate);
        if (source != nullptr) {
            if (synced) processor->SetAllTrackValue40(start);
            p.syncSource = qel::InstanceHandle{};
        }
        const Alignment& a = p.alignment;
        // Read after the new animation has started, so that its own length is measured. Otherwise
        // 15 frames become 1500 units, half a second.
        const float duration = a.useAnimationLength != 0 ? processor->GetCurrentAnimDuration() : a.time * kUnitsPerFrame;
        switch (a.mode) {
        // Clears whatever target an earlier animation left on the processor.
        case 0:
            processor->alignmentMode = 0;
            processor->alignmentTargetRotation = qel::kQuatIdentity;
            processor->alignmentTargetTranslation = qel::Vector3();
            processor->alignmentTargetTime = 0.0f;
            break;
        case 1:
            processor->alignmentTargetRotation = a.orientation;
            processor->alignmentTargetTranslation = qel::Vector3();
            processor->alignmentTargetTime = duration;
            processor->alignmentMode = 1;
            break;
        case 2: processor->SetTranslationTarget(a.position, duration); break;
        case 3: processor->SetTranslationRotationTarget(a.orientation, a.position, duration); break;
        default: break;
        }
        for (int32_t i = 0; i < 3; ++i)
            if (p.parameters[i] != kKeepParameter) processor->blendParams[i] = p.parameters[i];
        // Slot 0 is the base and its layer weight is not touched; the others take their weight at
        // once, with no fade.
        if (n >= 1) {
            processor->layerWeight = p.weight;
            processor->layerWeightTarget = p.weight;
            processor->layerWeightRate = 0.0f;
        }
        p.current = p.pending;
        p.pending.animation = -1;
        flags |= kFlagStarted;
        return;
    }
    // A stop: the processor holds its pose until a release lets it go.
    if (p.current.animation == -1 || !Test(apply)) return;
    const uint32_t release = kReleaseShift + apply;
    const uint32_t held = kHeldShift + apply;
    if (!Test(release) && !Test(held)) {
        processor->HoldAllTracks();
        Set(held);
    }
    if (n >= 1) {
        processor->layerWeight = 0.0f;
        processor->layerWeightTarget = 0.0f;
        processor->layerWeightRate = 0.0f;
    }
    // Pending is empty here, so the slot now counts as playing nothing: further stops do nothing,
    // and the same animation can start again without the restart bit.
    p.current = p.pending;
}
