#include "frame/join_in_progress.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <zlib.h>

#include "core/containers/keyed_record_list.h"
#include "core/debug/debug_channels.h"
#include "core/shell/shell_services.h"
#include "core/util/time_util.h"
#include "frame/death_reset.h"
#include "frame/level_load.h"
#include "frame/player_intro.h"
#include "frame/unit_intros.h"
#include "data/stream/level_record.h"
#include "data/stream/stream_unit.h"
#include "instance/birth/instance_kill.h"
#include "net/session_state.h"
#include "platform/os/clock.h"
#include "core/tracker/game_tracker.h"
#include "data/objects/object_list.h"
#include "data/objects/object_tracker.h"
#include "data/save/save_buffer.h"
#include "data/save/save_game.h"
#include "game/player/player_slots.h"
#include "net/network_manager.h"
#include "net/packets.h"
#include "net/controller_announce_packets.h"
#include "objects/uber/uber_object.h"
#include "instance/birth/instance_birth.h"

namespace {

// Offsets of the transfer count from the progression record.
constexpr uint32_t kStickyStart = kSaveUsedOffset;                          // the used-size word
constexpr uint32_t kStickySize = kSaveBufferSize - kSaveUsedOffset;         // 43,024 bytes to the end marker
constexpr uint32_t kStickyStaged = kStickyStart - kSaveProgressOffset;      // where it lands in the staging buffer
constexpr uint32_t kStagingSize = kSaveBufferSize;                          // 786,436 bytes
static_assert(kStickySize == 43024);
static_assert(kStickyStaged + kStickySize <= kStagingSize);
// The two players' sections of the progression record trade places on the
// joining machine: the host's first player is its partner there.
constexpr uint32_t kPlayerSectionOffset[2] = {560, 696};
constexpr uint32_t kPlayerSectionSize = 136;
static_assert(kPlayerSectionOffset[1] + kPlayerSectionSize <= kProgressRecordSize);
// The error the watch raises when the partner's buffer is refused: both ready
// waits end on it.
constexpr int32_t kErrorTransferRefused = 2;
// How long the reload from the host's buffer shows its loading frames at least.
constexpr uint64_t kReloadMinimumMs = 3000;

struct Receiver {
    std::vector<uint8_t> staging;
    uint32_t expected = 0;
    bool noResponse = false;
    bool stickyStaged = false;
    // A final chunk that came before this machine's level start is kept here
    // until the start (NET_TakeWaitingTransfer), not on the retry list: the
    // level load between the two empties that list, and the partner would
    // then wait for ever for a buffer it was sent.
    bool recordsWaiting = false;
    bool saveAnswerWaiting = false;
};
Receiver& State() {
    static Receiver receiver;
    return receiver;
}

uint32_t Load32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

void SendChunks(NetworkManagerPC* network, const uint8_t* buffer, uint32_t first, uint32_t size, uint8_t lastPhase) {
    // Nothing to send still ends the phase, with an empty chunk.
    if (size == 0) {
        network->BroadcastPacket(CurrentBufferPacket(first - kSaveProgressOffset, nullptr, 0, lastPhase));
        return;
    }
    for (uint32_t done = 0; done < size;) {
        const uint32_t length = size - done < CurrentBufferPacket::kMaxChunk ? size - done : CurrentBufferPacket::kMaxChunk;
        const bool last = done + length == size;
        network->BroadcastPacket(CurrentBufferPacket(
            first - kSaveProgressOffset + done, buffer + first + done, length, last ? lastPhase : CurrentBufferPacket::kPhaseMore));
        done += length;
    }
}

// Refuses the partner's buffer: nothing of it is applied, and the session
// fails so that neither machine waits for the other for ever.
// What both machines log of a transfer: the CRC-32 of the sticky region
// followed by the records, as sent.
unsigned long TransferCrc(const uint8_t* sticky, const uint8_t* records, uint32_t recordBytes) {
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32(crc, sticky, kStickySize);
    return crc32(crc, records, recordBytes);
}

void Refuse(NetworkManagerPC* network, const char* why) {
    QEL_DPRINTF(g_dcSave, "Join in progress: the partner's save buffer is refused: %s\n", why);
    if (network != nullptr) {
        network->SetErrorState(kErrorTransferRefused);
        // Play cannot go on from a state the two machines do not share.
        network->SetPendingLeave();
    }
    Receiver& r = State();
    r.expected = 0;
    r.noResponse = false;
    r.stickyStaged = false;
}

void ReceiveHeader(const BufferHeaderPacket& packet) {
    NetworkManagerPC* network = GetNetworkManager();
    if (network == nullptr) return;
    Receiver& r = State();
    // The records run from the progression record to at most the end of the
    // record area.
    if (packet.RecordBytes() > kSaveRecordAreaSize - kSaveProgressOffset) {
        Refuse(network, "the announced records do not fit the record area");
        return;
    }
    r.expected = packet.RecordBytes();
    const char* name = packet.LevelName();
    float* record = network->LookupUnitRecord(OBJLIST_FindObjectId(name));
    for (int32_t i = 0; i < 3; ++i) record[i] = packet.UnitRecord(i);
    record[3] = 0.0f;
    if (name[0] != '\0') std::snprintf(gGT.levelName, sizeof gGT.levelName, "%s", name);
    network->SetJoiningInProgress(true);
    if (packet.NoResponse()) r.noResponse = true;
}

// The staged buffer over a copy of the current one, checked whole before any
// of it is used.
bool BuildCandidate(std::vector<uint8_t>& candidate, std::string* why) {
    const Receiver& r = State();
    const uint8_t* current = SAVE_GetCurrentBuffer();
    if (current == nullptr) {
        *why = "there is no save buffer";
        return false;
    }
    candidate.assign(current, current + kSaveBufferSize);
    // The used count (part of the sticky region) must end where the announced
    // records end, or the check would walk this machine's own old records.
    if (Load32(r.staging.data() + kStickyStaged) != kSaveProgressOffset + r.expected) {
        *why = "its used count does not match the announced records";
        return false;
    }
    std::memcpy(candidate.data() + kSaveProgressOffset, r.staging.data(), r.expected);
    std::memcpy(candidate.data() + kStickyStart, r.staging.data() + kStickyStaged, kStickySize);
    return SAVE_CheckBuffer(candidate.data(), candidate.size(), why);
}

// The joining machine plays from the host's state: its level is loaded again
// from the buffer just taken, behind at least three seconds of loading
// frames, and everything comes in again from that buffer.
void ReloadLevelFromBuffer(NetworkManagerPC* network) {
    uint8_t* previous = SAVE_GetCurrentBuffer();
    uint8_t* saved = SAVE_GetCommittedBuffer();
    SAVE_SetCurrentBuffer(saved);
    for (int32_t slot = 0; slot < kStreamUnitSlotCount; ++slot) {
        StreamUnit* unit = STREAM_GetUnitSlot(slot);
        if (unit == nullptr || unit->loadState != kStreamUnitLoaded) continue;
        INSTANCE_RemoveUnitInstances(unit->unitId, false);
        INSTANCE_KillSecondaryUnitInstances(unit);
    }
    SAVE_ReadStickyVariables(saved);
    KeyedRecordList_Reset();
    SessionState_Reset(nullptr);
    for (int32_t slot = 0; slot < kStreamUnitSlotCount; ++slot) {
        StreamUnit* unit = STREAM_GetUnitSlot(slot);
        if (unit == nullptr || unit->loadState != kStreamUnitLoaded || unit->level == nullptr) continue;
        LevelIntro* intros = unit->level->intros.first.Get();
        for (uint32_t i = 0; intros != nullptr && i < unit->level->intros.count; ++i) {
            if ((intros[i].state & kIntroStateHandledCopy) == 0) intros[i].state &= static_cast<uint8_t>(~kIntroStateHandled);
        }
        SAVE_RebufferUnitIntros(saved, unit->unitId);
    }

    char name[sizeof gGT.levelName];
    std::snprintf(name, sizeof name, "%s", gGT.levelName);
    network->SetLoadingFromBuffer(true);
    StreamUnit* level = STREAM_LevelLoadAndInit(name, &gGT);
    network->SetLoadingFromBuffer(false);
    if (level == nullptr) QEL_DPRINTF(g_dcSave, "Join in progress: level %s could not be loaded again\n", name);

    const uint64_t start = qel::GetTimeMilliseconds();
    for (;;) {
        const bool running = GetShellServices().IsRunning();
        const bool busy = running && GetShellServices().ServiceFileSystem();
        if (!running || (!busy && qel::GetTimeMilliseconds() - start >= kReloadMinimumMs)) break;
        qel::SleepMilliseconds(5);
        network->Update();
        GetShellServices().UpdateWhileWaiting(false);
    }

    if (level != nullptr) IntroducePlayerCharacters(level);
    SAVE_IntroducePendingInstances();
    for (int32_t slot = 0; slot < kStreamUnitSlotCount; ++slot) {
        StreamUnit* unit = STREAM_GetUnitSlot(slot);
        if (unit != nullptr && unit->loadState == kStreamUnitLoaded) STREAM_IntroduceUnitInstances(unit, unit->unitId);
    }
    SAVE_SetCurrentBuffer(previous);
}

void ApplyBuffer(NetworkManagerPC* network) {
    Receiver& r = State();
    std::vector<uint8_t> candidate;
    std::string why;
    if (!r.stickyStaged) {
        Refuse(network, "its sticky region never came");
        return;
    }
    if (!BuildCandidate(candidate, &why)) {
        Refuse(network, why.c_str());
        return;
    }
    QEL_DPRINTF(g_dcOnlineMP, "save buffer received %u crc %08lx\n", kStickySize + r.expected,
                TransferCrc(r.staging.data() + kStickyStaged, r.staging.data(), r.expected));
    uint8_t* progress = candidate.data() + kSaveProgressOffset;
    uint8_t swap[kPlayerSectionSize];
    std::memcpy(swap, progress + kPlayerSectionOffset[0], kPlayerSectionSize);
    std::memmove(progress + kPlayerSectionOffset[0], progress + kPlayerSectionOffset[1], kPlayerSectionSize);
    std::memcpy(progress + kPlayerSectionOffset[1], swap, kPlayerSectionSize);
    // Both copies take the host's state; the restore then plays from it.
    for (uint8_t* buffer : {SAVE_GetWorkingBuffer(), SAVE_GetCommittedBuffer()}) {
        if (buffer != nullptr) std::memcpy(buffer + kSaveProgressOffset, progress, kSaveProgressRegionSize);
    }
    SAVE_RestoreGame(true, false);
    QEL_DPRINTF(g_dcSave, "Join in progress: %u bytes of the partner's save buffer taken\n", r.expected);
    ReloadLevelFromBuffer(network);
    network->BroadcastPacket(LevelLoadSyncPacket(1));
    if (!r.noResponse) {
        network->SetLoadingSaveGame(true);
        network->BroadcastPacket(SaveBufferResponsePacket());
    }
    r.expected = 0;
    r.stickyStaged = false;
}

bool ReceiveChunk(const CurrentBufferPacket& packet) {
    NetworkManagerPC* network = GetNetworkManager();
    if (network == nullptr) return true;
    Receiver& r = State();
    const uint64_t end = static_cast<uint64_t>(packet.Offset()) + packet.Length();
    if (end > kStagingSize) {
        Refuse(network, "a chunk lies outside the buffer");
        return true;
    }
    if (r.staging.size() != kStagingSize) r.staging.assign(kStagingSize, 0);
    if (packet.Length() > 0) std::memcpy(r.staging.data() + packet.Offset(), packet.Bytes(), packet.Length());
    if (packet.Phase() == CurrentBufferPacket::kPhaseStickyDone) {
        r.stickyStaged = true;
        // This machine's level load waits for the host's sticky data.
        network->SetExtraDataFlag(true);
    } else if (packet.Phase() == CurrentBufferPacket::kPhaseRecordsDone) {
        // The buffer is taken once this machine has given its own ready
        // signal for the level.
        if (!network->LevelStart()) {
            r.recordsWaiting = true;
            return true;
        }
        if (r.expected != 0) ApplyBuffer(network);
        r.noResponse = false;
    }
    return true;
}

// A chunk straight into the committed save buffer (its offsets counted from
// the progression record, which no chunk may leave); the last one waits for
// this machine's own ready signal and then answers the sender.
bool ReceiveSaveChunk(const SaveBufferPacket& packet) {
    NetworkManagerPC* network = GetNetworkManager();
    uint8_t* committed = SAVE_GetCommittedBuffer();
    if (network == nullptr || committed == nullptr) return true;
    const uint64_t end = static_cast<uint64_t>(packet.Offset()) + packet.Length();
    if (end > kSaveBufferSize - kSaveProgressOffset) {
        QEL_DPRINTF(g_dcSave, "SaveBufferPacket refused: bytes %u-%llu lie outside the save buffer\n",
                    packet.Offset(), static_cast<unsigned long long>(end));
        return true;
    }
    if (packet.Length() > 0) std::memcpy(committed + kSaveProgressOffset + packet.Offset(), packet.Bytes(), packet.Length());
    if (packet.Phase() != SaveBufferPacket::kPhaseMore) {
        // Answered once this machine has reached its level start.
        if (!network->LevelStart()) {
            State().saveAnswerWaiting = true;
            return true;
        }
        network->SetLoadingSaveGame(true);
        network->BroadcastPacket(SaveBufferResponsePacket());
    }
    return true;
}

}  // namespace

void NetworkManager_SendJoinInProgressPackets(NetworkManagerPC* network) {
    if (network == nullptr || !network->IsHost() || !network->HasPartner()) return;
    const uint8_t* saved = SAVE_GetCommittedBuffer();
    if (saved == nullptr) return;
    // The slot this machine plays (the host's is the first) tells which
    // character is the sender's own.
    const int32_t own = PLAYER_GetSlotTable().Get(0)->character;
    for (int32_t slot = 0; slot < 2; ++slot) {
        const int32_t character = PLAYER_GetSlotTable().Get(slot)->character;
        network->BroadcastPacket(CharacterPacket(static_cast<uint16_t>(character), character == own));
    }
    network->DisallowCreationPacketSends();

    // The records from the progression record to the used end; a damaged walk
    // stops where the records stop making sense.
    const uint32_t used = Load32(saved + kSaveUsedOffset) <= kSaveRecordAreaSize ? Load32(saved + kSaveUsedOffset) : 0;
    uint32_t total = 0;
    for (uint32_t offset = kSaveProgressOffset; offset + 4 <= used;) {
        const uint32_t size = SaveRecordSize(saved + offset);
        if (size == 0 || size > used - offset) break;
        total += size;
        offset += size;
    }
    // The host's relocation keeps its main unit's offset under the unit id.
    const StreamUnit* mainUnit = STREAM_GetStreamUnitByName(gGT.levelName);
    const float none[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    const float* record = mainUnit != nullptr ? network->LookupUnitRecord(mainUnit->unitId) : none;
    network->BroadcastPacket(BufferHeaderPacket(gGT.levelName, total, record, false));
    SendChunks(network, saved, kStickyStart, kStickySize, CurrentBufferPacket::kPhaseStickyDone);
    SendChunks(network, saved, kSaveProgressOffset, total, CurrentBufferPacket::kPhaseRecordsDone);
    QEL_DPRINTF(g_dcOnlineMP, "save buffer sent %u crc %08lx\n", kStickySize + total,
                TransferCrc(saved + kStickyStart, saved + kSaveProgressOffset, total));
    network->SetLoadingSaveGame(false);
}

void NET_AnnounceLocalControllers() {
    NetworkManagerPC* network = GetNetworkManager();
    if (network == nullptr) return;
    for (InstanceNetworkController* controller : network->LocalControllers()) {
        Instance* instance = controller->instance;
        if (instance == nullptr) continue;
        const uint16_t id = controller->networkId;
        const bool character = INSTANCE_GetPlayer(instance) != nullptr;
        if (character) {
            const int32_t objectId = instance->object != nullptr ? instance->object->objectId : 0;
            network->BroadcastPacket(CreationPacket(id, objectId));
        } else {
            network->BroadcastPacket(CreateRemoteControllerPacket(id, instance->introUniqueID));
        }
        // The partner's sections take the states this machine's are in.
        if (const UberObjectComposite* composite = GetUberObjectComposite(instance)) {
            for (int32_t s = 0; s < composite->sectionCount && s < kUberObjectMaxSections; ++s) {
                const UberObjectSection* section =
                    GetUberObjectSection(UberObjectComposite::GetSectionInstance(composite, s));
                if (section == nullptr || section->state < 0) continue;
                network->BroadcastPacket(UberObjectEnterStatePacket(
                    id, static_cast<uint8_t>(s), static_cast<int8_t>(section->state), false));
            }
        }
        if (character || INSTANCE_GetClassIndex(instance) == kObjectClassEnemyRow) static_cast<InstanceLocalController*>(controller)->ResetSend();
    }
}

void NET_InstallJoinInProgressHandlers() {
    // One partner at most: the transfer goes to every remote player.
    NetworkManager::s_joinInProgressSender = [](NetworkManagerPC* network, NetworkPlayer*) {
        NetworkManager_SendJoinInProgressPackets(network);
    };
    BufferHeaderPacket::s_receiveHandler = &ReceiveHeader;
    CurrentBufferPacket::s_receiveHandler = &ReceiveChunk;
    SaveBufferPacket::s_receiveHandler = &ReceiveSaveChunk;
    SaveBufferResponsePacket::s_announceControllers = &NET_AnnounceLocalControllers;
}

uint32_t NET_ExpectedBufferBytes() { return State().expected; }

void NET_ResetJoinInProgress() { State() = Receiver{}; }

void NET_TakeWaitingTransfer() {
    NetworkManagerPC* network = GetNetworkManager();
    Receiver& r = State();
    if (network == nullptr || !network->LevelStart()) return;
    if (r.recordsWaiting) {
        r.recordsWaiting = false;
        if (r.expected != 0) ApplyBuffer(network);
        r.noResponse = false;
    }
    if (r.saveAnswerWaiting) {
        r.saveAnswerWaiting = false;
        network->SetLoadingSaveGame(true);
        network->BroadcastPacket(SaveBufferResponsePacket());
    }
}
