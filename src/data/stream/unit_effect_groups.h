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
// id or a loaded unit of the group's unit id. A carrier that is gone (or was
// never made) is made again from the effect-carrier object at the group, with
// one bone per point: bone 0 at the group's centre, bone k at point k (current
// and previous matrices, moved by the unit's offset). While the carrier object
// is not loaded no carrier is made and the effect waits for the next reset.
void UNIT_StartEffectGroup(LevelPointGroup* group, int32_t effectId);

// The object every effect group's carrier is made from, by its object-list
// name; game start-up sets its id (0: none, no effect group starts).
inline constexpr const char* kEffectCarrierObjectName = "effectcarrier";
void UNIT_SetEffectCarrierObject(int32_t objectId);
int32_t UNIT_GetEffectCarrierObject();
