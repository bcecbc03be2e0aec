// A unit's effect groups (LevelPointGroup): each spreads one effect over a
// list of points. Their centre and radius are computed when the unit loads and
// again when a death reset restores the level. Main thread only.
#pragma once
#include <cstdint>

struct LevelPointGroup;
struct StreamUnit;

// For every effect group of the unit's level: the unit id, the centre (mean of
// the points, w kept) and the radius (farthest point plus the margin; a group
// without points keeps its centre and takes the margin); then each group with
// an effect has it started. Nothing for a unit without a level.
void UNIT_ResetEffectGroups(StreamUnit* unit);
// Starts the group's effect on its carrier. Nothing without a group, an effect
// id or a loaded unit of the group's unit id. Least form: no carrier object is
// known to the game, so no carrier is made and nothing is started.
void UNIT_StartEffectGroup(LevelPointGroup* group, int32_t effectId);
