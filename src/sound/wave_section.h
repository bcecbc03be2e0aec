// Waves: the sampled sounds sound definitions play. Each arrives as a section
// of type 6: a 16-byte header (sample rate, 0 for the mixer's; loop start and
// loop end in samples, loop end 0 for none; priority, its low byte kept) and a
// sample bank (platform/audio/sample_bank.h). The section keeps a slot per wave
// id, turns each into a mixer sound and keeps data plus overhead under a 64 MB
// budget by evicting unused waves of lower priority. Main thread only.
#pragma once
#include <cstdint>
#include <vector>

#include "data/res/resolve_section.h"

namespace qel::audio {
class Sound;
}

namespace qel {

inline constexpr int32_t QEL_MAX_WAVES = 5120;
inline constexpr uint32_t kWaveHeaderSize = 16;
inline constexpr uint64_t kWaveBudgetBytes = 0x4000000;
inline constexpr uint8_t kWaveDefaultPriority = 100;

struct Wave {
    audio::Sound* sound = nullptr;      // the bank
    audio::Sound* playable = nullptr;   // its sub-sound 0
    int32_t voiceCount = 0;             // voices playing it: never evicted while above 0
    int32_t dataSize = 0;
    int32_t loopStart = 0;
    int32_t loopEnd = 0;
    int32_t sampleRate = 0;
};

struct WaveSlot {
    int32_t refs = 0;
    Wave* wave = nullptr;       // null until loaded (and after eviction)
    int32_t dataSize = 0;
    uint8_t priority = 0;       // 0: not yet known
};

// The wave operations beside the resolve-section ones.
class IWaveSection {
public:
    virtual ~IWaveSection() = default;
    // The slot of a wave id with references, else null.
    virtual WaveSlot* Find(int32_t id) = 0;
    // The per-frame update (nothing to do).
    virtual void Update() = 0;
};

class WaveSection : public ResolveSection, public IWaveSection {
public:
    WaveSection();
    ~WaveSection() override;

    int32_t StartResource(uint32_t id, uint16_t arg, uint32_t size, bool* doNotLoad) override;
    // A single-type reload: the same without the count test.
    int32_t StartDeviceResource(uint32_t id, uint16_t arg, uint32_t size, bool* doNotLoad) override;
    void ReplaceResource(int32_t handle, const ResSectionRecord& record) override;
    void ReleaseResource(int32_t handle) override;
    uint32_t HandleResourceData(int32_t handle, const void* bytes, uint32_t count, uint32_t offset) override;
    int32_t HandleResourceEnd(int32_t handle, const ResSectionRecord& record) override;
    void HandleResourceCancel(int32_t handle) override;
    void* GetBaseResourcePointer(int32_t) override { return nullptr; }
    void* GetResourceDataPointer(int32_t) override { return nullptr; }
    uint32_t GetResourceSize(int32_t handle) override;
    int32_t GetRefCount(int32_t handle) override;
    int32_t FindResource(uint32_t id) override;

    WaveSlot* Find(int32_t id) override;
    void Update() override {}
    // A level has started: the section's per-frame step.
    void LevelStarted() { Update(); }

    int32_t LoadedCount() const { return m_loaded; }
    int32_t HighestLoadedCount() const { return m_highestLoaded; }
    uint64_t BytesInUse() const { return m_bytesInUse; }
    int32_t Overhead() const { return m_overhead; }
    // Tests: the budget in place of 64 MB.
    void SetBudgetForTest(uint64_t bytes) { m_budget = bytes; }

private:
    enum ReceiveState : uint8_t { kHeaderExpected = 0, kReadingHeader = 1, kReadingData = 2, kSkipping = 3 };
    int32_t Start(uint32_t id, uint32_t size, bool* doNotLoad, bool countTest);
    void ResetReceive(int32_t id);
    bool MakeRoom(WaveSlot& slot);
    void CreateSound(int32_t id, const uint8_t* data);
    void FreeWave(WaveSlot& slot, bool unlist);
    void SortList();

    WaveSlot m_slots[QEL_MAX_WAVES];
    std::vector<WaveSlot*> m_byPriority;   // loaded (or loading) slots, lowest priority first
    int32_t m_current = -1;
    ReceiveState m_state = kHeaderExpected;
    uint8_t m_header[kWaveHeaderSize] = {};
    uint32_t m_headerFill = 0;
    uint32_t m_received = 0;
    uint8_t* m_gather = nullptr;
    uint32_t m_gatherFill = 0;
    Wave* m_pending = nullptr;             // made when the header is in, until its sound exists
    uint64_t m_bytesInUse = 0;
    int32_t m_loaded = 0;
    int32_t m_highestLoaded = 0;
    int32_t m_overhead = 0;
    int32_t m_overheadMeasures = 0;        // the estimate is taken on the first wave and once more
    uint64_t m_budget = kWaveBudgetBytes;
    int32_t m_soundsCreated = 0;

public:
    int32_t SoundsCreated() const { return m_soundsCreated; }
};

// The wave section nodes find waves in: the standard handlers' (null before
// they exist); tests may put another in its place.
WaveSection* GetWaveSection();
void SetWaveSection(WaveSection* section);

}  // namespace qel

// The slot of a wave id (below 5,120, with references) in the standard wave
// section, or null.
qel::WaveSlot* Wave_Find(int32_t id);
