/*
 * Restarts play after a player's death, from the checkpoint unit when the live save record names
 * one, else from the level. Gameloop::ResetAfterPlayerDeath does it in one blocking call: it stops
 * sound and scripts, removes the loaded units' instances, restores the save, dumps the units not
 * worth keeping, reloads, and introduces players and instances again. In an online session it then
 * waits on a start handshake before telling the players that the level is ready. Two file-level
 * flags let other code ask whether the reset is running and whether it is in that wait.
 */
#include "frame/death_reset.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "core/debug/debug_channels.h"
#include "core/fatal/fatal_error.h"
#include "core/shell/shell_services.h"
#include "core/tracker/game_tracker.h"
#include "core/util/time_util.h"
#include "frame/gameplay_frame.h"
#include "frame/level_load.h"
#include "frame/pause.h"
#include "frame/player_intro.h"
#include "frame/unit_intros.h"
#include "data/objects/stream_objects.h"
#include "data/save/save_buffer.h"
#include "data/save/save_game.h"
#include "data/stream/level_record.h"
#include "data/stream/stream_relocation.h"
#include "data/stream/stream_unit.h"
#include "data/stream/unit_effect_groups.h"
#include "ai/unit_nav_entries.h"
#include "game/player/player_manager.h"
#include "core/containers/keyed_record_list.h"
#include "data/stream/stream_signals.h"
#include "input/input_devices.h"
#include "instance/birth/instance_kill.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance_pool.h"
#include "net/session_state.h"
#include "objects/family/object_class.h"
#include "render/layer/area_blend.h"
#include "render/layer/environment_blend.h"
#include "render/layer/render_layer.h"
#include "render/layer/unit_environment.h"
#include "net/input_action_packet.h"
#include "net/network_manager.h"
#include "platform/os/clock.h"
#include "render/layer/particle_system.h"
#include "script/garbage_collector.h"
#include "script/script_manager.h"
#include "sound/sound_system.h"
#include "sound/sound_triggers.h"
#include "data/stream/stream_state.h"

namespace {
bool s_running = false;
bool s_waitingForGameplayTimer = false;
constexpr int32_t kMessagePlayerLevelReady = 35;
constexpr int32_t kMessagePlayerDeathEnded = 162;   // without data: the death reset of the player
constexpr uint32_t kLevelFlagRestoredFromSaveBit = kLevelFlagRestoredFromSave;

bool HostWithPartner(const NetworkManagerPC* network) {
    return network != nullptr && network->IsInOnlineSession() && network->IsHost() && network->HasPartner();
}

// A unit stays when the current unit's portal to it loads it with the unit,
// or when the restore lists it.
bool KeptThroughReset(StreamUnit* current, const StreamUnit* unit) {
    if (current != nullptr && current->level != nullptr) {
        LevelRecord* level = current->level;
        for (uint32_t i = 0; i < level->portals.count; ++i) {
            const LevelPortal& portal = level->portals.first.Get()[i];
            // Names are compared without regard to case and within the field's size. A portal
            // whose signal lacks the load flag does not settle the matter, because another portal
            // may lead to the same unit.
            if (strncasecmp(portal.unitName, unit->name, sizeof portal.unitName) != 0) continue;
            const LevelSignal* own = STREAM_FindSignalWithID(level, portal.ownSignal);
            if (own != nullptr && (own->flags & kSignalFlagLoadWithUnit) != 0) return true;
        }
    }
    return STREAM_IsUnitInRestoreList(unit->unitId);
}

// The level the reset reloads: the level's own, or the unit of the checkpoint
// the level state restarts at (a restart word without a unit name restarts the
// level).
void DeathResetLevelName(const GameTracker& gt, char* out, size_t size) {
    // Without a live record, with a zero restart word or with an empty unit name, the tracker's
    // level name is used.
    const uint8_t* live = SAVE_GetFixedRecord(nullptr, 0, 0);
    if (live != nullptr && ProfileLoadU32(live, profile::kRestartWord) != 0) {
        // One byte longer than the stored field and zero-filled, so a name that fills the whole
        // field still ends in a terminator.
        char unit[profile::kContinueUnitName.size + 1] = {};
        std::memcpy(unit, live + profile::kContinueUnitName.offset, profile::kContinueUnitName.size);
        if (unit[0] != '\0') {
            std::snprintf(out, size, "%s", unit);
            return;
        }
    }
    std::snprintf(out, size, "%s", gt.levelName);
}

// One pass of a blocking wait: the sleep keeps the loop from spinning, and the shell services go
// on being updated meanwhile.
void WaitStep() {
    qel::SleepMilliseconds(5);
    GetShellServices().UpdateWhileWaiting(true);
}
}  // namespace

// Works in two passes, marking every instance of the unit and then killing the marked ones. The
// second pass tests the mark again, so an instance that joins the unit unmarked during the kills
// is left alone.
void INSTANCE_KillSecondaryUnitInstances(const StreamUnit* unit) {
    if (unit == nullptr) return;
    bool any = false;
    for (Instance* i = INSTANCE_FirstMini(); i != nullptr; i = i->next) {
        if (i->streamUnitID != unit->unitId) continue;
        i->flags |= kInstanceFlagKilled;
        any = true;
    }
    if (!any) return;
    Instance* next = nullptr;
    for (Instance* i = INSTANCE_FirstMini(); i != nullptr; i = next) {
        next = i->next;   // the kill unlinks the record
        if (i->streamUnitID == unit->unitId && (i->flags & kInstanceFlagKilled) != 0) ObjectClass_Kill(i);
    }
}

// Looks at both instance handles of each entry and cancels only objects still in the loading
// state; loaded objects and empty handles are passed over.
void INVENTORY_CancelItemLoads(Inventory* inventory) {
    if (inventory == nullptr) return;
    for (ItemList& list : inventory->lists) {
        for (ItemEntry* entry = list.entries.begin(); entry != list.entries.end(); ++entry) {
            for (const qel::InstanceHandle* handle : {&entry->first, &entry->second}) {
                const Instance* item = handle->Get();
                if (item == nullptr || item->object == nullptr) continue;
                ObjectTrackerEntry* object = STREAM_GetObjectEntry(item->object->objectId);
                if (object != nullptr && object->state == kObjectStateLoading) STREAM_CancelObjectLoad(object);
            }
        }
    }
}

bool PlayerDeathResetRunning() { return s_running; }
bool PlayerDeathResetWaitingForGameplayTimer() { return s_waitingForGameplayTimer; }

void Gameloop::ResetAfterPlayerDeath(GameTracker* tracker) {
    GameTracker& gt = tracker != nullptr ? *tracker : gGT;
    NetworkManagerPC* network = GetNetworkManager();
    if (network != nullptr) {
        network->ClearGameplayTimerWait();
        // The restart waits for a start of its own.
        network->ForgetReceivedStart();
    }
    s_running = true;
    // Taken before the restore and written back before the penalty step, so the new penalty builds
    // on the value at death whatever the restore does to the score.
    uint32_t keptPenalty[PlayerManager::kMaxPlayers] = {};
    for (int32_t i = 0; i < PlayerManager::kMaxPlayers; ++i) {
        if (Player* player = PlayerManager::GetPlayer(i)) keptPenalty[i] = player->m_score.penalty;
    }
    if (network != nullptr) network->ErrorManager().SetSessionActive(false);
    // The byte is 1 during the reset except on a host with a partner, the same case that skips the
    // death penalty at the end; it goes back to 0 for everyone once the reset is nearly done.
    UI_SetDeathResetByte(HostWithPartner(network) ? 0 : 1);
    gt.loadingDisplayMode = 2;
    SOUND_StopAllSounds();
    UI_ResetMessageState();
    if (qel::ScriptManager* scripts = GetScriptManager()) scripts->FinishAllThreads();
    qel::GC_RequestFullCollection(true);
    ClearWeightedRenderQueue();
    ResetUiCounters();
    gt.stateFlags &= ~kStateFlagFrameHold;
    if (network != nullptr) {
        network->m_inGame = 0;
        network->ResetReadyStateAndRetryList();
    }

    // Done before the restore, while the inventories still list the items whose loads were under
    // way at death.
    for (int32_t i = 0; i < PlayerManager::kMaxPlayers; ++i) {
        if (Player* player = PlayerManager::GetPlayer(i)) INVENTORY_CancelItemLoads(player->m_inventory);
    }

    // Everything of the loaded units goes; the restore brings back what the
    // checkpoint saved and the reload introduces the rest again.
    for (int32_t slot = 0; slot < kStreamUnitSlotCount; ++slot) {
        StreamUnit* unit = STREAM_GetUnitSlot(slot);
        if (unit == nullptr || unit->loadState != kStreamUnitLoaded) continue;
        INSTANCE_RemoveUnitInstances(unit->unitId, false);
        INSTANCE_KillSecondaryUnitInstances(unit);
    }
    SAVE_RestoreGame(false, true);
    // Looked up after the restore, so it follows the unit id the tracker holds by then. When that
    // unit is not found, the restore list alone decides which units stay.
    StreamUnit* current = STREAM_GetStreamUnitWithID(gt.currentUnitId);
    for (int32_t slot = 0; slot < kStreamUnitSlotCount; ++slot) {
        StreamUnit* unit = STREAM_GetUnitSlot(slot);
        if (unit == nullptr || unit->loadState != kStreamUnitLoaded) continue;
        // Units that stay skip the dump and are still in the loaded state for the intro reset and
        // the introduction loop below.
        if (!KeptThroughReset(current, unit)) STREAM_DumpUnit(unit, false);
    }
    FX_ResetAll();
    PadshockStopAll(1);
    KeyedRecordList_Reset();
    SessionState_Reset(nullptr);
    GetParticleSystem().Reset();
    ClearDataBlendSlots();
    SOUND_RearmUnitTriggers();
    UI_ResetHudMenu();
    InputActionPacket::SendWhenFlagCleared(false);
    LevelFlow_ClearNamedObjects();
    if (qel::ScriptManager* scripts = GetScriptManager()) scripts->StopAllObjects();

    char name[sizeof gt.levelName];
    // Copied into a local buffer, so the loading screen, the load and the error text share one
    // name even if the tracker's level name changes during the load.
    DeathResetLevelName(gt, name, sizeof name);
    BeginLoadingScreen(name);
    UI_ResetLoadingState();
    for (int32_t slot = 0; slot < kStreamUnitSlotCount; ++slot) {
        StreamUnit* unit = STREAM_GetUnitSlot(slot);
        if (unit == nullptr || unit->loadState != kStreamUnitLoaded || unit->level == nullptr) continue;
        LevelIntro* intros = unit->level->intros.first.Get();
        for (uint32_t i = 0; intros != nullptr && i < unit->level->intros.count; ++i) {
            // Clearing the handled bit lets an intro be introduced again; one that also has the
            // copy bit keeps it. The clearing comes before the rebuffering from the save, so it
            // cannot wipe a state the save puts back.
            if ((intros[i].state & kIntroStateHandledCopy) == 0) intros[i].state &= static_cast<uint8_t>(~kIntroStateHandled);
        }
        SAVE_RebufferUnitIntros(SAVE_GetWorkingBuffer(), unit->unitId);
        UNIT_ResetNavEntries(unit);
        UNIT_ResetEffectGroups(unit);
    }

    StreamUnit* unit = STREAM_LevelLoadAndInit(name, &gt);
    STREAM_ClearRestoring();
    // A missing unit is fatal only while the shell is running. During a shutdown the load may come
    // back empty, and the steps below that need the unit test it for null.
    if (unit == nullptr && GetShellServices().IsRunning()) FatalError("Can't load checkpoint unit %s", name);

    const uint64_t start = qel::GetTimeMilliseconds();
    // Leaves once the file system is idle and the minimum time has passed. If the files finish
    // early, short waits fill the rest of the minimum; if they take longer, the first idle pass
    // ends the loop. A shell that stops running ends it at once in either case.
    for (;;) {
        const bool busy = GetShellServices().ServiceFileSystem();
        if (busy && GetShellServices().IsRunning()) {
            WaitStep();
            continue;
        }
        if (qel::GetTimeMilliseconds() - start >= kDeathResetMinimumMs || !GetShellServices().IsRunning()) break;
        WaitStep();
    }

    // The players go in first, then the pending saved instances, then what each loaded unit
    // introduces itself.
    if (unit != nullptr) {
        _IntroducePlayers(unit);
        STREAM_ApplyLevelSettings(unit->unitId);
        EnvironmentBlend_Reset(GAMELOOP_GetPlayerInstance(0));
        unit->flags |= kStreamUnitLevelUnit;
    }
    SAVE_IntroducePendingInstances();
    // Visits every loaded slot, so the neighbours kept through the reset get their instances back
    // as well as the reloaded unit; their old ones were removed above.
    for (int32_t slot = 0; slot < kStreamUnitSlotCount; ++slot) {
        StreamUnit* loaded = STREAM_GetUnitSlot(slot);
        if (loaded != nullptr && loaded->loadState == kStreamUnitLoaded) STREAM_IntroduceUnitInstances(loaded, loaded->unitId);
    }
    // Read once and reused below, so the handshake, the loading display and the final state
    // request agree even if the session ends during the wait.
    const bool session = network != nullptr && network->IsInOnlineSession();
    if (session) {
        // Both machines start playing again together.
        network->ClearHandshakeFlag();
        s_waitingForGameplayTimer = false;
        // The handshake gets the flag's address, through which it can report the wait to
        // PlayerDeathResetWaitingForGameplayTimer. The flag is cleared on both sides of the call,
        // so it reads false before the wait and after it, however the wait ended.
        GameplayStartHandshakeAndWait(false, "PlayerDeathReset", &s_waitingForGameplayTimer);
        network->SetReceivingSaveBuffers();
        s_waitingForGameplayTimer = false;
        network->ErrorManager().SetSessionActive(false);
    }
    // The unit's own environment at full weight at once.
    if (unit != nullptr) STREAM_ActivateLevelAreaBlend(unit->level, unit->unitId, -1.0f);
    for (int32_t i = 0; i < PlayerManager::kMaxPlayers; ++i) {
        if (Instance* player = GAMELOOP_GetPlayerInstance(i)) {
            // A dead player's death ends before it takes the level back.
            INSTANCE_PostMessage(player, kMessagePlayerDeathEnded, 0);
            INSTANCE_PostMessage(player, kMessagePlayerLevelReady, 0);
        }
    }
    LoadScreenNotify();
    // Only the offline path closes the loading display here; in a session this function leaves it
    // and requests flow state 3 at the end.
    if (!session) {
        QEL_DPRINTF(g_dcStream, "[PlayerDeathReset] closing loading display. not online game and not waiting for cine\n");
        LevelFlow_CloseLoadingDisplay();
    }
    // This function leaves the flag alone until the load and the introductions are over, so the
    // code they run can still see that the level came from a save.
    gt.levelFlags &= ~kLevelFlagRestoredFromSaveBit;
    UI_SetDeathResetByte(0);
    if (!HostWithPartner(network)) {
        QEL_DPRINTF(g_dcStream, "[PlayerDeathReset] Do death penalty\n");
        for (int32_t i = 0; i < PlayerManager::kMaxPlayers; ++i) {
            Player* player = PlayerManager::GetPlayer(i);
            if (player == nullptr) continue;
            // The order counts: the penalty from before the restore goes back first, then grows by
            // its increment, and only then is applied to the player.
            player->m_score.penalty = keptPenalty[i];
            PlayerScore_AddPenaltyIncrement(&player->m_score);
            PlayerScore_ApplyDeathPenalty(&player->m_score, player);
        }
    }
    if (session) LevelFlow_RequestState(3);
    // Cleared last, so PlayerDeathResetRunning answers true through every step above, including
    // the waits.
    s_running = false;
}
