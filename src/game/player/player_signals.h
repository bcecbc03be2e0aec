// Unit signals applied to instances: the actions of a stream signal an
// instance crosses (the stream code's signal handler), and the signals a
// unit's water runs when an instance enters it or comes up through its
// surface. Main thread only.
#pragma once
#include <cstdint>

struct Instance;
struct LevelRecord;
struct LevelSignal;
struct LevelUnitSignal;

// The stream code's signal handler: the unit signal of the crossed signal's
// id in the level (nothing but a line on the stream channel without one).
void PLAYER_HandleStreamSignal(Instance* instance, LevelRecord* level, LevelSignal* signal, int32_t id);

// Applies the signal record to the instance. For a player: the area blend
// (the record's key, or with kUnitSignalOwnAreaBlend the level's own blend)
// faded by the record's value, message 57 (flag 0x8000), the reverb (preset
// other than -1), the global byte variable (index not 0) and message 58 with
// the payload. For any instance: a record with a unit link broadcasts a
// StreamLevelSignalPacket {network id, signal id} when the instance has a
// local network controller, and moves an instance without a remote one into
// the linked unit; message 29 (flag 0x4000); message 40 to an object flagged
// for it (notify byte). Returns what the game notifier answers.
int32_t STREAM_ApplyUnitSignal(Instance* instance, LevelRecord* level, const LevelUnitSignal* signal, int32_t word);
// The surface and enter signals of the instance's unit (nothing when the unit
// is not loaded or has none); for a player the unit's frame bit is set too.
void INSTANCE_ApplySurfaceSignal(Instance* instance);
void INSTANCE_ApplyEnterSignal(Instance* instance);
// Moves the instance into the unit the signal links to once that unit is
// loaded; a link to a unit that is not loaded is dropped with a line on the
// stream channel (false).
bool INSTANCE_MoveToSignalUnit(Instance* instance, const LevelUnitSignal* signal);
struct StreamUnit;
// The game's unit-switch handler (INSTANCE_SetUnitSwitchHandler): an
// instance entering the unit runs the unit's switch record through
// INSTANCE_EnterUnitLink.
void PLAYER_HandleUnitSwitch(Instance* instance, StreamUnit* unit, LevelRecord* level);
// The unit's switch record (LevelRecord_SwitchSignal of its level); null
// without a unit, a level or a record.
const LevelUnitSignal* STREAM_GetUnitSwitchRecord(const StreamUnit* unit);
// Applies a unit's switch record to the instance entering it, as the unit
// signal it is; 0 without a record.
int32_t INSTANCE_EnterUnitLink(Instance* instance, StreamUnit* unit, const LevelUnitSignal* record, int32_t word);
// Unit signals applied since start.
int32_t STREAM_UnitSignalsApplied();
