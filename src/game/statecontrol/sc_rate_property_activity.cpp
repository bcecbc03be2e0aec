// The playback rate a state names for its own processor.
#include <cmath>

#include "anim/anim_component.h"
#include "game/player/state_control.h"
#include "game/statecontrol/sc_activities.h"

namespace {
constexpr int32_t kPropertyRate = 26;
// A rate of 0 or below would stop or reverse the animation for good.
constexpr float kLeastRate = 0.001f;
}  // namespace

void PSCAF_Anim_RateFromProperty(Agent* agent) {
    AnimProcessor* processor = agent->Processor();
    if (processor == nullptr) return;
    float rate = 1.0f;
    if (agent->ReadFloatProperty(kPropertyRate, &rate)) rate = std::fmax(rate, kLeastRate);
    processor->SetPlaybackRate(rate);
}
