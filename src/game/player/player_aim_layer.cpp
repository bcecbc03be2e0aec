// The aim layer: the player's second animation processor, whose weight comes
// up while the targeting holds the aim pose and goes back down (to its
// default animation) when the pose ends, something is carried or the aim
// animation has played out. Main thread only.
#include "anim/anim_component.h"
#include "game/player/player_manager.h"
#include "game/player/player_object_check.h"
#include "game/player/player_object_data.h"
#include "game/player/player_targeting.h"
#include "instance/record/instance.h"
#include "instance/record/instance_small_ops.h"

namespace {

// Index passed to GetProcessor. Every weight and track change in this file is made on that one
// processor.
constexpr int32_t kAimLayerProcessor = 1;
constexpr int32_t kAimSlot = 4;
constexpr int32_t kPropertyAimLayerFrames = 48;
// A weight rate on the same scale FadeIn's callers use, one over a frame count, so 0.5 corresponds
// to a fade of two frames.
constexpr float kAimLayerFadeOut = 0.5f;

// A target of 0 is not enough by itself: with a rate of 0 no fade is running, so a layer at rest
// does not count as fading.
bool FadingOut(const AnimProcessor& layer) { return layer.layerWeightRate > 0.0f && layer.layerWeightTarget == 0.0f; }

void FadeOut(AnimProcessor& layer) { layer.SetLayerWeightTarget(0.0f, kAimLayerFadeOut); }

// A rate of 0 or less means at once. The weight itself is then written too, because a target with
// a zero rate describes no fade that would bring it up.
void FadeIn(AnimProcessor& layer, float rate) {
    if (rate > 0.0f) {
        layer.SetLayerWeightTarget(1.0f, rate);
        return;
    }
    layer.SetLayerWeightTarget(1.0f, 0.0f);
    layer.layerWeight = 1.0f;
}

}  // namespace

// Runs as a chain of stages that each return: nothing playing, pose not wanted, pose held, pose
// ending. Their order matters, since the ending stage relies on the earlier ones having ruled out
// an idle layer and an unwanted pose.
void Player::UpdateAimLayer() {
    Instance* instance = m_instance;
    AnimProcessor* layer = instance != nullptr && instance->anim != nullptr ? instance->anim->GetProcessor(kAimLayerProcessor)
                                                                            : nullptr;
    if (layer == nullptr || m_targeting == nullptr) return;
    using namespace targeting_flag;
    PlayerTargeting& t = *m_targeting;
    const bool playing = layer->GetCurrentAnimData() != nullptr;
    // 1
    if (!playing && !layer->requestPending) {
        // Tested so that an idle layer does not have its fade started again on each update.
        if (layer->layerWeightTarget != 0.0f) FadeOut(*layer);
        return;
    }
    const bool carrying = carried.Get() != nullptr;
    // False once a fade-out is running, so the branches below start a fade once and then leave it
    // alone.
    const bool up = layer->layerWeight > 0.0f && !FadingOut(*layer);
    // 2
    if (!t.TestFlag(kAimLayerWanted)) {
        if (up) {
            if (!carrying) layer->FadeLayerToDefault(0.0f, kAimLayerFadeOut);
            else FadeOut(*layer);
        }
        return;
    }
    // 3
    AnimSection* section = layer->GetSection(0);
    if (section != nullptr && (section->playFlags & kAnimSectionHold) != 0) layer->ClearTrackBit0();
    if (!carrying && !t.TestFlag(kAimLayerDone)) {
        if (t.TestFlag(kAimLayerFull) && t.TestFlag(kMarkerChoiceB)) {
            const PlayerObjectData* data = PLAYER_GetObjectData(instance);
            const float frames = data != nullptr ? data->aimLayerFadeIn : 0.0f;
            // A fade-in of 4 frames gives a rate of 0.25. Missing data or a count of 0 gives a
            // rate of 0, which FadeIn turns into full weight at once.
            FadeIn(*layer, frames > 0.0f ? 1.0f / frames : 0.0f);
        } else if (up) {
            layer->FadeLayerToDefault(0.0f, kAimLayerFadeOut);
        }
        return;
    }
    // 4
    t.SetFlag(kAimLayerFull, false);
    // Without a current animation there is no play time to wait for: a layer that is not up is
    // finished here, and one that is up goes straight to the fade at the end.
    if (layer->GetCurrentAnimIndex() < 0) {
        if (!up) {
            t.SetFlag(kAimLayerDone, true);
            return;
        }
    } else {
        // 5
        if (section != nullptr) section->requestedAnimation = INSTANCE_GetSlotAnim(instance, kAimSlot);
        if (layer->layerWeight < 1.0f) {
            layer->SetTracksTime(1.0f);
            int32_t frames = 0;
            // A property value of 10 gives a rate of 0.1. An unreadable property or a value below
            // 1 brings the layer to full weight at once.
            FadeIn(*layer, GetSCPropertyInt(kPropertyAimLayerFrames, &frames, 0) && frames >= 1
                               ? 1.0f / static_cast<float>(frames)
                               : 0.0f);
        }
        // Both conditions are needed to reach the fade below: carrying something gets as far as
        // this test but does not pass it while kAimLayerDone is clear.
        if (!t.TestFlag(kAimLayerDone) || layer->GetCurrentAnimTime() < layer->GetCurrentAnimDuration()) return;
    }
    // 6
    FadeOut(*layer);
    // While this flag stays set, later updates skip the fade-in branch above, so the layer is not
    // brought straight back up.
    t.SetFlag(kAimLayerDone, true);
}
