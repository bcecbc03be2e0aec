// The player tuning block: the numbers the player's movement reads (markup
// clearances and tolerances among them), addressed by byte offset. Least form:
// a zeroed block the tuning loader fills; the markup orientation tests read it.
#pragma once
#include <cstdint>

struct MarkupItem;

inline constexpr int32_t kPlayerTuningBlockSize = 256;
// Tolerances of the markup orientation tests, in degrees.
inline constexpr int32_t kTuningHorizontalTolerance = 212;
inline constexpr int32_t kTuningVerticalTolerance = 216;
// Int32: the model-view camera's default settings id (0 or less: none).
inline constexpr int32_t kTuningModelViewSettingsId = 220;

// The global player tuning record (kPlayerTuningBlockSize bytes).
uint8_t* GetPlayerTuning();
// The float at `offset`; 0 outside the block.
float PLAYER_GetTuningFloat(int32_t offset);
// The 32-bit integer at `offset`; 0 outside the block.
int32_t PLAYER_GetTuningInt(int32_t offset);

// The first segment of the item slopes by no more than the horizontal
// tolerance; false for items without a segment.
bool MARKUP_IsHorizontalEnough(const MarkupItem* item);
// The first segment of the item lies within the vertical tolerance of
// vertical; false for items without a segment.
bool MARKUP_IsVerticalEnough(const MarkupItem* item);
// The manager's item kinds by their rules: vertical (a vertical type flag,
// vertical enough, or markup type 22) and horizontal (a horizontal type
// flag, horizontal enough, or type 23 or 24); false for null.
bool MARKUP_IsVerticalKind(const MarkupItem* item);
bool MARKUP_IsHorizontalKind(const MarkupItem* item);
