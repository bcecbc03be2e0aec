// The processor's play queue: a ring of 16 entries chained through track 0's
// end and loop callbacks.
#include <algorithm>
#include <cmath>

#include "anim/anim_component.h"
#include "anim/animation_data.h"

namespace {

// One flag shared by all processors. The next queued play that starts uses it up, whether or not
// its entry asks for it.
bool s_mirrorNext = false;

// QueueTrackCallback takes callback data below this as no processor and returns without
// forwarding.
constexpr uintptr_t kLowestProcessorAddress = 0x1000;

// Wraps from 15 back to 0. Equal read and write indices mean an empty ring, so at most 15 entries
// can wait.
int32_t NextIndex(int32_t i) { return (i + 1) % AnimProcessor::kQueueSize; }

const AnimRequest* QueuedRequest(const AnimProcessor& p, const AnimQueueEntry& e) {
    const AnimInstanceHooks& hooks = ANIM_GetInstanceHooks();
    if (hooks.getObjectRequest == nullptr || e.requestIndex < 0) return nullptr;
    return hooks.getObjectRequest(p.instance, e.animationObject, e.requestIndex);
}

const AnimationData* FirstListAnimation(const AnimRequest& r, const void* object, const AnimationData* fallback) {
    uint16_t entry = 0;
    uint8_t events = 0;
    const AnimInstanceHooks& hooks = ANIM_GetInstanceHooks();
    if (r.ListCount() == 0 || !r.ListEntry(0, entry, events) || hooks.getObjectAnim == nullptr) return fallback;
    const AnimationData* a = hooks.getObjectAnim(object, entry);
    return a != nullptr ? a : fallback;
}

}  // namespace

void ANIM_SetMirrorNext(bool mirror) { s_mirrorNext = mirror; }
bool ANIM_GetMirrorNext() { return s_mirrorNext; }

// Kinds 1 and 2 drop what is waiting and start at once. Kind 4 drops it too but lets the current
// animation go on until the track callback asks for the next. The other kinds append, and start at
// once only if the queue was not running.
void AnimProcessor::QueuePlay(const AnimQueueEntry& entry) {
    AnimQueueEntry appended = entry;
    switch (entry.flags & kAnimQueueKindMask) {
    case 1: {
        // Continue in phase: the new play starts where the current one is,
        // scaled to its length and moved on by its cross-fade.
        StopQueue();
        const AnimRequest* r = QueuedRequest(*this, entry);
        const AnimTrack* t0 = GetTrack(0);
        if (r != nullptr && t0 != nullptr) {
            const AnimationData* a0 = t0->animation;
            const float d0 = a0 != nullptr ? a0->Duration() : 0.0f;
            const AnimationData* a1 = FirstListAnimation(*r, entry.animationObject, a0);
            const float d1 = a1 != nullptr ? a1->Duration() : 0.0f;
            const AnimTrack* current = GetTrack(currentTrack);
            const float t = current != nullptr ? current->time : 0.0f;
            // With the current track at 500 of 1000, a new length of 2000 and a cross-fade of 4
            // frames, h is 1000 + 400 = 1400, which is frame 14. An h of 2400 wraps to 400 in a
            // loop and stops at 2000 otherwise.
            float h = d0 > 0.0f ? t / d0 * d1 : 0.0f;
            h += static_cast<float>(r->crossFade) * 100.0f;
            if (!(h > 0.0f)) h = 0.0f;
            // A loop of no length or a phase past every float has no place
            // to wrap to: it starts at the end.
            const bool loops = (entry.flags & kAnimQueueLoop) || r->playMode == kAnimPlayLoop;
            if (h > d1) h = loops && d1 > 0.0f && std::isfinite(h) ? std::fmod(h, d1) : d1;
            appended.startFrame = static_cast<int16_t>(std::min(std::floor(h / 100.0f), 32767.0f));
        }
        break;
    }
    case 2:
        StopQueue();
        break;
    case 4: {
        // StopQueue clears the pending advance, so one already due is carried over to the new
        // entry. Without that, the end it stands for would be lost.
        const bool keep = queueRunning && queueAdvancePending;
        StopQueue();
        queueAdvancePending = keep;
        break;
    }
    default:
        break;
    }
    queue[queueWriteIndex] = appended;
    queueWriteIndex = NextIndex(queueWriteIndex);
    StartQueue();
}

// Does nothing while the queue runs, which keeps the queue's own callback from being saved as the
// one to restore.
void AnimProcessor::StartQueue() {
    AnimTrack* t0 = GetTrack(0);
    if (queueRunning || QueueIsEmpty() || t0 == nullptr) return;
    savedCallback = t0->callback;
    savedCallbackData = t0->callbackData;
    t0->callback = &AnimProcessor::QueueTrackCallback;
    t0->callbackData = reinterpret_cast<uintptr_t>(this);
    // Running before the first start, so a queue that empties at once stops
    // properly and gives track 0 its callback back.
    queueRunning = true;
    if ((queue[queueReadIndex].flags & kAnimQueueKindMask) != 4) StartNextQueued();
}

// Drops the waiting entries but leaves the current animation playing. The saved callback goes back
// only if track 0 still has the queue's, so one set in the meantime stays.
void AnimProcessor::StopQueue() {
    if (!queueRunning) return;
    AnimTrack* t0 = GetTrack(0);
    if (t0 != nullptr && t0->callback == &AnimProcessor::QueueTrackCallback) {
        t0->callback = savedCallback;
        t0->callbackData = savedCallbackData;
    }
    savedCallback = nullptr;
    savedCallbackData = 0;
    queueWriteIndex = queueReadIndex;
    rateInterpolation = false;
    queueAdvancePending = false;
    queueRunning = false;
}

void AnimProcessor::SkipInvalidQueueEntries() {
    while (queueReadIndex != queueWriteIndex && queue[queueReadIndex].requestIndex < 0)
        queueReadIndex = NextIndex(queueReadIndex);
}

// Plays the first usable entry and returns; entries with a negative index, a repeat count of 0 or
// no request are passed over. When none is left, it reports the empty queue and stops it.
void AnimProcessor::StartNextQueued() {
    while (queueReadIndex != queueWriteIndex) {
        const AnimQueueEntry e = queue[queueReadIndex];
        // With flag bit 0, a repeat count of 3 plays three times: the entry stays in place with 2,
        // then 1, and the third play moves past it.
        if ((e.flags & 1) && e.repeatCount > 1)
            --queue[queueReadIndex].repeatCount;
        else
            queueReadIndex = NextIndex(queueReadIndex);
        if (e.requestIndex < 0 || e.repeatCount == 0) continue;
        const AnimRequest* source = QueuedRequest(*this, e);
        if (source == nullptr) continue;   // past the object's table: skipped like a negative index
        AnimRequest r = *source;
        r.flags &= static_cast<uint8_t>(~kAnimRequestOwnsList);   // the copy shares the list, never frees it
        // A negative start frame or cross-fade keeps the request's own value.
        if (e.startFrame >= 0) r.startFrame = static_cast<uint8_t>(e.startFrame);
        if (e.crossFadeFrames >= 0) r.crossFade = static_cast<uint8_t>(e.crossFadeFrames);
        // Rate 1.5 is stored as 6144, and the clamp tops out just under 16. Playback itself takes
        // e.rate through SetPlaybackRate below.
        const float rate = std::trunc(e.rate * 4096.0f);
        r.rate = static_cast<uint16_t>(rate < 0.0f ? 0.0f : (rate > 65535.0f ? 65535.0f : rate));
        const bool mirror = (e.flags & kAnimQueueMirror) || ((e.flags & kAnimQueueMirrorIfNext) && s_mirrorNext);
        s_mirrorNext = false;
        if (mirror)
            flags |= kAnimProcessorUseMarkerB;
        else
            flags &= ~kAnimProcessorUseMarkerB;
        const int32_t id = requestId;
        const int32_t previous = previousRequestId;
        // Passing false keeps a program running while the queue plays its entries.
        StartAnimRequest(&r, e.animationObject, false);
        // Queued plays run under the id of the play that started the queue.
        ANIM_TakeBackRequestId();
        requestId = id;
        previousRequestId = previous;
        programResult = 1;
        SetPlaybackRate(e.rate);
        currentEntry = e.requestIndex;
        return;
    }
    // Called before StopQueue, which clears the saved callback.
    if (savedCallback != nullptr)
        savedCallback(this, requestId, nullptr, 0, kAnimCallbackQueueEmpty, 0, 0, savedCallbackData);
    StopQueue();
}

// Runs as track 0's callback and finds its processor through callbackData. It only marks the
// advance as pending and starts nothing itself.
void AnimProcessor::QueueTrackCallback(AnimProcessor*, int32_t requestId, const void* data, int32_t track,
                                       int32_t kind, intptr_t a, intptr_t b, uintptr_t callbackData) {
    if (callbackData < kLowestProcessorAddress) return;
    auto* q = reinterpret_cast<AnimProcessor*>(callbackData);
    auto forward = [&](int32_t k) {
        if (q->savedCallback != nullptr) q->savedCallback(q, requestId, data, track, k, a, b, q->savedCallbackData);
    };
    if (kind == kAnimCallbackEnded) {
        q->SkipInvalidQueueEntries();
        // With entries waiting, the end is not forwarded, so the saved callback hears of it only
        // when the queue runs dry, as queue-empty.
        if (!q->QueueIsEmpty()) {
            q->queueAdvancePending = true;
            return;
        }
        // The callback may start or queue something. With a program active, a changed request id
        // means a new play has taken over, so the queue is left as it is; otherwise it advances if
        // entries were added and stops if not.
        const int32_t before = q->requestId;
        forward(kAnimCallbackQueueEmpty);
        if (q->programIndex == -1)
            q->StopQueue();
        else if (q->requestId != before)
            return;
        else if (q->QueueIsEmpty())
            q->StopQueue();
        else
            q->queueAdvancePending = true;
        return;
    }
    // A loop gives way at its next wrap once an entry waits, and the loop event is still
    // forwarded.
    if (kind == kAnimCallbackLooped && !q->QueueIsEmpty()) q->queueAdvancePending = true;
    forward(kind);
}
