/*
 * The functions here share one file-local set of slots, so the reference CINE_GetTextSlots hands
 * out shows whatever CINE_SetTextSlot last wrote or ClearScreenTextSlots last cleared.
 */
#include "sound/cinematic_text.h"

#include <cstdio>

namespace {
CinematicTextSlots s_slots;
}  // namespace

CinematicTextSlots& CINE_GetTextSlots() { return s_slots; }

void CINE_SetTextSlot(int32_t slot, const char* text, float time) {
    if (slot < 0 || slot >= CinematicTextSlots::kSlotCount || text == nullptr) return;
    std::snprintf(s_slots.text[slot], sizeof s_slots.text[slot], "%s", text);
    s_slots.times[slot] = time;
    s_slots.shown[slot] = 1;
}

void ClearScreenTextSlots() {
    for (int32_t i = 0; i < CinematicTextSlots::kSlotCount; ++i) {
        s_slots.text[i][0] = '\0';
        s_slots.shown[i] = 0;
    }
}
