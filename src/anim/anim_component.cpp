#include "anim/anim_component.h"

#include <new>

#include "anim/animation_data.h"
#include "core/memory/allocator.h"

namespace {
AnimInstanceHooks s_instanceHooks;
}  // namespace

void ANIM_SetInstanceHooks(const AnimInstanceHooks& hooks) { s_instanceHooks = hooks; }
const AnimInstanceHooks& ANIM_GetInstanceHooks() { return s_instanceHooks; }

AnimProcessor::AnimProcessor() {
    for (int32_t i = 0; i < kTrackCount; ++i) {
        m_tracks[i].processor = this;
        m_tracks[i].trackIndex = static_cast<uint8_t>(i);
    }
    m_tracks[0].eventsEnabled = 1;
}

void AnimProcessor::StartAnimRequest(int32_t section, int32_t animIndex, int32_t param1, int32_t param2) {
    AnimSection* s = GetSection(section);
    if (s == nullptr) return;
    s->playState = 1;
    s->holdBits = 0;
    s->currentTime = 0.0f;
    s->flags &= ~kAnimSectionFinished;
    s->playFlags &= static_cast<uint16_t>(~kAnimSectionHold);
    s->endTime = 0.0f;
    s->animIndex = animIndex;
    s->param1 = param1;
    s->param2 = param2;
    if (section == 0) m_tracks[0].animIndex = animIndex;
}

void AnimProcessor::PlayAnimRequest(const AnimRequestRecord* request, const void* objectData, int32_t flags) {
    static_cast<void>(objectData);
    static_cast<void>(flags);
    if (request == nullptr) return;
    StartAnimRequest(0, request->id, request->type, 0);
}

void AnimProcessor::HoldAllSections() {
    for (AnimSection& section : m_sections) section.holdBits = 0xFFFFFFFFu;
}

float AnimProcessor::GetSectionLength(int32_t section) const {
    if (section < 0 || section >= kSectionCount || m_sections[section].animIndex < 0) return 0.0f;
    const AnimInstanceHooks& hooks = ANIM_GetInstanceHooks();
    const void* object = animationObject;
    if (object == nullptr && instance != nullptr && hooks.instanceObject != nullptr) object = hooks.instanceObject(instance);
    if (object == nullptr || hooks.getObjectAnim == nullptr) return 0.0f;
    const AnimationData* data = hooks.getObjectAnim(object, static_cast<uint16_t>(m_sections[section].animIndex));
    return data != nullptr ? data->Duration() : 0.0f;
}

void AnimProcessor::AdvanceSection(int32_t section, float step) {
    AnimSection* s = GetSection(section);
    if (s == nullptr || s->playState == 0 || (s->playFlags & kAnimSectionHold)) return;
    s->currentTime += step * m_playbackRate;
    const float end = s->endTime > 0.0f ? s->endTime : GetSectionLength(section);
    if (s->currentTime < end) return;
    s->currentTime = end;
    s->playFlags |= kAnimSectionHold;
    s->flags |= kAnimSectionFinished;
    AnimTrack& track = m_tracks[section];
    track.processor = this;
    if (track.callback != nullptr)
        track.callback(this, requestId, nullptr, section, kAnimCallbackEnded, static_cast<intptr_t>(end), 0,
                       track.callbackData);
}

void AnimProcessor::SetSectionTime(int32_t section, float time) {
    if (AnimSection* s = GetSection(section)) s->currentTime = time > 0.0f ? time : 0.0f;
}

AnimComponent* AnimComponent::Create(int32_t count, Instance* owner) {
    if (count < 1) count = 1;
    if (count > kMaxProcessors) count = kMaxProcessors;
    void* block = qel::GetDefaultAllocator()->Alloc(sizeof(AnimComponent), qel::kMemTagMisc);
    auto* component = ::new (block) AnimComponent();
    component->processorCount = count;
    for (AnimProcessor& p : component->processors) p.instance = owner;
    return component;
}

void AnimComponent::Destroy(AnimComponent* component) {
    if (component == nullptr) return;
    for (AnimProcessor& p : component->processors) p.FreeTransitionChain();
    component->~AnimComponent();
    qel::GetDefaultAllocator()->Free(component);
}
