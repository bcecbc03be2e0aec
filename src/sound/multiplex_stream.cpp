/*
 * Streams interleaved audio and cinematic data from one file and hands each kind to its own
 * handler. Open asks for the header, OnHeader sizes the buffers and asks for the first data, and
 * OnData appends each read to the chain. Update, run for each stream in a shared linked list,
 * splits the chain into blocks, advances the time, starts or stops the stream and asks for the
 * next read. The number of streams still reading is limited, so a new one may take an older one's
 * place. Close defers the deletion while a read or a voice is still outstanding.
 */
#include "sound/multiplex_stream.h"

#include <algorithm>
#include <cstring>

#include "core/debug/debug_channel.h"
#include "core/debug/debug_channels.h"
#include "core/debug/trace.h"
#include "core/memory/stream_heaps.h"
#include "core/tracker/game_tracker.h"
#include "data/res/resolve_object.h"
#include "data/res/resolve_section.h"
#include "instance/messages/instance_events.h"
#include "sound/sound_params.h"
#include "sound/sound_stream_handler.h"

namespace qel {

namespace {

constexpr uint32_t kReadUnit = 32768;
constexpr uint32_t kResumeAlign = 2048;
constexpr uint32_t kNoAudioReadSize = 65536;
constexpr uint32_t kNoAudioRingBytes = 131072;
constexpr size_t kFolderLimit = 255;
// Gains within 1 dB of each other.
constexpr float kQuieter = 0.8912656f;
constexpr float kAsLoud = 1.122f;
// Window flags of the cinematic's timed events.
constexpr uint32_t kEventsAtStart = 1024;
constexpr uint32_t kEventsAtEnd = 2048;

MultiplexStreamImpl* s_head = nullptr;
int32_t s_open = 0;
int32_t s_opened = 0;
int32_t s_closes = 0;
// Starts at 1 and goes up by 2, so it stays odd even when the byte wraps (255 + 2 gives 1) and
// never becomes 0, which means no tag.
uint8_t s_nextAbortTag = 1;

struct Folders {
    std::string language;
    std::string data;
    std::string audio;
    std::string cinematic;
};
Folders& TheFolders() {
    static Folders f;
    return f;
}

MemHeapAllocator* StreamHeap() { return GetMultiplexStreamHeap(); }

}  // namespace

// ---- the list ----

MultiplexStreamImpl::MultiplexStreamImpl() : m_audio(new SoundStreamHandlerImpl(this)) {
    // New streams go to the front of the list, so MultiplexStream_First returns the one made last.
    m_next = s_head;
    if (s_head != nullptr) s_head->m_previous = this;
    s_head = this;
}

MultiplexStreamImpl::~MultiplexStreamImpl() {
    // A stream without a predecessor is the head, so the head moves on to the next one.
    if (m_previous != nullptr) m_previous->m_next = m_next;
    else if (s_head == this) s_head = m_next;
    if (m_next != nullptr) m_next->m_previous = m_previous;
}

MultiplexStreamImpl* MultiplexStream_First() { return s_head; }

// Only addresses are compared and the argument is never dereferenced, so a pointer to a stream
// already deleted may be asked about.
bool MultiplexStream_Exists(const MultiplexStreamImpl* stream) {
    for (const MultiplexStreamImpl* s = s_head; s != nullptr; s = s->Next())
        if (s == stream) return true;
    return false;
}
int32_t MultiplexStream_OpenCount() { return s_open; }
int32_t MultiplexStream_OpenedTotal() { return s_opened; }

void MultiplexStreamImpl::SetState(State state) {
    if (state == m_state) return;
    m_state = state;
    TracePrint("stream", "%u %s state %d read %u", gMainLoopPass, m_name, static_cast<int>(m_state), m_readOffset);
}

void MultiplexStreamImpl::StopCounting() {
    // Eviction, the end of reading, Stop and Free can all get here for the same stream; the flag
    // makes sure that it leaves the count only once.
    if (!m_counted) return;
    m_counted = false;
    --s_open;
}

float MultiplexStreamImpl::Loudness() const {
    float loudest = 0.0f;
    if (m_audio != nullptr)
        for (int32_t i = 0; i < m_audio->GetChannelCount(); ++i) loudest = std::max(loudest, m_audio->GetChannelGain(i));
    // The small addition keeps the result above zero, because ChooseVictim divides by it. Two
    // silent streams then compare as equally loud, with a ratio of 1.
    return loudest + 0.0001f;
}

float MultiplexStreamImpl::GetPosition() const {
    const bool counted = (gGT.featureFlagsA & 0x4) != 0 || m_audio == nullptr || m_header.sampleRate <= 0;
    if (counted) return m_playingTime;
    // Turns samples into frames of 1/30 second: 22050 samples played at 44100 Hz are 0.5 seconds,
    // or 15 frames. Channel 0 speaks for all the channels.
    return static_cast<float>(static_cast<double>(m_audio->GetPlayedSamples(0)) / m_header.sampleRate * 30.0);
}

void MultiplexStreamImpl::BindSound(SoundParams* params, const Sound3DBlock* block, SoundBus* bus) {
    if (m_audio == nullptr) return;
    for (int32_t i = 0; i < m_audio->GetChannelCount(); ++i) m_audio->SetChannelParams(i, params, block, bus);
}

// ---- opening ----

namespace {

// The stream and resource file names of a type; false for another type.
bool Names(int32_t type, const char* name, std::string* stream, std::string* resource) {
    const Folders& f = TheFolders();
    std::string base;
    switch (type) {
        case 0: base = f.audio + name; break;
        case 1: base = f.cinematic + name; break;
        case 2: base = f.data + "music\\" + name + "\\" + name; break;
        default: return false;
    }
    *stream = base + ".mul";
    *resource = base + ".res";
    return true;
}

// The victim a new stream may take the place of, or null.
MultiplexStreamImpl* ChooseVictim(MultiplexStreamImpl* incoming) {
    // The search starts from the new stream itself, so only a stream of equal or lower priority
    // can replace it. If none does, the result is null and Open fails.
    MultiplexStreamImpl* candidate = incoming;
    for (MultiplexStreamImpl* s = MultiplexStream_First(); s != nullptr; s = s->Next()) {
        // Streams that have stopped or finished reading no longer count towards the limit, so
        // evicting them would gain nothing.
        if (s == incoming || s->IsStopped() || s->ReadingFinished()) continue;
        // Lower priority beats all the other criteria: for a new stream of priority 5, one of
        // priority 3 is taken before another of 5, however loud it is.
        if (s->Priority() < candidate->Priority()) {
            candidate = s;
            continue;
        }
        if (s->Priority() != candidate->Priority()) continue;
        // At equal priority, a stream still waiting for its header is preferred, since it has
        // nothing to play yet.
        if (s->GetState() < MultiplexStreamImpl::kBuffering) {
            candidate = s;
            continue;
        }
        if (candidate != incoming && candidate->GetState() >= MultiplexStreamImpl::kBuffering) {
            // Loudness 0.5 against 0.8 gives 0.625, clearly quieter, so this stream becomes the
            // candidate. 0.5 against 0.52 gives about 0.96, which counts as equal, and the one
            // with less time left is taken.
            const float ratio = s->Loudness() / candidate->Loudness();
            if (ratio < kQuieter) {
                candidate = s;
            } else if (ratio < kAsLoud) {
                const float left = s->GetDuration() - s->GetPosition();
                const float candidateLeft = candidate->GetDuration() - candidate->GetPosition();
                if (left < candidateLeft) candidate = s;
            }
            continue;
        }
        // The first stream of equal priority that is already buffering or further on takes the new
        // stream's place as candidate; later ones are measured against it.
        if (candidate == incoming) candidate = s;
    }
    return candidate != incoming ? candidate : nullptr;
}

}  // namespace

bool MultiplexStreamImpl::Open(int32_t type, int32_t priority, const char* name) {
    std::string streamName, resourceName;
    if (name == nullptr || !Names(type, name, &streamName, &resourceName)) return false;
    std::strncpy(m_name, name, sizeof m_name - 1);
    m_priority = static_cast<int8_t>(priority);
    m_type = type;
    // The limit covers streams that still read, not those that merely play out. The victim is
    // therefore marked as finished reading and leaves the count at once.
    if (s_open >= kMaxOpen) {
        MultiplexStreamImpl* victim = ChooseVictim(this);
        if (victim == nullptr) return false;
        // The victim plays what it has; when this one plays, it stops it.
        m_aborterTag = s_nextAbortTag;
        victim->m_abortedTag = s_nextAbortTag;
        s_nextAbortTag = static_cast<uint8_t>(s_nextAbortTag + 2);
        victim->m_readingFinished = true;
        victim->StopCounting();
    }
    m_file = SNDAPP_StreamOpenFile(streamName.c_str());
    if (m_file == nullptr) return false;
    m_fileSize = m_file->file->GetSize();
    // A file with nothing after the header area has no data to play. Refusing it here also keeps
    // the size of the first data read in OnHeader above zero.
    if (m_fileSize <= kStreamHeaderArea) return false;
    SetState(kHeaderAsked);
    m_readPending = RequestRead(m_file, 0, kStreamHeaderArea, &OnHeader, this);
    if (!m_readPending) return false;
    m_buffering = true;
    if (type == 1) {
        m_resource = ResolveObject::Load(resourceName.c_str(), nullptr, nullptr, nullptr, nullptr, 0);
        // A cinematic's handler is there from the open; its header starts it.
        if (m_cinematic == nullptr) m_cinematic = new CinematicHandlerImpl;
    }
    m_firstStep = true;
    m_counted = true;
    ++s_open;
    ++s_opened;
    return true;
}

// ---- the header ----

bool MultiplexStreamImpl::CheckHeader(std::string* why) const {
    // The tests run in order and the first that fails supplies the reason. A negative loop start
    // means no loop, and a resume offset of -1 means that reading ends with the file.
    const MultiplexStreamHeader& h = m_header;
    if (h.channels == 0 || h.channels > kStreamMaxChannels) *why = "a channel count of " + std::to_string(h.channels);
    else if (h.sampleRate <= 0) *why = "a sample rate of " + std::to_string(h.sampleRate);
    else if (h.loopStart >= 0 && h.end < h.loopStart) *why = "its end before its loop start";
    else if (h.resumeOffset != -1 && (h.resumeOffset < static_cast<int32_t>(kStreamHeaderArea) ||
                                      static_cast<uint32_t>(h.resumeOffset) >= m_fileSize ||
                                      h.resumeOffset % static_cast<int32_t>(kStreamBlockAlign) != 0))
        *why = "a resume offset of " + std::to_string(h.resumeOffset);
    else if (h.markerCount < 0 || h.markerCount > kStreamMaxMarkers)
        *why = "a marker count of " + std::to_string(h.markerCount);
    else return true;
    return false;
}

void MultiplexStreamImpl::OnHeader(const uint8_t* data, uint32_t size, MultiplexStreamImpl* s) {
    // Cleared before anything else, because Stop and Close look at it: with the read back, Stop
    // goes straight to the stopped state instead of waiting for another callback.
    s->m_readPending = false;
    // The stream lost its place to another before its header came, so it has no data to play out
    // and stops.
    if (s->m_readingFinished && s->m_state < kStopped) {
        s->Stop();
        return;
    }
    // Close left the deletion to this callback. If voices are still held, Update frees the stream
    // once they are released.
    if (s->m_state == kClosing) {
        if (!s->m_voicesHeld) s->Free();
        return;
    }
    if (s->m_state == kStoppedReading) {
        s->SetState(kStopped);
        return;
    }
    if (data == nullptr || s->m_state != kHeaderAsked) return;
    std::memcpy(&s->m_header, data, std::min<size_t>(size, sizeof s->m_header));
    std::string why;
    if (size < sizeof s->m_header || !s->CheckHeader(&why)) {
        QEL_DPRINTF(g_dcMultiplexStream, "Stream %s: bad header (%s), stopped\n", s->m_file->name,
                    size < sizeof s->m_header ? "too short" : why.c_str());
        s->Stop();
        return;
    }
    MultiplexStreamHeader& h = s->m_header;
    if (h.loopStart >= 0 && h.fullCinematic != 0) {
        // A full cinematic does not loop.
        h.loopStart = -1;
        h.resumeOffset = -1;
    }
    s->m_resumeOffset = h.resumeOffset;
    s->m_endOfData = s->m_fileSize;
    uint32_t readSize = 0, buffers = 0, ringBytes = 0;
    if (s->m_audio != nullptr) {
        if (!s->m_audio->AllocateBuffers(h, &readSize, &buffers) || (readSize == 0 && buffers == 0)) {
            s->Stop();
            return;
        }
        // The handler's total is shared out among the channels, each adding one block to the
        // chain: 4 buffers of 65536 bytes for 2 channels make two blocks of 131072.
        ringBytes = buffers * readSize / h.channels;
    } else {
        readSize = kNoAudioReadSize;
        ringBytes = kNoAudioRingBytes;
    }
    // Rounded down to whole units of 32768 but never below one: 100000 becomes 98304, and 20000
    // becomes 32768.
    s->m_readSize = std::max(kReadUnit, readSize / kReadUnit * kReadUnit);
    for (uint32_t c = 0; c < h.channels; ++c) {
        void* block = StreamHeap() != nullptr ? StreamHeap()->Alloc(ringBytes, kMemTagMisc) : nullptr;
        if (block == nullptr || !s->m_chain.AddBuffer(block, ringBytes)) {
            // A block the chain did not accept has to be freed here. Those accepted earlier stay
            // in the chain until Free hands them back.
            if (block != nullptr) StreamHeap()->Free(block);
            QEL_DPRINTF(g_dcMultiplexStream, "Stream %s: no room for its buffers, stopped\n", s->m_file->name);
            s->Stop();
            return;
        }
    }
    if (h.fullCinematic != 0 || h.eventData != 0) {
        if (s->m_cinematic == nullptr) s->m_cinematic = new CinematicHandlerImpl;
        s->m_cinematic->Init(s, s->m_config, h.sampleRate);
        // Only one full cinematic is current at a time, so the handler of the previous one is
        // stopped before this one takes over. A stream that has only event data leaves the current
        // handler alone.
        if (h.fullCinematic != 0) {
            if (CinematicHandlerImpl* previous = CINE_GetCurrentHandler(); previous != nullptr && previous != s->m_cinematic)
                previous->Stop();
            CINE_SetCurrentHandler(s->m_cinematic);
        }
    }
    s->m_parse = kExpectHeader;
    s->m_readOffset = kStreamHeaderArea;
    s->SetState(kBuffering);
    // The first read asks for twice the usual size, to fill the chain sooner, but not for more
    // than the file still holds.
    const uint32_t first = std::min(2 * s->m_readSize, s->m_endOfData - s->m_readOffset);
    s->m_readPending = RequestRead(s->m_file, s->m_readOffset, first, &OnData, s);
}

// ---- data ----

void MultiplexStreamImpl::OnData(const uint8_t* data, uint32_t size, MultiplexStreamImpl* s) {
    s->m_readPending = false;
    if (s->m_state == kClosing) {
        if (!s->m_voicesHeld) s->Free();
        return;
    }
    if (s->m_state == kStoppedReading) {
        s->SetState(kStopped);
        return;
    }
    if (data == nullptr || s->m_state >= kStopped) return;
    const uint32_t left = s->m_endOfData > s->m_readOffset ? s->m_endOfData - s->m_readOffset : 0;
    size = std::min(size, left);
    // After a jump to the resume offset, the first bytes lie before the wanted position and are
    // dropped. They still count in the read offset, which follows the file and not the chain.
    const uint32_t drop = std::min(s->m_dropCount, size);
    s->m_chain.Write(data + drop, std::min(size - drop, s->m_chain.Free()));
    s->m_readOffset += size;
    s->m_dropCount = 0;
    TracePrint("stream", "%u %s state %d read %u", gMainLoopPass, s->m_name, static_cast<int>(s->m_state), s->m_readOffset);
}

void MultiplexStreamImpl::ScheduleRead() {
    // Everything read and still buffering: the data ran out before it could
    // play. Bytes still in the chain are data yet to be decoded (a short
    // stream is read whole long before its decode rings have taken it).
    const auto ranOut = [this] {
        return m_buffering && m_state == kBuffering && !m_readPending && m_chain.Filled() == 0 &&
               !(m_audio != nullptr && m_audio->IsPrebuffered());
    };
    // A finished stream asks for nothing more, but it must still be stopped if its data ran out
    // before it could start, or it would stay buffering for good.
    if (m_readPending || m_file == nullptr || m_readingFinished) {
        if (m_readingFinished && ranOut()) Stop();
        return;
    }
    if (m_readOffset >= m_endOfData) {
        // Without a resume offset the end of the file ends the reading. The stream leaves the
        // count now, while it is still playing out, which makes room for another to open.
        if (m_resumeOffset < 0) {
            m_readingFinished = true;
            StopCounting();
            if (ranOut()) Stop();
            return;
        }
        // Reads start on a multiple of 2048, so the offset is rounded down and the difference is
        // left for OnData to drop: 11264 is read from 10240 with 1024 bytes dropped.
        m_readOffset = static_cast<uint32_t>(m_resumeOffset) / kResumeAlign * kResumeAlign;
        m_dropCount = static_cast<uint32_t>(m_resumeOffset) % kResumeAlign;
    }
    const uint32_t size = std::min(m_readSize, m_endOfData - m_readOffset);
    // Waits until the whole read fits in the chain, since OnData would cut off whatever does not.
    if (size == 0 || m_chain.Free() < size) return;
    m_readPending = RequestRead(m_file, m_readOffset, size, &OnData, this);
}

void MultiplexStreamImpl::Demultiplex() {
    for (;;) {
        const uint32_t filled = m_chain.Filled();
        if (m_parse == kExpectHeader) {
            // A header is taken only when it is complete; a partial one stays in the chain until
            // more data arrives.
            if (filled < sizeof(MultiplexBlockHeader)) return;
            MultiplexBlockHeader b;
            m_chain.Read(&b, sizeof b);
            switch (b.kind) {
                case kStreamBlockAudio:
                    m_parse = kAudioPayload;
                    if (m_audio != nullptr) m_audio->BeginBlock(b.payloadBytes);
                    break;
                case kStreamBlockCinematic: m_parse = kCinematicPayload; break;
                case kStreamBlockSkipped:
                case kStreamBlockSkippedToo: m_parse = kSkipPayload; break;
                default: continue;   // its header is all it costs
            }
            m_payloadLeft = b.payloadBytes;
            // Skips the padding up to the next aligned position. It is counted back from the end
            // of the data held, so that end has to be aligned itself. Were the alignment 16, 1000
            // bytes held would mean dropping 8 and keeping 992.
            m_chain.Read(nullptr, m_chain.Filled() % kStreamBlockAlign);
            continue;
        }
        const uint32_t offered = std::min(filled, m_payloadLeft);
        uint32_t taken = 0;
        switch (m_parse) {
            case kAudioPayload:
                if (m_audio != nullptr) {
                    taken = m_audio->Feed(m_chain, offered);
                } else {
                    m_chain.Read(nullptr, offered);
                    taken = offered;
                }
                break;
            case kCinematicPayload:
                if (m_cinematic == nullptr) {
                    m_chain.Read(nullptr, offered);
                    taken = offered;
                } else if (m_cinematic->RoomForData() >= offered) {
                    // Only what fits whole: the rest waits for the ring to drain.
                    m_cinematic->TakeData(m_chain, offered);
                    taken = offered;
                } else if (offered >= m_cinematic->RingCapacity()) {
                    // More than the ring can ever hold at once: it goes as the
                    // ring drains, or it would wait for ever.
                    taken = m_cinematic->RoomForData();
                    m_cinematic->TakeData(m_chain, taken);
                }
                break;
            default:
                m_chain.Read(nullptr, offered);
                taken = offered;
                break;
        }
        m_payloadLeft -= std::min(taken, m_payloadLeft);
        // Either the chain is empty or the handler is full. The rest of the block stays for the
        // next update, and since the chain is read in order, a full cinematic ring also holds back
        // the audio behind it.
        if (m_payloadLeft > 0) return;
        m_chain.Read(nullptr, m_chain.Filled() % kStreamBlockAlign);
        m_parse = kExpectHeader;
    }
}

// ---- the update ----

void MultiplexStreamImpl::FindEvents() {
    // Returns without marking the search as done while the resource is loading, so a later call
    // tries again. Once loaded, the table is searched a single time, whether or not events are
    // found.
    if (m_eventsLooked || m_resource == nullptr || m_resource->IsLoading()) return;
    m_eventsLooked = true;
    ResolveSection* generic = GetSectionHandler(kCinematicEventSectionType);
    if (generic == nullptr) return;
    for (const ResolveTableEntry& e : m_resource->GetResourceTable()) {
        if (e.type != kCinematicEventSectionType || e.handle < 0) continue;
        m_events = generic->GetBaseResourcePointer(e.handle);
        m_eventBytes = m_events != nullptr ? e.dataSize : 0;
        return;
    }
}

void MultiplexStreamImpl::FireEvents(float from, float to, uint32_t window) {
    FindEvents();
    if (m_events == nullptr) return;
    INSTANCE_RunGlobalAnimEvents(from, to, window, m_events, m_eventBytes);
}

void MultiplexStreamImpl::ReleaseCinematic() {
    if (m_cinematic == nullptr) return;
    m_cinematic->Stop();
    if (CINE_GetCurrentHandler() == m_cinematic) CINE_SetCurrentHandler(nullptr);
    // Fires the end events only if the stream was playing, so a cinematic that never started does
    // not report an end.
    if (m_state == kPlaying) FireEvents(m_playingTime, m_playingTime, kEventsAtEnd);
    delete m_cinematic;
    m_cinematic = nullptr;
}

MultiplexStreamImpl* MultiplexStreamImpl::Update(float dt) {
    // Read first because Free, near the end of this method, deletes the stream; after that only
    // this local may be used.
    MultiplexStreamImpl* next = m_next;
    // 1.
    if (m_startDelay > 0.0f) m_startDelay -= dt;
    // 2-3.
    Demultiplex();
    bool unfinished = false;
    if (m_audio != nullptr) {
        m_audio->Update(dt);
        unfinished = m_audio->IsBeforeEnd();
    }
    // 4.
    if (m_state == kPlaying) {
        const float before = m_playingTime;
        // With audio the time follows the samples really played, which keeps events in step with
        // the sound. Otherwise it is counted from dt: 0.1 seconds adds 3 frames.
        if (m_audio != nullptr && (gGT.featureFlagsA & 0x4) == 0) {
            m_playingTime = GetPosition();
        } else if ((gGT.featureFlagsB & 0x1000) == 0) {
            m_playingTime += dt * 30.0f;
            const MultiplexStreamHeader& h = m_header;
            if (h.loopStart >= 0 && h.sampleRate > 0) {
                const float loopStart = static_cast<float>(h.loopStart) / h.sampleRate * 30.0f;
                const float loopEnd = static_cast<float>(h.end) / h.sampleRate * 30.0f;
                // A counted time that passes the loop end goes back to the loop start. The second
                // test ignores a loop of no length, which would hold the time in one place.
                if (m_playingTime >= loopEnd && loopEnd > loopStart) m_playingTime = loopStart;
            }
        }
        if (m_firstStep) {
            // The start events come before the first ordinary window and fire once in the stream's
            // life.
            FireEvents(before, before, kEventsAtStart);
            m_firstStep = false;
        }
        FireEvents(before, m_playingTime, 0);
    }
    // 5.
    if (m_cinematic != nullptr) {
        m_cinematic->Update();
        if (m_cinematic->IsFinished()) ReleaseCinematic();
        else unfinished = unfinished || HasCinematic();
    }
    // 6.
    if (m_state == kBuffering) {
        const bool prebuffered = m_audio == nullptr || m_audio->IsPrebuffered();
        // A handler that is not ready holds the start back, except in start mode 2 for a stream
        // that does not carry a full cinematic.
        const bool mayStart = prebuffered && (m_cinematic == nullptr || m_cinematic->IsReady() ||
                                              (!HasCinematic() && m_startMode == 2));
        const bool loading = m_type == 1 && m_resource != nullptr && m_resource->IsLoading();
        if (mayStart && !loading && m_startDelay <= 0.0f) {
            SetState(kReady);
            m_buffering = false;
            if (m_playRequested) Start();
        } else if (!mayStart && !m_warningShown) {
            m_warningShown = true;
            QEL_DPRINTF(g_dcMultiplexStream, "Stream %s waits for its cinematic\n", m_name);
        }
    }
    // 7.
    if (m_state == kPlaying && m_resumeOffset < 0 && !unfinished) Stop();
    // 8.
    if ((m_state == kBuffering || m_state == kPlaying) && !m_readPending) ScheduleRead();
    // 9.
    if (m_voicesHeld && m_audio != nullptr && m_audio->ReleaseVoices()) {
        m_voicesHeld = false;
        // The stream goes here only if no read is pending; otherwise the read's callback frees it.
        // Whichever of the two finishes last does the deletion.
        if (m_state == kClosing && !m_readPending) Free();
    }
    return next;
}

void MultiplexStream::UpdateAll(float seconds) {
    // Update returns the next stream because the one just updated may have been deleted.
    for (MultiplexStreamImpl* s = s_head; s != nullptr;) s = s->Update(seconds);
}

void MultiplexStream::StopAllNotBusy() {
    for (MultiplexStreamImpl* s = s_head; s != nullptr; s = s->Next())
        if (!s->IsBuffering() && !s->IsStopped()) s->Stop();
}

// ---- start, stop, close ----

void MultiplexStreamImpl::Start() {
    // Too early to play: the request is remembered, and Update calls Start again once the stream
    // is ready.
    if (m_state == kHeaderAsked || m_state == kBuffering) {
        m_playRequested = true;
        return;
    }
    if (m_state != kReady) return;
    // The stream that gave up its place was left playing until now, so that there is no silence
    // while this one buffers. The shared tag finds it.
    if (m_aborterTag != 0)
        for (MultiplexStreamImpl* s = s_head; s != nullptr; s = s->m_next)
            if (s != this && s->m_abortedTag == m_aborterTag) s->Stop();
    if (m_audio != nullptr && !m_audio->StartVoices()) {
        Stop();
        return;
    }
    if (m_cinematic != nullptr) m_cinematic->Start();
    SetState(kPlaying);
}

void MultiplexStreamImpl::Stop() {
    if (m_state > kPlaying) return;
    if (m_audio != nullptr && !m_audio->ReleaseVoices()) m_voicesHeld = true;
    if (!m_readingFinished) StopCounting();
    // Must come before the state changes, because ReleaseCinematic fires the end events only while
    // the state is still playing.
    ReleaseCinematic();
    if (m_readPending) {
        // The cancelled read still reports back, so the stream waits in this state until OnHeader
        // or OnData moves it to stopped.
        SNDAPP_StreamCancel(m_file);
        SetState(kStoppedReading);
    } else {
        SetState(kStopped);
    }
    m_stopped = true;
    m_buffering = false;
}

void MultiplexStreamImpl::Close() {
    Stop();
    ++s_closes;
    // The buffers and voices may still be in use, so the stream only changes state here; the
    // read's callback or Update deletes it later.
    if (m_readPending || m_voicesHeld || m_state == kStoppedReading) {
        SetState(kClosing);
        return;
    }
    Free();
}

void MultiplexStreamImpl::ForceFree() {
    // Gives up waiting for the read and the voices. It is for shutdown, when no further update
    // will come to finish the closing.
    m_readPending = false;
    m_voicesHeld = false;
    Free();
}

void MultiplexStreamImpl::Free() {
    StopCounting();
    SNDAPP_StreamCloseFile(m_file);
    m_file = nullptr;
    // The chain hands back one block at a time until it has none; these are the blocks OnHeader
    // took from the stream heap.
    while (void* block = m_chain.RemoveLastBuffer())
        if (StreamHeap() != nullptr) StreamHeap()->Free(block);
    delete m_audio;
    m_audio = nullptr;
    ReleaseCinematic();
    ReleaseResolveObjectRef(&m_resource);
    // No member may be touched after this, here or in the callers. The destructor takes the stream
    // out of the list.
    delete this;
}

void MultiplexStream_SetSoundDirectory(const char* folder) { TheFolders().audio = folder; }
void MultiplexStream_SetCinematicDirectory(const char* folder) { TheFolders().cinematic = folder; }

}  // namespace qel

void MultiplexStream_Close(qel::MultiplexStream* stream) {
    // Streams of this kind may have to outlive the call, so they close themselves; another kind is
    // deleted directly. A null pointer fails the cast and reaches delete, which ignores it.
    if (auto* s = dynamic_cast<qel::MultiplexStreamImpl*>(stream)) {
        s->Close();
        return;
    }
    delete stream;
}

int32_t MultiplexStream_CloseCount() { return qel::s_closes; }

void SOUND_ReleaseStreams() {
    // Reads in flight are cancelled and their receivers told of no one: the
    // streams' buffers go back to the heap before it does.
    while (qel::MultiplexStreamImpl* s = qel::MultiplexStream_First()) {
        s->Stop();
        if (s->Audio() != nullptr) s->Audio()->ReleaseVoices();
        s->Close();
        // Still waiting on a read or its voices: freed now all the same.
        if (qel::MultiplexStream_First() == s) s->ForceFree();
    }
}

void SOUND_ReleaseStreamSounds() {
    for (qel::MultiplexStreamImpl* s = qel::MultiplexStream_First(); s != nullptr; s = s->Next())
        if (s->Audio() != nullptr) s->Audio()->ReleaseSounds();
}

// ---- folders ----

void SetDataFolder(const char* folder) {
    if (folder == nullptr) return;
    qel::Folders& f = qel::TheFolders();
    f.language = folder;
    // For a folder "eng" the prefix is "eng\", audio streams come from "eng\audio\streams\" and
    // cinematics from "eng\cinstream\".
    f.data = f.language + "\\";
    for (qel::MultiplexStreamImpl* s = qel::MultiplexStream_First(); s != nullptr; s = s->Next())
        if (!s->IsStopped()) s->Stop();
    const std::string audio = f.data + "audio\\streams\\";
    const std::string cinematic = f.data + "cinstream\\";
    // A path longer than 255 characters is not taken over, and the previous folder stays in use.
    if (audio.size() <= qel::kFolderLimit) qel::MultiplexStream_SetSoundDirectory(audio.c_str());
    if (cinematic.size() <= qel::kFolderLimit) qel::MultiplexStream_SetCinematicDirectory(cinematic.c_str());
}

const std::string& GetDataFolderName() { return qel::TheFolders().language; }
const std::string& GetDataFolderPrefix() { return qel::TheFolders().data; }
const std::string& GetAudioStreamFolder() { return qel::TheFolders().audio; }
const std::string& GetCinematicStreamFolder() { return qel::TheFolders().cinematic; }
