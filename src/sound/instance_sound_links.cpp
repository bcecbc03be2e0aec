/*
 * Keeps an instance's sounds in step with it by resolving handles afresh on each call, so a sound
 * that has ended is noticed as a null owner and its handle is emptied. Update walks the fixed
 * slots first, then the list of started sounds; both get their place through SelectorPoint, and
 * linked ones get their blend weight through ApplyTrackWeight.
 */
#include "sound/instance_sound_links.h"

#include "anim/anim_component.h"
#include "core/debug/debug_channel.h"
#include "core/debug/debug_channels.h"
#include "instance/record/instance.h"

namespace {

void PlaceSound(qel::SoundOwner* owner, const Instance* instance, int8_t selector) {
    qel::SoundOwner::SetPosition(owner, InstanceSoundLinks::SelectorPoint(instance, selector));
}

}  // namespace

bool SoundLinkIsFinished(SoundHandle& handle) {
    if (handle.Get() != nullptr) return false;
    handle = SoundHandle{};
    return true;
}

qel::Vector3 InstanceSoundLinks::SelectorPoint(const Instance* instance, int8_t selector) {
    if (selector > 0) {
        // Without matrices, or with a selector at or past the bone count, the instance position
        // below stands in, so a bad bone number never reads outside the array.
        if (instance->boneMatrices != nullptr && selector < INSTANCE_GetBoneCount(instance)) {
            const qel::Matrix4& m = instance->boneMatrices[selector];
            return qel::Vector3(m.m[3][0], m.m[3][1], m.m[3][2]);
        }
        return instance->position;
    }
    if (selector < 0) {
        qel::Matrix4 marker;
        INSTANCE_GetMarkerMatrixByFirstId(instance, -selector, marker, false);
        return qel::Vector3(marker.m[3][0], marker.m[3][1], marker.m[3][2]);
    }
    return instance->position;
}

void InstanceSoundLinks::ApplyTrackWeight(SoundComponent* links, SoundComponent::Attached& node) {
    const Instance* instance = links->instance;
    AnimComponent* anim = instance != nullptr ? instance->anim : nullptr;
    if (anim == nullptr) return;
    const int32_t p = node.processor;
    AnimProcessor* processor = anim->GetProcessor(p);
    if (processor == nullptr) {
        QEL_DPRINTF(g_dcSound, "AnimBlend assigned, but AnimProcessor %d not available - %s\n", p, "??");
        return;
    }
    if (node.track < 0 || node.track >= processor->TrackCount() || processor->weights == nullptr) return;
    if (qel::SoundOwner* owner = node.handle.Get()) owner->animBlend = processor->weights[node.track];
}

void InstanceSoundLinks::Update(SoundComponent* links) {
    if (links == nullptr || links->instance == nullptr) return;
    const Instance* instance = links->instance;
    for (SoundComponent::Slot& slot : links->slots) {
        if (slot.handle.IsEmpty()) continue;
        qel::SoundOwner* owner = slot.handle.Get();
        if (owner == nullptr) {
            slot.handle = SoundHandle{};
            continue;
        }
        PlaceSound(owner, instance, static_cast<int8_t>(slot.bone));
    }
    for (int32_t i = 0; i < links->sounds.Count(); ++i) {
        if (SoundLinkIsFinished(links->sounds[i].handle)) {
            // Erasing shifts the later elements down, so the loop leaves at once instead of going
            // on with an index that would skip one.
            links->sounds.Erase(links->sounds.begin() + i);
            break;
        }
    }
    for (SoundComponent::Attached& node : links->sounds) {
        if (node.handle.IsEmpty()) continue;
        qel::SoundOwner* owner = node.handle.Get();
        if (owner == nullptr) {
            node.handle = SoundHandle{};
            continue;
        }
        // The low byte of the anchor is a signed selector beneath the flag bits: 0x05 means bone
        // 5, while 0xFE becomes -2 and so means marker 2.
        if (node.anchor & SoundComponent::kSoundFollows)
            PlaceSound(owner, instance, static_cast<int8_t>(node.anchor & 0xFF));
        if (node.track != -1) ApplyTrackWeight(links, node);
    }
}
