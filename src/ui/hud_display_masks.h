// The HUD's two global display masks: bits the targeting and the close-combat
// moves set and clear to tell the HUD which of its parts to show while a
// focus or a fade runs. Least form until the HUD's script menu draws by
// them: the words are kept and read back. Main thread only.
#pragma once
#include <cstdint>

inline constexpr int32_t kHudDisplayMaskCount = 2;

// Bit n (0-31) of mask `which` (0 the first, 1 the second); a mask or bit
// out of range does nothing (and reads 0).
void HUD_SetDisplayMaskBit(int32_t which, int32_t bit);
void HUD_ClearDisplayMaskBit(int32_t which, int32_t bit);
bool HUD_TestDisplayMaskBit(int32_t which, int32_t bit);
// The whole word of mask `which`; 0 out of range.
uint32_t HUD_GetDisplayMask(int32_t which);
// Both masks back to 0.
void HUD_ResetDisplayMasks();
