/*
 * Plays one animation on a track: it sets the clip, advances the time, fires the events that the
 * time passes and works out how far the root moved. AdvanceTime spends pendingTime and splits the
 * step when a looping range wraps. Root motion comes from ComputeRootMotion, which joins the
 * fade's part, the clip's part and a pull toward an alignment target. Tracks of a processor share
 * its flags, fade chain and root delta. Tracks other than 0 derive their time from track 0, so
 * they follow whatever time it has at that moment.
 */
#include "anim/anim_track.h"

#include <cmath>

#include "anim/anim_component.h"
#include "anim/animation_data.h"
#include "anim/event_list_format.h"
#include "core/debug/debug_channels.h"
#include "core/math/quat.h"
#include "core/math/vector.h"
#include "core/memory/arena.h"

namespace {

constexpr float kEventFrameScale = 0.01f;   // track time to event frames

// Reflects a motion across the plane x = 0. Doing it twice gives the input back, which
// ComputeRootMotion relies on.
void Mirror(qel::Vector3& t, qel::Quat& r) {
    t.x = -t.x;
    r.y = -r.y;
    r.z = -r.z;
}

// The list's first word (a Ref32): the data handed to the callback. A word
// outside the arena is no address: null.
const void* ListWord(const AnimEventList& list) {
    if (list.data == nullptr || list.end - list.data < 4) return nullptr;
    const uint32_t word = EventLoadU32(list.data);
    return word < qel::ArenaSize() ? qel::ArenaPointer(word) : nullptr;
}

// The negated test also sends NaN to 0. Larger values could leave the int32 range, where the cast
// is undefined.
intptr_t Trunc(float v) {
    if (!(std::fabs(v) < 2.0e9f)) return 0;
    return static_cast<intptr_t>(static_cast<int32_t>(v));
}

}  // namespace

void AnimKeyAtTime(const AnimationData* data, float time, int32_t& key, float& fraction) {
    key = 0;
    fraction = 0.0f;
    if (data == nullptr || !(time > 0.0f)) return;
    const float f = static_cast<float>(data->frameTime);
    const float last = static_cast<float>(data->keyCount - 1);
    // The key never passes the last one, and the fraction is measured from it: with a frameTime of
    // 100 and 5 keys, time 250 gives key 2 and fraction 0.5.
    const float k = std::fmin(std::trunc(time / f), last);
    key = static_cast<int32_t>(k);
    fraction = (time - k * f) / f;
}

void AnimTrack::Notify(int32_t kind, const void* data, intptr_t a, intptr_t b) {
    if (callback == nullptr) return;
    callback(processor, processor != nullptr ? processor->requestId : 0, data, trackIndex, kind, a, b, callbackData);
}

// The size comes from the header and is checked against the bytes left before the position moves.
// On false the position stays where it was.
bool AnimEventList::NextRecord(const uint8_t*& at, const uint8_t*& record, uint16_t& header) const {
    if (end - at < 2) return false;
    header = EventLoadU16(at);
    if (header == kEventListEnd) return false;
    const uint32_t size = EventEntrySize(header, kObjectEventHeaderSize);
    if (static_cast<size_t>(end - at) < size) return false;   // a record cut off by the data's end
    record = at;
    at += size;
    return true;
}

void AnimTrack::FireEvents(float from, float to, int32_t phase, AnimProcessor* processor, int32_t requestId,
                           int32_t track, uint32_t stateFlags, const AnimEventList& events,
                           AnimTrackCallback callback, uintptr_t callbackData) {
    if (events.data == nullptr || callback == nullptr || events.end - events.data < 4) return;
    const void* word = ListWord(events);
    // Records begin after the list's four-byte first word.
    const uint8_t* p = events.data + 4;
    const uint8_t* entry;
    uint16_t header;
    while (events.NextRecord(p, entry, header)) {
        if (static_cast<int32_t>((header & kEventSectionBits) >> kEventPhaseShift) != phase) continue;
        // The range applies to phase 0 alone; for the other phases the callers pass 0 and 0, and
        // it is not looked at.
        if (phase == 0) {
            const float frame = static_cast<float>(static_cast<int16_t>(EventLoadU16(entry + 2)));
            // Half-open, so an event on the border of two steps fires once: with steps 0 to 5 and
            // 5 to 10, frame 5 belongs to the second.
            if (!(from <= frame && frame < to)) continue;
        }
        const uint16_t cls = header & kEventClassMask;
        const bool sound = cls == kEventClassSound || cls == kEventClassRandomSound;
        if (sound && (stateFlags & kAnimTrackNoSoundEvents)) continue;
        if (cls == kEventClassEffect && (stateFlags & kAnimTrackNoEffectEvents)) continue;
        if (header & kEventDisabled) continue;
        if ((stateFlags & kAnimTrackLooped) && (header & kEventNotOnLoop)) continue;
        // The record's fifth byte goes on top, 0xFF below it, then header bits 4 to 9 moved up by
        // four and bits 0 and 1 in place. A byte of 0x12 and a header of 0x0153 give 0x12FF1503.
        const uint32_t code =
            static_cast<uint32_t>(entry[4]) << 24 | 0xFF0000u | (header & 0x3F0u) << 4 | (header & 3u);
        callback(processor, requestId, word, track, kAnimCallbackEvent, static_cast<intptr_t>(code),
                 reinterpret_cast<intptr_t>(entry + 8), callbackData);
    }
}

void AnimTrack::FireOwnEvents(float from, float to, int32_t phase) {
    FireEvents(from, to, phase, processor, processor != nullptr ? processor->requestId : 0, trackIndex, stateFlags,
               eventList, callback, callbackData);
}

void AnimTrack::SetTime(float value) {
    // A step back makes previousTime negative, which lets AdvanceTime fire a timed callback that
    // lies exactly on the new time.
    if (value < time) previousTime = animation != nullptr ? -static_cast<float>(animation->frameTime) : -1.0f;
    stateFlags &= ~(kAnimTrackStopped | kAnimTrackStateBit2);
    time = value;
    if (processor != nullptr) processor->flags |= kAnimProcessorTrackAdvanced;
    flags &= static_cast<uint16_t>(~kAnimTrackEvaluated);
    // The root belongs to the track that starts at bone 0; other tracks must leave the processor's
    // delta alone.
    if (firstBone == 0 && processor != nullptr) processor->rootTranslationDelta = qel::Vector3();
}

namespace {
// The last animation refused for its bone count, so a state that asks for it
// every frame names it once.
int32_t s_refusedAnimation = -1;
}  // namespace

bool AnimTrack::FitsSkeleton(const AnimationData* data) const {
    if (data == nullptr || processor == nullptr || processor->model == nullptr) return true;
    // Fewer bones are an animation of the skeleton's leading bones (the rest
    // keep the bind pose); more were made for another skeleton.
    const int32_t bones = processor->BoneCount();
    // A skeleton with no bones to compare lets any animation through. With 60 bones, a clip of 40
    // is played and one of 72 is refused.
    if (bones <= 0 || data->boneCount <= bones) return true;
    if (data->id != s_refusedAnimation) {
        s_refusedAnimation = data->id;
        QEL_DPRINTF(g_dcResource, "Animation %d is corrupt (%d bones on a skeleton of %d), not played\n", data->id,
                    static_cast<int32_t>(data->boneCount), bones);
    }
    return false;
}

void AnimTrack::SetAnimation(const AnimationData* data, uint16_t listEntry, float startTime, const void* object,
                             const AnimEventList& events) {
    // An animation made for another skeleton is refused: the track keeps
    // what it played.
    if (!FitsSkeleton(data)) return;
    // The fade this track still holds leads into the old animation, so it is given up before
    // anything changes.
    if ((flags & kAnimTrackHoldsSnapshot) && processor != nullptr && processor->transition.chain != nullptr)
        processor->FreeTransitionChain();
    stateFlags &= ~(kAnimTrackStopped | kAnimTrackStateBit2);
    // Even the same address may hold other bytes now (a slot freed and filled).
    sampleCache.Forget();
    if (data != animation || !(events == eventList) || object != animationObject) {
        // Leaving events need the old list and animation, so they fire before the fields are
        // overwritten; the set events below come from the new list.
        if (animation != nullptr && previousEventsEnabled) FireOwnEvents(0.0f, 0.0f, kEventPhaseLeft);
        // Stays raised while the set events fire and is lowered once they are done.
        if (processor != nullptr) processor->flags |= kAnimProcessorSettingAnimation;
        eventList = events;
        animation = data;
        entry = listEntry;
        animationObject = object;
        previousTime = data != nullptr ? -static_cast<float>(data->frameTime) : -1.0f;
        if (eventsEnabled) FireOwnEvents(0.0f, 0.0f, kEventPhaseSet);
    } else if (eventsEnabled && previousEventsEnabled) {
        FireOwnEvents(0.0f, 0.0f, kEventPhaseSetAgain);
    }
    // Remembers whether this animation was set with events on, since that decides whether its
    // leaving events fire later.
    previousEventsEnabled = eventsEnabled;
    if (processor != nullptr) processor->flags &= ~kAnimProcessorSettingAnimation;
    stateFlags &= ~(kAnimTrackLooped | kAnimTrackAdvanced);
    SetTime(startTime);
    // A looping track starts out with the whole clip as its range.
    if ((flags & kAnimTrackLoop) && data != nullptr) {
        rangeStart = 0.0f;
        rangeEnd = data->Duration();
    }
    flags &= static_cast<uint16_t>(~kAnimTrackHold);
    timedCallbacks = nullptr;
    if (AnimationData::IsRootAnimated(data))
        flags |= kAnimTrackRootAnimated;
    else
        flags &= static_cast<uint16_t>(~kAnimTrackRootAnimated);
    // Lowering this tells an AdvanceTime that is waiting on its callback that the animation was
    // replaced.
    flags &= static_cast<uint16_t>(~kAnimTrackInCallback);
    if (trackIndex == 0 && callback != nullptr) Notify(kAnimCallbackSet, ListWord(eventList), Trunc(startTime), 0);
    const AnimInstanceHooks& hooks = ANIM_GetInstanceHooks();
    if (processor != nullptr && processor->instance != nullptr && hooks.markAnimationChanged != nullptr)
        hooks.markAnimationChanged(processor->instance);
}

void AnimTrack::SetAnimationAndAdvance(const AnimationData* data, uint16_t listEntry, float startTime,
                                       const void* object, const AnimEventList& events) {
    SetAnimation(data, listEntry, startTime, object, events);
    // Time left over from the old animation is spent on the new one at once.
    AdvanceTime();
}

void AnimTrack::Clear() {
    if (animation != nullptr && previousEventsEnabled) FireOwnEvents(0.0f, 0.0f, kEventPhaseLeft);
    animation = nullptr;
    entry = kAnimTrackNoEntry;
    animationObject = nullptr;
    eventList = AnimEventList{};
}

float AnimTrack::GetSyncedTime(const AnimProcessor* processor, const AnimationData* data) {
    if (processor == nullptr || data == nullptr) return 0.0f;
    const AnimTrack* first = const_cast<AnimProcessor*>(processor)->GetTrack(0);
    if (first == nullptr || first->animation == nullptr) return 0.0f;
    // Carries over track 0's share of its clip: 300 of 600 becomes 400 in a clip of 800.
    return first->time / first->animation->Duration() * data->Duration();
}

void AnimTrack::AdvanceTime() {
    if (!(pendingTime > 0.0f)) return;
    if (animation == nullptr || processor == nullptr || (flags & kAnimTrackHold) || (stateFlags & kAnimTrackStopped)) {
        // Time that arrives while the track is held, stopped or empty is dropped, so playing on
        // later does not jump.
        pendingTime = 0.0f;
        return;
    }
    processor->flags |= kAnimProcessorTrackAdvanced;
    float old = time;
    stateFlags &= ~(kAnimTrackStopped | kAnimTrackStateBit2);
    const bool looping = (flags & kAnimTrackLoop) != 0;
    float duration = looping ? rangeEnd : animation->Duration();
    float now = old + rate * pendingTime;
    if (trackIndex != 0) {
        now = GetSyncedTime(processor, animation);
        const float length = animation->Duration();
        // The synced time falls behind when track 0 has wrapped, so whole clip lengths are added
        // until it no longer does: old 700, now 100 and length 800 give 900, which then counts as
        // running past the end.
        if (now < old) now += length * std::ceil((old - now) / length);
    }
    if (trackIndex == 0 && timedCallbacks != nullptr) {
        stateFlags &= ~kAnimTrackTimedFired;
        // The list must end with -1, the one thing that stops this walk.
        for (const float* t = timedCallbacks; *t != -1.0f; ++t) {
            // A time equal to old was reported by the step that ended there, so it is left out,
            // unless previousTime is not above zero, as after a step back.
            if ((old < *t && *t <= now) || (previousTime <= 0.0f && *t == old)) {
                stateFlags |= kAnimTrackTimedFired;
                Notify(kAnimCallbackTimed, nullptr, Trunc(old), Trunc(now));
            }
        }
    } else if (trackIndex != 0) {
        stateFlags &= ~(kAnimTrackTimedFired | kAnimTrackStopped | kAnimTrackStateBit2);
    }
    // Fires before now is cut to the end. In a clip of 800, a step from 750 to 820 covers frames
    // 7.5 to 8.2, so an event on frame 8 still fires.
    if (eventsEnabled) FireOwnEvents(old * kEventFrameScale, now * kEventFrameScale, kEventPhaseTimed);
    // Track time past the end. Dividing by the rate turns it back into pending time: 20 over at
    // rate 2 leaves 10.
    float overshoot = now - duration;
    if (now > duration) {
        // A rate of 0 cannot have overshot by itself: nothing is left over.
        pendingTime = rate != 0.0f ? overshoot / rate : 0.0f;
        now = duration;
    } else {
        pendingTime = 0.0f;
    }
    // The whole advance's root translation, in the root's frame at its start:
    // a wrap splits the advance in two parts, and the part after the wrap
    // must not take the place of the one before it.
    qel::Vector3 advanced;
    qel::Quat turned = qel::kQuatIdentity;
    for (;;) {
        qel::Vector3 t;
        qel::Quat r;
        if (now > old) {
            GetRootMotion(old, now, t, r);
        } else if (now < old) {
            GetRootMotion(now, old, t, r);
            t = qel::Vector3(-t.x, -t.y, -t.z, 0.0f);
            r = qel::QuatConjugated(r);
        }
        // GetRootMotion answers in the clip's unmirrored space, so the mirroring is done here.
        if (processor->mirrored) Mirror(t, r);
        // The translation is in the frame the root had before this part, so it is added before
        // rootRotation takes in the new turn.
        rootTranslation = qel::Vector3SumXYZ(rootTranslation, qel::QuatRotated(rootRotation, t));
        rootRotation = qel::QuatProduct(rootRotation, r);
        if (flags & kAnimTrackDiscardRootTranslation) rootTranslation = qel::Vector3();
        if (flags & kAnimTrackDiscardRootRotation) rootRotation = qel::kQuatIdentity;
        // Comes after the root motion, which still needs the chain for the stretch before endTime.
        if (processor->transition.chain != nullptr && now >= processor->transition.endTime)
            processor->FreeTransitionChain();
        bool wrapped = false;
        bool ended = false;
        // Landing exactly on the end counts as reaching it. While a fade chain remains the end is
        // put off: the time waits there and no callback is sent.
        if (overshoot >= 0.0f && processor->transition.chain == nullptr) {
            int32_t reason;
            if (looping) {
                // Raised before the events below, because it holds back those marked
                // kEventNotOnLoop.
                stateFlags |= kAnimTrackLooped;
                reason = kAnimCallbackLooped;
                // Stepping back makes SetTime zero the processor's delta on the bone 0 track; the
                // sum kept in advanced puts it back further down.
                SetTime(rangeStart);
                // An overshoot longer than the range is cut, not wrapped again: with a range of 0
                // to 800 and 900 over, now becomes 800 and then 799.
                now = std::fmin(rangeStart + overshoot, rangeEnd);
                // With a range start of 0 and 20 over, this covers frames -0.01 to 0.2, so an
                // event on frame 0 is included.
                if (eventsEnabled)
                    FireOwnEvents((rangeStart - 1.0f) * kEventFrameScale, now * kEventFrameScale, kEventPhaseTimed);
                if (duration <= now) now = duration - 1.0f;
                wrapped = true;
            } else {
                stateFlags |= kAnimTrackStopped | kAnimTrackEnded;
                reason = kAnimCallbackEnded;
                if (now < 0.0f) now = 0.0f;
                ended = true;
            }
            if (trackIndex == 0 && callback != nullptr) {
                // SetAnimation lowers this flag. Returning early then keeps the lines below from
                // writing the old time over the new animation's.
                flags |= kAnimTrackInCallback;
                Notify(reason, nullptr, Trunc(now), Trunc(overshoot));
                if ((flags & kAnimTrackInCallback) == 0) return;   // the callback set another animation
                flags &= static_cast<uint16_t>(~kAnimTrackInCallback);
                if (looping) {
                    if (now > rangeEnd) now = rangeEnd - 1.0f;
                    SetTime(now);
                    previousTime = rangeStart;
                }
            }
        }
        advanced = qel::Vector3SumXYZ(advanced, qel::QuatRotated(turned, t));
        turned = qel::QuatProduct(turned, r);
        if (firstBone == 0) {
            processor->rootTranslationDelta = advanced;
            processor->flags |= kAnimProcessorRootRebased;
        }
        if (wrapped) {
            // The part after the wrap: its root motion, and no second end
            // (the wrapped time lies below the range end).
            old = rangeStart;
            duration = rangeEnd;
            overshoot = now - duration;
            continue;
        }
        // At a clip's end the leftover stays, so an animation set before the next advance can use
        // it.
        if (!ended) pendingTime = 0.0f;
        break;
    }
    time = now;
    stateFlags |= kAnimTrackAdvanced;
}

void AnimTrack::GetRootMotion(float from, float to, qel::Vector3& translation, qel::Quat& rotation) {
    const bool snapshot = (flags & kAnimTrackHoldsSnapshot) && processor != nullptr && processor->transition.chain;
    // A clip without root animation can still move the root through a fade or an alignment;
    // otherwise the answer is no motion.
    if (to > from &&
        ((flags & kAnimTrackRootAnimated) || snapshot || (processor != nullptr && processor->alignmentMode != 0))) {
        ComputeRootMotion(from, to - from, translation, rotation);
        return;
    }
    translation = qel::Vector3();
    rotation = qel::kQuatIdentity;
}

// Splits the span at the fade's endTime, takes the first part from the fade and the rest from the
// clip's root track, and joins them in order. A step from 100 to 300 with a fade ending at 180 is
// made of 100 to 180 and 180 to 300. An active alignment then bends the result toward its target.
void AnimTrack::ComputeRootMotion(float from, float span, qel::Vector3& translation, qel::Quat& rotation) {
    AnimProcessor* p = processor;
    const float to = from + span;
    float h = from;
    bool transitionPart = false;
    qel::Vector3 tTr;
    qel::Quat rTr;
    if ((flags & kAnimTrackHoldsSnapshot) && p != nullptr && p->transition.chain != nullptr &&
        from < p->transition.endTime) {
        const float t1 = std::fmin(to, p->transition.endTime);
        // This changes the track's own flag, so AdvanceTime stops dropping the translation from
        // this step on.
        if (transitionRootMode == 3) flags &= static_cast<uint16_t>(~kAnimTrackDiscardRootTranslation);
        TransitionRootMotion(from, t1, tTr, rTr);
        h = t1;
        transitionPart = true;
    }
    qel::Vector3 tN;
    qel::Quat rN;
    const bool normalPart = h < to;
    if (normalPart) {
        qel::Quat q0, q1;
        qel::Vector3 p0, p1;
        SampleRootTrack(animation, h, q0, p0);
        SampleRootTrack(animation, to, q1, p1);
        // The movement between two samples, seen from the first: the inverse of q0 takes out the
        // turn the clip already had at h.
        rN = qel::QuatProduct(qel::QuatConjugated(q0), q1);
        tN = qel::QuatRotated(qel::QuatConjugated(q0), qel::Vector3DiffXYZ(p1, p0));
    }
    // The clip's part starts in a frame the fade has already turned, so its translation is rotated
    // by rTr before the two are added.
    if (transitionPart && normalPart) {
        rotation = qel::QuatProduct(rTr, rN);
        translation = qel::Vector3SumXYZ(qel::QuatRotated(rTr, tN), tTr);
    } else if (transitionPart) {
        rotation = rTr;
        translation = tTr;
    } else {
        rotation = rN;
        translation = tN;
    }
    if (p == nullptr) return;
    // Alignment works on the motion as it appears in the world, so it is mirrored here. The Mirror
    // at the end undoes this, because AdvanceTime mirrors the result itself.
    if (p->mirrored) Mirror(translation, rotation);
    const float d = p->alignmentTargetTime - from;
    if (p->alignmentMode != 0 && d > 0.0f) {
        // The share of the remaining time that this step covers: 50 out of 200 corrects a quarter
        // of the error, and the step that reaches the target time corrects all that is left.
        float fraction = span / d;
        fraction = fraction < 0.0f ? 0.0f : (fraction > 1.0f ? 1.0f : fraction);
        qel::Quat qT, qE;
        qel::Vector3 pT, pE;
        SampleRootTrack(animation, p->alignmentTargetTime, qT, pT);
        SampleRootTrack(animation, to, qE, pE);
        // The motion the clip has yet to make between the end of this step and the target time.
        qel::Quat rR = qel::QuatProduct(qel::QuatConjugated(qE), qT);
        qel::Vector3 tR = qel::QuatRotated(qel::QuatConjugated(qE), qel::Vector3DiffXYZ(pT, pE));
        if (p->mirrored) Mirror(tR, rR);
        // These values stand when there is no instance or no hook to ask for its frame.
        qel::Quat qI = qel::kQuatIdentity;
        qel::Vector3 pI;
        const AnimInstanceHooks& hooks = ANIM_GetInstanceHooks();
        if (p->instance != nullptr && hooks.getFrame != nullptr) hooks.getFrame(p->instance, qI, pI);
        // Where the instance would be at the target time if this step and the rest of the clip ran
        // uncorrected. The error is the gap from there to the target.
        const qel::Quat predictedRotation = qel::QuatProduct(qel::QuatProduct(qI, rR), rotation);
        const qel::Vector3 predictedPosition =
            qel::Vector3SumXYZ(qel::QuatRotated(qI, qel::Vector3SumXYZ(tR, translation)), pI);
        qel::Quat error = qel::QuatProduct(qel::QuatConjugated(predictedRotation), p->alignmentTargetRotation);
        // A quaternion and its negative are the same rotation; the one with w not below zero makes
        // the slerp take the short way round.
        if (error.w < 0.0f) error = qel::Quat(-error.x, -error.y, -error.z, -error.w);
        const qel::Vector3 e = qel::Vector3DiffXYZ(p->alignmentTargetTranslation, predictedPosition);
        // Modes 1 and 3 correct the rotation, modes 2 and 3 the translation.
        if (p->alignmentMode == 1 || p->alignmentMode == 3) {
            qel::Quat part;
            qel::QuatSlerp(part, qel::kQuatIdentity, error, fraction);
            rotation = qel::QuatProduct(rotation, part);
        }
        if (p->alignmentMode == 2 || p->alignmentMode == 3) {
            const qel::Vector3 scaled(e.x * fraction, e.y * fraction, e.z * fraction, 0.0f);
            // The error is measured in the space around the instance, so it is turned into the
            // instance's own frame before it joins the translation.
            translation = qel::Vector3SumXYZ(translation, qel::QuatRotated(qel::QuatConjugated(qI), scaled));
        }
    }
    if (p->mirrored) Mirror(translation, rotation);
}
