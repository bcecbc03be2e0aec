// The partner's creation, control and removal packets on this machine: each
// finds (or makes) the copy of the instance the partner announced, attaches
// the remote controller of its class and records it for a partner joining
// later. A packet whose instance, intro or controller is not here yet waits
// on the retry list (the transport bounds how long).
#include <cmath>

#include "core/debug/debug_channels.h"
#include "data/objects/object_tracker.h"
#include "data/stream/intro_deps_manager.h"
#include "data/stream/level_record.h"
#include "data/stream/stream_unit.h"
#include "instance/birth/instance_birth.h"
#include "instance/birth/instance_kill.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance.h"
#include "instance/record/instance_pool.h"
#include "net/controller_announce_packets.h"
#include "net/creation_packets.h"
#include "net/network_manager.h"
#include "net/network_save_manager.h"
#include "net/packets.h"

InstanceSpawnPacket::ReceiveHandler InstanceSpawnPacket::s_receiveHandler = nullptr;
ChildCreationPacket::ReceiveHandler ChildCreationPacket::s_receiveHandler = nullptr;

NetworkControllerKind NET_RemoteControllerKind(const Instance* instance, bool players) {
    if (players && (instance->flags & kInstanceFlagPlayer) != 0) return NetworkControllerKind::kPlayer;
    const NetworkManager::ControllerTableHooks& hooks = NetworkManager::s_tableHooks;
    return hooks.isEnemy != nullptr && hooks.isEnemy(instance) ? NetworkControllerKind::kAI
                                                               : NetworkControllerKind::kPlain;
}

InstanceNetworkController* NET_AttachRemoteController(Instance* instance, uint16_t networkId, NetworkControllerKind kind,
                                              const char* packet) {
    NetworkManagerPC* net = GetNetworkManager();
    InstanceNetworkController* controller = nullptr;
    if (net != nullptr && instance != nullptr) {
        switch (kind) {
            case NetworkControllerKind::kPlayer: controller = net->CreatePlayerRemoteController(instance, networkId); break;
            case NetworkControllerKind::kAI: controller = net->CreateAIRemoteController(instance, networkId); break;
            default: controller = net->CreateRemoteController(instance, networkId, NetworkControllerKind::kPlain); break;
        }
    }
    if (controller == nullptr) {
        QEL_DPRINTF(g_dcOnlineMP, "%s: no remote controller for network id %u\n", packet,
                    static_cast<unsigned>(networkId));
        return nullptr;
    }
    // The partner drives it now: a local controller it had goes.
    INSTANCE_SetRemoteController(instance, controller);
    return controller;
}

void NET_RecordInstance(uint16_t networkId, uint32_t introUniqueId, bool removed) {
    if (NetworkManagerPC* net = GetNetworkManager()) net->SaveManager().InstanceAdd(networkId, introUniqueId, removed);
}

namespace {

bool HasRemote(const Instance* i) {
    return i->netController != nullptr && i->netController != i->localController;
}

// The stream unit whose level holds the intro (null: none loaded).
const StreamUnit* UnitOfLevel(const LevelRecord* level) {
    for (int32_t slot = 0; slot < kStreamUnitSlotCount; ++slot) {
        const StreamUnit* unit = STREAM_GetUnitSlot(slot);
        if (unit != nullptr && unit->loadState == kStreamUnitLoaded && unit->level == level) return unit;
    }
    return nullptr;
}

// Steps 1 and 2 of an instance creation: the intro in the loaded units, its
// living instance or, failing that, a new introduction with the packet's
// object id. Null: the packet waits. `introduced` tells whether this call made it.
Instance* FindOrIntroduce(uint32_t introUniqueId, int32_t objectId, bool* introduced) {
    *introduced = false;
    LevelRecord* level = nullptr;
    LevelIntro* intro = STREAM_FindIntroInLoadedUnits(static_cast<int32_t>(introUniqueId), &level);
    if (intro == nullptr) return nullptr;
    if (Instance* living = INSTANCE_FindByIntroUniqueID(introUniqueId)) return living;
    const StreamUnit* unit = UnitOfLevel(level);
    if (unit == nullptr) return nullptr;
    intro->objectId = static_cast<uint16_t>(objectId);
    // Made here as the host's copy.
    Instance* made = INSTANCE_Introduce(intro, unit->unitId, 2, false);
    *introduced = made != nullptr;
    return made;
}

}  // namespace

bool CreationPacket::Receive(NetworkPlayer*) {
    NetworkManagerPC* net = GetNetworkManager();
    if (net == nullptr || NetworkId() == 0) return true;
    bool found = false;
    for (Instance* i = INSTANCE_FirstActive(); i != nullptr; i = INSTANCE_NextActive(i)) {
        if (i->object == nullptr || i->object->objectId != ObjectId()) continue;
        // This machine's own character of the same object is not the partner's.
        if (i->localController != nullptr || net->HasPendingController(i)) continue;
        found = true;
        if (HasRemote(i)) continue;
        if (NET_AttachRemoteController(i, NetworkId(), NET_RemoteControllerKind(i, true), kName) == nullptr) continue;
        NET_RecordInstance(NetworkId(), 0, false);
        if ((i->flags & kInstanceFlagPlayer) == 0 || !net->IsHost()) continue;
        // The partner places its own character where the host's copy of it stands.
        WarpPacketPayload warp;
        warp.networkId = NetworkId();
        warp.subPart = 255;
        warp.unitId = i->streamUnitID;
        warp.from = i->position;
        warp.to = i->position;
        warp.rotation = i->rotation;
        net->BroadcastPacket(WarpPacket(warp));
    }
    return found;
}

bool InstanceCreationPacket::Receive(NetworkPlayer*) {
    if (GetNetworkManager() == nullptr || NetworkId() == 0) return true;
    bool introduced = false;
    Instance* instance = FindOrIntroduce(IntroUniqueId(), CreationPacket::ObjectId(), &introduced);
    if (instance == nullptr) return false;
    if (!HasRemote(instance))
        NET_AttachRemoteController(instance, NetworkId(), NET_RemoteControllerKind(instance, false), kName);
    NET_RecordInstance(NetworkId(), IntroUniqueId(), false);
    return true;
}

bool InstanceCreationNoControllerPacket::Receive(NetworkPlayer*) {
    if (GetNetworkManager() == nullptr) return true;
    bool introduced = false;
    Instance* instance = FindOrIntroduce(IntroUniqueId(), CreationPacket::ObjectId(), &introduced);
    if (instance == nullptr) return false;
    if (introduced) NET_RecordInstance(NetworkId(), IntroUniqueId(), false);
    return true;
}

bool InstanceCreationCheckpointPacket::Receive(NetworkPlayer*) {
    if (GetNetworkManager() == nullptr || NetworkId() == 0) return true;
    Instance* instance = INSTANCE_FindByIntroUniqueID(IntroUniqueId());
    if (instance == nullptr) return false;
    if (!HasRemote(instance))
        NET_AttachRemoteController(instance, NetworkId(), NET_RemoteControllerKind(instance, false), kName);
    NET_RecordInstance(NetworkId(), 0, false);
    return true;
}

bool CreateRemoteControllerPacket::Receive(NetworkPlayer*) {
    NetworkManagerPC* net = GetNetworkManager();
    if (net == nullptr || NetworkId() == 0) return true;
    bool found = false;
    for (Instance* i = INSTANCE_FirstActive(); i != nullptr; i = INSTANCE_NextActive(i)) {
        if (i->introUniqueID != IntroUniqueId()) continue;
        // An instance this machine drives (its own character, born from the
        // same intro as the partner's) is not the partner's copy.
        if (i->localController != nullptr || net->HasPendingController(i)) continue;
        found = true;
        if (!HasRemote(i)) NET_AttachRemoteController(i, NetworkId(), NET_RemoteControllerKind(i, true), kName);
    }
    return found;
}

bool InstanceSpawnPacket::Receive(NetworkPlayer*) {
    NetworkManagerPC* net = GetNetworkManager();
    if (net == nullptr) return true;
    InstanceNetworkController* spawner = net->FindNetworkObject(SpawnerId());
    if (spawner == nullptr || spawner->instance == nullptr) {
        QEL_DPRINTF(g_dcOnlineMP, "%s dropped: no spawner under network id %u\n", kName,
                    static_cast<unsigned>(SpawnerId()));
        return true;
    }
    if (!std::isfinite(Position(0)) || !std::isfinite(Position(1)) || !std::isfinite(Position(2))) {
        QEL_DPRINTF(g_dcOnlineMP, "%s dropped: a position that is not a number (network id %u)\n", kName,
                    static_cast<unsigned>(NetworkId()));
        return true;
    }
    if (s_receiveHandler != nullptr) s_receiveHandler(*this, spawner->instance);
    return true;
}

bool ChildCreationPacket::Receive(NetworkPlayer*) {
    NetworkManagerPC* net = GetNetworkManager();
    if (net == nullptr) return true;
    InstanceNetworkController* parent = net->FindNetworkObject(ParentId());
    if (parent == nullptr || parent->instance == nullptr) {
        QEL_DPRINTF(g_dcOnlineMP, "%s dropped: no parent under network id %u\n", kName,
                    static_cast<unsigned>(ParentId()));
        return true;
    }
    if (!std::isfinite(Position(0)) || !std::isfinite(Position(1)) || !std::isfinite(Position(2))) {
        QEL_DPRINTF(g_dcOnlineMP, "%s dropped: a position that is not a number (network id %u)\n", kName,
                    static_cast<unsigned>(NetworkId()));
        return true;
    }
    Instance* child = s_receiveHandler != nullptr ? s_receiveHandler(*this, parent->instance) : nullptr;
    if (child == nullptr) return false;
    NET_AttachRemoteController(child, NetworkId(), NetworkControllerKind::kAI, kName);
    NET_RecordInstance(NetworkId(), 0, false);
    return true;
}

bool InstanceRemovePacket::Receive(NetworkPlayer*) {
    NetworkManagerPC* net = GetNetworkManager();
    if (net == nullptr || NetworkId() == 0) return true;
    InstanceNetworkController* controller = net->FindLocalController(NetworkId());
    if (controller == nullptr) controller = net->FindNetworkObject(NetworkId());
    Instance* instance = controller != nullptr ? controller->instance : nullptr;
    if (instance == nullptr) return false;
    NET_RecordInstance(NetworkId(), 0, true);
    INSTANCE_Kill(instance);
    // Its controllers go with it now, so a second removal of the id waits.
    net->RemoveInstance(instance, false);
    return true;
}
