/*
 * Runs generators: objects that make other instances from weighted entry tables, keep handles to
 * them and stop at limits on live count, total and lifetime. SPAWNER_Process creates the state on
 * first use, with its settings checked against the unit's data, and calls Update, which prunes the
 * live list, counts down the delay, calls Spawn and kills a finished generator. On a client that
 * path stops early, and SPAWNER_ReceiveNetworkSpawn enters the host's spawns into the same kind of
 * state. The set s_states tells this code's family data from that of other families.
 */
#include "objects/small/spawner.h"

#include <unordered_set>

#include "core/debug/debug_channels.h"
#include "core/math/random.h"
#include "core/tracker/game_tracker.h"
#include "data/objects/object_definition.h"
#include "data/objects/object_tracker.h"
#include "game/combat/damage.h"
#include "instance/record/instance.h"
#include "instance/birth/instance_birth.h"
#include "instance/birth/instance_kill.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance_pool.h"
#include "instance/record/instance_services.h"
#include "net/creation_packets.h"
#include "objects/family/object_family.h"
#include "objects/family/object_state.h"
#include "script/core_base.h"

namespace {

// While no lookup is installed, the checks in SPAWNER_CreateState cannot pass, and a generator
// with overrides starts disabled.
InstanceUnitDataLookup s_unitData = nullptr;
// The states this code made: only those are freed as generator family data.
std::unordered_set<const SpawnerState*> s_states;
SpawnerRandomHook s_random;
// Called with the generator and the new instance after the counts are updated and before the
// spawned message is posted.
void (*s_spawnedHook)(Instance*, Instance*) = nullptr;

constexpr uint32_t kDefinitionNetworkedBit = 0x4;   // definition first byte bit 2
constexpr uint32_t kInstanceFlagFarDespawn = 0x80;  // spawned ones use the flagged despawn distance
constexpr uint32_t kGeneratorPausedFlag = 0x80;
constexpr float kSpawnerStepPerFrameUnit = 0.033f;   // a frame unit (1/30 s) as the family counts it

// The installed hook comes first, so a caller can fix the sequence of entries, positions and
// delays.
uint32_t NextRandom() {
    if (s_random.next != nullptr) return s_random.next();
    if (qel::RandomGenerator* shared = qel::NsCoreBase::GetRandom()) return shared->Next();
    // Without the script system (tools, tests): the engine's own rand().
    return static_cast<uint32_t>(qel::Rand());
}

// Inside by address (the unit data are in the arena).
bool Inside(const SectionSpan& span, const void* p, uint64_t bytes) {
    // A span that begins at 0 stands for unknown unit data and holds nothing.
    if (p == nullptr || span.begin == 0) return false;
    return span.Holds(qel::ArenaOffsetOf(p), 1, bytes, 4);
}

// Works from the outside in: the table's header is checked before its count is read, and a
// position list before the records it points to. The comma expressions store the reason and then
// yield false.
bool TableInside(const SpawnerEntryTable* table, const SectionSpan& span, const char** why) {
    if (!Inside(span, table, sizeof(SpawnerEntryTable))) return (*why = "an entry table lies outside the unit"), false;
    // The entries start 4 bytes into the table, right after the part that holds the count.
    if (!span.Holds(qel::ArenaOffsetOf(table) + 4, table->count, sizeof(SpawnerEntry), 4))
        return (*why = "an entry table's entries leave the unit"), false;
    const SpawnerEntry* entries = SpawnerEntries(table);
    for (uint32_t i = 0; i < table->count; ++i) {
        const SpawnerEntry& e = entries[i];
        if (!span.Holds(e.positions.Offset(), e.positionCount, sizeof(SpawnerPosition), 4))
            return (*why = "an entry's position list leaves the unit"), false;
        const SpawnerPosition* positions = e.positions.Get();
        for (uint32_t p = 0; p < e.positionCount; ++p)
            if (!span.Holds(positions[p].record.Offset(), 1, sizeof(SpawnerPositionRecord), 4))
                return (*why = "a position record lies outside the unit"), false;
        if (!e.overrides.IsNull() && !span.Holds(e.overrides.Offset(), 1, sizeof(IntroOverrides), 4))
            return (*why = "an entry's overrides leave the unit"), false;
    }
    return true;
}

const ObjectDefinition* DefinitionOf(const ObjectTrackerEntry* object) {
    return object != nullptr ? static_cast<const ObjectDefinition*>(object->objectData) : nullptr;
}

bool IsNetworkedObject(const ObjectTrackerEntry* object) {
    const ObjectDefinition* def = DefinitionOf(object);
    const ObjectDefinitionBlock* block = def != nullptr ? def->block.Get() : nullptr;
    return block != nullptr && (block->flags & kDefinitionNetworkedBit) != 0;
}

bool IsNetworkedInstance(const Instance* instance) {
    // An installed hook decides alone; the object's definition bit is consulted only without one.
    if (const auto test = INSTANCE_GetServiceHooks().isNetworkedKind) return test(instance);
    return IsNetworkedObject(instance->object);
}

// The generator object's zero-ended list of allowed object ids, read inside
// the object's data only.
bool IsAllowed(const Instance* generator, uint16_t objectId) {
    const ObjectTrackerEntry* object = generator->object;
    const ObjectDefinition* def = DefinitionOf(object);
    // Id 0 ends the list, so it can't be allowed itself. A generator without a list allows
    // nothing.
    if (def == nullptr || def->spawnIds.IsNull() || objectId == 0) return false;
    const auto base = reinterpret_cast<uintptr_t>(object->objectData);
    const auto* ids = def->spawnIds.Get();
    const auto at = reinterpret_cast<uintptr_t>(ids);
    if (at < base || at - base >= object->dataSize) return false;
    // Bounds the walk if the end mark is missing: ids take 2 bytes, so a list at offset 90 in data
    // of 100 bytes has at most 5.
    const uintptr_t count = (object->dataSize - (at - base)) / 2;
    for (uintptr_t i = 0; i < count && ids[i] != 0; ++i)
        if (ids[i] == objectId) return true;
    return false;
}

bool IsClient() {
    const InstanceServiceHooks& hooks = INSTANCE_GetServiceHooks();
    // A missing hook counts as not being a client, so without network services generators run
    // locally.
    return hooks.isOnline != nullptr && hooks.isOnline() && hooks.isHost != nullptr && !hooks.isHost();
}

// A total in lifetime[1] of 0 or less means no lifetime limit: {0, 5} is over, {0, 0} is not.
bool LifetimeOver(const SpawnerState& s) { return s.lifetime[1] > 0.0f && s.lifetime[0] <= 0.0f; }

}  // namespace

void INSTANCE_SetUnitDataLookup(InstanceUnitDataLookup lookup) { s_unitData = lookup; }
SectionSpan INSTANCE_GetUnitData(int32_t unitId) { return s_unitData != nullptr ? s_unitData(unitId) : SectionSpan(); }
void SPAWNER_SetRandomHook(const SpawnerRandomHook& hook) { s_random = hook; }
void SPAWNER_SetSpawnedHook(void (*hook)(Instance*, Instance*)) { s_spawnedHook = hook; }

// Must pass before the settings are used, since Table and Spawn follow these pointers without
// further range checks. A null entry table or fallback is accepted; the generator then simply has
// less to choose from.
bool SPAWNER_CheckSettings(const SpawnerSettings* settings, const SectionSpan& span, const char** why) {
    const char* unused = nullptr;
    // Gives the code below a place to write the reason when the caller wants none.
    if (why == nullptr) why = &unused;
    if (!Inside(span, settings, sizeof(SpawnerSettings))) return (*why = "the settings leave the unit"), false;
    if (const SpawnerEntryTable* table = settings->entries.Get()) {
        if (!TableInside(table, span, why)) return false;
    }
    if (!settings->fallback.IsNull()) {
        // The fallback is a pointer to a pointer, so the 4 bytes of the inner one are checked
        // before the next line reads them.
        if (!span.Holds(settings->fallback.Offset(), 1, 4, 4)) return (*why = "the fallback pointer leaves the unit"), false;
        if (const SpawnerEntryTable* table = settings->fallback->Get()) {
            if (!TableInside(table, span, why)) return false;
        }
    }
    return true;
}

SpawnerState* SPAWNER_GetState(const Instance* generator) {
    if (generator == nullptr) return nullptr;
    auto* state = static_cast<SpawnerState*>(generator->familyData);
    // Looks the pointer up without reading through it, so family data of another kind, or null,
    // gives null.
    return s_states.count(state) != 0 ? state : nullptr;
}

SpawnerState* SPAWNER_CreateState(Instance* generator) {
    if (generator == nullptr) return nullptr;
    // Frees a state this code made earlier, so that creating one again does not leak it.
    SPAWNER_DestroyState(generator);
    auto* state = new SpawnerState();
    s_states.insert(state);
    state->generator = generator;
    generator->familyData = state;
    const auto* overrides = static_cast<const IntroOverrides*>(generator->overrides);
    if (overrides != nullptr) {
        // The settings are not copied: the state points into the overrides' payload, which has to
        // outlive it.
        const auto* settings = reinterpret_cast<const SpawnerSettings*>(&overrides->payload);
        const char* why = "the unit's data are unknown";
        const SectionSpan span = s_unitData != nullptr ? s_unitData(generator->birthUnitID) : SectionSpan();
        if (span.begin != 0 && SPAWNER_CheckSettings(settings, span, &why)) {
            state->settings = settings;
        } else {
            QEL_DPRINTF(g_dcInstance, "Generator %u disabled: %s\n", generator->introUniqueID, why);
            state->stateBits |= kSpawnerDisabled;
        }
    }
    // The reset enables the generator; a table that failed its checks keeps
    // it disabled.
    const bool failed = (state->stateBits & kSpawnerDisabled) != 0;
    state->Reset();
    if (failed) state->Disable();
    INSTANCE_EnsureExtraBlock(generator);
    PHYSOBJ_MarkStateUserData(generator, true);
    ObjState::ChangeState(generator, &SPAWNER_StateFunction, 0);
    return state;
}

void SPAWNER_DestroyState(Instance* generator) {
    if (generator == nullptr || generator->familyData == nullptr) return;
    auto* state = static_cast<SpawnerState*>(generator->familyData);
    // Erasing doubles as the ownership test: data not in the set are neither unmarked nor deleted.
    if (s_states.erase(state) == 0) return;
    PHYSOBJ_MarkStateUserData(generator, false);
    delete state;
    generator->familyData = nullptr;
}

// A table with a count of 0 is treated like a missing one, so the fallback steps in for both.
// Whatever is returned has at least one entry, which Spawn needs for its modulo and its count - 1.
const SpawnerEntryTable* SpawnerState::Table() const {
    if (settings == nullptr) return nullptr;
    const SpawnerEntryTable* table = settings->entries.Get();
    if (table != nullptr && table->count != 0) return table;
    const SpawnerEntryTable* fallback = settings->fallback.IsNull() ? nullptr : settings->fallback->Get();
    return fallback != nullptr && fallback->count != 0 ? fallback : nullptr;
}

// Missing settings count as full, which keeps a generator without overrides from spawning.
bool SpawnerState::IsFull() const { return settings == nullptr || live.Count() >= settings->maxAlive; }

bool SpawnerState::CanSpawnAnother() const {
    if ((stateBits & kSpawnerDisabled) || LifetimeOver(*this)) return false;
    return !IsFull();
}

void SpawnerState::AddSpawned(Instance* instance) {
    // Capacity grows 1, 2, 4, 8, so repeated spawns seldom reallocate.
    if (live.Count() == live.Capacity()) live.Reserve(live.Capacity() == 0 ? 1 : live.Capacity() * 2);
    qel::InstanceHandle handle;
    handle.Set(instance);
    live.Append(handle);
    // The gate holds Update and Spawn back until the list reaches its size: with a gate of 3, the
    // third instance added sets it to -1 and normal running resumes.
    if (gate >= 0 && live.Count() == gate) gate = -1;
}

// Compacts the list in place: kept counts the survivors and stays at or below i, so no unread
// handle is overwritten. Handles whose instance is gone drop out, as do instances killed for
// distance.
void SpawnerState::PruneSpawned() {
    int32_t kept = 0;
    for (int32_t i = 0; i < live.Count(); ++i) {
        Instance* instance = live[i].Get();
        if (instance == nullptr) continue;
        if (settings != nullptr) {
            const float range = (instance->flags & kInstanceFlagFarDespawn) ? settings->despawnFlagged : settings->despawnOther;
            // A range of 0 or less turns the distance test off. A missing reference gives distance
            // 0, which also kills nothing.
            if (range > 0.0f &&
                INSTANCE_DistanceSqToReference(nullptr, settings->referenceId, instance->position) > range * range) {
                INSTANCE_Kill(instance);
                continue;
            }
        }
        live[kept++] = live[i];
    }
    live.Resize(kept);
}

// The spawned instances live on but no longer count against maxAlive, and the total starts again
// from 0. KillAll does the same bookkeeping but ends the instances.
void SpawnerState::ReleaseAll() {
    for (const qel::InstanceHandle& h : live)
        if (Instance* instance = h.Get()) INSTANCE_PostMessage(instance, kMessageSpawnerRelease, 0);
    live.Clear();
    spawnedTotal = 0;
}

void SpawnerState::KillAll() {
    for (const qel::InstanceHandle& h : live)
        if (Instance* instance = h.Get()) INSTANCE_Kill(instance);
    live.Clear();
    spawnedTotal = 0;
}

// Puts the generator back to its start: spawned instances released, delay 0 so it may spawn at the
// next update, full lifetime, first entry and first position.
void SpawnerState::Reset() {
    generator->flags2 &= ~kGeneratorSpentFlag2;
    if (lifetime[1] <= 0.0f) generator->flags2 |= kGeneratorSpentFlag2;
    generator->flags |= kGeneratorResetFlag;
    ReleaseAll();
    Enable();
    delay = 0.0f;
    lifetime[0] = lifetime[1] = settings != nullptr ? settings->lifetime : 0.0f;
    positionCurrent = positionNext = 0;
    entryRepeat = entryIndex = 0;
    spawnedTotal = 0;
    stateBits &= static_cast<uint8_t>(~kSpawnerSpawnedThisFrame);
}

// Lowers what is left while the total in lifetime[1] stays. With 5 left, a hit of 7 gives -2,
// which becomes 0 and marks the generator spent; Update then kills it once its live list is empty.
void SpawnerState::Damage(float amount) {
    if (LifetimeOver(*this)) return;
    lifetime[0] -= amount;
    if (lifetime[0] < 0.0f) {
        lifetime[0] = 0.0f;
        generator->flags2 |= kGeneratorSpentFlag2;
    }
}

Instance* SpawnerState::SpawnedAt(int32_t index) const {
    if (index < 0 || index >= live.Count()) return nullptr;
    return live[index].Get();
}

// Uses the longer-term pair of limits when the list is full, the ordinary pair otherwise.
float SpawnerState::NextDelay(const SpawnerSettings* from) {
    if (from == nullptr) return 0.0f;
    const bool full = IsFull();
    const float lo = full ? from->fullDelayMin : from->delayMin;
    const float hi = full ? from->fullDelayMax : from->delayMax;
    // Equal or reversed limits give the lower field as it is, without drawing a random number.
    if (!(lo < hi)) return lo;
    // The 23-bit draw covers both ends: for 2 to 4, a draw of 0 gives 2 and 8388607 gives 4.
    return lo + (hi - lo) * (static_cast<float>(NextRandom() & 0x7FFFFF) / 8388607.0f);
}

qel::Vector3& SpawnerState::ChooseSpawnPosition(qel::Vector3& out, const SpawnerPositionRecord** record,
                                                const SpawnerEntryTable* table) {
    // The generator's own position and a null record are set first, so every early return below
    // leaves a usable result.
    out = generator->position;
    if (record != nullptr) *record = nullptr;
    if (table == nullptr || entryIndex >= table->count) return out;
    const SpawnerEntry& entry = SpawnerEntries(table)[entryIndex];
    if (entry.positionCount == 0 || entry.positions.IsNull()) return out;
    const SpawnerPosition* positions = entry.positions.Get();
    int32_t chosen = -1;
    if (entry.positionMode == 1) {
        uint64_t total = entry.noPositionWeight;
        for (uint32_t i = 0; i < entry.positionCount; ++i) total += positions[i].weight;
        // All weights 0: the generator's own position.
        if (total == 0) return out;
        // Draws up to noPositionWeight land at or below 0 and mean the generator's own place. With
        // noPositionWeight 2 and weights 3 and 1 the total is 6: draws 0 and 1 give -1 and 0,
        // draws 2 to 4 pick the first position, and draw 5 picks the second.
        int64_t r = static_cast<int64_t>(NextRandom() % total) - static_cast<int64_t>(entry.noPositionWeight) + 1;
        if (r <= 0) return out;
        for (uint32_t i = 0; i < entry.positionCount; ++i) {
            r -= positions[i].weight;
            if (r <= 0) {
                chosen = static_cast<int32_t>(i);
                break;
            }
        }
    } else {
        // Turn 0 is the generator's own position and turn n is list entry n - 1, so two positions
        // cycle through own, first, second. The step is only proposed in positionNext; Spawn
        // commits it after a success, so a failed try repeats the same place.
        chosen = positionCurrent - 1;
        positionNext = (positionCurrent + 1) % static_cast<int32_t>(entry.positionCount + 1);
    }
    // Also catches a turn carried over from an entry with a longer list; the generator's position
    // serves then.
    if (chosen < 0 || chosen >= static_cast<int32_t>(entry.positionCount)) return out;
    const SpawnerPositionRecord* spot = positions[chosen].record.Get();
    if (spot == nullptr) return out;
    out = qel::Vector3(spot->position[0], spot->position[1], spot->position[2]);
    if (record != nullptr) *record = spot;
    return out;
}

// Makes one instance from the current entry, or returns null. Update has already tested the delay
// and the disabled bit, which are not tested here.
Instance* SpawnerState::Spawn(int32_t, int32_t key) {
    if (gate >= 0 && gate != live.Count()) return nullptr;
    if (IsClient()) return nullptr;
    if (settings != nullptr && (settings->flags & kSpawnerPauseWhileFlagged) && (generator->flags & kGeneratorPausedFlag))
        return nullptr;
    const SpawnerEntryTable* table = Table();
    if (table == nullptr) {
        // With no usable table the generator is switched off, so Update stops trying until it is
        // enabled again.
        stateBits |= kSpawnerDisabled;
        return nullptr;
    }
    const SpawnerEntry* entries = SpawnerEntries(table);
    // A key of 0 or more selects an entry for a later call and spawns nothing; an unknown key
    // leaves the selection as it was.
    if (key >= 0) {
        for (uint32_t i = 0; i < table->count; ++i)
            if (entries[i].key == key) {
                entryIndex = static_cast<uint8_t>(i);
                entryRepeat = 0;
                break;
            }
        return nullptr;
    }
    const int16_t limit = settings->totalLimit;
    // A negative total limit means none.
    if (IsFull() || (limit >= 0 && spawnedTotal >= limit)) return nullptr;
    const bool byWeight = (settings->flags & kSpawnerByWeight) != 0;
    if (entryIndex >= table->count) entryIndex = 0;
    if (byWeight) {
        uint64_t total = 0;
        for (uint32_t i = 0; i < table->count; ++i) total += entries[i].weight;
        // All weights 0 would divide by zero: the last entry, as when no
        // running sum exceeds the draw.
        entryIndex = static_cast<uint8_t>(table->count - 1);
        if (total != 0) {
            // Weights 1 and 3 total 4: a draw of 0 picks the first entry, draws 1 to 3 the second.
            // The strict comparison passes over entries of weight 0.
            const uint64_t r = NextRandom() % total;
            uint64_t sum = 0;
            for (uint32_t i = 0; i < table->count; ++i) {
                sum += entries[i].weight;
                if (sum > r) {
                    entryIndex = static_cast<uint8_t>(i);
                    break;
                }
            }
        }
    } else if (entryRepeat >= entries[entryIndex].weight) {
        entryRepeat = 0;
        // The search runs up to count steps, so it comes back to the current entry last; if no
        // weight is above 0, the entry stays.
        for (uint32_t step = 1; step <= table->count; ++step) {
            const uint32_t next = (entryIndex + step) % table->count;
            if (entries[next].weight != 0) {
                entryIndex = static_cast<uint8_t>(next);
                break;
            }
        }
    }
    const SpawnerEntry& entry = entries[entryIndex];
    if (!IsAllowed(generator, entry.objectId)) return nullptr;
    const ObjectTrackerEntry* object = INSTANCE_GetLoadedObject(entry.objectId);
    if (object == nullptr) return nullptr;
    const SpawnerPositionRecord* spot = nullptr;
    qel::Vector3 at;
    ChooseSpawnPosition(at, &spot, table);
    // Only networked objects need a clear spot; others may appear on top of an instance.
    if (IsNetworkedObject(object)) {
        Instance* blocker = nullptr;
        // The delay stays expired, so the next frame tries again.
        if (INSTANCE_FindInCylinder(&blocker, at, kSpawnerClearance, kSpawnerClearance, nullptr)) return nullptr;
    }
    Instance* spawned = INSTANCE_SpawnForGenerator(object, entry.overrides.Get(), entry.scriptId, generator, at, 0);
    if (spawned != nullptr) {
        // Added before NextDelay is called, so its fullness test includes the new instance: with
        // maxAlive 3, the third spawn draws from the full delay limits.
        AddSpawned(spawned);
        ++spawnedTotal;
        // Unlike spawnedTotal, this count is not set back by Reset, ReleaseAll or KillAll.
        ++spawnCount;
        delay = NextDelay(settings);
        if (entry.positionMode == 0) positionCurrent = positionNext;
        if (s_spawnedHook != nullptr) s_spawnedHook(generator, spawned);
    }
    // The turn advances even when the engine call returned no instance, so such an entry can't
    // hold up the rest; the earlier returns leave the turn alone.
    if (!byWeight && ++entryRepeat >= entry.weight) {
        entryRepeat = 0;
        entryIndex = static_cast<uint8_t>((entryIndex + 1) % table->count);
    }
    if (spawned == nullptr) return nullptr;
    stateBits |= kSpawnerSpawnedThisFrame;
    SpawnerSpawnedMessage message{generator, spot};
    INSTANCE_PostMessage(spawned, kMessageSpawnerSpawned, reinterpret_cast<uintptr_t>(&message));
    return spawned;
}

// Takes dt in seconds.
void SpawnerState::Update(float dt) {
    stateBits &= static_cast<uint8_t>(~kSpawnerSpawnedThisFrame);
    if (gate >= 0 && gate != live.Count()) return;
    // Pruning first frees places that this same update can fill.
    if (!live.IsEmpty()) PruneSpawned();
    if (CanSpawnAnother()) {
        // The delay runs only while another spawn is possible, so it stands still when the list is
        // full.
        if (delay > 0.0f) delay -= dt;
        if (delay <= 0.0f) Spawn(1, -1);
    }
    // Waiting for an empty list keeps the generator alive until its last instance has left it.
    if (settings != nullptr && settings->totalLimit >= 0 && spawnedTotal >= settings->totalLimit && live.IsEmpty())
        INSTANCE_Kill(generator);
    if (LifetimeOver(*this) && live.IsEmpty()) INSTANCE_Kill(generator);
}

// Finds the first match in the active list, not the nearest. The cylinder stands along z, and its
// surface counts as inside: at radius 2, a distance of exactly 2 still blocks.
bool INSTANCE_FindInCylinder(Instance** out, const qel::Vector3& centre, float radius, float halfHeight,
                             const Instance* excluded) {
    if (out != nullptr) *out = nullptr;
    for (Instance* i = INSTANCE_FirstActive(); i != nullptr; i = INSTANCE_NextActive(i)) {
        if (i == excluded || (i->flags & kInstanceFlagKilled) || !IsNetworkedInstance(i)) continue;
        const float dx = i->position.x - centre.x, dy = i->position.y - centre.y, dz = i->position.z - centre.z;
        if (dx * dx + dy * dy > radius * radius || dz > halfHeight || dz < -halfHeight) continue;
        if (out != nullptr) *out = i;
        return true;
    }
    return false;
}

float INSTANCE_DistanceSqToReference(const qel::InstanceHandle* handle, uint32_t introUniqueId,
                                     const qel::Vector3& point) {
    // The handle is tried first, then the intro id, where 0 means none. Without a reference the
    // result is 0, so callers comparing against a maximum see the point as in range.
    Instance* reference = qel::InstanceHandle::Get(handle);
    if (reference == nullptr && introUniqueId != 0) reference = INSTANCE_FindByIntroUniqueID(introUniqueId);
    if (reference == nullptr) return 0.0f;
    const float dx = reference->position.x - point.x, dy = reference->position.y - point.y,
                dz = reference->position.z - point.z;
    return dx * dx + dy * dy + dz * dz;
}

void SPAWNER_Process(Instance* generator) {
    if (generator == nullptr || (generator->flags & kInstanceFlagKilled)) return;
    // Only the host runs generators; a client sees the host's spawns.
    if (IsClient()) return;
    SpawnerState* state = SPAWNER_GetState(generator);
    if (state == nullptr && generator->familyData != nullptr) return;   // another family's data
    if (state == nullptr) state = SPAWNER_CreateState(generator);
    // Frame time counts 30ths of a second; delays are in seconds.
    state->Update(gGT.frameTime * kSpawnerStepPerFrameUnit);
}

// Repeats a spawn the host has decided on: the packet names the entry and position, so the local
// delay, limits and entry turn are neither asked nor changed.
void SPAWNER_ReceiveNetworkSpawn(const InstanceSpawnPacket& packet, Instance* generator) {
    // A client's generators never spawn themselves, so their state is made here.
    SpawnerState* state = SPAWNER_GetState(generator);
    if (state == nullptr) state = SPAWNER_CreateState(generator);
    const SpawnerEntryTable* table = state != nullptr ? state->Table() : nullptr;
    // The entry number comes from the network and indexes the table, so it is checked against this
    // machine's own count. A non-null table also proves that state is non-null for the lines
    // below.
    if (table == nullptr || packet.Entry() >= table->count) {
        QEL_DPRINTF(g_dcOnlineMP, "InstanceSpawnPacket dropped: spawn entry %u outside the spawner's table of %u\n",
                    static_cast<unsigned>(packet.Entry()), table != nullptr ? static_cast<unsigned>(table->count) : 0u);
        return;
    }
    const SpawnerEntry& entry = SpawnerEntries(table)[packet.Entry()];
    const ObjectTrackerEntry* object = INSTANCE_GetLoadedObject(entry.objectId);
    if (object == nullptr) {
        QEL_DPRINTF(g_dcOnlineMP, "InstanceSpawnPacket dropped: object %u is not loaded\n",
                    static_cast<unsigned>(entry.objectId));
        return;
    }
    const qel::Vector3 at(packet.Position(0), packet.Position(1), packet.Position(2), 0.0f);
    Instance* spawned =
        INSTANCE_SpawnFromSpawner(object, entry.overrides.Get(), entry.scriptId, generator, at, packet.IntroUniqueId());
    if (spawned == nullptr) return;
    NET_RecordInstance(packet.NetworkId(), packet.IntroUniqueId(), false);
    NET_AttachRemoteController(spawned, packet.NetworkId(), NetworkControllerKind::kAI, InstanceSpawnPacket::kName);
    // Keeps the client's live list and counts in step with what it received.
    state->AddSpawned(spawned);
    ++state->spawnedTotal;
    ++state->spawnCount;
    if (s_spawnedHook != nullptr) s_spawnedHook(generator, spawned);
    // The record outlives a message that is delivered later.
    static SpawnerSpawnedMessage s_message;
    // The packet gives only coordinates, so the message has no position record, unlike a local
    // spawn at a listed position.
    s_message = SpawnerSpawnedMessage{generator, nullptr};
    INSTANCE_PostMessage(spawned, kMessageSpawnerSpawned, reinterpret_cast<uintptr_t>(&s_message));
}

void SPAWNER_InstallNetworkHandler() { InstanceSpawnPacket::s_receiveHandler = &SPAWNER_ReceiveNetworkSpawn; }
