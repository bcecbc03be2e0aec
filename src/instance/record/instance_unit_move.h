// Moving an instance into another stream unit: the unit a crossing names
// through its link, loaded or not, and the per-unit switch an instance meets
// on entering a unit. Game thread only; a move into a unit still loading
// waits for it (stream_wait.h).
#pragma once
#include <cstdint>

struct Instance;
struct StreamUnit;
struct LevelRecord;

// Which neighbour a crossing leads into: an entry (a portal index) of the
// instance's current unit, and how the area blend of the unit reached starts.
struct StreamUnitLink {
    int32_t entry = -1;
    uint8_t suppressBlend = 0;   // no area blend on arrival
    float fade = 0.0f;           // the blend's fade (-1.0: at once)
};

// A bit of the game tracker's level flag word: instances leaving for an
// unloaded unit are not saved.
inline constexpr uint32_t kLevelFlagNoSaveOnUnitMove = 0x100000;

// Moves the instance (with what is attached below it) into the unit the link
// names; nothing when it is there already or the link names no entry. An
// attached instance moves with its parent only. Into a loaded unit: it leaves
// the terrain it stood on and joins the unit. Into one not loaded: a player
// (or an instance carrying one) waits for the unit's load and joins it; when
// no load of that name is going on, or it fails, the wait ends with a line on
// the stream channel and the player stays where it is. Any other instance is
// saved with everything below it (unless the tracker's level flags have
// kLevelFlagNoSaveOnUnitMove) and killed. A player then takes the reached
// level's area blend unless the link suppresses it. Always 1.
int32_t INSTANCE_MoveToStreamUnit(Instance* instance, const StreamUnitLink& link);

// The unit switch of the instance's unit: the handler the unit-signal code
// installs runs it (none installed: nothing), and a player marks the unit
// entered this frame (kStreamUnitEntered).
using UnitSwitchHandler = void (*)(Instance* instance, StreamUnit* unit, LevelRecord* level);
void INSTANCE_SetUnitSwitchHandler(UnitSwitchHandler handler);
void INSTANCE_CheckUnitSwitch(Instance* instance);
