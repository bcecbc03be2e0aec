// The two text slots the cinematics show their lines in (subtitles and
// captions; streaming, networking, the UI and the render layer write and read
// them too): each a 256-character buffer with a display time and a shown
// flag. Empty before main. Main thread only.
#pragma once
#include <cstdint>

struct CinematicTextSlots {
    static constexpr int32_t kSlotCount = 2;
    static constexpr int32_t kTextBytes = 256;
    char text[kSlotCount][kTextBytes] = {};
    float times[kSlotCount] = {};
    uint8_t shown[kSlotCount] = {};
};
CinematicTextSlots& CINE_GetTextSlots();

// Copies text into a slot (cut to 255 bytes, always terminated) and marks it
// shown; a slot outside 0..1 or null text changes nothing.
void CINE_SetTextSlot(int32_t slot, const char* text, float time);

// Empties both texts and clears both shown flags (the times are left).
void ClearScreenTextSlots();
