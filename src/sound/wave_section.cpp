/*
 * Turns wave sections, which may arrive in several pieces, into mixer sounds and keeps their
 * memory within a budget. Start takes a reference and notes the size, HandleResourceData collects
 * header and data through a small state machine, and CreateSound makes the finished wave and books
 * its bytes. The receive state is shared by all slots, so one wave is received at a time and
 * ResetReceive drops whatever an earlier one left. FreeWave undoes the booking on release,
 * replacement or eviction. Wave_CreateFromBank makes waves outside the slots and the budget.
 */
#include "sound/wave_section.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "core/debug/debug_channel.h"
#include "core/debug/debug_channels.h"
#include "core/memory/allocator.h"
#include "platform/audio/audio_memory.h"
#include "platform/audio/audio_system.h"
#include "platform/audio/sample_bank.h"
#include "sound/sound_kit.h"

namespace qel {

namespace {
constexpr uint32_t kWaveMode = audio::kModeSoftware | audio::kModeCreateCompressedSample | audio::kModeOpenMemory |
                               audio::kMode3DHeadRelative | audio::kModeIgnoreTags | audio::kModeLowMemory;
// Pins the combined flags, so a changed flag constant stops the build rather than altering how
// sounds are opened.
static_assert(kWaveMode == 0xA040A40);

// Little-endian whatever the host; the last byte is widened before its shift because a set top bit
// would not fit an int. Bytes 80 BB 00 00 give 48000.
uint32_t Load32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
// Handles are the id plus one, so handle 0 becomes id -1, which Find rejects.
int32_t IdOf(int32_t handle) { return handle - 1; }
int64_t KitMemory() {
    int64_t current = 0;
    audio::Memory_GetStats(&current, nullptr);
    return current;
}
}  // namespace

WaveSection::WaveSection() = default;

WaveSection::~WaveSection() {
    GetDefaultAllocator()->Free(m_gather);
    delete m_pending;
    // The slots are walked instead of the list, so FreeWave leaves the list alone and it is
    // cleared once at the end.
    for (WaveSlot& slot : m_slots)
        if (slot.wave) FreeWave(slot, false);
    m_byPriority.clear();
}

WaveSlot* WaveSection::Find(int32_t id) {
    return id >= 0 && id < QEL_MAX_WAVES && m_slots[id].refs > 0 ? &m_slots[id] : nullptr;
}

// Gives the shared receive state to id and discards a half-received wave with its gather buffer.
// With -1 no wave is being received.
void WaveSection::ResetReceive(int32_t id) {
    m_current = id;
    m_state = kHeaderExpected;
    m_headerFill = 0;
    m_received = 0;
    GetDefaultAllocator()->Free(m_gather);
    m_gather = nullptr;
    m_gatherFill = 0;
    delete m_pending;
    m_pending = nullptr;
}

// An early return leaves doNotLoad true; past the id check the reference is counted all the same.
// The default priority marks the slot as known until the header brings its own. For id 7 and 1016
// bytes the first start gives handle 8, a data size of 1000 and a load; a second gives handle 8
// again, two references and no load.
int32_t WaveSection::Start(uint32_t id, uint32_t size, bool* doNotLoad, bool countTest) {
    *doNotLoad = true;
    if (id >= static_cast<uint32_t>(QEL_MAX_WAVES)) return kResHandleNone;
    WaveSlot& slot = m_slots[id];
    ++slot.refs;
    const int32_t handle = static_cast<int32_t>(id) + 1;
    // Known priority: loaded, loading or evicted; a second reference shares it.
    if (slot.priority != 0 || (countTest && slot.refs > 1)) return handle;
    if (size < kWaveHeaderSize) {
        QEL_DPRINTF(g_dcSound, "Wave %u: %u bytes, shorter than its header; skipped\n", id, size);
        return handle;
    }
    slot.dataSize = static_cast<int32_t>(size - kWaveHeaderSize);
    slot.priority = kWaveDefaultPriority;
    ResetReceive(static_cast<int32_t>(id));
    *doNotLoad = false;
    return handle;
}

int32_t WaveSection::StartResource(uint32_t id, uint16_t, uint32_t size, bool* doNotLoad) {
    return Start(id, size, doNotLoad, true);
}

int32_t WaveSection::StartDeviceResource(uint32_t id, uint16_t, uint32_t size, bool* doNotLoad) {
    // Without the count test, a slot that already has references but still has priority 0 is
    // loaded; one with a known priority is shared as before.
    return Start(id, size, doNotLoad, false);
}

void WaveSection::ReplaceResource(int32_t handle, const ResSectionRecord& record) {
    WaveSlot* slot = Find(IdOf(handle));
    if (slot == nullptr) return;
    // The references and the priority outlive the old sound; wave is null until the new data has
    // arrived.
    if (slot->wave) FreeWave(*slot, true);
    slot->dataSize = record.dataSize >= kWaveHeaderSize ? static_cast<int32_t>(record.dataSize - kWaveHeaderSize) : 0;
    ResetReceive(IdOf(handle));
}

void WaveSection::ReleaseResource(int32_t handle) {
    WaveSlot* slot = Find(IdOf(handle));
    if (slot == nullptr) return;
    if (--slot->refs > 0) return;
    if (slot->wave) FreeWave(*slot, true);
    // Needed beside FreeWave: a slot whose wave was refused stays listed with a null wave, and
    // would remain in the list after being cleared.
    m_byPriority.erase(std::remove(m_byPriority.begin(), m_byPriority.end(), slot), m_byPriority.end());
    *slot = WaveSlot{};
}

void WaveSection::HandleResourceCancel(int32_t handle) {
    GetDefaultAllocator()->Free(m_gather);
    m_gather = nullptr;
    // Gives back the reference that Start took.
    ReleaseResource(handle);
}

int32_t WaveSection::HandleResourceEnd(int32_t handle, const ResSectionRecord&) {
    // Only the wave being received is reset, so the end of another section leaves it undisturbed.
    // Data still incomplete at this point is dropped.
    if (IdOf(handle) == m_current) {
        ResetReceive(-1);
    }
    return 0;
}

uint32_t WaveSection::GetResourceSize(int32_t handle) {
    const WaveSlot* slot = Find(IdOf(handle));
    return slot != nullptr ? static_cast<uint32_t>(slot->dataSize) : 0;
}

int32_t WaveSection::GetRefCount(int32_t handle) {
    const WaveSlot* slot = Find(IdOf(handle));
    return slot != nullptr ? slot->refs : 0;
}

int32_t WaveSection::FindResource(uint32_t id) {
    return id < static_cast<uint32_t>(QEL_MAX_WAVES) && m_slots[id].refs > 0 ? static_cast<int32_t>(id) + 1 : -1;
}

void WaveSection::SortList() {
    // Stable, so waves of equal priority keep the order in which they were listed and MakeRoom
    // reaches the earlier one first.
    std::stable_sort(m_byPriority.begin(), m_byPriority.end(),
                     [](const WaveSlot* a, const WaveSlot* b) { return a->priority < b->priority; });
}

// unlist is false where the caller tends m_byPriority itself, as MakeRoom does while walking it by
// index.
void WaveSection::FreeWave(WaveSlot& slot, bool unlist) {
    Wave* wave = slot.wave;
    if (wave == nullptr) return;
    // The sound goes before the Wave, because it carries the Wave as its user data.
    if (wave->sound != nullptr && SOUND_GetAudioSystem() != nullptr) wave->sound->release();
    // m_overhead may have been measured anew since this wave was booked, so the sum can exceed
    // what was added; the cap keeps the unsigned count from wrapping.
    m_bytesInUse -= std::min<uint64_t>(m_bytesInUse, static_cast<uint64_t>(wave->dataSize) + static_cast<uint64_t>(m_overhead));
    --m_loaded;
    delete wave;
    slot.wave = nullptr;
    if (unlist) m_byPriority.erase(std::remove(m_byPriority.begin(), m_byPriority.end(), &slot), m_byPriority.end());
}

bool WaveSection::MakeRoom(WaveSlot& slot) {
    const uint64_t need = static_cast<uint64_t>(slot.dataSize) + static_cast<uint64_t>(m_overhead);
    // The first test guards the unsigned subtraction when more than the budget is in use.
    auto room = [&] { return m_bytesInUse <= m_budget && m_budget - m_bytesInUse >= need; };
    if (room()) return true;
    // From the lowest priority up to the first loaded wave that matters as
    // much as the new one; waves a voice plays are passed over.
    for (size_t i = 0; i < m_byPriority.size() && !room();) {
        WaveSlot* s = m_byPriority[i];
        if (s == &slot || s->wave == nullptr) {
            ++i;
            continue;
        }
        // The list is sorted, so no later entry can have a lower priority either.
        if (s->priority >= slot.priority) break;
        if (s->wave->voiceCount >= 1) {
            ++i;
            continue;
        }
        FreeWave(*s, false);
        // The index stays put: the erase moves the next entry into this place.
        m_byPriority.erase(m_byPriority.begin() + static_cast<std::ptrdiff_t>(i));
    }
    return room();
}

// Takes m_pending over and either hands it to the slot or deletes it. The state becomes skipping
// first, so surplus bytes are ignored on either outcome. A gather buffer behind data is freed as
// soon as this returns.
void WaveSection::CreateSound(int32_t id, const uint8_t* data) {
    WaveSlot& slot = m_slots[id];
    Wave* wave = m_pending;
    m_pending = nullptr;
    m_state = kSkipping;
    audio::System* system = SOUND_GetAudioSystem();
    audio::SampleBankHeader bank;
    std::string why;
    const bool parsed = audio::SampleBank_Parse(data, static_cast<size_t>(wave->dataSize), &bank, &why);
    if (parsed && bank.sampleRate == 0) why = "sample rate 0";
    // A loop end equal to the sample count is allowed: with 1000 samples, 0 to 1000 passes, while
    // 0 to 1001 and 500 to 500 are refused.
    if (parsed && bank.sampleRate != 0 && wave->loopEnd != 0 &&
        (wave->loopStart < 0 || wave->loopEnd < 0 || static_cast<uint32_t>(wave->loopEnd) > bank.sampleCount ||
         wave->loopStart >= wave->loopEnd))
        why = "loop points past the sample count";
    if (!parsed || !why.empty() || system == nullptr) {
        QEL_DPRINTF(g_dcSound, "Wave %d: %s; skipped\n", id, system == nullptr ? "no mixer" : why.c_str());
        delete wave;
        return;
    }
    const int64_t before = KitMemory();
    audio::CreateSoundInfo info;
    info.length = static_cast<uint32_t>(wave->dataSize);
    info.channels = 1;
    info.defaultFrequency = wave->sampleRate;
    info.userData = wave;
    info.suggestedSoundType = audio::kSoundTypeSampleBank;
    const uint32_t mode = kWaveMode | (wave->loopEnd != 0 ? audio::kModeLoopNormal : 0u);
    if (system->createSound(data, mode, &info, &wave->sound) != audio::kOk) {
        QEL_DPRINTF(g_dcSound, "Wave %d: the mixer refused its data; skipped\n", id);
        delete wave;
        return;
    }
    int32_t type = audio::kSoundTypeUnknown;
    wave->sound->getSoundType(&type);
    wave->playable = wave->sound;
    // Loop settings go to the sub-sound, but FreeWave releases only the bank that holds it.
    if (type == audio::kSoundTypeSampleBank) wave->sound->getSubSound(0, &wave->playable);
    if (wave->loopEnd != 0) {
        wave->playable->setLoopPoints(static_cast<uint32_t>(wave->loopStart), static_cast<uint32_t>(wave->loopEnd));
    } else {
        wave->playable->setLoopCount(0);
    }
    // The layer attenuates by distance itself.
    wave->playable->set3DMinMaxDistance(1e12f, 1e12f);
    if (m_overheadMeasures < 2) {
        // What the mixer took beyond the data itself: memory grown by 10600 for a wave of 10000
        // bytes gives an overhead of 600. The second measure replaces the first; before any, the
        // overhead counts as 0.
        m_overhead = static_cast<int32_t>(std::max<int64_t>(0, KitMemory() - wave->dataSize - before));
        ++m_overheadMeasures;
    }
    slot.wave = wave;
    ++m_loaded;
    ++m_soundsCreated;
    m_highestLoaded = std::max(m_highestLoaded, m_loaded);
    m_bytesInUse += static_cast<uint64_t>(wave->dataSize) + static_cast<uint64_t>(m_overhead);
}

// Returns count on every path, ignored bytes included. For a 110-byte section in pieces of 10 and
// 100, the first fills 10 header bytes, the second the last 6, and its other 94 are the whole
// data, used without a copy.
uint32_t WaveSection::HandleResourceData(int32_t handle, const void* bytes, uint32_t count, uint32_t offset) {
    const int32_t id = IdOf(handle);
    if (id < 0 || id >= QEL_MAX_WAVES || m_slots[id].refs <= 0) return count;
    if (id != m_current) {
        // The loader starts every section of a file before their bytes come:
        // a wave's receive state begins with its first byte.
        if (offset != 0) return count;
        ResetReceive(id);
    }
    WaveSlot& slot = m_slots[id];
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    uint32_t left = count;
    while (left > 0) {
        switch (m_state) {
            case kHeaderExpected:
                m_headerFill = 0;
                m_state = kReadingHeader;
                break;
            case kReadingHeader: {
                const uint32_t n = std::min(left, kWaveHeaderSize - m_headerFill);
                std::memcpy(m_header + m_headerFill, p, n);
                m_headerFill += n;
                p += n;
                left -= n;
                if (m_headerFill < kWaveHeaderSize) break;
                slot.priority = static_cast<uint8_t>(Load32(m_header + 12) & 0xFF);
                // A slot may still be listed from before a replacement and must not appear twice.
                // The sort has to come before MakeRoom, which relies on the order.
                if (std::find(m_byPriority.begin(), m_byPriority.end(), &slot) == m_byPriority.end())
                    m_byPriority.push_back(&slot);
                SortList();
                // A wave refused here keeps its slot, handle and priority, only without a sound.
                if (!MakeRoom(slot)) {
                    m_state = kSkipping;
                    break;
                }
                m_pending = new Wave;
                m_pending->dataSize = slot.dataSize;
                m_pending->loopStart = static_cast<int32_t>(Load32(m_header + 4));
                m_pending->loopEnd = static_cast<int32_t>(Load32(m_header + 8));
                const uint32_t rate = Load32(m_header);
                m_pending->sampleRate = rate != 0 ? static_cast<int32_t>(rate) : SOUND_GetMixerRate();
                m_received = 0;
                m_state = kReadingData;
                break;
            }
            case kReadingData: {
                const uint32_t size = static_cast<uint32_t>(slot.dataSize);
                const uint32_t n = std::min(left, size - m_received);
                if (m_received == 0 && n == size) {
                    // The whole data in this piece: used in place.
                    m_received = size;
                    CreateSound(id, p);
                } else {
                    // The first partial piece allocates the buffer for the full size; later pieces
                    // append to it.
                    if (m_gather == nullptr)
                        m_gather = static_cast<uint8_t*>(GetDefaultAllocator()->Alloc(std::max<uint32_t>(size, 4), kMemTagMisc));
                    std::memcpy(m_gather + m_gatherFill, p, n);
                    m_gatherFill += n;
                    m_received += n;
                    if (m_received == size) {
                        CreateSound(id, m_gather);
                        GetDefaultAllocator()->Free(m_gather);
                        m_gather = nullptr;
                        m_gatherFill = 0;
                    }
                }
                p += n;
                left -= n;
                // A data size of 0 takes no bytes, so the loop can end only by leaving this state.
                if (size == 0) m_state = kSkipping;
                break;
            }
            case kSkipping:
                left = 0;
                break;
        }
    }
    return count;
}

}  // namespace qel

qel::WaveSlot* Wave_Find(int32_t id) {
    qel::WaveSection* section = qel::GetWaveSection();
    return section != nullptr ? section->Find(id) : nullptr;
}

// Makes a wave that has no slot: it is not counted in the section's budget, MakeRoom cannot evict
// it, and it belongs to the caller, who ends it with Wave_Destroy.
qel::Wave* Wave_CreateFromBank(const uint8_t* data, uint32_t size, int32_t loopStart, int32_t loopEnd) {
    using namespace qel;
    audio::System* system = SOUND_GetAudioSystem();
    audio::SampleBankHeader bank;
    std::string why;
    if (system == nullptr) return nullptr;
    if (!audio::SampleBank_Parse(data, size, &bank, &why)) {
        QEL_DPRINTF(g_dcSound, "Music sample: %s; silent\n", why.c_str());
        return nullptr;
    }
    if (loopEnd != 0 && (loopStart < 0 || loopEnd < 0 || static_cast<uint32_t>(loopEnd) > bank.sampleCount ||
                         loopStart >= loopEnd)) {
        QEL_DPRINTF(g_dcSound, "Music sample: loop points past the sample count; silent\n");
        return nullptr;
    }
    int32_t rate = static_cast<int32_t>(bank.sampleRate);
    // A bank without a rate gets the software format's here, whereas CreateSound refuses such a
    // bank.
    if (rate == 0) system->getSoftwareFormat(&rate, nullptr, nullptr);
    auto* wave = new Wave;
    wave->dataSize = static_cast<int32_t>(size);
    wave->loopStart = loopStart;
    wave->loopEnd = loopEnd;
    wave->sampleRate = rate;
    audio::CreateSoundInfo info;
    info.length = size;
    info.channels = 1;
    info.defaultFrequency = rate;
    info.userData = wave;
    info.suggestedSoundType = audio::kSoundTypeSampleBank;
    const uint32_t mode = kWaveMode | (loopEnd != 0 ? audio::kModeLoopNormal : 0u);
    if (system->createSound(data, mode, &info, &wave->sound) != audio::kOk) {
        QEL_DPRINTF(g_dcSound, "Music sample: the mixer refused its data; silent\n");
        delete wave;
        return nullptr;
    }
    int32_t type = audio::kSoundTypeUnknown;
    wave->sound->getSoundType(&type);
    wave->playable = wave->sound;
    if (type == audio::kSoundTypeSampleBank) wave->sound->getSubSound(0, &wave->playable);
    if (loopEnd != 0)
        wave->playable->setLoopPoints(static_cast<uint32_t>(loopStart), static_cast<uint32_t>(loopEnd));
    else
        wave->playable->setLoopCount(0);
    float frequency = 0.0f, volume = 1.0f, pan = 0.0f;
    int32_t priority = 0;
    // Volume and pan are read first so that setDefaults can pass them back while changing the
    // frequency and priority.
    wave->playable->getDefaults(&frequency, &volume, &pan, &priority);
    wave->playable->setDefaults(static_cast<float>(rate), volume, pan, 255);
    wave->playable->set3DMinMaxDistance(1e12f, 1e12f);
    return wave;
}

// Does no bookkeeping for slot or budget, so a wave held by a slot has to go through FreeWave
// instead.
void Wave_Destroy(qel::Wave* wave) {
    if (wave == nullptr) return;
    if (wave->sound != nullptr && SOUND_GetAudioSystem() != nullptr) wave->sound->release();
    delete wave;
}
