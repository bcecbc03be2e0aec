// Multiplexed streams: a stream file (multiplex_stream_format.h) opened by a
// type and a name under a limit of eight open streams, read sequentially
// into a ring-buffer chain, split into its audio and cinematic consumers, and
// stepped each frame through its states: 0 made, 1 header asked for,
// 2 buffering, 3 ready, 4 playing, 5 stopped, 6 stopped with a read still in
// flight, 7 closing (freed once its last read has landed and no voice is
// held). Main thread only.
#pragma once
#include <cstdint>
#include <string>

#include "sound/cinematic_handler.h"
#include "sound/media_stream.h"
#include "sound/multiplex_stream_format.h"
#include "sound/stream_reading.h"

struct Instance;
struct SoundParams;
struct Sound3DBlock;
struct SoundBus;
class ResolveObject;

namespace qel {

class SoundStreamHandlerImpl;

class MultiplexStream : public MediaStream {
public:
    // Every open stream, in list order; a stream may free itself during its
    // update (the walk goes on with the one after it).
    static void UpdateAll(float seconds);
    // Stops every stream that is not buffering (stop-all).
    static void StopAllNotBusy();
    // Whether the stream has played to its end (it has stopped).
    bool IsFinished() const { return IsStopped(); }
};

class MultiplexStreamImpl final : public MultiplexStream {
public:
    static constexpr int32_t kMaxOpen = 8;
    static constexpr uint32_t kRingBytesPerChannel = 108000;

    enum State : uint8_t {
        kMade = 0, kHeaderAsked = 1, kBuffering = 2, kReady = 3, kPlaying = 4, kStopped = 5,
        kStoppedReading = 6, kClosing = 7,
    };

    // Made into the list of open streams (at its head), with its audio handler.
    MultiplexStreamImpl();
    // Through Free only (MultiplexStream_Close).
    ~MultiplexStreamImpl() override;

    // Builds the file names of `type` (0 streamed sounds, 1 cinematics, 2
    // music) and the name, makes room under the eight-stream limit (a victim
    // of lower priority, or equal and not louder), opens the file and asks for
    // its header. False for another type, no room, a missing file or one of
    // 2048 bytes or fewer: the opener then closes the stream.
    bool Open(int32_t type, int32_t priority, const char* name);
    // How a streamed sound may start: 2 lets a stream without a full
    // cinematic start before its cinematic handler is ready.
    void SetStartMode(uint8_t mode) { m_startMode = mode; }
    uint8_t StartMode() const { return m_startMode; }
    void SetInstance(Instance* instance) { m_instance = instance; }
    // A streamed sound's parameters, 3D block and bus, for every channel's voice.
    void BindSound(SoundParams* params, const Sound3DBlock* block, SoundBus* bus);

    float GetPosition() const override;
    float GetDuration() const override { return m_header.duration; }
    bool HasCinematic() const override { return m_header.fullCinematic != 0; }
    bool HasEventData() const override { return m_header.eventData != 0; }
    void Start() override;
    void Stop() override;
    bool IsBuffering() const override { return m_buffering; }
    bool IsPlaying() const override { return m_state == kPlaying; }
    bool IsStopped() const override { return m_stopped; }
    bool IsReady() const { return m_state == kReady; }

    // Closes it: stopped, and freed at once unless a read is in flight, its
    // voices are held or a cancel is pending (then when that ends).
    void Close();
    // Freed now whatever waits: a read in flight is cancelled (its receiver
    // reports to no one) and held voices let go.
    void ForceFree();
    // One frame: the next stream of the list (taken before this one may go).
    MultiplexStreamImpl* Update(float dt);

    // What the stream's parts ask of it.
    State GetState() const { return m_state; }
    const char* Name() const { return m_name; }
    int8_t Priority() const { return m_priority; }
    bool ReadingFinished() const { return m_readingFinished; }
    void SetBuffering(bool buffering) { m_buffering = buffering; }
    uint32_t ReadOffset() const { return m_readOffset; }
    uint32_t FileSize() const { return m_fileSize; }
    const MultiplexStreamHeader& Header() const { return m_header; }
    RingBufferChain& Chain() { return m_chain; }
    SoundStreamHandlerImpl* Audio() const { return m_audio; }
    CinematicHandlerImpl* Cinematic() const { return m_cinematic; }
    uint8_t AbortedTag() const { return m_abortedTag; }
    uint8_t AborterTag() const { return m_aborterTag; }
    MultiplexStreamImpl* Next() const { return m_next; }
    // The largest channel gain, plus 0.0001 (how loud it is now).
    float Loudness() const;

    // The demultiplexer: blocks out of the chain into the consumers, as far
    // as they take them (tests run it alone).
    void Demultiplex();
    // The next read, when the chain has room for it (each update of states 2 and 4).
    void ScheduleRead();
    // Read completions.
    static void OnHeader(const uint8_t* data, uint32_t size, MultiplexStreamImpl* stream);
    static void OnData(const uint8_t* data, uint32_t size, MultiplexStreamImpl* stream);

private:
    enum Parse : uint8_t { kExpectHeader = 0, kAudioPayload = 1, kCinematicPayload = 2, kSkipPayload = 3 };
    void SetState(State state);
    void StopCounting();
    void ReleaseCinematic();
    // The event list of a type-1 stream's resource file (found once it has loaded).
    void FindEvents();
    void FireEvents(float from, float to, uint32_t window);
    // Whether the header can be played; names the fault.
    bool CheckHeader(std::string* why) const;
    void Free();

    MultiplexStreamImpl* m_previous = nullptr;
    MultiplexStreamImpl* m_next = nullptr;
    State m_state = kMade;
    Parse m_parse = kExpectHeader;
    uint32_t m_payloadLeft = 0;
    CinematicHandler::Config m_config;
    char m_name[128] = {};
    int8_t m_priority = 0;
    StreamFileRecord* m_file = nullptr;
    uint32_t m_fileSize = 0;
    int32_t m_type = 0;
    MultiplexStreamHeader m_header{};
    uint8_t m_abortedTag = 0;
    uint8_t m_aborterTag = 0;
    float m_playingTime = 0.0f;
    float m_startDelay = 0.0f;
    uint32_t m_readOffset = 0;
    uint32_t m_readSize = 0;
    uint32_t m_endOfData = 0;
    int32_t m_resumeOffset = -1;
    uint32_t m_dropCount = 0;
    RingBufferChain m_chain;
    SoundStreamHandlerImpl* m_audio = nullptr;
    CinematicHandlerImpl* m_cinematic = nullptr;
    ResolveObject* m_resource = nullptr;
    // The cinematic's timed events, from its resource file once that has loaded.
    const void* m_events = nullptr;
    uint32_t m_eventBytes = 0;
    bool m_eventsLooked = false;
    uint8_t m_startMode = 0;
    Instance* m_instance = nullptr;
    bool m_playRequested = false;
    bool m_readPending = false;
    bool m_stopped = false;
    bool m_buffering = false;
    bool m_playing = false;
    bool m_warningShown = false;
    bool m_readingFinished = false;
    bool m_voicesHeld = false;
    bool m_firstStep = false;
    bool m_counted = false;
};

// The streams open now (those still reading) and every successful open since start.
int32_t MultiplexStream_OpenCount();
int32_t MultiplexStream_OpenedTotal();
// The first stream of the list (tests).
MultiplexStreamImpl* MultiplexStream_First();
// Whether the stream is still in the list: those who keep a stream ask
// before they touch it (releasing the streams frees them under their holders).
bool MultiplexStream_Exists(const MultiplexStreamImpl* stream);
// The folders streams are found in (SetDataFolder sets them).
void MultiplexStream_SetSoundDirectory(const char* folder);
void MultiplexStream_SetCinematicDirectory(const char* folder);

}  // namespace qel

// Stops and closes a stream (deferred while a read is in flight).
void MultiplexStream_Close(qel::MultiplexStream* stream);
int32_t MultiplexStream_CloseCount();
// Every stream closed and freed now, reads cancelled (before the stream heap goes).
void SOUND_ReleaseStreams();
// The streams' voices and mixer sounds let go (the mixer is about to go).
void SOUND_ReleaseStreamSounds();

// Selects the language folder: its name kept as the language folder text,
// the data folder "<name>\", every stream that is not stopped stopped, then
// the audio-streams folder "<data>audio\streams\" and the cinematic-stream
// folder "<data>cinstream\". A folder text longer than 255 characters leaves
// that folder as it was; a null name changes nothing.
void SetDataFolder(const char* folder);
const std::string& GetDataFolderName();
const std::string& GetDataFolderPrefix();
const std::string& GetAudioStreamFolder();
const std::string& GetCinematicStreamFolder();
