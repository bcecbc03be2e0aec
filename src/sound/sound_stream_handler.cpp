/*
 * Moves streamed audio in two stages: Feed parses blocks and decodes them into a small ring per
 * channel, and Update tops up each channel's large voice buffer from that ring while the mixer
 * plays the same memory. AllocateBuffers has to come first, since it sets the channel count that
 * the other calls check. StartVoices then puts voices on the sounds made there, and from then on
 * Update also measures what each voice consumed. The two stages share only the decode rings and
 * the per-channel byte counters, so a full ring holds Feed back and an empty one holds Update
 * back.
 */
#include "sound/sound_stream_handler.h"

#include <algorithm>
#include <cstring>

#include "core/debug/debug_channel.h"
#include "core/debug/debug_channels.h"
#include "core/debug/trace.h"
#include "core/memory/stream_heaps.h"
#include "core/tracker/game_tracker.h"
#include "platform/audio/adpcm.h"
#include "sound/multiplex_stream.h"
#include "sound/multiplex_stream_format.h"
#include "sound/sound_info.h"
#include "sound/sound_kit.h"
#include "sound/sound_params.h"
#include "sound/sound_system.h"
#include "sound/sound_voice.h"

namespace qel {

namespace {
constexpr uint32_t kUnitBytes = audio::kAdpcmUnitBytes;
// Set as both the minimum and the maximum distance of a stream sound, so falloff with distance
// never comes into range.
constexpr float kStreamDistance = 1e12f;
// Only the flags named here are checked; kSoundMode may carry further bits.
static_assert((SoundStreamHandlerImpl::kSoundMode & (audio::kModeOpenMemoryPoint | audio::kModeOpenRaw |
                                                     audio::kModeLowMemory | audio::kModeIgnoreTags |
                                                     audio::kModeSoftware | audio::kModeLoopNormal)) ==
              (audio::kModeOpenMemoryPoint | audio::kModeOpenRaw | audio::kModeLowMemory | audio::kModeIgnoreTags |
               audio::kModeSoftware | audio::kModeLoopNormal));
// Decode writes whole decoded units only, so the ring must be a whole number of them: 11,904 / 128
// = 93 with no rest.
static_assert(SoundStreamHandlerImpl::kDecodeRingBytes % SoundStreamHandlerImpl::kDecodedUnitBytes == 0);

// (-x) mod m for m a power of two.
uint32_t PadTo(uint32_t x, uint32_t m) { return (m - x % m) % m; }

GameHeapAllocator* BufferHeap() { return GetStreamBufferHeap(); }
}  // namespace

SoundStreamHandlerImpl::~SoundStreamHandlerImpl() { FreeChannels(); }

// Each voice goes before the sound it plays. The sound is released only while the audio system
// exists; otherwise its pointer is just dropped. All kMaxChannels slots are visited, whatever
// m_channels says, and the pointers are cleared, so a second call does nothing.
void SoundStreamHandlerImpl::ReleaseSounds() {
    for (Channel& c : m_channel) {
        if (c.voice != nullptr) SoundVoice_Release(c.voice);
        c.voice = nullptr;
        if (c.sound.sound != nullptr && SOUND_GetAudioSystem() != nullptr) c.sound.sound->release();
        c.sound.sound = c.sound.playable = nullptr;
    }
    m_started = false;
}

// The mixer plays the voice buffer in place, so voices and sounds must be gone before the block is
// freed. The two rings are views into the same block and are reset first for the same reason.
void SoundStreamHandlerImpl::FreeChannels() {
    ReleaseSounds();
    for (Channel& c : m_channel) {
        c.sound = Wave{};
        c.decode.reset();
        c.buffer.reset();
        if (c.memory != nullptr && BufferHeap() != nullptr) BufferHeap()->Free(c.memory);
        c.memory = nullptr;
    }
}

bool SoundStreamHandlerImpl::AllocateBuffers(const MultiplexStreamHeader& header, uint32_t* readSize,
                                             uint32_t* bufferCount) {
    *readSize = 0;
    *bufferCount = 0;
    // Drops whatever an earlier header set up, so the call can be repeated. The params, block, bus
    // and music settings of the channels are not touched by this.
    FreeChannels();
    m_channels = static_cast<int32_t>(std::min<uint32_t>(header.channels, kMaxChannels));
    m_rate = header.sampleRate;
    // Positions from the header are in samples; the byte counters below are twice that, one 16-bit
    // sample being 2 bytes.
    m_end = std::max(header.end, 0);
    m_loopStart = header.loopStart;
    m_parse = 1;
    m_position = 0;
    m_share = 0;
    m_refused = false;
    audio::System* system = SOUND_GetAudioSystem();
    GameHeapAllocator* heap = BufferHeap();
    // 1. Every channel's block, or none.
    for (int32_t i = 0; i < m_channels; ++i) {
        m_channel[i].memory = heap != nullptr ? heap->TryAlloc(kChannelBlockBytes, kMemTagMisc) : nullptr;
        if (m_channel[i].memory == nullptr) {
            QEL_DPRINTF(g_dcMultiplexStream, "Stream %s: no room for its voice buffers\n",
                        m_stream != nullptr ? m_stream->Name() : "");
            FreeChannels();
            m_channels = 0;
            return false;
        }
    }
    const bool loops = header.loopStart >= 0;
    for (int32_t i = 0; i < m_channels; ++i) {
        Channel& c = m_channel[i];
        auto* bytes = static_cast<uint8_t*>(c.memory);
        // 2. The rings over the block and the sound over the voice buffer.
        c.decode.emplace(bytes, kDecodeRingBytes, this);
        c.buffer.emplace(bytes + kDecodeRingBytes, kVoiceBufferBytes, this);
        // The sound plays this memory directly, so it must hold silence before the first move
        // fills it.
        std::memset(bytes + kDecodeRingBytes, 0, kVoiceBufferBytes);
        c.sound = Wave{};
        c.sound.dataSize = static_cast<int32_t>(kVoiceBufferBytes);
        c.sound.loopStart = 0;
        // The last sample's index, not a count: 288,000 / 2 - 1 = 143,999.
        c.sound.loopEnd = static_cast<int32_t>(kVoiceBufferBytes / 2 - 1);
        c.sound.sampleRate = m_rate;
        // Without a mixer or a usable rate the channel still gets its rings, so decoding and
        // moving go on; it only has no sound, and StartVoices later returns false for it.
        if (system != nullptr && m_rate > 0) {
            audio::CreateSoundInfo info;
            info.length = kVoiceBufferBytes;
            info.channels = 1;
            info.format = audio::SampleFormat::Pcm16;
            info.defaultFrequency = m_rate;
            audio::Sound* sound = nullptr;
            if (system->createSound(c.buffer->Data(), kSoundMode, &info, &sound) == audio::kOk) {
                sound->setMode(audio::kModeLoopNormal);
                sound->set3DMinMaxDistance(kStreamDistance, kStreamDistance);
                float frequency = 0.0f, volume = 0.0f, pan = 0.0f;
                int32_t priority = 0;
                sound->getDefaults(&frequency, &volume, &pan, &priority);
                // Frequency, volume and pan are written back as read; only the priority changes,
                // to 0.
                sound->setDefaults(frequency, volume, pan, 0);
                c.sound.sound = c.sound.playable = sound;
            }
        }
        // 3. What the channel moves before its end (or its loop's start).
        const int32_t first = loops && header.loopStart > 0 ? header.loopStart : m_end;
        // With a loop start above 0 the first run covers only the part before the loop. For end
        // 100,000 and loop start 20,000, toMove is 40,000 bytes and padding is 64, since 40,000
        // leaves 64 over a multiple of 128. A loop start of 0 makes the first run go to the end.
        c.toMove = static_cast<uint32_t>(first) * 2;
        c.padding = PadTo(c.toMove, kDecodedUnitBytes);
        c.wrapPoint = first;
        c.discard = 0;
        c.played = c.delivered = 0;
        c.sourcePosition = c.playBytes = 0;
        c.loopSkip = c.loopLength = 0;
        // 4. The loop: its length, and the decoded bytes its restart skips
        //    (never more than the loop holds).
        if (loops) {
            c.loopLength = static_cast<uint32_t>(std::max(m_end - header.loopStart, 0)) * 2;
            // Doubled in 64 bits, so a large skip from the header can't overflow before it is
            // capped to the loop's length.
            const int64_t skip = static_cast<int64_t>(std::max(header.loopSkip[i], 0)) * 2;
            c.loopSkip = static_cast<uint32_t>(std::min<int64_t>(skip, c.loopLength));
        }
    }
    *readSize = static_cast<uint32_t>(m_channels) * kReadBytesPerChannel;
    *bufferCount = 2;
    return m_channels > 0;
}

void SoundStreamHandlerImpl::SetChannelParams(int32_t channel, SoundParams* params, const Sound3DBlock* block,
                                              SoundBus* bus) {
    // The count comes from AllocateBuffers, so calls made before it are ignored. The pointers are
    // kept, not owned, and must outlive their use by the voice and by GetChannelGain.
    if (channel < 0 || channel >= m_channels) return;
    m_channel[channel].params = params;
    m_channel[channel].block = block;
    m_channel[channel].bus = bus;
}

// ---- feeding ----

void SoundStreamHandlerImpl::Refuse(const char* why) {
    // Stays set until the next AllocateBuffers; until then Feed swallows all it is offered.
    m_refused = true;
    QEL_DPRINTF(g_dcMultiplexStream, "Stream %s: %s, stopped\n", m_stream != nullptr ? m_stream->Name() : "", why);
    if (m_stream != nullptr) m_stream->Stop();
}

// A block holds one channel's whole share after another's, so the position gives the channel: with
// a share of 3,600 bytes, position 5,400 is channel 1 with 1,800 bytes left. The caller must make
// sure m_share is not 0, as it is divided by here.
void SoundStreamHandlerImpl::Decode(RingBufferChain& chain, uint32_t* taken, uint32_t count) {
    const uint32_t total = m_share * static_cast<uint32_t>(m_channels);
    uint8_t unit[kUnitBytes];
    int16_t samples[audio::kAdpcmUnitSamples];
    while (m_position < total) {
        Channel& c = m_channel[m_position / m_share];
        const uint32_t inShare = m_share - m_position % m_share;
        // The smallest of four limits: room in the channel's ring, the rest of its share, the rest
        // of the offer and what the chain holds.
        const uint32_t units = std::min({c.decode->Free() / kDecodedUnitBytes, inShare / kUnitBytes,
                                         (count - *taken) / kUnitBytes, chain.Filled() / kUnitBytes});
        // m_position is kept, so the next Feed resumes here. A full ring also holds up the
        // channels after it, because their data comes later in the chain.
        if (units == 0) return;
        for (uint32_t u = 0; u < units; ++u) {
            chain.Read(unit, kUnitBytes);
            audio::AdpcmDecodeUnit(unit, samples);
            c.decode->Write(samples, kDecodedUnitBytes);
        }
        m_position += units * kUnitBytes;
        *taken += units * kUnitBytes;
    }
}

uint32_t SoundStreamHandlerImpl::Feed(RingBufferChain& chain, uint32_t count) {
    count = std::min(count, chain.Filled());
    // The bytes are still reported as taken, so the demultiplexer can move past them.
    if (m_refused || m_channels <= 0) {
        chain.Read(nullptr, count);
        return count;
    }
    uint32_t taken = 0;
    // Realignment after the header and after the channel data: the bytes up
    // to the chain's next 16-byte boundary, inside what was offered.
    auto realign = [&] {
        const uint32_t drop = std::min(chain.Filled() % kStreamBlockAlign, count - taken);
        chain.Read(nullptr, drop);
        taken += drop;
    };
    // A pass that changes the parse state earns another, so one call can handle several headers
    // and their data. It ends once a pass can neither read a header nor finish a block's data.
    bool changed = true;
    while (changed && taken < count) {
        changed = false;
        if (m_parse == 1) {
            // Nothing is taken until the header and at least one byte after it are on offer, so a
            // header is never read in part.
            if (count - taken < kStreamAudioHeaderBytes + 1) break;
            uint32_t words[4];
            chain.Read(words, sizeof words);
            taken += sizeof words;
            const uint32_t per = static_cast<uint32_t>(m_channels) * kUnitBytes;
            // Channel data that does not split into whole units per channel,
            // or that runs past its block, would be decoded across channels.
            const uint32_t room = m_blockLeft > taken + kStreamAudioHeaderBytes ? m_blockLeft - taken : 0;
            // per can't be 0, since m_channels was checked above. Only the first word, the size of
            // the channel data, is used.
            if (words[0] % per != 0 || words[0] > room) {
                Refuse(words[0] % per != 0 ? "audio not in whole units per channel" : "audio past its block");
                chain.Read(nullptr, count - taken);
                return count;
            }
            m_share = words[0] / static_cast<uint32_t>(m_channels);
            m_position = 0;
            realign();
            m_parse = 2;
            changed = true;
        }
        if (m_parse == 2) {
            // An empty share skips Decode, which divides by it; the test below then holds at once
            // (0 >= 0) and the next header is awaited.
            if (m_share > 0) Decode(chain, &taken, count);
            if (m_position >= m_share * static_cast<uint32_t>(m_channels)) {
                realign();
                m_parse = 1;
                changed = true;
            }
        }
    }
    m_blockLeft -= std::min(m_blockLeft, taken);
    return taken;
}

// ---- voices ----

bool SoundStreamHandlerImpl::StartVoices() {
    if (m_started) return true;
    SoundVoiceManager& manager = SOUND_GetVoiceManager();
    const SoundInfo* info = SOUND_GetSoundInfo();
    const float lfe = info != nullptr && info->lfeLevel.Get() != nullptr ? *info->lfeLevel.Get() : 0.0f;
    const MultiplexStreamHeader* header = m_stream != nullptr ? &m_stream->Header() : nullptr;
    bool all = m_channels > 0;
    for (int32_t i = 0; i < m_channels; ++i) {
        Channel& c = m_channel[i];
        c.voice = c.sound.playable != nullptr ? SoundVoice_Create(manager, &c.sound) : nullptr;
        if (c.voice == nullptr) {
            all = false;
            break;
        }
        // Voices of a multichannel stream must start together or the channels drift apart; a
        // single one has nothing to match.
        if (m_channels > 1) SoundVoice_PrepareSyncStart(c.voice);
        c.voice->node = c.params;
        c.voice->gain = m_musicGain[i];
        audio::ChannelGroup* group = c.bus != nullptr ? c.bus->NearestChannelGroup() : nullptr;
        c.voice->channel.setChannelGroup(group != nullptr ? group : SOUND_GetMasterChannelGroup());
        uint32_t mode = 0;
        c.voice->channel.getMode(&mode);
        c.voice->channel.setMode((mode & ~audio::kMode3D) | audio::kMode2D);
        const float left = header != nullptr ? header->leftGain[i] : 1.0f;
        const float right = header != nullptr ? header->rightGain[i] : 1.0f;
        float mix[audio::kMaxSpeakers] = {};
        mix[audio::kFrontLeft] = left;
        mix[audio::kFrontRight] = right;
        // The centre speaker sounds only when both gains are equal. Gains 1 and 1 give centre 1
        // and rears 0.5; gains 1 and 0 give centre 0, back left 0.5 and back right 0.
        mix[audio::kCentre] = left == right ? right : 0.0f;
        mix[audio::kLowFrequency] = lfe;
        mix[audio::kBackLeft] = 0.5f * left;
        mix[audio::kBackRight] = 0.5f * right;
        c.voice->channel.setSpeakerMix(mix);
        // Has to follow setSpeakerMix, because a music pan replaces that mix.
        ApplyMusicPan(i);
        c.playBytes = 0;
    }
    // Set even when a channel got no voice, so Update follows those that did, and a further call
    // returns true at once.
    m_started = true;
    return all;
}

void SoundStreamHandlerImpl::ApplyMusicPan(int32_t i) {
    Channel& c = m_channel[i];
    // A pan (0 left .. 1 right) replaces the speaker mix, as a music voice's does.
    if (c.voice == nullptr || m_musicPan[i] < 0.0f) return;
    // Maps 0..1 to -1..1: 0.25 becomes -0.5, and 0.5 is the middle.
    c.voice->channel.setPan(std::clamp((m_musicPan[i] - 0.5f) * 2.0f, -1.0f, 1.0f));
}

bool SoundStreamHandlerImpl::ReleaseVoices() {
    for (Channel& c : m_channel) {
        if (c.voice != nullptr) SoundVoice_Release(c.voice);
        c.voice = nullptr;
    }
    m_started = false;
    // With releaseFrames at 2 the answers are false, false, true, so callers have to keep asking.
    if (releaseFrames > 0) {
        --releaseFrames;
        return false;
    }
    return true;
}

// ---- the frame ----

int64_t SoundStreamHandlerImpl::Heard(const Channel& c) const {
    // With 5,000 samples played and 4,000 bytes still in the buffer, 2,000 samples are ahead and
    // 3,000 were heard.
    const int64_t ahead = c.buffer && !c.buffer->starved ? c.buffer->Filled() / 2 : 0;
    return std::max<int64_t>(c.played - ahead, 0);
}

void SoundStreamHandlerImpl::Update(float) {
    if (m_channels <= 0) return;
    // Gathered over all channels before any is fed, so one short channel holds back every channel
    // and they stay in step.
    bool shortOf = false, starved = false;
    // 1. The play positions: what each voice consumed since the last frame.
    if (m_started) {
        for (int32_t i = 0; i < m_channels; ++i) {
            Channel& c = m_channel[i];
            if (c.voice == nullptr || !c.buffer) continue;
            c.voice->gain = m_musicGain[i];
            ApplyMusicPan(i);
            uint32_t samples = 0;
            if (c.voice->channel.getPosition(&samples) != audio::kOk) continue;
            const uint32_t at = std::min<uint32_t>(samples * 2, kVoiceBufferBytes - 2);
            // The modulo covers the buffer's wrap: from 287,000 to 1,000 is 2,000 bytes. A full
            // lap between two frames would read as 0, so updates must come more often than that.
            const uint32_t consumed = (at + kVoiceBufferBytes - c.playBytes) % kVoiceBufferBytes;
            c.playBytes = at;
            const bool wasStarved = c.buffer->starved;
            c.buffer->Consume(consumed);
            // A channel that has delivered all it will runs dry at its end:
            // silence then, but nothing to wait for.
            if (m_loopStart < 0 && c.toMove == 0) continue;
            if (c.buffer->starved && !wasStarved)
                TracePrint("stream", "%u %s channel %d starved", gMainLoopPass, m_stream != nullptr ? m_stream->Name() : "",
                           i);
            if (c.buffer->Filled() < kShortBytes) shortOf = true;
            if (c.buffer->starved) starved = true;
        }
        if ((shortOf || starved) && m_stream != nullptr) m_stream->SetBuffering(true);
    }
    const bool looping = m_loopStart >= 0;
    for (int32_t i = 0; i < m_channels; ++i) {
        Channel& c = m_channel[i];
        if (!c.decode || !c.buffer) continue;
        // 2. Pending drops first, then the move (none while any buffer is short).
        const uint32_t drop = std::min(c.discard, c.decode->Filled());
        c.decode->Read(nullptr, drop);
        c.discard -= drop;
        // While voices run, a short buffer stops the moves that would refill it; ReleaseVoices
        // clears m_started and so lets filling resume.
        if ((!shortOf || !m_started) && c.discard == 0 && c.toMove > 0) {
            // Masked to an even count, so the counters advance by whole 16-bit samples.
            const uint32_t moved = c.decode->TransferTo(*c.buffer, c.toMove) & ~1u;
            if (moved > 0) {
                // True when the write position lies near the buffer's start after the move, as
                // when the move wrapped: 4,000 bytes moved and a position of 3,000.
                if (c.buffer->WritePosition() < moved + 32 && c.sound.sound != nullptr)
                    c.sound.sound->setMode(audio::kModeLoopNormal);
                c.buffer->starved = false;
                if (m_stream != nullptr) m_stream->SetBuffering(false);
                c.toMove -= moved;
                c.played += moved / 2;
                // Unlike played, delivered is never pulled back by the loop, which IsPrebuffered
                // relies on.
                c.delivered += moved / 2;
                c.sourcePosition += moved;
            }
        }
        // 3. The channel's data is all moved: its padding goes, and a loop
        //    starts again after its skip.
        if (c.toMove == 0) {
            // Counted once, as padding is cleared next. The drop itself begins in the next frame's
            // step 2 and may take several frames, since it is limited to what the ring holds.
            c.discard += c.padding;
            c.padding = 0;
            if (looping && c.loopLength > 0) {
                c.discard += c.loopSkip;
                c.toMove = c.loopLength;
                // The source restarts on a unit boundary, so skip and loop together fix the
                // padding: 200 + 80,000 bytes leave 72 in the last unit, hence 56 to drop.
                c.padding = PadTo(c.loopSkip + c.loopLength, kDecodedUnitBytes);
            }
        }
        // 4. The source position stays inside the loop.
        if (looping && m_end > m_loopStart) {
            const uint32_t endBytes = static_cast<uint32_t>(m_end) * 2;
            if (c.sourcePosition > endBytes) c.sourcePosition -= static_cast<uint32_t>(m_end - m_loopStart) * 2;
        }
        // 5. Silence behind the play position (all of the buffer once starved).
        c.buffer->Silence();
        // 6. The played count follows the loop.
        if (looping && m_end > m_loopStart && Heard(c) >= c.wrapPoint) {
            // The first wrap, at the loop's start, subtracts 0 and only moves the wrap point to
            // the end. For a loop from 20,000 to 100,000, each later wrap subtracts 80,000.
            c.played -= c.wrapPoint - m_loopStart;
            c.wrapPoint = m_end;
        }
    }
}

bool SoundStreamHandlerImpl::IsPrebuffered() const {
    if (m_channels <= 0) return false;
    // The target is one full voice buffer, or the whole sound if shorter: a 50,000-sample sound
    // needs 50,000. The last channel is asked because its share of each block is decoded last.
    const int64_t target = std::min(m_end, kPrebufferSamples);
    return m_channel[m_channels - 1].delivered >= target;
}

bool SoundStreamHandlerImpl::IsBeforeEnd() const {
    if (m_channels <= 0) return false;
    // Channel 0 stands for all channels.
    return Heard(m_channel[0]) < m_end;
}

SoundVoice* SoundStreamHandlerImpl::GetChannel(int32_t channel) const {
    return channel >= 0 && channel < m_channels ? m_channel[channel].voice : nullptr;
}

int64_t SoundStreamHandlerImpl::GetPlayedSamples(int32_t channel) const {
    return channel >= 0 && channel < m_channels ? Heard(m_channel[channel]) : 0;
}

// Keeps growing through loops, whereas GetPlayedSamples follows the position inside the loop.
int64_t SoundStreamHandlerImpl::GetDeliveredSamples(int32_t channel) const {
    return channel >= 0 && channel < m_channels ? m_channel[channel].delivered : 0;
}

float SoundStreamHandlerImpl::GetChannelGain(int32_t channel) const {
    if (channel < 0 || channel >= m_channels) return 1.0f;
    const Channel& c = m_channel[channel];
    // A negative lastVolume means the voice has no volume yet, so the parameters' volume is used.
    if (c.voice != nullptr && c.voice->lastVolume >= 0.0f) return c.voice->lastVolume;
    return c.params != nullptr ? c.params->combined.volume : 1.0f;
}

// The pointer refers into the channel and is good only until AllocateBuffers or the destructor
// resets the ring.
const RingBuffer* SoundStreamHandlerImpl::DecodeRing(int32_t channel) const {
    return channel >= 0 && channel < m_channels && m_channel[channel].decode ? &*m_channel[channel].decode : nullptr;
}

const VoiceBuffer* SoundStreamHandlerImpl::GetVoiceBuffer(int32_t channel) const {
    return channel >= 0 && channel < m_channels && m_channel[channel].buffer ? &*m_channel[channel].buffer : nullptr;
}

}  // namespace qel
