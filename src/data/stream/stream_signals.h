// Stream signals: faces of a unit's signal geometry that fire when an
// instance's tracked point crosses them, the area blend a crossing applies,
// the index of portal signals, and the link of a portal's cell to the scene
// cell beyond it. Main thread only.
#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct Instance;
struct LevelRecord;
struct LevelSignal;
struct LevelPortal;
struct StreamUnit;
namespace qel {
class SceneCell;
class SceneCellGroup;
}  // namespace qel

// Signals crossed forwards, remembered so their crossed bit clears next frame.
constexpr int32_t kSignalHitCapacity = 48;
struct SignalHit {
    LevelSignal* signal = nullptr;
    int32_t framesLeft = 0;   // 0 = free entry
};
const SignalHit* STREAM_GetSignalHits();
int32_t STREAM_GetSignalHitCount();
void STREAM_ClearSignalHits();

// One crossed face: where along the segment, its signal and the level.
constexpr int32_t kMaxCrossedSignals = 8;
struct CrossedSignal {
    float t = 0.0f;
    LevelSignal* signal = nullptr;
    LevelRecord* level = nullptr;
};

// The player side's answer to a crossing (installed at start-up; none: no one
// listens).
using StreamSignalHandler = void (*)(Instance* instance, LevelRecord* level, LevelSignal* signal, int32_t id);
void STREAM_SetSignalHandler(StreamSignalHandler handler);
// Applies a signal of the level to the instance as a crossing does (the
// partner's fired signal); nothing until the handler is installed.
void INSTANCE_ApplyStreamSignal(Instance* instance, LevelRecord* level, LevelSignal* signal);

// The per-frame pass over the active instances.
void STREAM_UpdateSignalCrossings();
// Once per frame: entries count down; at 0 the signal's crossed bit clears.
void STREAM_AgeSignalHits();
// Faces crossed forwards from `from` to `to` in every loaded unit, slot order,
// at most eight.
int32_t STREAM_FindCrossedSignals(CrossedSignal* out, const qel::Vector3& from, const qel::Vector3& to);
// A flag-8 instance crossing a signal takes the signal's area blend.
void STREAM_ApplySignalEnvironment(Instance* instance, LevelRecord* level, LevelSignal* signal, int32_t id);

// Activates the area-blend slot of (key, unit): fades it in over `fade`, or
// gives it full weight at once with -1.0. A key of 0 does nothing; with four
// other slots in use the key is dropped.
void AreaBlend_Activate(int32_t key, int32_t unitId, float fade);
// Activates the level's own area-blend entry (its settings' first environment
// block, when there is one and it is in use) for the unit; false when there
// is none.
bool STREAM_ActivateLevelAreaBlend(const LevelRecord* level, int32_t unitId, float fade);

// Stores in each signal the index of the portal whose own signal it is and the
// neighbour unit id of that portal (-1 and 0 for signals without a portal).
void IndexLevelSignals(LevelRecord* level);

// A cell of `group` the sphere around the portal's centre reaches (radius a
// quarter of its smaller side, at most 5000); null when none.
qel::SceneCell* STREAM_FindPortalCell(const qel::SceneCellGroup* group, const LevelPortal& portal);

// The cross-unit cell links: the cell of a unit's stream portal linked to the
// cell of the neighbour behind that portal (the portal cell's linked cells).
// The hook links each pair both ways, so a pair is listed from each side.
struct StreamCellLink {
    qel::SceneCell* portalCell = nullptr;
    qel::SceneCell* linked = nullptr;
    qel::SceneCellGroup* portalGroup = nullptr;  // the groups holding the two cells
    qel::SceneCellGroup* linkedGroup = nullptr;
};
// Links the cell of the unit's portal `index` to the cell of `other` behind
// it and lists the link (once). Nothing for a portal whose own signal has
// no portal cell, a portal without a cell, or an index past the unit's
// portals, or while either unit's cell group is not (or no longer) one the
// world scene holds; "WARNING: no cell found for streamsignal (id=%d) in
// %s\n" when `other` has no cell there.
void STREAM_LinkPortalCell(StreamUnit* unit, int32_t index, StreamUnit* other);
int32_t STREAM_CellLinkCount();
const StreamCellLink* STREAM_CellLinkAt(int32_t i);
// Releases every listed link with a cell of `group` on either side (a link
// into a group that goes would otherwise name its cells after they are gone)
// and takes it off the list, the last entry moving into its place.
void STREAM_ReleaseCellLinks(const qel::SceneCellGroup* group);
// Forgets the list without unlinking (the scene went with its cells).
void STREAM_ResetCellLinks();
