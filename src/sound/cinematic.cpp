/*
 * Plays streamed cinematics and exposes them to scripts. Script values share reference-counted
 * records, one per unit and index, and a record refers to its stream only through a slot id, so it
 * can outlive the stream. Loading opens a stream into a free slot, playing starts it and makes it
 * the current cinematic, and the per-frame update closes slots whose stream stopped or whose unit
 * went away. Music restarts only when that update closes the current cinematic; skips and resets
 * leave it alone. Scripts wait through a sequence that polls the current cinematic handler.
 */
#include "sound/cinematic.h"

#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <new>
#include <string>
#include <utility>

#include "core/fatal/fatal_error.h"
#include "core/memory/allocator.h"
#include "core/tracker/game_tracker.h"
#include "data/fs/file_system.h"
#include "data/fs/multi_file_system.h"
#include "data/stream/level_record.h"
#include "data/stream/stream_unit.h"
#include "net/content_packs.h"
#include "net/network_manager.h"
#include "net/packet_kinds.h"
#include "script/native_args.h"
#include "script/core_base.h"
#include "script/native_classes.h"
#include "script/script_manager.h"
#include "sound/cinematic_handler.h"
#include "sound/multiplex_stream.h"
#include "sound/music.h"
#include "sound/sound_groups.h"
#include "sound/sound_info.h"
#include "sound/sound_stream_handler.h"
#include "sound/subtitle_display.h"

namespace {

using qel::MultiplexStreamImpl;

// Holds plain pointers: CINE_AcquireRecord adds an entry and CINE_ReleaseRecord removes it before
// freeing the record.
std::map<std::pair<uint16_t, int32_t>, CinematicRecord*>& Records() {
    static std::map<std::pair<uint16_t, int32_t>, CinematicRecord*> records;
    return records;
}

CinematicStreamSlot s_slots[kCinematicSlotCount];
int32_t s_nextSlotId = 0;
// Slot id of the cinematic CINE_Play started last, 0 for none. Slot ids start at 2, so 0 can't be
// mistaken for a slot.
int32_t s_currentCinematicId = 0;

constexpr int32_t kCinematicStreamType = 1;
constexpr int32_t kCinematicStreamPriority = 100;
constexpr int32_t kMusicRestartFade = 60;

// Only occupied slots match. As ids count upward instead of being tied to a position, a record
// that still holds the id of a closed slot finds nothing, even after another stream has taken that
// place.
CinematicStreamSlot* SlotById(int32_t slotId) {
    if (slotId < 0) return nullptr;
    for (CinematicStreamSlot& s : s_slots)
        if (s.stream != nullptr && s.slotId == slotId) return &s;
    return nullptr;
}

// Only resets the fields; the stream must already be closed or gone.
void EmptySlot(CinematicStreamSlot& slot) { slot = CinematicStreamSlot{}; }

// Closes the slot's stream; the current music starts again when it was the
// current cinematic and `restartMusic` asks for it.
void CloseSlot(CinematicStreamSlot& slot, bool restartMusic) {
    // The current id is cleared first, and only a slot that was current can bring the music back.
    // Callers that clear the id beforehand therefore skip this block entirely.
    if (slot.slotId == s_currentCinematicId && s_currentCinematicId != 0) {
        s_currentCinematicId = 0;
        const MusicSlotRequest* music = MUSIC_GetRequest(0);
        if (restartMusic && music != nullptr && music->name[0] != '\0') {
            // Copied so that the name handed to MUSIC_Request doesn't rest on the request's own
            // storage. The name "dummy" selects the default track instead.
            const std::string name = music->name;
            MUSIC_Request(0, name == "dummy" ? MUSIC_GetDefaultTrack() : name.c_str(), kMusicRestartFade,
                          kMusicRestartFade, true);
        }
    }
    // The stream may have been freed elsewhere while the slot still points to it, so its existence
    // is checked before it is closed.
    if (slot.stream != nullptr && qel::MultiplexStream_Exists(slot.stream)) MultiplexStream_Close(slot.stream);
    EmptySlot(slot);
}

// The handler of the record's stream when it is the current cinematic.
const qel::CinematicHandlerImpl* CurrentHandlerOf(const CinematicRecord* record) {
    MultiplexStreamImpl* stream = CINE_RecordStream(record);
    qel::CinematicHandlerImpl* current = qel::CINE_GetCurrentHandler();
    return stream != nullptr && current != nullptr && stream->Cinematic() == current ? current : nullptr;
}

}  // namespace

CinematicRecord* CINE_AcquireRecord(int32_t unitId, int32_t index) {
    // The unit id is cut to 16 bits, so 0x10005 and 5 share a record. The record stores the cut
    // value, which lets the release rebuild the same key.
    const auto key = std::make_pair(static_cast<uint16_t>(unitId), index);
    auto it = Records().find(key);
    if (it != Records().end()) {
        // A byte of references: a value past them shares the record uncounted
        // rather than wrapping it to zero.
        if (it->second->refs < 255) ++it->second->refs;
        return it->second;
    }
    void* block = qel::GetDefaultAllocator()->Alloc(sizeof(CinematicRecord), qel::kMemTagMisc);
    if (block == nullptr) return nullptr;
    auto* record = new (block) CinematicRecord();
    record->index = index;
    record->unitId = key.first;
    record->refs = 1;
    Records().emplace(key, record);
    return record;
}

void CINE_ReleaseRecord(CinematicRecord* record) {
    if (record == nullptr) return;
    if (record->refs > 1) {
        --record->refs;
        return;
    }
    // The record leaves the map first, then is skipped while it is still alive, because the skip
    // reads its slot id. A loaded stream that isn't playing keeps its slot here and is left to
    // CINE_UpdateStreams.
    Records().erase(std::make_pair(record->unitId, record->index));
    CINE_Skip(record);
    record->~CinematicRecord();
    qel::GetDefaultAllocator()->Free(record);
}

int32_t CINE_RecordCount() { return static_cast<int32_t>(Records().size()); }

qel::MultiplexStreamImpl* CINE_RecordStream(const CinematicRecord* record) {
    if (record == nullptr) return nullptr;
    const CinematicStreamSlot* slot = SlotById(record->slotId);
    return slot != nullptr ? slot->stream : nullptr;
}

// Needs the record's unit to be present with its level, a cinematic name at the index and a free
// slot; otherwise it returns false and changes nothing.
bool CINE_Load(CinematicRecord* record) {
    if (record == nullptr) return false;
    const StreamUnit* unit = STREAM_GetStreamUnitWithID(record->unitId);
    if (unit == nullptr || unit->level == nullptr) return false;
    const char* entry = LevelRecord_CinematicName(unit->level, unit->levelSize, record->index);
    if (entry == nullptr) return false;
    const int32_t pack = NET_SelectedContentPack();
    std::string name = entry;
    // A variant is used only if its file exists. With pack 4 and the entry "intro", "intro_vx.mul"
    // is looked for in the cinematic folder; if it is absent, plain "intro" is opened.
    if (pack == 4 || pack == 5) {
        const std::string variant = name + (pack == 4 ? "_vx" : "_zq");
        const std::string path = GetCinematicStreamFolder() + variant + ".mul";
        qel::FileSystem* fs = qel::GetMultiFileSystem();
        if (fs != nullptr && fs->FileExists(path.c_str())) name = variant;
    }
    CinematicStreamSlot* slot = nullptr;
    for (CinematicStreamSlot& s : s_slots)
        if (s.stream == nullptr) {
            slot = &s;
            break;
        }
    // Checked before the stream is created, so a full table leaves nothing to release.
    if (slot == nullptr) return false;
    auto* stream = new MultiplexStreamImpl;
    if (!stream->Open(kCinematicStreamType, kCinematicStreamPriority, name.c_str())) {
        MultiplexStream_Close(stream);
        FatalError("Unable to create cinstream: %s", name.c_str());
    }
    // Gives ids 2, 4, 6 and so on, one for each successful load.
    s_nextSlotId += 2;
    slot->stream = stream;
    slot->slotId = s_nextSlotId;
    slot->unitId = record->unitId;
    slot->words[0] = slot->words[1] = -1;
    slot->byte = 0;
    slot->startTimeout = kCinematicStartTimeout;
    // Its audio takes its volume from the cinematic group.
    const VolumeGroupTable& groups = SOUND_GetVolumeGroups();
    // Only remembered here: the binding waits until the audio has channels, in CINE_UpdateStreams.
    // A value of 0 means there is nothing to bind.
    slot->volumeGroup = stream->Audio() != nullptr && groups.info != nullptr && !groups.info->indices.IsNull()
                            ? groups.info->indices->cinematic
                            : 0;
    record->slotId = slot->slotId;
    return true;
}

bool CINE_IsLoaded(const CinematicRecord* record) { return CINE_RecordStream(record) != nullptr; }

bool CINE_Play(CinematicRecord* record, bool load) {
    if (record == nullptr) return false;
    // Without `load`, only a cinematic that already has a stream can start; with it, a missing
    // stream is loaded first.
    if (!CINE_IsLoaded(record) && (!load || !CINE_Load(record))) return false;
    MultiplexStreamImpl* stream = CINE_RecordStream(record);
    if (stream == nullptr) return false;
    stream->Start();
    s_currentCinematicId = record->slotId;
    return true;
}

// Being loaded or started isn't enough: the record's stream must own the current handler, and that
// handler must be playing and unfinished.
bool CINE_IsPlaying(const CinematicRecord* record) {
    const qel::CinematicHandlerImpl* handler = CurrentHandlerOf(record);
    return handler != nullptr && handler->playing != 0 && !handler->IsFinished();
}

void CINE_Skip(CinematicRecord* record) {
    // This test also guarantees that the stream used below isn't null, since a playing record has
    // one.
    if (!CINE_IsPlaying(record)) return;
    MultiplexStreamImpl* stream = CINE_RecordStream(record);
    NetworkManagerPC* network = GetNetworkManager();
    if (network != nullptr && network->IsInOnlineSession()) {
        // The packet takes the stream's name, so it must be built and sent before the slot is
        // closed.
        CinematicSkipPacket packet(stream->Name());
        network->BroadcastPacket(packet);
    }
    CINE_CloseStreamSlot(record->slotId);
    SubtitleDisplay::Get().Clear();
}

void CINE_KeepEndPositions(CinematicRecord* record) {
    MultiplexStreamImpl* stream = CINE_RecordStream(record);
    // Changes the handler's configuration on the loaded stream, so the call has no effect before
    // loading and has to be repeated for a newly loaded stream.
    if (stream != nullptr && stream->Cinematic() != nullptr) stream->Cinematic()->config.returnActors = 0;
}

void CINE_CloseStreamSlot(int32_t slotId) {
    CinematicStreamSlot* slot = SlotById(slotId);
    if (slot == nullptr) return;
    if (slot->slotId == s_currentCinematicId) s_currentCinematicId = 0;
    CloseSlot(*slot, false);
}

// Compares at most kCinematicNameCompared characters, so names that agree that far count as the
// same and the first such slot wins. Slots whose stream is gone are passed over.
int32_t CINE_FindSlotByName(const char* name) {
    if (name == nullptr) return -1;
    for (const CinematicStreamSlot& s : s_slots)
        if (s.stream != nullptr && qel::MultiplexStream_Exists(s.stream) &&
            std::strncmp(s.stream->Name(), name, kCinematicNameCompared) == 0)
            return s.slotId;
    return -1;
}

// Closes the slot directly instead of going through CINE_Skip, so a received skip isn't broadcast
// again.
void CINE_ReceiveSkip(const char* streamName) {
    const int32_t slotId = CINE_FindSlotByName(streamName);
    if (slotId == -1) return;
    CINE_CloseStreamSlot(slotId);
    SubtitleDisplay::Get().Clear();
}

const CinematicStreamSlot* CINE_GetSlot(int32_t index) {
    return index >= 0 && index < kCinematicSlotCount ? &s_slots[index] : nullptr;
}

int32_t CINE_CurrentCinematicId() { return s_currentCinematicId; }

void CINE_ResetStreams() {
    for (CinematicStreamSlot& s : s_slots)
        if (s.stream != nullptr) CloseSlot(s, false);
    s_currentCinematicId = 0;
    // The records stay with their owners; setting the slot id to -1 marks them as not loaded, and
    // they can be loaded again.
    for (auto& [key, record] : Records()) record->slotId = -1;
}

void CINE_StopCurrent() {
    qel::CinematicHandlerImpl* handler = qel::CINE_GetCurrentHandler();
    if (handler == nullptr || handler->playing == 0 || handler->IsFinished()) return;
    // Only stops playback. The slot stays occupied until CINE_UpdateStreams sees the stopped
    // stream and closes it, which may restart the music, unlike a skip.
    if (handler->stream != nullptr && qel::MultiplexStream_Exists(handler->stream)) handler->stream->Stop();
    else handler->Stop();
    SubtitleDisplay::Get().Clear();
}

void CINE_UpdateStreams() {
    for (CinematicStreamSlot& slot : s_slots) {
        if (slot.stream == nullptr) continue;
        // A stream freed under the slot (released with every stream) leaves it empty.
        if (!qel::MultiplexStream_Exists(slot.stream)) {
            if (slot.slotId == s_currentCinematicId) s_currentCinematicId = 0;
            EmptySlot(slot);
            continue;
        }
        MultiplexStreamImpl* stream = slot.stream;
        if (!stream->IsPlaying() && !stream->IsStopped()) {
            // Runs down only while the stream is neither playing nor stopped. One that doesn't get
            // going in time is stopped, and the check at the end of this pass can then free its
            // slot.
            slot.startTimeout -= gGT.frameTime;
            if (slot.startTimeout <= 0.0f) stream->Stop();
        }
        if (slot.volumeGroup != 0 && stream->Audio() != nullptr && stream->Audio()->GetChannelCount() > 0) {
            if (VolumeGroup* group = SOUND_GetGroup(slot.volumeGroup); group != nullptr && group->nodeA)
                stream->BindSound(group->NodeB(), &group->NodeB()->resolved, &group->NodeB()->bus);
            // Cleared even when no group was found, so the binding is tried once per load.
            slot.volumeGroup = 0;
        }
        // Unit id 0 ties the slot to no unit, so a missing unit can't close it.
        const StreamUnit* unit = slot.unitId != 0 ? STREAM_GetStreamUnitWithID(slot.unitId) : nullptr;
        const bool unitGone = slot.unitId != 0 && unit == nullptr;
        if (stream->IsStopped() || unitGone) CloseSlot(slot, true);
    }
}

// ---- the script types ----

NtCineSequence::NtCineSequence(CinematicRecord* record, float time) : m_record(record), m_time(time) {
    // The sequence takes its own reference, so the record survives the script value it came from;
    // the destructor gives it back.
    if (m_record != nullptr && m_record->refs < 255) ++m_record->refs;
}

NtCineSequence::~NtCineSequence() { CINE_ReleaseRecord(m_record); }

// Waits in two phases: first for the cinematic to start, then for a position or the end. With a
// time of 5, the update that first sees it playing only notes the start; a later one finishes at
// position 5 or more, or once playing ends. A cinematic that never starts keeps the sequence
// waiting.
void NtCineSequence::Update(float) {
    if (!m_running) return;
    const qel::CinematicHandlerImpl* handler = CurrentHandlerOf(m_record);
    const bool playing = handler != nullptr && handler->playing != 0 && !handler->IsFinished();
    if (!m_started) {
        if (!playing) return;
        m_started = 1;
        // A time of exactly 0 means waiting for the start alone, so the sequence is done here.
        if (m_time == 0.0f) m_running = 0;
        return;
    }
    if (!playing) {
        m_running = 0;
        return;
    }
    const MultiplexStreamImpl* stream = CINE_RecordStream(m_record);
    if (stream != nullptr && stream->GetPosition() >= m_time) m_running = 0;
}

namespace {

CinematicRecord* RecordOf(qel::ScriptObject* self) {
    // The script object pointer is the value itself, so it is reinterpreted directly; a null
    // object gives a null record, which the CINE functions accept.
    const auto* value = reinterpret_cast<const NtCinematic*>(self);
    return value != nullptr ? value->record.Get() : nullptr;
}

void LoadNative(qel::ScriptObject* self, int32_t, const uint32_t*, qel::Ref32<void> result) {
    qel::ResultB(result, CINE_Load(RecordOf(self)));
}
void PlayNative(qel::ScriptObject* self, int32_t argc, const uint32_t* args, qel::Ref32<void> result) {
    qel::ResultB(result, CINE_Play(RecordOf(self), qel::ArgB(argc, args, 0)));
}
void IsLoadedNative(qel::ScriptObject* self, int32_t, const uint32_t*, qel::Ref32<void> result) {
    qel::ResultB(result, CINE_IsLoaded(RecordOf(self)));
}
void IsPlayingNative(qel::ScriptObject* self, int32_t, const uint32_t*, qel::Ref32<void> result) {
    qel::ResultB(result, CINE_IsPlaying(RecordOf(self)));
}
void EqualsNative(qel::ScriptObject* self, int32_t argc, const uint32_t* args, qel::Ref32<void> result) {
    const NtCinematic* other = qel::ArgRef<const NtCinematic>(argc, args, 0);
    // With a null argument the result slot isn't written. Otherwise records are compared by
    // pointer, which works because equal unit and index share one record; two values without a
    // record are equal.
    if (other == nullptr) return;
    qel::ResultB(result, RecordOf(self) == other->record.Get());
}
void SkipNative(qel::ScriptObject* self, int32_t, const uint32_t*, qel::Ref32<void>) { CINE_Skip(RecordOf(self)); }
void KeepEndPositionsNative(qel::ScriptObject* self, int32_t, const uint32_t*, qel::Ref32<void>) {
    CINE_KeepEndPositions(RecordOf(self));
}
qel::ScriptSequence* WaitForStart(qel::ScriptObject* self, int32_t, const uint32_t*) {
    return new NtCineSequence(RecordOf(self), 0.0f);
}
qel::ScriptSequence* WaitForTime(qel::ScriptObject* self, int32_t argc, const uint32_t* args) {
    return new NtCineSequence(RecordOf(self), qel::ArgF(argc, args, 0));
}
qel::ScriptSequence* WaitForEnd(qel::ScriptObject* self, int32_t, const uint32_t*) {
    // The position can't be expected to reach the largest float, so in practice only the end of
    // playing finishes this wait.
    return new NtCineSequence(RecordOf(self), std::numeric_limits<float>::max());
}

}  // namespace

void qel::CINE_RaiseScriptEvent(int32_t eventId, void*) {
    qel::ScriptManager* manager = GetScriptManager();
    qel::ScriptObject* globals = manager != nullptr ? manager->GetGameGlobalsObject() : nullptr;
    if (globals == nullptr) return;
    // The argument: a temporary value the event's function reads while it runs.
    auto* temp = static_cast<NtCinematicEvent*>(
        qel::GetDefaultAllocator()->Alloc(sizeof(NtCinematicEvent), qel::kMemTagMisc));
    new (temp) NtCinematicEvent{eventId, {}};
    // Script arguments are 32-bit words, so the value is passed as its arena offset and is
    // allocated from the default allocator instead of the stack.
    const uint32_t args[1] = {qel::ArenaOffsetOf(temp)};
    qel::RaiseScriptEvent(globals, qel::NsGameGlobalsBaseType::Events(), 1, 1, args);
    qel::GetDefaultAllocator()->Free(temp);
}

namespace {

void IsEventNative(qel::ScriptObject* self, int32_t argc, const uint32_t* args, qel::Ref32<void> result) {
    const auto* value = reinterpret_cast<const NtCinematicEvent*>(self);
    if (value == nullptr || argc < 1) return;
    // An event id of -1 stands for no event and matches nothing, not even an argument of -1.
    qel::ResultB(result, value->eventId != -1 && value->eventId == qel::ArgI(argc, args, 0));
}

// Each value owns one reference to its record: construction acquires it, destruction releases it,
// and copying trades the destination's reference for one to the source's record.
class NtCinematic_ScriptType : public qel::NativeValueType<NtCinematic> {
public:
    using NativeValueType::NativeValueType;
    const qel::NativeRows& Natives() const override { return CINE_CinematicRows(); }
    // From compiled words {unit id, index}: the shared record; without them none.
    void ConstructValue(void* address, const void* source) override {
        // The value is built empty first, so it holds a valid null record when the source has no
        // compiled words.
        auto* value = new (address) NtCinematic{};
        uint32_t words[2] = {};
        if (qel::ImageWords(source, words, 2))
            value->record = qel::Ref32<CinematicRecord>(
                CINE_AcquireRecord(static_cast<int32_t>(words[0]), static_cast<int32_t>(words[1])));
    }
    void DestructValue(void* address) override {
        auto* value = static_cast<NtCinematic*>(address);
        CINE_ReleaseRecord(value->record.Get());
        // Cleared so that the destroyed value no longer points to a record that may just have been
        // freed.
        value->record = qel::Ref32<CinematicRecord>();
    }
    void CopyValue(void* destination, const void* source) override {
        if (source == nullptr || destination == source) return;
        auto* to = static_cast<NtCinematic*>(destination);
        CinematicRecord* from = static_cast<const NtCinematic*>(source)->record.Get();
        // The new reference is taken before the old one is released. If both values share a record
        // with 2 references, the count goes to 3 and back to 2 and can't touch zero on the way.
        if (from != nullptr && from->refs < 255) ++from->refs;
        CINE_ReleaseRecord(to->record.Get());
        to->record = qel::Ref32<CinematicRecord>(from);
    }
};

// Holds only plain data, so copying needs no reference counting and no destructor is overridden.
class NtCinematicEvent_ScriptType : public qel::NativeValueType<NtCinematicEvent> {
public:
    using NativeValueType::NativeValueType;
    const qel::NativeRows& Natives() const override { return CINE_CinematicEventRows(); }
    void ConstructValue(void* address, const void* source) override {
        auto* value = new (address) NtCinematicEvent{};
        uint32_t word = 0;
        // Without a compiled word the id keeps the default of its declaration.
        if (qel::ImageWords(source, &word, 1)) value->eventId = static_cast<int32_t>(word);
    }
    void CopyValue(void* destination, const void* source) override { CopyPlain(destination, source); }
};

template <class T>
qel::NativeScriptType* MakeCineType(const qel::NativeTypeRow& row) {
    return new T(row);
}

}  // namespace

const qel::NativeRows& CINE_CinematicRows() {
    // Built once, on the first call. The numbers are the rows that scripts call by, so each must
    // stay with its function; row 7 has no behaviour of its own and answers false.
    static const qel::NativeRows rows = qel::MakeNativeRows({
        {0, LoadNative},              // Load
        {1, PlayNative},              // Play
        {2, IsLoadedNative},          // IsLoaded
        {3, IsPlayingNative},         // IsPlaying
        {4, EqualsNative},            // Equals
        {5, SkipNative},              // Skip
        {6, KeepEndPositionsNative},  // KeepEndPositions
        {7, qel::ScriptNativeReturnFalse},
        {8, WaitForStart},
        {9, WaitForTime},
        {10, WaitForEnd},
    });
    return rows;
}

const qel::NativeRows& CINE_CinematicEventRows() {
    static const qel::NativeRows rows = qel::MakeNativeRows({{0, IsEventNative}});  // IsEvent
    return rows;
}

void CINE_RegisterScriptClasses() {
    // Only the two value types need factories; the natives of rows 8 to 10 create NtCineSequence
    // directly.
    qel::RegisterNativeClassFactory("NtCinematic", &MakeCineType<NtCinematic_ScriptType>);
    qel::RegisterNativeClassFactory("NtCinematicEvent", &MakeCineType<NtCinematicEvent_ScriptType>);
}
