/*
 * Runs the actions of a level's signal records on an instance. Crossed stream signals, water entry
 * or surfacing, and unit switches each find their record in their own way, and all of them end in
 * STREAM_ApplyUnitSignal. That function does the player-only effects first, then the broadcast and
 * the move into a linked unit, then the closing messages, and asks the game notifier last. The
 * only state kept here is the count of applied records.
 */
#include "game/player/player_signals.h"

#include "core/debug/debug_channel.h"
#include "core/debug/debug_channels.h"
#include "core/util/global_byte_vars.h"
#include "data/stream/level_record.h"
#include "data/stream/stream_signals.h"
#include "data/stream/stream_unit.h"
#include "instance/messages/instance_message.h"
#include "instance/record/game_notifier.h"
#include "instance/record/instance.h"
#include "instance/record/instance_pool.h"
#include "instance/record/instance_unit_move.h"
#include "net/network_manager.h"
#include "net/packet_kinds.h"
#include "net/packets.h"
#include "sound/sound_system.h"

namespace {

constexpr int32_t kMessageSignal57 = 57;
constexpr int32_t kMessageSignalPayload = 58;
constexpr int32_t kMessageSignal29 = 29;
constexpr int32_t kMessageSignalNotify = 40;
constexpr uint32_t kObjectNotifiedBySignals = 0x4;   // bit 2 of the object's first flag byte

int32_t s_applied = 0;

bool IsPlayer(const Instance* instance) { return (instance->flags & kInstanceFlagPlayer) != 0; }

// One matching bit of `bits` is enough. Null stands both for no controller and for a controller
// without the bits, so callers can't tell the two apart.
const InstanceNetworkController* ControllerWith(const Instance* instance, uint32_t bits) {
    const InstanceNetworkController* c = INSTANCE_GetNetController(instance);
    return c != nullptr && (c->flags & bits) != 0 ? c : nullptr;
}

// The unit found by id may hold a different level record from the one passed in, so its size
// counts only when the pointers match; otherwise the size is 0.
uint32_t LevelSizeOf(const LevelRecord* level) {
    const StreamUnit* unit = level != nullptr ? STREAM_GetStreamUnitWithID(level->unitId) : nullptr;
    return unit != nullptr && unit->level == level ? unit->levelSize : 0;
}

// The unit is fetched before the signal runs because the signal may move the instance. The
// player's flag therefore lands on the unit whose water was touched, not on the one moved into,
// and it is set even when the level has no such signal.
void ApplyUnitWaterSignal(Instance* instance, bool surface) {
    if (instance == nullptr) return;
    StreamUnit* unit = STREAM_GetStreamUnitWithID(instance->streamUnitID);
    if (unit == nullptr || unit->level == nullptr) return;
    const LevelUnitSignal* signal = surface ? LevelRecord_SurfaceSignal(unit->level, unit->levelSize)
                                            : LevelRecord_EnterSignal(unit->level, unit->levelSize);
    if (signal != nullptr) STREAM_ApplyUnitSignal(instance, unit->level, signal, 0);
    if (IsPlayer(instance)) unit->flags |= surface ? kStreamUnitPlayerSurfaced : kStreamUnitPlayerEnteredWater;
}

}  // namespace

void PLAYER_HandleStreamSignal(Instance* instance, LevelRecord* level, LevelSignal*, int32_t id) {
    if (instance == nullptr) return;
    const LevelUnitSignal* signal = LevelRecord_FindUnitSignal(level, LevelSizeOf(level), id);
    if (signal == nullptr) {
        QEL_DPRINTF(g_dcStream, "signal %d crossed\n", static_cast<int>(id));
        return;
    }
    STREAM_ApplyUnitSignal(instance, level, signal, id);
}

// `word` is only handed on to the notifier. A null instance or record returns 0 and is not
// counted; every other call counts, whether or not the instance is a player.
int32_t STREAM_ApplyUnitSignal(Instance* instance, LevelRecord* level, const LevelUnitSignal* signal, int32_t word) {
    if (instance == nullptr || signal == nullptr) return 0;
    ++s_applied;
    if (IsPlayer(instance)) {
        const int32_t unitId = level != nullptr ? level->unitId : instance->streamUnitID;
        const float fade = static_cast<float>(signal->areaBlendFade);
        // The level's own blend is tried only with the flag set. If that activation reports false,
        // the record's key is used after all, so one of the two is requested for every player
        // signal.
        if ((signal->flags & kUnitSignalOwnAreaBlend) == 0 || !STREAM_ActivateLevelAreaBlend(level, unitId, fade))
            AreaBlend_Activate(signal->areaBlendKey, unitId, fade);
        if (signal->flags & kUnitSignalPostMessage57) INSTANCE_PostMessage(instance, kMessageSignal57, 0);
        if (signal->reverbPreset != -1) SOUND_SetReverb(signal->reverbPreset, signal->reverbValue);
        if (signal->byteVarIndex != 0) SetGlobalByteVar(signal->byteVarIndex, static_cast<uint8_t>(signal->byteVarValue));
        // The message carries the payload's address as an integer, not a copy, so the level data
        // has to stay in place for as long as a receiver reads it.
        if (!signal->payload.IsNull())
            INSTANCE_PostMessage(instance, kMessageSignalPayload, reinterpret_cast<uintptr_t>(signal->payload.Get()));
    }
    if (signal->unitLink != -1) {
        // The broadcast and the move are decided separately. An instance with no controller is
        // moved but not broadcast, a locally controlled one gets both, and one with only the
        // remote bit gets neither here.
        if (const InstanceNetworkController* local = ControllerWith(instance, InstanceNetworkController::kStateLocallyControlled))
            if (NetworkManagerPC* network = GetNetworkManager())
                network->BroadcastPacket(StreamLevelSignalPacket(local->networkId, signal->signalId));
        if (ControllerWith(instance, InstanceNetworkController::kStateRemoteControlled) == nullptr)
            INSTANCE_MoveToSignalUnit(instance, signal);
    }
    // Posted after the move, so the instance may already be in the linked unit by now. The move's
    // result is not checked: these messages and the notifier follow even when it failed.
    if (signal->flags & kUnitSignalPostMessage29) INSTANCE_PostMessage(instance, kMessageSignal29, 0);
    if (signal->notify != 0 && (INSTANCE_GetObjectClassFlags(instance) & kObjectNotifiedBySignals) != 0)
        INSTANCE_PostMessage(instance, kMessageSignalNotify, 0);
    return GetGameNotifier()->OnUnitSignal(instance, level, signal, word);
}

void INSTANCE_ApplySurfaceSignal(Instance* instance) { ApplyUnitWaterSignal(instance, true); }
void INSTANCE_ApplyEnterSignal(Instance* instance) { ApplyUnitWaterSignal(instance, false); }

// True means the instance is in the linked unit on return, including when it was there already and
// nothing had to be done.
bool INSTANCE_MoveToSignalUnit(Instance* instance, const LevelUnitSignal* signal) {
    if (instance == nullptr || signal == nullptr || signal->unitLink == -1) return false;
    if (instance->streamUnitID == signal->unitLink) return true;
    // The move goes through the current unit's entry that leads to the
    // signal's unit; the signal sets its own area blend, so the move's is
    // suppressed.
    const LevelRecord* current = STREAM_GetLevelWithID(instance->streamUnitID);
    const LevelPortal* portals = current != nullptr ? current->portals.first.Get() : nullptr;
    // The link wants the index of the portal, not the unit id. With portals leading to units 7, 9
    // and 15 and a signal linked to 9, the entry is 1.
    for (uint32_t i = 0; portals != nullptr && i < current->portals.count; ++i) {
        if (portals[i].unitId != signal->unitLink) continue;
        StreamUnitLink link;
        link.entry = static_cast<int32_t>(i);
        link.suppressBlend = 1;
        INSTANCE_MoveToStreamUnit(instance, link);
        // Success is judged by reading the unit id again after the move. Only the first portal to
        // that unit is tried; if it fails, the loop ends and the line below is logged.
        if (instance->streamUnitID == signal->unitLink) return true;
        break;
    }
    QEL_DPRINTF(g_dcStream, "signal %d: unit %d is not loaded, instance %u stays in unit %d\n",
                static_cast<int>(signal->signalId), static_cast<int>(signal->unitLink), instance->introUniqueID,
                static_cast<int>(instance->streamUnitID));
    return false;
}

const LevelUnitSignal* STREAM_GetUnitSwitchRecord(const StreamUnit* unit) {
    return unit != nullptr ? LevelRecord_SwitchSignal(unit->level, unit->levelSize) : nullptr;
}

int32_t INSTANCE_EnterUnitLink(Instance* instance, StreamUnit* unit, const LevelUnitSignal* record, int32_t word) {
    if (instance == nullptr || unit == nullptr || record == nullptr) return 0;
    return STREAM_ApplyUnitSignal(instance, unit->level, record, word);
}

// The level argument is ignored; both the record and the level it is applied with come from the
// unit.
void PLAYER_HandleUnitSwitch(Instance* instance, StreamUnit* unit, LevelRecord*) {
    if (const LevelUnitSignal* record = STREAM_GetUnitSwitchRecord(unit)) INSTANCE_EnterUnitLink(instance, unit, record, 0);
}

int32_t STREAM_UnitSignalsApplied() { return s_applied; }
