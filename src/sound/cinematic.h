// Scripts' cinematics: the shared cinematic records (one per unit and index
// of the unit's cinematic name list, counted by the script values that name
// it), the table of eight cinematic stream slots and its per-frame update,
// skipping (with the skip message to the co-op partner) and the script types
// "cinematic" (`NtCinematic`), "cinematicevent" (`NtCinematicEvent`) and the
// sequence `NtCineSequence` a script waits on. Main thread only.
#pragma once
#include <cstdint>
#include <cstddef>

#include "core/memory/ref32.h"
#include "script/script_sequence.h"
#include "script/script_values.h"

namespace qel {
class MultiplexStreamImpl;
}

// One cinematic of a unit, shared by every value naming it.
struct CinematicRecord {
    int32_t index = -1;     // in the unit's cinematic name list; -1 accepted
    int32_t slotId = -1;    // its stream slot's id; -1 none
    uint16_t unitId = 0;
    uint8_t refs = 0;
};

inline constexpr int32_t kCinematicSlotCount = 8;
inline constexpr float kCinematicStartTimeout = 450.0f;

struct CinematicStreamSlot {
    qel::MultiplexStreamImpl* stream = nullptr;
    int32_t slotId = 0;
    int32_t unitId = 0;
    int32_t words[2] = {-1, -1};
    uint8_t byte = 0;
    float startTimeout = 0.0f;
    int32_t volumeGroup = 0;   // 0 none
};

// The record of (unit, index), made on first use; every call counts a reference.
CinematicRecord* CINE_AcquireRecord(int32_t unitId, int32_t index);
// Counts a reference down; the last one removes the record, skips its
// cinematic and frees it.
void CINE_ReleaseRecord(CinematicRecord* record);
// The records held now (tests).
int32_t CINE_RecordCount();

// Load: the cinematic's stream opened into the first free slot; false for
// no unit, an index past its list or no free slot. A stream that cannot be
// opened ends the game ("Unable to create cinstream: %s").
bool CINE_Load(CinematicRecord* record);
// Play: starts the record's stream (loading it first when asked) and makes it
// the current cinematic; false when it is not loaded and not asked to load.
bool CINE_Play(CinematicRecord* record, bool load);
bool CINE_IsLoaded(const CinematicRecord* record);
// The current cinematic handler belongs to the record's stream, plays and
// has not read its end marker.
bool CINE_IsPlaying(const CinematicRecord* record);
// Only while it plays: in an online session the partner is told first, then
// the stream's slot closes and the subtitles clear.
void CINE_Skip(CinematicRecord* record);
// Byte 1 of the stream's handler configuration cleared: the actors stay where
// the cinematic leaves them.
void CINE_KeepEndPositions(CinematicRecord* record);
// The stream of the record's slot, null when none.
qel::MultiplexStreamImpl* CINE_RecordStream(const CinematicRecord* record);

// Clears the current cinematic id when it is this slot's, closes the slot's
// stream and empties the slot.
void CINE_CloseStreamSlot(int32_t slotId);
// The slot id of the first slot whose stream's name equals this one over the
// first kCinematicNameCompared characters (the length a skip packet
// carries); -1 none.
inline constexpr size_t kCinematicNameCompared = 128;
int32_t CINE_FindSlotByName(const char* name);
// The partner skipped the cinematic of that stream name: its slot closes and
// the subtitles clear; an unknown name changes nothing.
void CINE_ReceiveSkip(const char* streamName);
const CinematicStreamSlot* CINE_GetSlot(int32_t index);
// The slot id of the cinematic last started by Play; 0 none.
int32_t CINE_CurrentCinematicId();
// Every slot closed; the records keep no slot (tests).
void CINE_ResetStreams();

// When the current cinematic plays: its stream stopped (its slot closes at
// the next update) and the subtitles cleared (a session loss).
void CINE_StopCurrent();

// The frame's update of the cinematic stream table: start time-outs of
// streams not playing, finished streams and those whose unit has gone closed
// (the current one restarting the current music).
void CINE_UpdateStreams();

// The cinematic script value: its shared record (the compiled scripts give
// both value types 20 bytes).
struct NtCinematic {
    qel::Ref32<CinematicRecord> record;
    uint32_t unused[4] = {};
};
static_assert(sizeof(NtCinematic) == 20);
struct NtCinematicEvent {
    int32_t eventId = -1;
    uint32_t unused[4] = {};
};
static_assert(sizeof(NtCinematicEvent) == 20);

// A script's wait on a cinematic: at its start (time 0), at a time in frames,
// or at its end (the largest float).
class NtCineSequence : public qel::ScriptSequence {
public:
    NtCineSequence(CinematicRecord* record, float time);
    ~NtCineSequence() override;
    const char* GetTypeName() const override { return "NtCineSequence"; }
    bool IsRunning() const override { return m_running != 0; }
    void Stop() override { m_running = 0; }
    void Update(float dt) override;

private:
    CinematicRecord* m_record;
    float m_time;
    uint8_t m_running = 1;
    uint8_t m_started = 0;
};

// The rows of the two types (natives 0-10 and native 0).
const qel::NativeRows& CINE_CinematicRows();
const qel::NativeRows& CINE_CinematicEventRows();
// Registers the classes "NtCinematic" and "NtCinematicEvent".
void CINE_RegisterScriptClasses();
