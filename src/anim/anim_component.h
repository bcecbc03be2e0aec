// The animation component of an instance: its processors, each with sections
// that play animation requests and tracks with a play mode. Least form: the
// fields and operations the instance model reads and drives, without the
// sampling, blending and graph nodes of the animation graph.
#pragma once
#include <cstdint>

// One section of a processor: what it plays now.
struct AnimSection {
    uint32_t playState = 0;    // non-zero while a request plays
    uint8_t suppress = 0;      // non-zero: its event instructions do not run
    // Bit 0x80 holds back effect and script instructions, 0x40 sounds.
    uint8_t stateByte = 0;
    // Receives its event instructions (a record of the instance model's event
    // code); null: the instance's default callback.
    void (*callback)(void* record) = nullptr;
    uint32_t holdBits = 0;     // cleared by every play
    float currentTime = 0.0f;
    uint32_t flags = 0;        // kAnimSectionFinished
    int32_t animIndex = -1;
    int32_t param1 = 0;
    int32_t param2 = 0;
};
constexpr uint32_t kAnimSectionFinished = 0x200;

struct AnimTrack {
    int32_t animIndex = -1;
    int32_t playMode = 0;      // 0 hold, 1 run, 2 rewind and play
};

class AnimProcessor {
public:
    static constexpr int32_t kSectionCount = 4;
    static constexpr int32_t kTrackCount = 4;

    AnimSection* GetSection(int32_t i) { return (i >= 0 && i < kSectionCount) ? &m_sections[i] : nullptr; }
    AnimTrack* GetTrack(int32_t i) { return (i >= 0 && i < kTrackCount) ? &m_tracks[i] : nullptr; }
    bool IsPlayingRequest(int32_t section) const {
        return section >= 0 && section < kSectionCount && m_sections[section].playState != 0;
    }
    // A one-fragment request with two parameters on a section: it plays at once,
    // from time 0, with the hold bits cleared; track 0 follows section 0.
    void StartAnimRequest(int32_t section, int32_t animIndex, int32_t param1, int32_t param2);
    void ResetCurrentTrackCache() { ++m_trackCacheResets; }
    int32_t GetTrackCacheResets() const { return m_trackCacheResets; }
    float GetCurrentAnimValue(int32_t section) const {
        return (section >= 0 && section < kSectionCount) ? m_sections[section].currentTime : 0.0f;
    }

    int32_t modelIndex = 0;
    bool mirrored = false;     // events it raises play mirrored

private:
    AnimSection m_sections[kSectionCount];
    AnimTrack m_tracks[kTrackCount];
    int32_t m_trackCacheResets = 0;
};

struct AnimComponent {
    static constexpr int32_t kMaxProcessors = 5;
    int32_t processorCount = 0;
    AnimProcessor processors[kMaxProcessors];

    // A component with `count` processors (1 to 5) from the default allocator;
    // Destroy gives it back.
    static AnimComponent* Create(int32_t count);
    static void Destroy(AnimComponent* component);
    AnimProcessor* GetProcessor(int32_t i) { return (i >= 0 && i < processorCount) ? &processors[i] : nullptr; }
};
