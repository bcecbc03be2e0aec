/*
 * Keeps one sound going for an object: an update starts it again when its owner has gone, then
 * feeds the owner position and controls.
 */
#include "objects/family/looping_sound.h"

void LoopingSound::Update(const qel::Vector3& position, const float (&controls)[kControls]) {
    if (soundId == 0) return;
    qel::SoundOwner* owner = handle.Get();
    if (owner == nullptr) {
        SOUND_PlayWithHandle(handle, soundId);
        owner = handle.Get();
        // Starting may yield no owner; the next update tries again.
        if (owner == nullptr) return;
    }
    qel::SoundOwner::SetPosition(owner, position);
    owner->positioned = true;
    owner->SetVolume(controls[0]);
    for (int32_t i = 0; i < kControls; ++i) owner->controls[i] = controls[i];
}

void LoopingSound::Stop() {
    if (qel::SoundOwner* owner = handle.Get()) owner->Stop(kStopFade);
    handle = SoundHandle{};
}
