// The per-frame step of an instance's attached sounds (its SoundComponent):
// sounds follow their bone, marker or the instance, ended ones are let go and
// sounds linked to an animation track take that track's weight.
#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "sound/sound_owner.h"

struct InstanceSoundLinks {
    // Slots whose sound is gone are emptied at once, the others placed; of the
    // started sounds at most one that has ended is dropped per call (so two
    // that end together go over two frames), then each live one that follows
    // is placed and each linked one takes its track weight.
    static void Update(SoundComponent* links);
    // The node's sound takes the weight of track `track` of processor
    // `processor`; a processor the instance lacks is reported on "Sound", a
    // missing track is skipped.
    static void ApplyTrackWeight(SoundComponent* links, SoundComponent::Attached& node);
    // The point a bone selector names: above 0 that bone's world position,
    // below 0 the position of marker -selector, 0 the instance position.
    static qel::Vector3 SelectorPoint(const Instance* instance, int8_t selector);
};

// True when the sound is gone (the handle is then emptied).
bool SoundLinkIsFinished(SoundHandle& handle);
