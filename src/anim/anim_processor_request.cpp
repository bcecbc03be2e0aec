// A processor starting animation requests on its tracks and ramping its layer
// weight.
#include <algorithm>

#include "anim/anim_component.h"
#include "anim/anim_request.h"
#include "anim/anim_track.h"
#include "anim/animation_data.h"

namespace {

// StartAnimRequest calls this before its early returns, so an alignment target meant for an
// earlier request never carries over, even when nothing new starts.
void ClearAlignment(AnimProcessor& p) {
    p.alignmentTargetRotation = qel::kQuatIdentity;
    p.alignmentTargetTranslation = qel::Vector3();
    p.alignmentTargetTime = 0.0f;
    p.alignmentMode = 0;
}

}  // namespace

// Returns the new request id, or 0 when the request or the object is missing. By then the ended
// flags, the alignment and, with stopProgram, a running program are already reset, so a call that
// returns 0 still changes the processor. Track 0 is set up first because the other tracks take
// their phase and rate from it.
int32_t AnimProcessor::StartAnimRequest(const AnimRequest* r, const void* object, bool stopProgram) {
    const AnimInstanceHooks& hooks = ANIM_GetInstanceHooks();
    for (int32_t i = 0; i < m_trackCount; ++i) m_tracks[i].stateFlags &= ~kAnimTrackEnded;
    ClearAlignment(*this);
    if (stopProgram && programId != -1) StopProgram();

    // A passed object replaces the stored one for later requests too. The instance hook is asked
    // only when none was passed and none is stored.
    if (object != nullptr) {
        animationObject = object;
    } else if (animationObject == nullptr && instance != nullptr && hooks.instanceObject != nullptr) {
        animationObject = hooks.instanceObject(instance);
    }
    if (r == nullptr || animationObject == nullptr) return 0;

    for (int32_t i = 0; i < m_trackCount; ++i) m_tracks[i].transitionRootMode = r->transitionMode;
    // A cross-fade length left by the previous request wins over this one's: with 10 left and
    // crossFade 3, the fade is 10 frames. A negative value means no override. This request then
    // leaves its own nextCrossFade for the one after it.
    int32_t fade = r->crossFade;
    if (nextBlendFrames >= 0) fade = nextBlendFrames;
    nextBlendFrames = r->nextCrossFade;

    if (r->ListCount() == 0) {
        AnimRequest def;
        def.Init(BaseAnimEntry(), kAnimRequestRateOne, kAnimPlayOnce, 0, 0, 0, 1, -1, 0, 0, 255, -1, 0);
        HoldAllTracks();
        if (fade > 0) {
            // Fade the layer out first; the default starts when it arrives.
            SetLayerWeightTarget(0.0f, 1.0f / static_cast<float>(fade));
            // Assign gives the pending request a list of its own, so def can be released right
            // after. The id taken here is the caller's answer; the start in AdvanceLayerWeight
            // takes a further one.
            pendingRequest.Release();
            pendingRequest.Assign(def);
            def.Release();
            requestPending = true;
            previousRequestId = requestId;
            requestId = ANIM_NextRequestId();
            return requestId;
        }
        // With the weight at 1 the nested call does not take the layer for one at zero. The
        // default has a one-entry list, so that call cannot come back to this branch. Afterwards
        // the weight, its target and its rate go to 0 and the tracks are held.
        layerWeight = 1.0f;
        StartAnimRequest(&def, nullptr, true);
        def.Release();
        layerWeight = layerWeightTarget = layerWeightRate = 0.0f;
        HoldAllTracks();
        return requestId;
    }

    int32_t start = r->startFrame;
    // A layer at zero or on its way there has to come up again. One that is still partly in, say
    // at 0.4, ramps up while its tracks cross-fade as usual.
    if (layerWeight == 0.0f || (layerWeightRate > 0.0f && layerWeightTarget == 0.0f)) {
        if (fade > 0)
            SetLayerWeightTarget(1.0f, 1.0f / static_cast<float>(fade));
        else
            layerWeight = 1.0f;
        // Start 20 with fade 10 becomes start 10 with fade 0; start 1 becomes -9 and is raised to
        // 0 below.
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
    // Callers that know the table index write currentEntry after this call, because it is reset
    // here.
    currentEntry = -1;
    flags &= ~kAnimProcessorRequestMirror;
    if (r->flags & kAnimRequestMirror) flags |= kAnimProcessorRequestMirror;

    const uint32_t listCount = std::min<uint32_t>(r->ListCount(), 255);
    uint32_t setUp = 0;
    for (uint16_t entry = 0, i = 0; i < listCount; ++i) {
        uint8_t events = 0;
        if (!r->ListEntry(i, entry, events) || entry == kAnimRequestListEnd) break;
        // A list longer than the track count adds tracks over track 0's bone span. If AddTrack
        // fails, the loop ends and setUp keeps the number of tracks done so far.
        if (static_cast<int32_t>(i) >= m_trackCount) {
            const AnimTrack lead = m_tracks[0];
            AnimTrack* added = AddTrack(lead.firstBone, lead.boneCount);
            if (added == nullptr) break;
            // While the queue runs track 0 carries its callback; the new track
            // takes the one the queue replaced.
            const bool queued = lead.callback == &AnimProcessor::QueueTrackCallback;
            added->callback = queued ? savedCallback : lead.callback;
            added->callbackData = queued ? savedCallbackData : lead.callbackData;
        }
        AnimTrack& t = m_tracks[i];
        t.processor = this;
        t.previousEventsEnabled = t.eventsEnabled;
        t.eventsEnabled = events;
        const AnimationData* anim =
            hooks.getObjectAnim != nullptr ? hooks.getObjectAnim(animationObject, entry) : nullptr;
        const AnimEventList list =
            hooks.getObjectAnimEvents != nullptr ? hooks.getObjectAnimEvents(animationObject, entry) : AnimEventList{};
        if (i == 0) {
            if (t.flags & kAnimTrackHoldsSnapshot) transition.curve = nullptr;
            // Track times count 100 to a frame: start 1 and fade 10 give 100 and 1000.
            float a = static_cast<float>(start) * 100.0f;
            float b = static_cast<float>(fade) * 100.0f;
            const float f = anim != nullptr ? static_cast<float>(anim->frameTime) : 0.0f;
            // When frameTime is over 100, a fading start is moved up to frameTime and the fade
            // grows by the same amount. With frameTime 200, start 100 and fade 1000 become 200 and
            // 1100.
            if (b > 0.0f && f > 100.0f && a < f) {
                b += f - a;
                a = f;
            }
            t.StartWithTransition(anim, entry, a, b, animationObject, list);
            t.rate = 1.0f;
        } else {
            // The other tracks start at track 0's phase, not at the requested frame: with track 0
            // at 500 of 1000, an animation of length 3000 starts at 1500. Without both animations,
            // or with a lead of no length, it starts at 0.
            const AnimationData* lead = m_tracks[0].animation;
            float time = 0.0f;
            if (lead != nullptr && anim != nullptr && lead->Duration() > 0.0f)
                time = m_tracks[0].time / lead->Duration() * anim->Duration();
            t.SetAnimation(anim, entry, time, animationObject, list);
            t.AdvanceTime();
            // The rate is the ratio of key counts, so 30 keys beside a lead of 10 run at rate 3.
            t.rate = (lead != nullptr && anim != nullptr && lead->keyCount != 0)
                         ? static_cast<float>(anim->keyCount) / static_cast<float>(lead->keyCount)
                         : 1.0f;
        }
        // Hold leaves the loop flag as it was, while the other modes clear hold and then set or
        // clear the loop flag.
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

    // Dropped first, so a request with a negative index ends the range list of the one before.
    rangeList = nullptr;
    if (r->rangeList >= 0 && hooks.getObjectRangeList != nullptr)
        rangeList = hooks.getObjectRangeList(instance, r->rangeList);
    blendType = r->blendType;
    while (static_cast<uint32_t>(m_trackCount) < setUp && AddTrack(0, 0) != nullptr) {}
    RecomputeMirrorFlags();

    const BlendCurve* curve = ANIM_GetBlendCurve(r->curve);
    const int32_t oldCount = m_trackCount;
    // With a list of 4 that ends early after 2 entries on a processor with 6 tracks, tracks 2 to 5
    // are cleared and the count becomes 4.
    for (int32_t i = static_cast<int32_t>(setUp); i < oldCount; ++i) m_tracks[i].Clear();
    // The count becomes the list's; a list that ended early keeps the tracks
    // between, added cleared when the processor had fewer.
    while (static_cast<uint32_t>(m_trackCount) < listCount && AddTrack(0, 0) != nullptr) {}
    m_trackCount = std::max<int32_t>(static_cast<int32_t>(listCount), 1);
    // The curve is stored only if a remaining track holds a snapshot, which is known only once the
    // tracks have been started and the count is final.
    for (int32_t i = 0; i < m_trackCount; ++i)
        if (m_tracks[i].flags & kAnimTrackHoldsSnapshot) transition.curve = curve;
    return requestId;
}

// The list-end value from the hook becomes entry 0, since a request list beginning with it would
// set up no track at all.
uint16_t AnimProcessor::BaseAnimEntry() const {
    const AnimInstanceHooks& hooks = ANIM_GetInstanceHooks();
    const void* object = animationObject;
    if (object == nullptr && instance != nullptr && hooks.instanceObject != nullptr) object = hooks.instanceObject(instance);
    uint16_t entry = 0;
    if (object != nullptr && hooks.defaultAnimEntry != nullptr) entry = hooks.defaultAnimEntry(instance, object);
    return entry == kAnimRequestListEnd ? 0 : entry;
}

// Here start is the layer weight to reach and blend the rate of getting there. Nothing plays yet:
// AdvanceLayerWeight starts the pending request once the weight arrives, which needs a rate above
// 0.
void AnimProcessor::PlayBaseAnimation(float start, float blend) {
    AnimRequest base;
    base.Init(BaseAnimEntry(), kAnimRequestRateOne, kAnimPlayOnce, 0, 0, 0, 1, -1, 0, 0, 255, -1, 0);
    pendingRequest.Release();
    pendingRequest.Assign(base);
    base.Release();
    layerWeightTarget = start;
    layerWeightRate = blend;
    requestPending = true;
}

// Moves the weight by rate times frameTime, so rate 0.25 over a frameTime of 2 adds or takes 0.5.
// An overshoot ends exactly on the target, and a weight already there arrives in the same call.
void AnimProcessor::AdvanceLayerWeight(float frameTime) {
    if (!(layerWeightRate > 0.0f)) return;
    const float step = layerWeightRate * frameTime;
    const bool up = layerWeight < layerWeightTarget;
    layerWeight += up ? step : -step;
    const bool arrived = up ? layerWeight >= layerWeightTarget : layerWeight <= layerWeightTarget;
    if (!arrived) return;
    layerWeightRate = 0.0f;
    if (requestPending) {
        // Starting a play-once request clears the hold flag, so it is noted before and put back
        // after the start.
        const bool held = (m_tracks[0].flags & kAnimTrackHold) != 0;
        layerWeight = 1.0f;
        // The copy shares pendingRequest's list, so the release has to wait until the start has
        // read it. The weight of 1 set above keeps that start from ramping the layer up again; the
        // target is restored at the end.
        AnimRequest request = pendingRequest;
        requestPending = false;
        StartAnimRequest(&request, nullptr, true);
        pendingRequest.Release();
        if (held) HoldAllTracks();
    }
    layerWeight = layerWeightTarget;
}

// Returns 0 for a null record, an unknown type or a request the object does not have; these cases
// send nothing. In the request case the program is stopped before the lookup, so it ends even when
// the lookup fails.
int32_t AnimProcessor::PlayAnimRequest(const AnimRequestRecord* record, const void* object, bool send) {
    if (record == nullptr) return 0;
    const AnimInstanceHooks& hooks = ANIM_GetInstanceHooks();
    int32_t result = 0;
    switch (record->type) {
        case kAnimPlayEntry: {
            AnimRequest r;
            r.Init(record->id, kAnimRequestRateOne, kAnimPlayOnce, 0, 0, 1, 1, -1, 0, 0, 255, -1, 0);
            StopProgram();
            result = StartAnimRequest(&r, object, true);
            r.Release();
            break;
        }
        case kAnimPlayRequest: {
            StopProgram();
            const AnimRequest* r =
                hooks.getObjectRequest != nullptr ? hooks.getObjectRequest(instance, object, record->id) : nullptr;
            if (r == nullptr) return 0;
            result = StartAnimRequest(r, object, true);
            // The stored rate is in 1/4096, so 2048 plays at half speed.
            SetPlaybackRate(static_cast<float>(r->rate) / static_cast<float>(kAnimRequestRateOne));
            currentEntry = record->id;
            break;
        }
        case kAnimPlayProgram:
            RunProgram(record->id, (flags & kAnimProcessorUseMarkerB) != 0, object);
            result = programResult;
            break;
        default:
            return 0;
    }
    // The instance model's play helpers read section 0 for what plays.
    StartAnimRequest(0, record->id, record->type, 0);
    if (send && instance != nullptr && hooks.sendAnimation != nullptr) {
        // The current track's two root flags: bit 6 its 0x100 (root rotation
        // discarded), bit 7 its 0x08 (root translation discarded); the
        // partner sets and clears the same two.
        const AnimTrack* track = GetTrack(currentTrack);
        // Only the low 6 bits of the index fit beside the two flags: index 5 with both set gives
        // 0xC5.
        uint8_t packed = static_cast<uint8_t>(networkIndex & 0x3F);
        if (track != nullptr && (track->flags & kAnimTrackDiscardRootRotation)) packed |= 0x40;
        if (track != nullptr && (track->flags & kAnimTrackDiscardRootTranslation)) packed |= 0x80;
        // The type sits in the low bits and the id from bit 16 up: type 1 with id 5 gives
        // 0x00050001.
        const uint32_t word = static_cast<uint32_t>(record->type) | static_cast<uint32_t>(record->id) << 16;
        hooks.sendAnimation(instance, word, packed, object != nullptr ? object : animationObject);
    }
    return result;
}

// Puts the same animation on every track at time 0 without a cross-fade, under one new request id.
// It leaves the stored object, the layer weight and any running program alone.
int32_t AnimProcessor::SetAnimationDirect(const AnimationData* animation, uint16_t entry, const void* object,
                                          const AnimEventList& events) {
    for (int32_t i = 0; i < m_trackCount; ++i) {
        m_tracks[i].SetAnimation(animation, entry, 0.0f, object, events);
        m_tracks[i].AdvanceTime();
    }
    previousRequestId = requestId;
    requestId = ANIM_NextRequestId();
    RecomputeMirrorFlags();
    return requestId;
}

// The start is given in frames and scaled by 100 here, while fadeTime is passed on as it is and so
// must already be in track time.
int32_t AnimProcessor::SetAnimationBlended(const AnimationData* animation, uint16_t entry, int32_t startFrame,
                                           float fadeTime, const void* object, const AnimEventList& events) {
    for (int32_t i = 0; i < m_trackCount; ++i)
        m_tracks[i].StartWithTransition(animation, entry, static_cast<float>(startFrame) * 100.0f, fadeTime, object,
                                        events);
    previousRequestId = requestId;
    requestId = ANIM_NextRequestId();
    RecomputeMirrorFlags();
    return requestId;
}
