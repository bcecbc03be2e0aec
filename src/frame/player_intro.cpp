#include "frame/player_intro.h"

#include <strings.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "core/debug/debug_channels.h"
#include "core/fatal/fatal_error.h"
#include "core/shell/shell_services.h"
#include "frame/join_in_progress.h"
#include "frame/level_load.h"
#include "data/objects/object_definition.h"
#include "data/objects/object_list.h"
#include "data/objects/stream_objects.h"
#include "data/res/resolve_section.h"
#include "data/save/profile_record.h"
#include "data/save/save_buffer.h"
#include "data/stream/level_record.h"
#include "data/stream/stream_unit.h"
#include "game/combat/health_component.h"
#include "game/player/player_manager.h"
#include "game/player/player_respawn.h"
#include "game/player/player_slots.h"
#include "instance/record/instance.h"
#include "instance/birth/instance_birth.h"
#include "net/network_manager.h"
#include "net/script_net_natives.h"
#include "platform/os/clock.h"
#include "script/core_base.h"

namespace {

// The intro each player's character was introduced from: a copy of its player
// start with the character's object, kept here because the instance refers to
// it for as long as it lives.
LevelIntro s_playerIntros[PlayerManager::kMaxPlayers];

bool Running() { return GetShellServices().IsRunning(); }

// Asks for a character object that is not loaded yet and waits for it.
bool EnsureObjectLoaded(int32_t objectId) {
    if (INSTANCE_GetLoadedObject(objectId) != nullptr) return true;
    if (STREAM_RequestObjectEntry(objectId) == nullptr) return false;
    while (INSTANCE_GetLoadedObject(objectId) == nullptr && Running()) {
        if (!GetShellServices().ServiceFileSystem()) break;
        qel::SleepMilliseconds(5);
        GetShellServices().UpdateWhileWaiting(false);
    }
    return INSTANCE_GetLoadedObject(objectId) != nullptr;
}

// The next player start of the level that is not used yet, or null.
LevelIntro* NextUnusedStart(LevelRecord* level, LevelIntro** first) {
    LevelIntro* intros = level->intros.first.Get();
    for (uint32_t i = 0; intros != nullptr && i < level->intros.count; ++i) {
        if (!STREAM_IsPlayerStartIntro(&intros[i])) continue;
        if (*first == nullptr) *first = &intros[i];
        if ((intros[i].state & kIntroStateHandled) == 0) return &intros[i];
    }
    return nullptr;
}

void MarkPlayerStartsUsed() {
    for (int32_t slot = 0; slot < kStreamUnitSlotCount; ++slot) {
        StreamUnit* unit = STREAM_GetUnitSlot(slot);
        if (unit == nullptr || unit->loadState != kStreamUnitLoaded || unit->level == nullptr) continue;
        LevelIntro* intros = unit->level->intros.first.Get();
        for (uint32_t i = 0; intros != nullptr && i < unit->level->intros.count; ++i) {
            if (STREAM_IsPlayerStartIntro(&intros[i])) intros[i].state |= kIntroStateHandled;
        }
    }
}

// Where a player comes back in a unit: player 0's respawn record when it names
// a checkpoint of this unit, else the checkpoint the level state continues
// from when that stands in this unit; 0 for none. Both carry the unit's name,
// so a checkpoint of another level never places anyone here.
uint32_t RequestedCheckpoint(const StreamUnit* unit) {
    const PlayerRespawnRecord* respawn = PLAYER_GetRespawnRecord(0);
    if (respawn != nullptr && respawn->checkpointId != 0 && strcasecmp(respawn->unitName, unit->name) == 0)
        return respawn->checkpointId;
    const uint8_t* live = SAVE_GetFirstLiveProfile();
    if (live == nullptr) return 0;
    char name[profile::kContinueUnitName.size + 1] = {};
    std::memcpy(name, live + profile::kContinueUnitName.offset, profile::kContinueUnitName.size);
    return strcasecmp(name, unit->name) == 0 ? ProfileLoadU32(live, profile::kContinueCheckpointId) : 0;
}

// The unit's checkpoint marker with that intro unique id: an intro of the
// "checkpoint" or "invis_checkpoint" object.
const LevelIntro* FindCheckpointMarker(const LevelRecord* level, uint32_t id) {
    if (id == 0) return nullptr;
    const int32_t visible = OBJLIST_FindObjectId("checkpoint");
    const int32_t invisible = OBJLIST_FindObjectId("invis_checkpoint");
    const LevelIntro* intros = level->intros.first.Get();
    for (uint32_t i = 0; intros != nullptr && i < level->intros.count; ++i) {
        const LevelIntro& intro = intros[i];
        if (static_cast<uint32_t>(intro.uniqueId) != id || intro.objectId == 0) continue;
        if (intro.objectId == visible || intro.objectId == invisible) return &intro;
    }
    return nullptr;
}

// Players side by side at a checkpoint: slot n stands n spacings along the
// marker's own x axis, so two characters never start inside each other.
constexpr float kCheckpointSlotSpacing = 100.0f;

void PlaceAtCheckpoint(LevelIntro& intro, const LevelIntro& marker, int32_t index) {
    const float along = kCheckpointSlotSpacing * static_cast<float>(index);
    const float yaw = marker.rotation[2];
    const float target[3] = {marker.position[0] + along * std::cos(yaw), marker.position[1] + along * std::sin(yaw),
                             marker.position[2]};
    for (int axis = 0; axis < 3; ++axis) {
        intro.position2[axis] += target[axis] - intro.position[axis];
        intro.position[axis] = target[axis];
    }
    std::memcpy(intro.rotation, marker.rotation, sizeof intro.rotation);
}

// A level without a player start whose intros name an object that could not
// be read has lost its start with that object: it cannot be played, as
// without its main unit.
void EndOnUnreadableStartObject(const StreamUnit* unit) {
    const LevelIntro* intros = unit->level->intros.first.Get();
    for (uint32_t i = 0; intros != nullptr && i < unit->level->intros.count; ++i) {
        const int32_t id = intros[i].objectId;
        if (id == 0 || INSTANCE_GetLoadedObject(id) != nullptr) continue;
        const char* name = OBJLIST_GetTextName(id);
        if (name == nullptr) continue;
        FatalError("Can't load level %s: %s%s.res is missing or damaged", unit->name, GetResolveDataRoot(), name);
    }
}

Instance* IntroducePlayer(int32_t index, StreamUnit* unit) {
    LevelIntro* first = nullptr;
    LevelIntro* start = NextUnusedStart(unit->level, &first);
    if (start == nullptr && first == nullptr) {
        if (GetShellServices().IsRunning()) EndOnUnreadableStartObject(unit);
        QEL_DPRINTF(g_dcStream, "_IntroducePlayers: no player start in %s for player %d\n", unit->name, index);
        return nullptr;
    }
    LevelIntro& intro = s_playerIntros[index];
    if (start != nullptr) {
        // The start's own record, so its name and options come along; what
        // would tie the character to the start's spline or waits is left out.
        intro = *start;
        intro.spline = qel::Ref32<void>();
        intro.dependencyCount = 0;
        intro.dependencies = qel::Ref32<LevelIntroDependency>();
        // The copy outlives the start's unit: it names none of its cues.
        intro.cueCount = 0;
        intro.cues = qel::Ref32<LevelIntroCueEntry>();
    } else {
        // Every start is taken: a fresh record at the first one's place.
        intro = LevelIntro{};
        std::memcpy(intro.rotation, first->rotation, sizeof intro.rotation);
        std::memcpy(intro.position, first->position, sizeof intro.position);
        std::memcpy(intro.position2, first->position2, sizeof intro.position2);
        intro.initialAnim = 0xFFFF;
        intro.objectId = first->objectId;
        intro.uniqueId = static_cast<int32_t>(INSTANCE_NextSpawnedUniqueID());
    }
    intro.state = 0;
    intro.options2 = 0;
    const uint32_t checkpoint = RequestedCheckpoint(unit);
    if (const LevelIntro* marker = FindCheckpointMarker(unit->level, checkpoint)) {
        PlaceAtCheckpoint(intro, *marker, index);
        QEL_DPRINTF(g_dcStream, "_IntroducePlayers: player %d comes back at checkpoint %u in %s\n", index, checkpoint,
                    unit->name);
    }
    // The slot's own character, else the level's default: the object it
    // placed at the start.
    const PlayerSlot* slot = PLAYER_GetSlotTable().Get(index);
    const int32_t character = slot != nullptr ? slot->character : -1;
    if (character > 0 && character <= 0xFFFF && character != intro.objectId) {
        if (EnsureObjectLoaded(character)) {
            intro.objectId = static_cast<uint16_t>(character);
        } else {
            QEL_DPRINTF(g_dcStream, "_IntroducePlayers: character object %d of player %d is not loaded\n", character,
                        index);
        }
    }
    Instance* instance = INSTANCE_Introduce(&intro, unit->unitId, 0, false);
    if (start != nullptr) start->state |= kIntroStateHandled;
    if (instance == nullptr) {
        QEL_DPRINTF(g_dcStream, "_IntroducePlayers: player %d could not be introduced in %s\n", index, unit->name);
        return nullptr;
    }
    QEL_DPRINTF(g_dcStream, "_IntroducePlayers: player %d placed at intro %d in %s\n", index, intro.uniqueId,
                unit->name);
    return instance;
}

}  // namespace

bool STREAM_IsPlayerStartIntro(const LevelIntro* intro) {
    if (intro == nullptr || intro->objectId == 0) return false;
    const ObjectTrackerEntry* object = INSTANCE_GetLoadedObject(intro->objectId);
    const auto* def = object != nullptr ? static_cast<const ObjectDefinition*>(object->objectData) : nullptr;
    const ObjectDefinitionBlock* block = def != nullptr ? def->block.Get() : nullptr;
    return block != nullptr && (block->flags & kObjectClassPlayer) != 0;
}

namespace {

constexpr uint32_t kReadyWaitSleepMs = 5;
constexpr int32_t kAchievementPlayedTogether = 2;

// The ready handshake of a session: this machine counts itself ready, tells
// its partner (unless the join-in-progress transfer carries the signal), the
// host sends the scripts' seed, and both wait until every player is ready.
// False when this machine introduces no players: the wait ended on an error
// or the game stopped, or the players come from the transferred save buffer.
bool SynchronisePlayers(NetworkManagerPC* network) {
    if (network == nullptr || !network->IsLoggedOn() || !(network->IsInLobby() || network->IsInOnlineSession()))
        return true;
    const bool host = network->IsHost();
    network->AddReadyPlayer();
    const bool transferSignals =
        host ? network->GetLoadingSaveGame() || network->IsJoiningInProgress() : network->IsJoiningInProgress();
    if (!transferSignals) network->BroadcastPacket(LevelLoadSyncPacket(1));
    // Both machines draw the scripts' random numbers from the same seed.
    if (host) qel::SendScriptRandomSeed();
    network->Update();
    network->SetLevelStart(true);
    // A transfer that ended before the start is taken now.
    NET_TakeWaitingTransfer();
    // The host of a running game sends its save buffer to the partner who
    // joined; both then wait until the partner has taken it.
    if (host && (network->GetLoadingSaveGame() || network->IsJoiningInProgress()) && network->HasPartner())
        network->SendJoinInProgressPackets(network->GetRemotePlayer(0));

    NET_SetWaitingForPlayers(false);
    if (!network->AreAllPlayersReady()) {
        while (network->OnlineStatusCode() == 0) {
            if (network->ErrorState() != 0) {
                QEL_DPRINTF(g_dcStream, "_IntroducePlayers: the session failed while waiting for players\n");
                return false;
            }
            // A game told to quit while it waits stops here rather than
            // waiting for a partner for ever.
            if (!Running()) return false;
            NET_SetWaitingForPlayers(true);
            network->Update();
            qel::SleepMilliseconds(kReadyWaitSleepMs);
            GetShellServices().UpdateWhileWaiting(false);
            LevelFlow_RaiseLoadScreenEvent();
            if (network->AreAllPlayersReady()) break;
        }
    }
    const bool fromTransfer = host ? network->GetLoadingSaveGame() : network->IsJoiningInProgress();
    return !fromTransfer;
}

// In a session the first local player's character is driven from here: the
// host plays slot 0, the joining machine slot 1.
bool IsLocalSlot(const NetworkManagerPC* network, int32_t index) { return index == (network->IsHost() ? 0 : 1); }

// The session side of a player just introduced: this machine's character gets
// its local controller and tells the partner its health; the partner's gets
// its controller with the partner's creation packet.
void TakeControl(NetworkManagerPC* network, int32_t index, Player* player, Instance* instance) {
    if (!IsLocalSlot(network, index)) {
        player->m_inputSlot = -1;
        return;
    }
    // A character the partner drove before becomes this machine's.
    network->RemoveInstance(instance, false);
    instance->netController = nullptr;
    ControllerCreationData creation;
    creation.introUniqueId = instance->introUniqueID;
    creation.objectId = instance->object != nullptr ? instance->object->objectId : 0;
    instance->localController = network->CreatePlayerLocalController(instance, creation);
    if (instance->health != nullptr) instance->health->SendHealthSetPacket();
    const PlayerSlot* slot = PLAYER_GetSlotTable().Get(index);
    player->m_inputSlot = slot != nullptr ? slot->pad : 0;
}

}  // namespace

void _IntroducePlayers(StreamUnit* unit) {
    if (unit == nullptr || unit->level == nullptr) return;
    NetworkManagerPC* network = GetNetworkManager();
    if (!SynchronisePlayers(network)) return;
    IntroducePlayerCharacters(unit);
}

void IntroducePlayerCharacters(StreamUnit* unit) {
    if (unit == nullptr || unit->level == nullptr) return;
    NetworkManagerPC* network = GetNetworkManager();
    const bool session = network != nullptr && network->IsInOnlineSession();

    PlayerManager* manager = PlayerManager::Get();
    if (manager == nullptr) return;
    const int32_t players = session ? kSessionPlayerCount : kOfflinePlayerCount;
    if (manager->LocalPlayerCount() < players && !session) manager->SetLocalPlayerCount(players);
    // Each player place without a character gets one; the character's set-up
    // makes its player.
    for (int32_t i = 0; i < players; ++i) {
        const Player* existing = PlayerManager::GetPlayer(i);
        if (existing != nullptr && existing->m_instance != nullptr) continue;   // one character per player
        Instance* instance = IntroducePlayer(i, unit);
        Player* player = INSTANCE_GetPlayer(instance);
        if (player == nullptr) continue;
        // Each local player reads its own place's controller.
        player->m_inputSlot = i;
        if (session) TakeControl(network, i, player, instance);
    }

    // Every player can target every other one.
    int32_t present = 0;
    for (int32_t i = 0; i < PlayerManager::GetSessionPlayerCount(); ++i) {
        Player* player = PlayerManager::GetPlayer(i);
        Instance* own = player != nullptr ? player->m_instance : nullptr;
        if (own == nullptr) continue;
        ++present;
        for (int32_t j = 0; j < PlayerManager::GetSessionPlayerCount(); ++j) {
            Player* other = j != i ? PlayerManager::GetPlayer(j) : nullptr;
            if (other != nullptr && other->m_instance != nullptr && player->m_pointLists != nullptr)
                player->m_pointLists->AddInstance(other->m_instance);
        }
    }
    if (session && present >= kSessionPlayerCount) {
        for (int32_t i = 0; i < PlayerManager::GetSessionPlayerCount(); ++i)
            if (Player* player = PlayerManager::GetPlayer(i)) ACHIEVEMENT_GiveAchievement(player->m_instance, kAchievementPlayedTogether);
    }
    MarkPlayerStartsUsed();
}
