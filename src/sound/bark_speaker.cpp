/*
 * Decides whether a speaking instance may start a voice line, and keeps the cooldown maps behind
 * that decision. A request passes the priority test against the line still playing, then the
 * cooldown all speakers share, then the speaker's own; after that its entry is copied into both
 * maps and the sound starts at the owner's position. The maps are chained hash tables that own
 * their nodes. The shared one is swept by age, so it doesn't keep every bark ever played.
 */
#include "sound/bark_speaker.h"

#include "core/tracker/game_tracker.h"

#include <new>

#include "core/containers/hash_table.h"
#include "core/memory/allocator.h"

void BarkEntry::Init(const BarkDefinition& definition, Instance* speaker) {
    instance.Set(speaker);
    priority = definition.priority;
    definitionId = definition.id;
    // Delays come in seconds and the timers take whole milliseconds: 1.5 becomes 1500, and a
    // fraction of a millisecond is cut off.
    speakerCooldown.Start(static_cast<int32_t>(definition.speakerDelay * 1000.0f));
    sharedCooldown.Start(static_cast<int32_t>(definition.sharedDelay * 1000.0f));
}

TimerMap::TimerMap(uint32_t buckets) : m_buckets(qel::kMemTagContainer) {
    // At least one bucket is made, because every lookup takes the key modulo the bucket count and
    // zero would divide by zero.
    m_buckets.InsertCopies(m_buckets.end(), static_cast<int32_t>(buckets == 0 ? 1 : buckets), nullptr);
}

TimerMap::~TimerMap() { Clear(); }

BarkEntry* TimerMap::Find(uint32_t key) const {
    for (Node* node = m_buckets[static_cast<int32_t>(key % BucketCount())]; node != nullptr; node = node->next)
        if (node->key == key) return &node->entry;
    return nullptr;
}

BarkEntry& TimerMap::FindOrInsert(uint32_t key) {
    if (BarkEntry* found = Find(key)) return *found;
    // Growing must come before the bucket is chosen: it changes the modulus and replaces the array
    // that the reference below points into.
    Grow(static_cast<uint32_t>(m_count) + 1);
    void* memory = qel::GetDefaultAllocator()->Alloc(sizeof(Node), qel::kMemTagContainer);
    Node*& bucket = m_buckets[static_cast<int32_t>(key % BucketCount())];
    // The stamp is set at insertion only. Assigning a new entry to a key already present leaves
    // its age counting from the first insertion.
    Node* node = new (memory) Node{bucket, key, BarkEntry(), gGT.gameTimeMs};
    bucket = node;
    ++m_count;
    return node->entry;
}

// Relinks the existing nodes into a larger array instead of copying them, so pointers to entries
// stay valid. A chain may come out in a different order, which lookups don't depend on.
void TimerMap::Grow(uint32_t request) {
    if (request <= BucketCount()) return;
    const uint32_t count = qel::HashTable_BucketCountFor(request);
    qel::DynArray<Node*> fresh(static_cast<int32_t>(count), nullptr, qel::kMemTagContainer);
    for (Node* head : m_buckets) {
        while (head != nullptr) {
            Node* node = head;
            head = node->next;
            Node*& bucket = fresh[static_cast<int32_t>(node->key % count)];
            node->next = bucket;
            bucket = node;
        }
    }
    m_buckets = std::move(fresh);
}

void TimerMap::Clear() {
    for (Node*& head : m_buckets) {
        while (head != nullptr) {
            Node* node = head;
            head = node->next;
            node->~Node();
            qel::GetDefaultAllocator()->Free(node);
        }
    }
    m_count = 0;
}

void TimerMap::ExpireOlderThan(uint32_t ms) {
    for (Node*& head : m_buckets) {
        for (Node** link = &head; *link != nullptr;) {
            Node* node = *link;
            // The unsigned difference stays right when the game clock wraps. With a limit of
            // 60000, an entry stamped 1000 stays at 60999 and goes at 61000.
            if (gGT.gameTimeMs - node->stamp < ms) {
                link = &node->next;
                continue;
            }
            *link = node->next;
            node->~Node();
            qel::GetDefaultAllocator()->Free(node);
            --m_count;
        }
    }
}

namespace {
// Built before main with room for 100 barks (the table rounds that up to its
// next prime), released at exit after everything constructed later.
TimerMap s_sharedCooldowns(qel::HashTable_BucketCountFor(kBarkSharedCooldownRequest));
}  // namespace

TimerMap& BarkSharedCooldowns() { return s_sharedCooldowns; }

void SOUND_ExpireBarkCooldowns() { s_sharedCooldowns.ExpireOlderThan(60000); }

bool BarkSpeaker::TryPlayBark(uint32_t barkId, const BarkEntry& entry) {
    // 1. Busy: only a more important bark interrupts one that still plays.
    if (m_voice.Get() != nullptr) {
        // Smaller numbers win and ties lose: while a bark of priority 10 plays, one of 9
        // interrupts it and another of 10 is refused.
        if (m_current.priority == kBarkUninterruptible || !(entry.priority < m_current.priority)) return false;
    } else {
        m_voice = SoundHandle{};
    }
    // 2-3. Cooldowns: shared first, then this speaker's.
    if (const BarkEntry* shared = BarkSharedCooldowns().Find(barkId); shared && !shared->sharedCooldown.IsExpired())
        return false;
    if (const BarkEntry* own = m_speakerMap.Find(barkId); own && !own->speakerCooldown.IsExpired()) return false;
    // 4. Remember it in both maps.
    m_speakerMap.FindOrInsert(barkId) = entry;
    // Both maps get the whole entry with both timers, but each is only asked about its own: the
    // shared map for sharedCooldown, the speaker's map for speakerCooldown.
    BarkSharedCooldowns().FindOrInsert(barkId) = entry;
    // 5. Play at the owner's anchor point.
    if (qel::SoundOwner* playing = m_voice.Get()) playing->Stop(kBarkStopFade);
    SoundHandle started;
    // The sound id drops the top bit and so is never negative, while the maps keep the full
    // identifier: 0x80000005 plays sound 5 but has a cooldown separate from that of 5.
    SOUND_PlayWithHandle(started, static_cast<int32_t>(barkId & 0x7FFFFFFF));
    if (qel::SoundOwner* voice = started.Get()) {
        const qel::Vector3 where = m_owner != nullptr ? m_owner->position : qel::Vector3();
        if (!qel::SoundOwner::SetPosition(voice, where)) voice->ClearVelocity();
        voice->positioned = true;
        if (m_owner != nullptr) {
            // The component is created on the owner's first bark; it receives its own copy of the
            // handle together with the anchor.
            if (m_owner->sound == nullptr) m_owner->sound = new SoundComponent();
            SoundComponent::Attached& attached = m_owner->sound->sounds.Emplace();
            attached.handle = started;
            attached.anchor = m_anchor;
        }
    }
    m_voice = started;
    m_current = entry;
    return true;
}
