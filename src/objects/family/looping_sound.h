// A sound an object keeps playing while it lives (an engine, a wheel's
// rolling): started on the first update after its owner went away and fed its
// position and eight controls every update. Main thread only.
#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "sound/sound_owner.h"

struct LoopingSound {
    int32_t soundId = 0;
    SoundHandle handle;

    static constexpr int32_t kControls = 8;
    static constexpr int32_t kStopFade = 6;

    // Starts the sound when no live owner is held (nothing for sound id 0),
    // then copies the position and the controls (volume, pitch and the
    // owner's others, in the owner's order) into the owner.
    void Update(const qel::Vector3& position, const float (&controls)[kControls]);
    // Stops a live owner (fade kStopFade) or drops a dead handle.
    void Stop();
};
