/*
 * Starts rumble on a pad's record in gRumble, as a named effect in one of its slots or as shock 0
 * alone. PadshockPlay checks the pad, the effect and the slot before it clears anything, so a call
 * that returns 0 leaves the record as it was.
 */
#include "render/layer/padshock_play.h"

#include <algorithm>

#include "input/padshock.h"

namespace {
constexpr int32_t kPadshockTopPriority = 255;
}  // namespace

uint32_t PadshockPlay(int32_t pad, const char* name, const PadshockLibrary* library) {
    if (pad < 0 || pad >= kPadshockRecordCount) return 0;
    if (library == nullptr) library = gDefaultPadshockLibrary;
    const padshock::Effect* effect = PadshockFindEffect(library, name);
    if (effect == nullptr) return 0;
    PadshockSlot* chosen = nullptr;
    for (PadshockSlot& s : gRumble[pad].slots) {
        if (!s.active) {
            chosen = &s;
            break;
        }
        if (chosen == nullptr || s.priority < chosen->priority) chosen = &s;
    }
    // Every slot busy with an effect of the top priority: nothing plays.
    if (chosen->active && chosen->priority >= kPadshockTopPriority) return 0;
    // Must come before the fields are filled, and totalTime below is raised from what the clear
    // leaves.
    PadshockClearSlot(*chosen);
    chosen->effect = effect;
    chosen->library = library;
    chosen->active = true;
    chosen->started = true;
    chosen->rate = 1.0f;
    chosen->scale = 1.0f;
    chosen->priority = kPadshockStartPriority;
    // The longest track sets the length: last keys at 0.5 and 1.2 give 1.2.
    for (const padshock::Track& t : effect->tracks)
        if (!t.keys.empty()) chosen->totalTime = std::max(chosen->totalTime, t.keys.back().time);
    chosen->handle = PadshockNextHandle();
    return chosen->handle;
}

void PadshockStartShock0(int32_t pad, bool on, int32_t duration) {
    if (pad < 0 || pad >= kPadshockRecordCount) return;
    // A duration of 15 is stored as 0.5.
    gRumble[pad].shock0Duration = static_cast<float>(duration) / 30.0f;
    gRumble[pad].shock0On = on ? 1.0f : 0.0f;
}
