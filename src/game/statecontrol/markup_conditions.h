// The markup tests of the player state tables: each answers for the player
// instance the state machine runs on, from the markup its player record holds
// (the attached item, the targeted item and the kept one). Main thread only.
#pragma once

struct Instance;

// The attached item exists and is of markup type 12.
bool MarkupCond_AttachedIsType12(Instance* player);
// The player's flag word has Player::kFlagBalanceMarkup, or the attached item
// exists and is of type 22.
bool MarkupCond_AttachedIsType22(Instance* player);
// The kept item exists and is of type 13, or else the targeted item does.
bool MarkupCond_TargetIsType13(Instance* player);
// The targeted item exists, is horizontal enough and MARKUP_FacingAlongSegment
// holds.
bool MarkupCond_FacingAlongTarget(Instance* player);

// Object data offset of the facing tolerance (float, degrees).
inline constexpr unsigned kPlayerDataFacingTolerance = 1980;

// The instance faces along (or against) the first segment of its player's
// targeted item, both flattened onto the ground plane: |facing . segment| is
// at least cos(tolerance). A facing too short to tell (squared length at most
// 0.0001) counts as along, with dot 1. False without a targeted item, without
// bone matrices, for a segment that flattens to nothing, or when the object
// data is too short to hold the tolerance. `dot` (when given) receives the
// dot product used.
bool MARKUP_FacingAlongSegment(Instance* instance, float* dot = nullptr);
