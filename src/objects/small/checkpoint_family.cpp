/*
 * Runs a checkpoint object: it plays idle or activated animations, watches for players inside a
 * radius, and saves when one of them takes it. Init builds a state block per instance and keeps it
 * in a module map, and the other handlers look it up there before doing anything else. Process
 * advances the animation, then scans the players and sends the activate message to the state
 * function, which performs the save. Messages and queries for an instance without such a block
 * fall back to the instance defaults. Destroy unlinks and frees the block, so pointers handed out
 * by the save query end with it.
 */
#include "objects/small/checkpoint_family.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <unordered_map>

#include "anim/anim_component.h"
#include "core/tracker/game_tracker.h"
#include "data/objects/object_definition.h"
#include "data/objects/object_tracker.h"
#include "data/save/profile_record.h"
#include "data/save/save_buffer.h"
#include "data/save/save_game.h"
#include "data/stream/level_record.h"
#include "data/stream/stream_unit.h"
#include "game/combat/health_component.h"
#include "game/player/player_manager.h"
#include "game/player/player_respawn.h"
#include "instance/record/instance.h"
#include "instance/birth/instance_birth.h"
#include "instance/messages/instance_message.h"
#include "game/markup/placed_scripts.h"
#include "instance/record/instance_pool.h"
#include "net/network_save_manager.h"
#include "instance/record/family_data.h"
#include "objects/family/object_anim.h"
#include "objects/family/object_family.h"
#include "objects/family/object_state.h"

namespace {

constexpr int32_t kFirstScriptEvent = 0;
// Player state bits that keep a player from taking a checkpoint (downed,
// lying dead and the moves that must not end in a save).
constexpr uint32_t kPlayerBlockingFlags = 0x348;

// The states this module made, by their family data (an instance of another
// family keeps its own data there).
std::unordered_map<const void*, std::unique_ptr<CheckpointFamilyData>> s_states;

// The family data pointer serves only as a map key and is not dereferenced here, so an instance
// carrying another family's data simply finds nothing and yields null.
CheckpointFamilyData* StateOf(const Instance* instance) {
    if (instance == nullptr || instance->familyData == nullptr) return nullptr;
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
    // The test for at below base comes first because the difference is cast to an unsigned size; a
    // negative one would turn into a huge offset.
    if (at < base || static_cast<size_t>(at - base) + sizeof(CheckpointFamilyRecord) > object->dataSize) return nullptr;
    if (record->tag != kObjectFamilyTag || record->familyId != kObjectFamilyCheckpoint) return nullptr;
    return record;
}

// Gives 0 when there is no live save record, so an id of 0 has to be read as no checkpoint.
uint32_t CurrentCheckpointId() {
    const uint8_t* live = SAVE_GetFixedRecord(nullptr, 0, 0);
    return live != nullptr ? ProfileLoadU32(live, profile::kContinueCheckpointId) : 0;
}

bool IsCheckpointScript(const Instance* instance) {
    return dynamic_cast<qel::NsCheckpointBase*>(instance->scriptObject) != nullptr;
}

// An override value as the 16-bit field it replaces; out-of-range values are
// held at the field's limits.
int32_t OverrideValue(float value) {
    // NaN is the one value unequal to itself. It would pass through the clamp unchanged, and
    // converting it to an integer is undefined, so it becomes 0 here. Otherwise 40000 gives 32767,
    // and 0.5 truncates to 0.
    if (!(value == value)) return 0;
    return static_cast<int32_t>(std::clamp(value, static_cast<float>(INT16_MIN), static_cast<float>(INT16_MAX)));
}

// A result of 0 means not overridden and leaves the field alone, so an override can't set either
// value to zero. It has to run after the record's radius and the default value are stored, or they
// would overwrite it.
void ApplyOverride(const Instance* instance, CheckpointFamilyData& state) {
    const auto* block = static_cast<const IntroOverrides*>(instance->overrides);
    if (block == nullptr || block->kind != kCheckpointOverrideKind) return;
    if (const int32_t radius = OverrideValue(block->payload.value1); radius != 0) state.radius = radius;
    if (const int32_t value2 = OverrideValue(block->payload.value2); value2 != 0) state.value2 = value2;
}

// A player takes a checkpoint only alive and in none of the blocking states.
// A character without a health component counts as alive.
bool Qualifies(const Player& player, const Instance* character) {
    if (character->health != nullptr && character->health->m_health <= 0) return false;
    return (player.m_flags & kPlayerBlockingFlags) == 0;
}

// The family state function: messages come through the forwarder.
uintptr_t CheckpointStateFunction(Instance* instance, ObjStateMessage* message) {
    // Enter and leave end here; passed on, they would reach the default branch of the state
    // function and the shared message handling.
    if (message->id == kObjStateMessageEnter || message->id == kObjStateMessageLeave) return 0;
    return CHECKPOINT_StateFunction(instance, message->id, message->data);
}

}  // namespace

// Does nothing on a second call, or when the object data fails the checks of RecordOf. In the
// latter case no state exists, and Process, queries and messages treat the instance as a stranger.
void CHECKPOINT_Init(Instance* instance, GameTracker*) {
    // Nothing is made for an instance that is being torn down.
    if (instance == nullptr || (instance->flags & kInstanceFlagTearingDown) || StateOf(instance) != nullptr) return;
    const CheckpointFamilyRecord* record = RecordOf(instance);
    if (record == nullptr || instance->familyData != nullptr) return;
    auto owned = std::make_unique<CheckpointFamilyData>();
    CheckpointFamilyData* state = owned.get();
    // The map owns the block and its key is the block's own address, the same pointer stored in
    // familyData below. That equality is what StateOf relies on.
    s_states.emplace(state, std::move(owned));
    CheckpointFamilyData& data = *state;
    data.dataKind = record->kind;
    data.idleAnimation = record->idleAnimation;
    data.activeAnimation = record->activatedAnimation;
    state->settledAnimation = record->settledAnimation;
    state->boneIndex = record->boneIndex;
    INSTANCE_EnsureExtraBlock(instance);
    instance->familyData = &data;
    PHYSOBJ_MarkStateUserData(instance, true);

    // At least one track, section 0 limited to the frames of what it plays.
    if (instance->anim == nullptr) INSTANCE_CreateAnimComponent(instance, instance->animModelIndex);
    INSTANCE_InitAnimTracks(instance, 1);
    // The test for a nonzero id keeps an instance with id 0 from matching the 0 that stands for a
    // missing save record.
    const bool current = CurrentCheckpointId() == instance->introUniqueID && instance->introUniqueID != 0;
    if (current) {
        SAVE_GetGameHost().PlayAnimation(instance, 1, data.activeAnimation);
    } else {
        SAVE_GetGameHost().PlayAnimation(instance, 0, data.idleAnimation);
    }
    // Needs the animation started above, since the frame count is that of the current one. With 30
    // frames the range is 0 to 29; a count of 0 leaves the range as it is.
    if (const int32_t frames = INSTANCE_GetAnimFrameCount(instance, 0); frames > 0)
        INSTANCE_SetAnimTrackFrameRange(instance, 0, 0, frames - 1);
    data.flags = kCheckpointFlagsAtBirth;
    ObjState::ChangeState(instance, &CheckpointStateFunction, 0);
    state->radius = record->radius;
    state->value2 = kCheckpointDefaultValue2;
    state->stateBits = 0;
    state->savedByte = 0;
    ApplyOverride(instance, *state);
    INSTANCE_SetAnimTrackCallback(instance, 0, &PHYSOBJ_AnimEndCallback, reinterpret_cast<uintptr_t>(instance));
    // The script event isn't raised here: Process holds it back until the instance has a
    // checkpoint script object, then raises it once.
    state->firstPending = current;
    // The family table gives the same handlers; an instance set up without
    // the table gets them here.
    instance->messageHandler = &ObjStateForwardMessage;
    instance->queryHandler = &CHECKPOINT_Query;
}

void CHECKPOINT_Process(Instance* instance, GameTracker*) {
    CheckpointFamilyData* state = StateOf(instance);
    if (state == nullptr) return;
    state->levelInfoScript = IsCheckpointScript(instance);
    if (state->firstPending && state->levelInfoScript) {
        qel::RaiseScriptEvent(instance->scriptObject, qel::NsCheckpointBase_Events(), kFirstScriptEvent, 0, nullptr);
        state->firstPending = false;
    }
    // Read once for the whole step: a freeze that arrives during the animation update below takes
    // effect from the next step.
    const bool frozen = (state->flags & kCheckpointFlagFrozen) != 0;
    if (!frozen) {
        // Copies bit 0 into bit 2 and keeps the rest: 0x3 becomes 0x7, and 0x6 becomes 0x2. The
        // bit 2 query thus reports bit 0 as it stood at the last unfrozen step.
        state->stateBits = static_cast<uint8_t>((state->stateBits & ~0x4u) | (state->stateBits & 0x1u) << 2);
        INSTANCE_UpdateAnimation(instance);
        // Looked up again after the call, because the old pointer dangles if the instance's state
        // was destroyed meanwhile. The same is done after each message below.
        state = StateOf(instance);
        if (state == nullptr) return;
    }
    // Handled even while frozen. The flag is cleared after the message, so one animation end is
    // reported once.
    if ((state->flags & kCheckpointFlagAnimEnded) != 0) {
        CHECKPOINT_StateFunction(instance, kCheckpointMessageActivationDone, 0);
        state = StateOf(instance);
        if (state == nullptr) return;
        state->flags &= ~kCheckpointFlagAnimEnded;
    }
    if (frozen) return;

    const StreamUnit* unit = STREAM_GetStreamUnitWithID(instance->streamUnitID);
    const int32_t players = PlayerManager::GetSessionPlayerCount();
    for (int32_t i = 0; i < players; ++i) {
        Player* player = PlayerManager::GetPlayer(i);
        Instance* character = player != nullptr ? player->m_instance : nullptr;
        PlayerRespawnRecord* respawn = PLAYER_GetRespawnRecord(i);
        if (character == nullptr || respawn == nullptr) continue;
        // A player whose respawn record already names this checkpoint is skipped, so standing
        // inside the radius doesn't take it again every step.
        if (respawn->checkpointId == instance->introUniqueID || character->streamUnitID != instance->streamUnitID) continue;
        const float dx = character->position.x - instance->position.x;
        const float dy = character->position.y - instance->position.y;
        const float dz = character->position.z - instance->position.z;
        const float r = static_cast<float>(state->radius);
        // Compares squares to avoid a root, and strictly: with radius 300, an offset of (180, 240,
        // 0) gives 90000 against 90000 and is still outside. A radius of 0 takes nobody, and a NaN
        // distance also skips the player.
        if (!(r * r > dx * dx + dy * dy + dz * dz)) continue;
        // A player who fails here keeps the old respawn record and is tested again on the next
        // step.
        if (!Qualifies(*player, character)) continue;
        // The player's intro finds the unit by this name again: it is kept whole.
        static_assert(sizeof respawn->unitName > sizeof unit->name);
        std::memset(respawn->unitName, 0, sizeof respawn->unitName);
        if (unit != nullptr) std::strncpy(respawn->unitName, unit->name, sizeof respawn->unitName - 1);
        // Written before the activate message, so the save runs with this player's respawn record
        // already pointing here.
        respawn->checkpointId = instance->introUniqueID;
        // If the live save already names this checkpoint, a further player only gets the respawn
        // record updated, with no second save.
        if (CurrentCheckpointId() != instance->introUniqueID) {
            CHECKPOINT_StateFunction(instance, kCheckpointMessageActivate, 1);
            // The save may have changed what stands here; the state is read again.
            state = StateOf(instance);
            if (state == nullptr) return;
        }
    }
}

uintptr_t CHECKPOINT_StateFunction(Instance* instance, int32_t message, uintptr_t data) {
    CheckpointFamilyData* state = StateOf(instance);
    if (state == nullptr) return INSTANCE_DefaultMessage(instance, message, data);
    switch (message) {
    // Only a data value of 1 counts as a full activation; with any other value CHECKPOINT_Save
    // receives false and the network is not told.
    case kCheckpointMessageActivate:
        CHECKPOINT_Save(instance, data == 1);
        // In a session the host confirms each save at a checkpoint to both
        // machines.
        if (data == 1) NET_CheckpointSaved(instance->introUniqueID);
        return 0;
    case kCheckpointMessageSetRadius:
        state->radius = static_cast<int32_t>(data);
        return 0;
    // Sets bit 1, which the activation-done query reads back. The settled animation follows only
    // if the active flag is set.
    case kCheckpointMessageActivationDone:
        state->stateBits |= 0x2;
        if ((state->flags & kCheckpointFamilyActive) != 0)
            SAVE_GetGameHost().PlayAnimation(instance, 1, state->settledAnimation);
        return 0;
    // The freeze is kept twice, in the state's flags, which Process tests, and in the instance's
    // own flags. Both must change together, here and in the unfreeze case.
    case kCheckpointMessageFreeze:
        state->flags |= kCheckpointFlagFrozen;
        instance->flags |= kCheckpointInstanceFrozen;
        return 0;
    case kCheckpointMessageUnfreeze:
        state->flags &= ~kCheckpointFlagFrozen;
        instance->flags &= ~kCheckpointInstanceFrozen;
        return 0;
    case kCheckpointMessageRestore: {
        // A block from a save file: taken only whole.
        const auto* saved = reinterpret_cast<const InstanceScriptData*>(data);
        // The struct size is cast to signed so that a negative saved size fails the test instead
        // of comparing as a huge unsigned number. A rejected block leaves the state untouched.
        if (saved == nullptr || saved->data == nullptr || saved->size < static_cast<int32_t>(sizeof(CheckpointSaveBlock)))
            return 0;
        CheckpointSaveBlock block;
        // Copied out because the saved bytes carry no promise of alignment for the struct.
        std::memcpy(&block, saved->data, sizeof block);
        state->flags = block.flags;
        state->savedByte = block.savedByte;
        return 0;
    }
    default: {
        ObjStateMessage m{message, data};
        OBJSTATE_HandleSharedMessages(instance, &m);
        return 0;
    }
    }
}

uintptr_t CHECKPOINT_Query(Instance* instance, int32_t query) {
    CheckpointFamilyData* state = StateOf(instance);
    if (state == nullptr) return INSTANCE_DefaultQuery(instance, query);
    switch (query) {
    case kCheckpointQueryBoneMatrix:
        // With 10 bones, indices 0 to 9 pass; -1 gives 0. The result points into the instance's
        // live matrices and is not a copy.
        if (instance->boneMatrices == nullptr || state->boneIndex < 0 ||
            state->boneIndex >= INSTANCE_GetBoneCount(instance))
            return 0;
        return reinterpret_cast<uintptr_t>(&instance->boneMatrices[state->boneIndex]);
    case kCheckpointQuerySaveBlock: {
        // The block lives inside the state, so the returned pointer outlasts this call, but the
        // next save query overwrites its contents. It is reset first so that an instance without
        // an animation section reports defaults rather than old values.
        CheckpointSaveBlock& block = state->saveBlock;
        block = CheckpointSaveBlock{};
        block.flags = state->flags;
        if (const AnimSection* section = OBJANIM_FirstSection(instance)) {
            block.animation = static_cast<uint16_t>(section->animIndex);
            // Held to the 16-bit range before the cast, which drops the fraction: 12.7 is stored
            // as 12.
            block.frame = static_cast<uint16_t>(std::clamp(section->currentTime, 0.0f, 65535.0f));
            const AnimTrack* track = instance->anim->processors[0].GetTrack(0);
            const int32_t mode = track != nullptr ? track->playMode : 0;
            // Play mode 0 is stored as 0, 2 as 2 and every other mode as 1; a missing track counts
            // as mode 0.
            block.playState = mode == 0 ? 0u : mode == 2 ? 2u : 1u;
        }
        block.savedByte = state->savedByte;
        state->saveData.size = sizeof block;
        state->saveData.data = reinterpret_cast<const uint8_t*>(&block);
        return reinterpret_cast<uintptr_t>(&state->saveData);
    }
    // Gives the object data only while the checkpoint is neither active nor frozen.
    case kCheckpointQueryObjectData:
        return (state->flags & (kCheckpointFamilyActive | kCheckpointFlagFrozen)) != 0
                   ? 0
                   : reinterpret_cast<uintptr_t>(instance->objectData);
    // Judged by the animation now on the first section, not by the state's flags. Kinds 11 and 12
    // answer 0 whatever is playing.
    case kCheckpointQueryActivated: {
        if (state->dataKind == 11 || state->dataKind == 12) return 0;
        const AnimSection* section = OBJANIM_FirstSection(instance);
        return section != nullptr && section->animIndex == state->activeAnimation ? 1 : 0;
    }
    case kCheckpointQueryWantsSave: return 1;
    case kCheckpointQuery98: return 0;
    // Widened through a signed type first, so a negative value keeps its sign when the caller
    // casts the result back.
    case kCheckpointQueryRadius: return static_cast<uintptr_t>(static_cast<intptr_t>(state->radius));
    case kCheckpointQueryBit2: return (state->stateBits >> 2) & 1u;
    case kCheckpointQueryActivationDone: return (state->stateBits >> 1) & 1u;
    case kCheckpointQueryValue2: return static_cast<uintptr_t>(static_cast<intptr_t>(state->value2));
    default:
        return INSTANCE_DefaultQuery(instance, query);
    }
}

// Gives the save packet code a way to ask whether an instance with a given id exists on this
// machine.
void CHECKPOINT_InstallNetworkHandlers() {
    SaveGamePacket::s_instanceExists = [](uint32_t id) { return INSTANCE_FindByIntroUniqueID(id) != nullptr; };
}

void CHECKPOINT_Destroy(Instance* instance) {
    CheckpointFamilyData* state = StateOf(instance);
    if (state == nullptr) return;
    // Cleared before the erase below frees the block, so the instance never holds a dangling
    // pointer. A second call finds no state and returns early.
    instance->familyData = nullptr;
    PHYSOBJ_MarkStateUserData(instance, false);
    s_states.erase(state);
}
