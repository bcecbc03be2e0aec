// The effect scripts' rumble calls: a named effect played on a pad's rumble
// record, and the first shock channel alone. Main thread only.
#pragma once
#include <cstdint>

struct PadshockLibrary;

// Looks `name` up in `library` (the default library when null) and starts it
// on the pad's record (0 or 1) in a free slot, or in place of the slot of
// lowest priority below 255 (the first of equals). Returns the effect's
// handle; 0 when the pad, the library or the effect is missing, or every slot
// holds an effect of priority 255.
uint32_t PadshockPlay(int32_t pad, const char* name, const PadshockLibrary* library);
// Shock 0 alone: motor 0 on or off for `duration` frames of 1/30 s.
void PadshockStartShock0(int32_t pad, bool on, int32_t duration);
