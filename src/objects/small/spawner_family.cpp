// The spawner family's handlers over the generator state: birth and
// tear-down, the state function, the queries and the spawned list's hand-over
// and removal.
#include <algorithm>
#include <cstring>

#include "core/containers/scratch.h"
#include "game/combat/damage.h"
#include "instance/record/instance.h"
#include "instance/values/instance_natives.h"
#include "instance/messages/instance_query.h"
#include "objects/family/object_state.h"
#include "objects/small/spawner.h"
#include "objects/family/state_object.h"
#include "core/memory/arena.h"
#include "script/script_object.h"

namespace {
namespace spawnerfam {

constexpr int32_t kMsgRestore = 35;
constexpr int32_t kMsgRemove = 189;
constexpr int32_t kMsgDelay = 254;
constexpr int32_t kMsgHandOver = 255;
constexpr int32_t kMsgRow = 496;
constexpr int32_t kMsgPause = 497;
constexpr int32_t kMsgResume = 499;

// One hook serves every generator; while it is null, events go to the instance's script object.
void (*s_eventHook)(Instance*, uint32_t, Instance*) = nullptr;

// An installed hook replaces the script call entirely. Otherwise the removed event carries one
// argument, the arena offset of the spawned instance's script object, or 0 when it has none; other
// events carry no arguments.
void RaiseEvent(Instance* generator, uint32_t event, Instance* spawned) {
    if (s_eventHook != nullptr) {
        s_eventHook(generator, event, spawned);
        return;
    }
    if (event == kSpawnerEventRemoved) {
        const uint32_t arg = spawned != nullptr && spawned->scriptObject != nullptr
                                 ? qel::ArenaOffsetOf(static_cast<qel::GCObject*>(spawned->scriptObject))
                                 : 0;
        INSTANCE_RaiseScriptEvent(generator, event, 1, &arg);
    } else {
        INSTANCE_RaiseScriptEvent(generator, event, 0, nullptr);
    }
}

bool TearingDown(const Instance* instance) { return (instance->flags & kInstanceFlagTearingDown) != 0; }

}  // namespace spawnerfam
}  // namespace

void SPAWNER_SetScriptEventHook(void (*hook)(Instance*, uint32_t, Instance*)) { spawnerfam::s_eventHook = hook; }

// Serves both birth and tear-down, told apart by the instance's tearing-down flag. Family data
// already present are left as they are, so a repeated call does not reset a running generator.
void SPAWNER_Init(Instance* generator, GameTracker*) {
    if (generator == nullptr) return;
    if (spawnerfam::TearingDown(generator)) {
        SPAWNER_DestroyState(generator);
        return;
    }
    if (generator->familyData == nullptr) SPAWNER_CreateState(generator);
}

void SPAWNER_AddSpawned(SpawnerState* state, Instance* instance) {
    if (state != nullptr && instance != nullptr) state->AddSpawned(instance);
}

void SPAWNER_RemoveSpawned(SpawnerState* state, Instance* instance) {
    if (state == nullptr || instance == nullptr) return;
    int32_t found = -1;
    // Handles are resolved before comparing, so an entry whose instance is gone never matches.
    // Only the first match is dropped.
    for (int32_t i = 0; i < state->live.Count(); ++i)
        if (state->live[i].Get() == instance) {
            found = i;
            break;
        }
    if (found < 0) return;
    // The entry goes before the events are raised, so a handler that looks at the list already
    // sees it without this instance. An instance that was not listed raises neither event.
    state->live.Erase(state->live.begin() + found);
    spawnerfam::RaiseEvent(state->generator, kSpawnerEventRemoved, instance);
    if (state->live.IsEmpty()) spawnerfam::RaiseEvent(state->generator, kSpawnerEventEmpty, nullptr);
}

// The payload's meaning depends on the id: a pointer for restore, remove, delay, hand-over and
// damage, but the plain key for the row message. The result is 0 for every message, handled or
// not.
uintptr_t SPAWNER_StateFunction(Instance* generator, ObjStateMessage* message) {
    using namespace spawnerfam;
    SpawnerState* state = SPAWNER_GetState(generator);
    if (state == nullptr || message == nullptr) return 0;
    const uintptr_t data = message->data;
    switch (message->id) {
    case kMsgRestore: {
        const auto* saved = reinterpret_cast<const InstanceScriptData*>(data);
        if (saved == nullptr || saved->data == nullptr || saved->size < 4) break;
        // The copy stops at 12 bytes and words missing from a shorter block stay 0. An 8-byte
        // block starting with 3 sets the gate to 3 and leaves spawnedTotal alone; a first word of
        // 0 means no gate, stored as -1.
        int32_t words[3] = {0, 0, 0};
        std::memcpy(words, saved->data, static_cast<size_t>(std::min<int32_t>(saved->size, sizeof words)));
        state->gate = words[0] == 0 ? -1 : static_cast<int16_t>(words[0]);
        // A block too short for the third word keeps the count.
        if (saved->size >= static_cast<int32_t>(sizeof words)) state->spawnedTotal = static_cast<int16_t>(words[2]);
        break;
    }
    case kMsgRemove: SPAWNER_RemoveSpawned(state, reinterpret_cast<Instance*>(data)); break;
    case kMsgDelay:
        // The payload counts thirtieths of a second and can only lengthen the wait: 45 gives 1.5
        // seconds, but a delay already at 2 seconds stays at 2.
        if (const auto* value = reinterpret_cast<const float*>(data)) state->delay = std::max(state->delay, *value / 30.0f);
        break;
    case kMsgHandOver: SPAWNER_AddSpawned(state, reinterpret_cast<Instance*>(data)); break;
    case kMessageSpawnerDamage:
        if (const auto* damage = reinterpret_cast<const DamageMessageData*>(data)) state->Damage(damage->amount);
        break;
    case kMsgRow: state->Spawn(1, static_cast<int32_t>(data)); break;
    case kMsgPause: state->Disable(); break;
    case kMsgResume: state->Enable(); break;
    default: break;
    }
    return 0;
}

uintptr_t SPAWNER_Query(Instance* generator, int32_t query) {
    const SpawnerState* state = SPAWNER_GetState(generator);
    if (state == nullptr) return STATEOBJ_Query(generator, query);
    switch (query) {
    case 23: {
        // The counts are copied into scratch memory, so the answer is a snapshot that later spawns
        // do not alter, and the caller does not own it.
        auto* words = static_cast<int32_t*>(qel::ScratchRing_Alloc(8));
        words[0] = state->LiveCount();
        words[1] = state->spawnedTotal;
        auto* answer = static_cast<InstanceScriptData*>(qel::ScratchRing_Alloc(sizeof(InstanceScriptData)));
        answer->size = 8;
        answer->data = reinterpret_cast<const uint8_t*>(words);
        return reinterpret_cast<uintptr_t>(answer);
    }
    // Counts list entries, including handles that no longer resolve but have not yet been removed.
    case 364: return static_cast<uintptr_t>(state->LiveCount());
    case 369: {
        // The entry's address is written through the query data pointer; the return value only
        // says whether it was written.
        auto* out = reinterpret_cast<const SpawnerEntry**>(INSTANCE_GetQueryData());
        const SpawnerEntryTable* table = state->Table();
        if (out == nullptr || table == nullptr) return 0;
        // An index past the table falls back to the first row: with 4 entries, index 6 reads row
        // 0.
        const uint32_t row = state->entryIndex < table->count ? state->entryIndex : 0;
        *out = SpawnerEntries(table) + row;
        return 1;
    }
    case 376: return 0;
    default: return STATEOBJ_Query(generator, query);
    }
}
