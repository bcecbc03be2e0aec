// A processor starting animation requests on its tracks and ramping its layer
// weight.
#include <algorithm>

#include "anim/anim_component.h"
#include "anim/anim_request.h"
#include "anim/anim_track.h"
#include "anim/animation_data.h"

namespace {

void ClearAlignment(AnimProcessor& p) {
    p.alignmentTargetRotation = qel::kQuatIdentity;
    p.alignmentTargetTranslation = qel::Vector3();
    p.alignmentTargetTime = 0.0f;
    p.alignmentMode = 0;
}

void UpdateMirrorFlags(AnimProcessor& p) {
    p.flags &= ~(kAnimProcessorMirrorTaken | kAnimProcessorMirrored);
    if (p.flags & kAnimProcessorUseMarkerB) p.flags |= kAnimProcessorMirrorTaken;
    const bool requested = (p.flags & kAnimProcessorRequestMirror) != 0;
    const bool taken = (p.flags & kAnimProcessorMirrorTaken) != 0;
    if (requested != taken) p.flags |= kAnimProcessorMirrored;
}

}  // namespace

void AnimProcessor::HoldAllTracks() {
    for (int32_t i = 0; i < kTrackCount; ++i) m_tracks[i].flags |= kAnimTrackHold;
}

void AnimProcessor::ClearPendingTime() {
    for (int32_t i = 0; i < kTrackCount; ++i) m_tracks[i].pendingTime = 0.0f;
}

int32_t AnimProcessor::StartAnimRequest(const AnimRequest* r, const void* object, bool stopProgram) {
    static_cast<void>(stopProgram);   // no program runs on a processor yet
    const AnimInstanceHooks& hooks = ANIM_GetInstanceHooks();
    for (AnimTrack& t : m_tracks) t.stateFlags &= ~kAnimTrackEnded;
    ClearAlignment(*this);

    if (object != nullptr) {
        animationObject = object;
    } else if (animationObject == nullptr && instance != nullptr && hooks.instanceObject != nullptr) {
        animationObject = hooks.instanceObject(instance);
    }
    if (r == nullptr || animationObject == nullptr) return 0;

    for (AnimTrack& t : m_tracks) t.transitionRootMode = r->transitionMode;
    int32_t fade = r->crossFade;
    if (nextBlendFrames >= 0) fade = nextBlendFrames;
    nextBlendFrames = r->nextCrossFade;

    if (r->ListCount() == 0) {
        uint16_t entry = 0;
        if (hooks.defaultAnimEntry != nullptr) entry = hooks.defaultAnimEntry(instance, animationObject);
        if (entry == kAnimRequestListEnd) entry = 0;
        AnimRequest def;
        def.Init(entry, kAnimRequestRateOne, kAnimPlayOnce, 0, 0, 0, 1, -1, 0, 0, 255, -1, 0);
        HoldAllTracks();
        if (fade > 0) {
            // Fade the layer out first; the default starts when it arrives.
            SetLayerWeightTarget(0.0f, 1.0f / static_cast<float>(fade));
            pendingRequest.Release();
            pendingRequest.Assign(def);
            def.Release();
            requestPending = true;
            previousRequestId = requestId;
            requestId = ANIM_NextRequestId();
            return requestId;
        }
        layerWeight = 1.0f;
        StartAnimRequest(&def, nullptr, true);
        def.Release();
        layerWeight = layerWeightTarget = layerWeightRate = 0.0f;
        HoldAllTracks();
        return requestId;
    }

    int32_t start = r->startFrame;
    if (layerWeight == 0.0f || (layerWeightRate > 0.0f && layerWeightTarget == 0.0f)) {
        if (fade > 0)
            SetLayerWeightTarget(1.0f, 1.0f / static_cast<float>(fade));
        else
            layerWeight = 1.0f;
        if (layerWeight == 0.0f) {
            // The layer fades in instead of the tracks cross-fading.
            ClearPendingTime();
            start -= fade;
            fade = 0;
        }
    }
    start = std::max(start, 0);

    previousRequestId = requestId;
    requestId = ANIM_NextRequestId();
    currentEntry = -1;
    flags &= ~kAnimProcessorRequestMirror;
    if (r->flags & kAnimRequestMirror) flags |= kAnimProcessorRequestMirror;

    // Tracks past the processor's fixed set are not played.
    const uint32_t listCount = std::min<uint32_t>(r->ListCount(), kTrackCount);
    uint32_t setUp = 0;
    for (uint16_t entry = 0, i = 0; i < listCount; ++i) {
        uint8_t events = 0;
        if (!r->ListEntry(i, entry, events) || entry == kAnimRequestListEnd) break;
        AnimTrack& t = m_tracks[i];
        if (i > 0) {
            t.firstBone = m_tracks[0].firstBone;
            t.boneCount = m_tracks[0].boneCount;
            t.callback = m_tracks[0].callback;
            t.callbackData = m_tracks[0].callbackData;
        }
        t.processor = this;
        t.trackIndex = static_cast<uint8_t>(i);
        t.previousEventsEnabled = t.eventsEnabled;
        t.eventsEnabled = events;
        const AnimationData* anim =
            hooks.getObjectAnim != nullptr ? hooks.getObjectAnim(animationObject, entry) : nullptr;
        const AnimEventList list =
            hooks.getObjectAnimEvents != nullptr ? hooks.getObjectAnimEvents(animationObject, entry) : AnimEventList{};
        if (i == 0) {
            if (t.flags & kAnimTrackHoldsSnapshot) transition.curve = nullptr;
            float a = static_cast<float>(start) * 100.0f;
            float b = static_cast<float>(fade) * 100.0f;
            const float f = anim != nullptr ? static_cast<float>(anim->frameTime) : 0.0f;
            if (b > 0.0f && f > 100.0f && a < f) {
                b += f - a;
                a = f;
            }
            // Without a snapshot to fade from the animation starts at the
            // fade's end.
            UpdateMirrorFlags(*this);
            t.SetAnimation(anim, entry, a, animationObject, list);
            t.AdvanceTime();
            t.rate = 1.0f;
        } else {
            const AnimationData* lead = m_tracks[0].animation;
            float time = 0.0f;
            if (lead != nullptr && anim != nullptr && lead->Duration() > 0.0f)
                time = m_tracks[0].time / lead->Duration() * anim->Duration();
            t.SetAnimation(anim, entry, time, animationObject, list);
            t.AdvanceTime();
            t.rate = (lead != nullptr && anim != nullptr && lead->keyCount != 0)
                         ? static_cast<float>(anim->keyCount) / static_cast<float>(lead->keyCount)
                         : 1.0f;
        }
        if (r->playMode == kAnimPlayHold) {
            t.flags |= kAnimTrackHold;
        } else {
            t.flags &= static_cast<uint16_t>(~kAnimTrackHold);
            if (r->playMode == kAnimPlayLoop) {
                t.stateFlags &= ~(kAnimTrackEnded | kAnimTrackStopped);
                t.rangeStart = 0.0f;
                t.rangeEnd = anim != nullptr ? anim->Duration() : 0.0f;
                t.flags |= kAnimTrackLoop;
            } else {
                t.flags &= static_cast<uint16_t>(~kAnimTrackLoop);
            }
        }
        t.flags &= static_cast<uint16_t>(~kAnimTrackClearedByRequest);
        setUp = i + 1u;
    }

    rangeList = nullptr;   // the object's range-list table is not read yet
    blendType = r->blendType;
    UpdateMirrorFlags(*this);

    const BlendCurve* curve = ANIM_GetBlendCurve(r->curve);
    const int32_t oldCount = std::clamp(trackCount, 0, static_cast<int32_t>(kTrackCount));
    for (int32_t i = static_cast<int32_t>(setUp); i < oldCount; ++i) m_tracks[i].Clear();
    // A list that ends early keeps the tracks between, cleared.
    trackCount = static_cast<int32_t>(std::max<uint32_t>(listCount, 1));
    for (int32_t i = 0; i < trackCount; ++i)
        if (m_tracks[i].flags & kAnimTrackHoldsSnapshot) transition.curve = curve;
    return requestId;
}

void AnimProcessor::AdvanceLayerWeight(float frameTime) {
    if (!(layerWeightRate > 0.0f)) return;
    const float step = layerWeightRate * frameTime;
    const bool up = layerWeight < layerWeightTarget;
    layerWeight += up ? step : -step;
    const bool arrived = up ? layerWeight >= layerWeightTarget : layerWeight <= layerWeightTarget;
    if (!arrived) return;
    layerWeightRate = 0.0f;
    if (requestPending) {
        const bool held = (m_tracks[0].flags & kAnimTrackHold) != 0;
        layerWeight = 1.0f;
        AnimRequest request = pendingRequest;
        requestPending = false;
        StartAnimRequest(&request, nullptr, true);
        pendingRequest.Release();
        if (held) HoldAllTracks();
    }
    layerWeight = layerWeightTarget;
}
