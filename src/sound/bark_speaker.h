// Barks: short voice lines of speaking instances. A speaker still speaking is
// only interrupted by a more important bark; each bark has a cooldown per
// speaker and one shared by all speakers. Main thread only.
#pragma once
#include <cstdint>

#include "core/util/game_timer.h"
#include "instance/record/instance_handle.h"
#include "sound/sound_owner.h"

// A bark definition as its owners give it.
struct BarkDefinition {
    uint32_t id = 0;
    uint32_t priority = 99999;   // smaller is more important; 0xFFFFFFFF: nothing interrupts it
    float speakerDelay = 0.0f;   // seconds
    float sharedDelay = 0.0f;    // seconds
};

inline constexpr uint32_t kBarkNoPriority = 99999;
inline constexpr uint32_t kBarkUninterruptible = 0xFFFFFFFFu;
inline constexpr int32_t kBarkStopFade = 6;

struct BarkEntry {
    qel::InstanceHandle instance;
    uint32_t priority = kBarkNoPriority;   // compared unsigned
    qel::GameTimer speakerCooldown;
    qel::BarkTimer sharedCooldown;
    uint32_t definitionId = 0;

    // Binds the entry to the instance, takes the definition's priority and id and
    // starts the speaker cooldown for its first delay and the shared one for its
    // second (seconds x 1000 ms).
    void Init(const BarkDefinition& definition, Instance* speaker);
};

// A chained map from bark identifier to entry; the bucket of a key is the key
// modulo the bucket count, and the map grows as the engine hash table does.
class TimerMap {
public:
    explicit TimerMap(uint32_t buckets = 10);
    ~TimerMap();
    TimerMap(const TimerMap&) = delete;
    TimerMap& operator=(const TimerMap&) = delete;

    BarkEntry* Find(uint32_t key) const;
    // The entry of the key, inserted as a default entry when absent.
    BarkEntry& FindOrInsert(uint32_t key);
    // Frees every node, empties the buckets and sets the count to 0.
    void Clear();
    // Removes the entries inserted `ms` or more milliseconds of game time ago.
    void ExpireOlderThan(uint32_t ms);
    int32_t Count() const { return m_count; }
    uint32_t BucketCount() const { return static_cast<uint32_t>(m_buckets.Count()); }

private:
    struct Node {
        Node* next;
        uint32_t key;
        BarkEntry entry;
        uint32_t stamp;   // game time of its insertion (ms)
    };
    void Grow(uint32_t request);

    qel::DynArray<Node*> m_buckets;
    int32_t m_count = 0;
};

// The bucket count the shared cooldown map is made for.
inline constexpr uint32_t kBarkSharedCooldownRequest = 100;
// The cooldowns shared by all speakers; cleared when all sounds stop and at
// sound shutdown.
TimerMap& BarkSharedCooldowns();
// The sound update's last step: the global bark cooldowns entered 60 seconds
// or more of game time ago go.
void SOUND_ExpireBarkCooldowns();

class BarkSpeaker {
public:
    explicit BarkSpeaker(Instance* owner = nullptr, uint16_t anchor = 0) : m_owner(owner), m_anchor(anchor) {}

    // True when the bark started (see the rules above). A refused bark changes
    // neither map.
    bool TryPlayBark(uint32_t barkId, const BarkEntry& entry);

    const BarkEntry& CurrentBark() const { return m_current; }
    const SoundHandle& Voice() const { return m_voice; }
    const TimerMap& SpeakerMap() const { return m_speakerMap; }
    // The bark table its owner's data names (0: none).
    void SetBarkTable(uint16_t id) { m_barkTable = id; }
    uint16_t BarkTable() const { return m_barkTable; }

private:
    BarkEntry m_current;
    SoundHandle m_voice;
    TimerMap m_speakerMap{10};
    Instance* m_owner;
    uint16_t m_anchor;
    uint16_t m_barkTable = 0;
};
