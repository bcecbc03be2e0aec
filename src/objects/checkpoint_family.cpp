/*
 * Gives each checkpoint instance its own state, watches the players every frame and turns reaching
 * a checkpoint into a respawn point. Init makes the state, points familyData at it and puts
 * CHECKPOINT_StateFunction in front of the existing message handler. Process compares player
 * positions and sends the activate message, which leads to CHECKPOINT_Save. Destroy undoes what
 * Init set up. The functions find the state through familyData, so an instance without one is
 * ignored or gets the default message handling.
 */
#include "objects/checkpoint_family.h"

#include <cstring>
#include <memory>
#include <unordered_map>

#include "core/tracker/game_tracker.h"
#include "data/objects/object_definition.h"
#include "data/objects/object_tracker.h"
#include "data/save/profile_record.h"
#include "data/save/save_buffer.h"
#include "data/save/save_game.h"
#include "data/stream/stream_unit.h"
#include "game/combat/health_component.h"
#include "game/player/player_manager.h"
#include "game/player/player_respawn.h"
#include "instance/instance.h"
#include "instance/instance_birth.h"
#include "instance/instance_message.h"
#include "instance/markup/placed_scripts.h"
#include "objects/family_data.h"

namespace {

constexpr int32_t kDefaultValue2 = 1000;
constexpr int32_t kFirstScriptEvent = 0;

// The instance's familyData points at the data member, whose address is also the map key. The
// state is therefore held by pointer and must not be moved or copied elsewhere.
struct CheckpointState {
    CheckpointFamilyData data;
    int32_t radius = 0;
    int32_t value2 = kDefaultValue2;
    uint8_t stateBits = 0;     // bit 1: activation animation done
    // Set at birth when this is the current checkpoint; Process clears it once the script event is
    // raised.
    bool firstPending = false;
    // Gets the messages this family does not handle, and is put back by CHECKPOINT_Destroy.
    InstanceMessageHandler previousHandler = nullptr;
};

// The states this module made, by their family data (an instance of another
// family keeps its own data there).
std::unordered_map<const void*, std::unique_ptr<CheckpointState>> s_states;

CheckpointState* StateOf(const Instance* instance) {
    if (instance == nullptr || instance->familyData == nullptr) return nullptr;
    // The pointer is only looked up, not read through, so another family's data simply gives null.
    const auto it = s_states.find(instance->familyData);
    return it != s_states.end() ? it->second.get() : nullptr;
}

// The object data as this family reads it: only when it is family 5's and
// lies whole inside the object's section.
const CheckpointFamilyRecord* RecordOf(const Instance* instance) {
    const ObjectTrackerEntry* object = instance->object;
    const auto* record = static_cast<const CheckpointFamilyRecord*>(instance->objectData);
    if (object == nullptr || object->objectData == nullptr || record == nullptr) return nullptr;
    const auto* base = static_cast<const uint8_t*>(object->objectData);
    const auto* at = reinterpret_cast<const uint8_t*>(record);
    // The bounds test comes before any field is read. With a 40-byte section the 24-byte record
    // may start at offset 16 at the latest; 17 is refused.
    if (at < base || static_cast<size_t>(at - base) + sizeof(CheckpointFamilyRecord) > object->dataSize) return nullptr;
    if (record->tag != kObjectFamilyTag || record->familyId != kObjectFamilyCheckpoint) return nullptr;
    return record;
}

uint32_t CurrentCheckpointId() {
    const uint8_t* live = SAVE_GetFixedRecord(nullptr, 0, 0);
    // 0 stands for no current checkpoint, also when there is no live record.
    return live != nullptr ? ProfileLoadU32(live, profile::kContinueCheckpointId) : 0;
}

bool IsCheckpointScript(const Instance* instance) {
    // dynamic_cast of a null pointer gives null, so an instance without a script answers false.
    return dynamic_cast<qel::NsCheckpointBase*>(instance->scriptObject) != nullptr;
}

// Alive: a player without a health component counts as alive.
bool Qualifies(const Instance* character) {
    return character->health == nullptr || character->health->m_health > 0;
}

}  // namespace

void CHECKPOINT_Init(Instance* instance, GameTracker*) {
    // A second call for the same instance changes nothing, so the state is not made twice.
    if (instance == nullptr || StateOf(instance) != nullptr) return;
    const CheckpointFamilyRecord* record = RecordOf(instance);
    if (record == nullptr || instance->familyData != nullptr) return;
    auto owned = std::make_unique<CheckpointState>();
    CheckpointState* state = owned.get();
    // The key is taken through the raw pointer, so it does not depend on when owned is moved from.
    s_states.emplace(&state->data, std::move(owned));
    CheckpointFamilyData& data = state->data;
    data.dataKind = record->kind;
    data.idleAnimation = record->idleAnimation;
    data.activeAnimation = record->activatedAnimation;
    state->radius = record->radius;
    instance->familyData = &data;

    // The test against 0 keeps an instance without an id from matching "no current checkpoint".
    const bool current = CurrentCheckpointId() == instance->introUniqueID && instance->introUniqueID != 0;
    if (current) {
        SAVE_GetGameHost().PlayAnimation(instance, 1, data.activeAnimation);
    } else {
        SAVE_GetGameHost().PlayAnimation(instance, 0, data.idleAnimation);
    }
    // The event is left to Process, which raises it once the instance has a checkpoint script.
    state->firstPending = current;
    // Without this test the state function could be stored as its own previous handler, and an
    // unhandled message would recurse without end.
    if (instance->messageHandler != &CHECKPOINT_StateFunction) {
        state->previousHandler = instance->messageHandler;
        instance->messageHandler = &CHECKPOINT_StateFunction;
    }
}

void CHECKPOINT_Process(Instance* instance, GameTracker*) {
    CheckpointState* state = StateOf(instance);
    if (state == nullptr) return;
    // Looked up again on each call, so a script attached after birth is noticed.
    state->data.levelInfoScript = IsCheckpointScript(instance);
    if (state->firstPending && state->data.levelInfoScript) {
        qel::RaiseScriptEvent(instance->scriptObject, qel::NsCheckpointBase_Events(), kFirstScriptEvent, 0, nullptr);
        state->firstPending = false;
    }
    const StreamUnit* unit = STREAM_GetStreamUnitWithID(instance->unitId);
    const int32_t players = PlayerManager::GetSessionPlayerCount();
    for (int32_t i = 0; i < players; ++i) {
        Player* player = PlayerManager::GetPlayer(i);
        Instance* character = player != nullptr ? player->LiveInstance() : nullptr;
        PlayerRespawnRecord* respawn = PLAYER_GetRespawnRecord(i);
        if (character == nullptr || respawn == nullptr) continue;
        // A player who already respawns here is skipped, so standing inside the radius does not
        // repeat the work each frame.
        if (respawn->checkpointId == instance->introUniqueID || character->unitId != instance->unitId) continue;
        const float dx = character->position.x - instance->position.x;
        const float dy = character->position.y - instance->position.y;
        const float dz = character->position.z - instance->position.z;
        const float r = static_cast<float>(state->radius);
        // Squared distances avoid a square root, and the edge is outside. With radius 100, an
        // offset of (60, 80, 0) gives 10,000 and is skipped; (60, 79, 0) gives 9,841 and counts.
        if (!(r * r > dx * dx + dy * dy + dz * dz)) continue;
        if (!Qualifies(character)) continue;
        // Clearing first and copying at most size - 1 characters keeps the name terminated;
        // without a unit it stays empty.
        std::memset(respawn->unitName, 0, sizeof respawn->unitName);
        if (unit != nullptr) std::strncpy(respawn->unitName, unit->name, sizeof respawn->unitName - 1);
        respawn->checkpointId = instance->introUniqueID;
        // The respawn record is already filled when the activation runs. A second player arriving
        // at the current checkpoint only gets his respawn point moved and triggers no further
        // activation.
        if (CurrentCheckpointId() != instance->introUniqueID) {
            CHECKPOINT_StateFunction(instance, kCheckpointMessageActivate, 1);
            // The save may have changed what stands here; the state is read again.
            state = StateOf(instance);
            if (state == nullptr) return;
        }
    }
}

uintptr_t CHECKPOINT_StateFunction(Instance* instance, int32_t message, uintptr_t data) {
    CheckpointState* state = StateOf(instance);
    if (state == nullptr) return INSTANCE_DefaultMessage(instance, message, data);
    switch (message) {
    case kCheckpointMessageActivate:
        CHECKPOINT_Save(instance, data == 1);
        return 0;
    case kCheckpointMessageSetRadius:
        // Replaces the radius taken from the object data at birth; Process uses it from its next
        // distance test.
        state->radius = static_cast<int32_t>(data);
        return 0;
    case kCheckpointMessageActivationDone:
        state->stateBits |= 0x2;
        return 0;
    default:
        return state->previousHandler != nullptr ? state->previousHandler(instance, message, data) : 0;
    }
}

void CHECKPOINT_Destroy(Instance* instance) {
    CheckpointState* state = StateOf(instance);
    if (state == nullptr) return;
    // Restored only while the state function is still installed; a handler set by someone else
    // since then is left alone.
    if (instance->messageHandler == &CHECKPOINT_StateFunction) instance->messageHandler = state->previousHandler;
    instance->familyData = nullptr;
    // Comes last because it frees the state, which the lines above still read.
    s_states.erase(&state->data);
}
