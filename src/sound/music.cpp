/*
 * Loads and plays music per slot: a sequence file is read and checked, then its sample file, and
 * an optional multiplexed stream is opened beside them. Requests go through Act, which loads,
 * fades, resumes or unloads, and read completions move a load from one stage to the next.
 * MUSIC_Update then does everything that has to wait: the end of a fade, a stream becoming ready
 * or stopping, and a queued name. Requests act only after MUSIC_ClearSlots has made the slots
 * ready; before that they are just recorded.
 */
#include "sound/music.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/debug/debug_channel.h"
#include "core/debug/debug_channels.h"
#include "core/fatal/fatal_error.h"
#include "data/fs/multi_file_system.h"
#include "data/res/resolve_section.h"
#include "sound/multiplex_stream.h"
#include "sound/sequence_bank.h"

namespace {

using qel::SequenceBank;

// Bits of MusicSlot::state. A load goes 1 (reading), 3 (sequence parsed, samples being read), then
// 6 (samples in, no longer loading); 0 is an empty slot.
constexpr uint32_t kLoading = 1, kParsed = 2, kSamplesLoaded = 4;

struct MusicSlot;

// A whole file read into memory; tells its slot when it is in, unless the
// slot let go of it first.
class WholeFileReceiver final : public qel::FileReceiver {
public:
    explicit WholeFileReceiver(MusicSlot* slot) : m_slot(slot) {}
    uint32_t ReceiveData(const void* data, uint32_t size, uint32_t offset) override {
        // Data is placed by offset, so the buffer grows to the furthest byte seen: 1024 bytes at
        // offset 4096 make it 5120 long. The sum is taken in 64 bits so the comparison cannot
        // wrap.
        if (static_cast<uint64_t>(offset) + size > m_bytes.size()) m_bytes.resize(static_cast<size_t>(offset) + size);
        std::memcpy(m_bytes.data() + offset, data, size);
        return size;
    }
    void ReceiveStarted(qel::FileRequest*, uint32_t totalSize) override { m_bytes.reserve(totalSize); }
    void ReceiveCancelled(qel::FileRequest*) override { Finish(false); }
    void ReceiveCompleted(qel::FileRequest*) override { Finish(true); }
    // After this the receiver still takes its data and deletes itself at the end, but no longer
    // touches the slot.
    void Detach() { m_slot = nullptr; }

private:
    void Finish(bool ok);
    MusicSlot* m_slot;
    std::vector<uint8_t> m_bytes;
};

// One music and the request that led to it. The slot owns its read and its stream, and holds its
// player as an index into s_players, -1 for none.
struct MusicSlot {
    int32_t index = 0;
    MusicSlotRequest asked;              // the last request
    char name[kMusicNameBytes] = {};     // the music loaded or loading
    std::string sequencePath, samplePath;
    uint32_t state = 0;
    int32_t fadeIn = 0;
    int32_t player = -1;
    std::unique_ptr<qel::MusicFile> file;
    qel::MultiplexStreamImpl* stream = nullptr;
    qel::FileRequest* request = nullptr;
    WholeFileReceiver* receiver = nullptr;
    bool fadingOut = false;
    bool restartAfterFade = false;
    bool playWhenLoaded = false;
    bool waitingForStream = false;
    bool playing = false;
    // A name waiting for the fade-out of what plays.
    char pending[kMusicNameBytes] = {};
    // The pending fields outlive Unload, which is how a queued name survives the unloading of the
    // music it replaces.
    bool pendingSet = false;
    int32_t pendingFadeIn = 0;
    bool pendingPlay = false;

    void Received(std::vector<uint8_t> bytes, bool ok);
};

bool s_ready = false;
MusicSlot s_slots[kMusicSlotCount];
// A null entry is a free player; Received fills the first one it finds and Unload empties it
// again.
std::unique_ptr<SequenceBank> s_players[kMusicPlayerCount];

void WholeFileReceiver::Finish(bool ok) {
    // The receiver is not used after this call except to delete itself; Received has already
    // dropped the slot's pointer to it.
    if (m_slot != nullptr) m_slot->Received(std::move(m_bytes), ok);
    delete this;
}

bool ValidSlot(int32_t slot) { return slot >= 0 && slot < kMusicSlotCount; }

void CopyName(char (&to)[kMusicNameBytes], const char* from) {
    std::snprintf(to, sizeof to, "%s", from != nullptr ? from : "");
}

[[noreturn]] void CannotLoad(const char* name) {
    FatalError("Cannot load music files for the '%s' music!\nPlease rebuild music.", name);
}

bool Read(MusicSlot& s, const std::string& path) {
    qel::FileSystem* fs = qel::GetMultiFileSystem();
    if (fs == nullptr) return false;
    auto* receiver = new WholeFileReceiver(&s);
    qel::FileRequest* request = fs->RequestRead(receiver, path.c_str(), 0);
    if (request == nullptr) {
        delete receiver;
        return false;
    }
    s.request = request;
    s.receiver = receiver;
    request->Submit(qel::kFilePriorityUrgent);
    return true;
}

// Detaching comes before Cancel so that a cancel reported back does not reach Received, which
// would release the same request a second time.
void CancelRead(MusicSlot& s) {
    if (s.receiver != nullptr) s.receiver->Detach();
    if (s.request != nullptr) {
        s.request->Cancel();
        s.request->Release();
    }
    s.request = nullptr;
    s.receiver = nullptr;
}

// Puts the slot back to empty whatever stage it had reached. The last request, the fade-in time
// and the pending name are left alone, since callers set or read them around this call.
void Unload(MusicSlot& s) {
    CancelRead(s);
    if (s.stream != nullptr) {
        // A stream can be freed while the slot still points at it, so the list is asked before the
        // pointer is used.
        if (qel::MultiplexStream_Exists(s.stream)) MultiplexStream_Close(s.stream);
        s.stream = nullptr;
    }
    if (s.player >= 0) s_players[s.player].reset();
    s.player = -1;
    s.file.reset();
    s.state = 0;
    s.name[0] = '\0';
    s.fadingOut = s.restartAfterFade = s.playWhenLoaded = s.waitingForStream = s.playing = false;
}

SequenceBank* Player(const MusicSlot& s) { return s.player >= 0 ? s_players[s.player].get() : nullptr; }

// Times are in thirtieths of a second, so 45 fades over 1.5 seconds. A fade without stop also
// clears fadingOut, which calls off an earlier stop. With stop and no time the volume is left as
// it is, and MUSIC_Update ends the music once no fade is active.
void FadePlayer(MusicSlot& s, float volume, int32_t time, bool stop) {
    SequenceBank* p = Player(s);
    if (p == nullptr) return;
    p->stopWhenFaded = stop;
    if (time > 0) {
        p->fade.Start(p->volume, volume, static_cast<float>(time) / 30.0f);
    } else if (!stop) {
        p->volume = volume;
        p->fade.active = false;
    }
    s.fadingOut = stop;
}

// Starts the loaded music: from the top, fading in (0: full volume at once).
void StartPlaying(MusicSlot& s) {
    SequenceBank* p = Player(s);
    if (p == nullptr) return;
    p->ResetAndStart();
    p->volume = s.fadeIn > 0 ? 0.0f : 1.0f;
    p->stopWhenFaded = false;
    if (s.fadeIn > 0) p->fade.Start(p->volume, 1.0f, static_cast<float>(s.fadeIn) / 30.0f);
    s.playing = true;
    s.fadingOut = false;
    if (s.stream != nullptr && qel::MultiplexStream_Exists(s.stream)) {
        p->LockToStream(s.stream);
        s.stream->Start();
        p->RefreshStreamGroups();
    }
}

// Music with a stream cannot start until the stream has buffered, so it only marks itself waiting
// and MUSIC_Update starts it when the stream is ready.
void Begin(MusicSlot& s) {
    if (s.stream != nullptr) {
        s.waitingForStream = true;
        return;
    }
    StartPlaying(s);
}

// Runs once per file: the first completion parses the sequence and asks for the samples, the
// second makes the waves. The request is cleared first because Read stores the next one in the
// same fields.
void MusicSlot::Received(std::vector<uint8_t> bytes, bool ok) {
    if (request != nullptr) request->Release();
    request = nullptr;
    receiver = nullptr;
    if (!ok) return;
    if (!(state & kParsed)) {
        qel::FileSystem* fs = qel::GetMultiFileSystem();
        // The sample file's size is looked up before it is read, so the sequence can be checked
        // against it.
        const uint32_t sampleSize = fs != nullptr ? fs->GetFileSize(samplePath.c_str()) : 0;
        auto parsed = std::make_unique<qel::MusicFile>(std::move(bytes));
        std::string why;
        if (!parsed->Check(sampleSize, &why)) {
            QEL_DPRINTF(g_dcSound, "Music %s: %s\n", sequencePath.c_str(), why.c_str());
            CannotLoad(name);
        }
        if (parsed->Header().version != kMusicFileVersion)
            QEL_DPRINTF(g_dcSound, "Music %s: version %d, loaded all the same\n", sequencePath.c_str(),
                        parsed->Header().version);
        int32_t free = -1;
        for (int32_t i = 0; i < kMusicPlayerCount && free < 0; ++i)
            if (!s_players[i]) free = i;
        if (free < 0) {
            QEL_DPRINTF(g_dcSound, "Music %s: no free player\n", name);
            Unload(*this);
            return;
        }
        s_players[free] = std::make_unique<SequenceBank>(std::move(parsed));
        player = free;
        state |= kParsed;
        if (!Read(*this, samplePath)) CannotLoad(name);
        return;
    }
    // The sample bytes live only until this function returns.
    if (SequenceBank* p = Player(*this)) p->MakeWaves(bytes.data(), static_cast<uint32_t>(bytes.size()));
    state = (state | kSamplesLoaded) & ~kLoading;
    if (playWhenLoaded) Begin(*this);
}

void Act(MusicSlot& s, const char* name, int32_t fadeOut, int32_t fadeIn, bool play) {
    const bool none = name == nullptr || name[0] == '\0';
    if (none) {
        s.pendingSet = false;
        if (fadeOut > 0 && s.playing && Player(s) != nullptr) FadePlayer(s, 0.0f, fadeOut, true);
        else Unload(s);
        return;
    }
    // Compares only as many characters as a slot name can hold, so an overlong name still matches
    // its own shortened copy.
    if (s.name[0] != '\0' && std::strncmp(name, s.name, kMusicNameBytes - 1) != 0) {
        if (fadeOut > 0 && s.playing && Player(s) != nullptr) {
            FadePlayer(s, 0.0f, fadeOut, true);
            CopyName(s.pending, name);
            s.pendingSet = true;
            s.pendingFadeIn = fadeIn;
            s.pendingPlay = play;
            return;
        }
        Unload(s);
    }
    s.pendingSet = false;
    if (s.name[0] == '\0') {
        // Set before the load because it is used much later, in StartPlaying, and Unload does not
        // reset it.
        s.fadeIn = fadeIn;
        MUSIC_Load(s.index, name, play);
        return;
    }
    // The same name.
    s.fadeIn = fadeIn;
    if (s.fadingOut) {
        if (!play) return;   // the stop stays pending
        // Called back during its fade-out, the music rises from the volume it had reached instead
        // of restarting.
        FadePlayer(s, 1.0f, fadeIn, false);
        if (fadeIn <= 0 && Player(s) != nullptr) Player(s)->volume = 1.0f;
        s.fadingOut = false;
        return;
    }
    if (s.state & kLoading) {
        // A repeated request can add playing to a load under way but not take it back.
        s.playWhenLoaded = s.playWhenLoaded || play;
        return;
    }
    if (!s.playing && play && (s.state & kSamplesLoaded)) Begin(s);
}

}  // namespace

void MUSIC_Load(int32_t slot, const char* name, bool playWhenLoaded) {
    if (!ValidSlot(slot) || name == nullptr || name[0] == '\0') return;
    MusicSlot& s = s_slots[slot];
    Unload(s);
    CopyName(s.name, name);
    // For a name "town" this gives "music\town\town" under the data root, to which the two
    // extensions are added. The stream is looked for under the data folder that SetDataFolder
    // selects instead.
    const std::string base = std::string(GetResolveDataRoot()) + "music\\" + s.name + "\\" + s.name;
    s.sequencePath = base + ".mus";
    s.samplePath = base + ".sam";
    qel::FileSystem* fs = qel::GetMultiFileSystem();
    if (fs == nullptr || !fs->FileExists(s.sequencePath.c_str()) || !fs->FileExists(s.samplePath.c_str()))
        CannotLoad(s.name);
    const std::string streamPath = GetDataFolderPrefix() + "music\\" + s.name + "\\" + s.name + ".mul";
    if (fs->FileExists(streamPath.c_str())) {
        auto* stream = new qel::MultiplexStreamImpl;
        // Type 2 is music, 80 the priority. The stream is optional: if it cannot be opened, the
        // music loads and plays without it.
        if (stream->Open(2, 80, s.name)) {
            s.stream = stream;
        } else {
            MultiplexStream_Close(stream);
        }
    }
    s.playWhenLoaded = playWhenLoaded;
    s.state = kLoading;
    if (!Read(s, s.sequencePath)) CannotLoad(s.name);
}

void MUSIC_Request(int32_t slot, const char* name, int32_t fadeOut, int32_t fadeIn, bool play) {
    if (!ValidSlot(slot)) return;
    MusicSlot& s = s_slots[slot];
    CopyName(s.asked.name, name);
    s.asked.fadeOut = fadeOut;
    s.asked.fadeIn = fadeIn;
    s.asked.play = play;
    // Passes the stored copy, in which a null name has become an empty one, and an empty name
    // means stop.
    if (s_ready) Act(s, s.asked.name, fadeOut, fadeIn, play);
}

const MusicSlotRequest* MUSIC_GetRequest(int32_t slot) { return ValidSlot(slot) ? &s_slots[slot].asked : nullptr; }

const char* MUSIC_GetDefaultTrack() { return ""; }

const char* MUSIC_GetSlotName(int32_t slot) { return ValidSlot(slot) ? s_slots[slot].name : ""; }
bool MUSIC_IsPlaying(int32_t slot) { return ValidSlot(slot) && s_slots[slot].playing; }
bool MUSIC_IsLoading(int32_t slot) { return ValidSlot(slot) && (s_slots[slot].state & kLoading) != 0; }
qel::SequenceBank* MUSIC_GetPlayer(int32_t slot) { return ValidSlot(slot) ? Player(s_slots[slot]) : nullptr; }

void MUSIC_FadePlayer(int32_t slot, float volume, int32_t time, bool stop) {
    if (ValidSlot(slot)) FadePlayer(s_slots[slot], volume, time, stop);
}

// Must run before requests take effect. It also gives each slot the index that Act hands to
// MUSIC_Load, and wipes requests recorded earlier.
void MUSIC_ClearSlots() {
    for (int32_t i = 0; i < kMusicSlotCount; ++i) {
        Unload(s_slots[i]);
        s_slots[i].index = i;
        s_slots[i].asked = MusicSlotRequest{};
        s_slots[i].pendingSet = false;
    }
    s_ready = true;
}

void MUSIC_RefreshSlotVolumes() {
    for (auto& p : s_players) {
        if (!p) continue;
        for (int32_t slot = 0; slot < qel::kSequenceSlots; ++slot)
            if (qel::SequencePlayerState* st = p->State(slot))
                for (qel::SequenceChannelSlot& c : st->channels) qel::MusicVoice_MarkChannel(c, qel::kMusicVoiceLevelChanged);
        p->RefreshStreamGroups();
    }
}

void MUSIC_Update(float seconds) {
    if (!s_ready) return;
    for (MusicSlot& s : s_slots) {
        // A player exists as soon as the sequence is parsed, but it is left alone until its waves
        // are made.
        if (s.state & kLoading) continue;
        SequenceBank* p = Player(s);
        if (p != nullptr && s.playing) p->Update(seconds);
        if (p != nullptr && s.fadingOut && p->stopWhenFaded && !p->fade.active) {
            // The fade-out is over: unloaded, or only reset when asked to start again.
            if (s.restartAfterFade) {
                s.restartAfterFade = false;
                s.fadingOut = false;
                StartPlaying(s);
            } else {
                // This frees the player, so p must not be used below; the later steps go through
                // the slot.
                Unload(s);
            }
        }
        if (s.stream != nullptr && (!qel::MultiplexStream_Exists(s.stream) || s.stream->IsStopped())) {
            // The streamed file has finished (or stopped itself): the music goes with it.
            const bool inUse = s.playing || s.waitingForStream;
            if (qel::MultiplexStream_Exists(s.stream)) MultiplexStream_Close(s.stream);
            s.stream = nullptr;
            // Music that was loaded but neither playing nor waiting stays in the slot, now without
            // a stream.
            if (inUse) Unload(s);
        }
        if (s.waitingForStream && s.stream != nullptr && s.stream->IsReady()) {
            s.waitingForStream = false;
            StartPlaying(s);
        }
        // An unload earlier in this pass has emptied the name, so the queued music starts loading
        // in the same update. Its fade-out is 0 because nothing is left to fade.
        if (s.pendingSet && s.name[0] == '\0') {
            s.pendingSet = false;
            char name[kMusicNameBytes];
            CopyName(name, s.pending);
            Act(s, name, 0, s.pendingFadeIn, s.pendingPlay);
        }
    }
}

void MUSIC_StopAll() {
    for (MusicSlot& s : s_slots) {
        // Without this the next MUSIC_Update would find the slot empty and load the queued music.
        s.pendingSet = false;
        Unload(s);
    }
}

void MUSIC_FreeWorkBuffers() {
    MUSIC_StopAll();
    for (auto& p : s_players) p.reset();
    // From here requests are only recorded and updates do nothing until MUSIC_ClearSlots runs
    // again.
    s_ready = false;
}
