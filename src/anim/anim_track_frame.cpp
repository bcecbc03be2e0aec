/*
 * Turns a track's time into a whole frame number, for a given track or for a processor's current
 * one.
 */
#include <cmath>

#include "anim/anim_component.h"
#include "anim/anim_track.h"
#include "anim/animation_data.h"

int32_t AnimTrack_GetFrame(const AnimTrack* track) {
    if (track == nullptr || track->animation == nullptr || track->animation->frameTime == 0) return 0;
    const bool sub = (track->flags & kAnimTrackHoldsSnapshot) != 0 && track->subTrack.active != 0;
    const float frame = (sub ? track->subTrack.time : track->time) / static_cast<float>(track->animation->frameTime);
    // A broken time must not turn into an undefined conversion.
    if (!std::isfinite(frame) || std::fabs(frame) >= 2147483520.0f) return 0;
    // The cast drops the fraction toward zero: at frame time 4, time 10 gives 2 and time -10 gives
    // -2.
    return static_cast<int32_t>(frame);
}

// A null track gives frame 0.
int32_t AnimProcessor::GetCurrentFrame() const { return AnimTrack_GetFrame(GetTrack(currentTrack)); }
