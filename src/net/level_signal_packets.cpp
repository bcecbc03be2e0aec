// The partner's level-stream signals and its front end's level choice. Main
// thread only.
#include "core/debug/debug_channels.h"
#include "data/stream/level_record.h"
#include "data/stream/stream_relocation.h"
#include "data/stream/stream_signals.h"
#include "data/stream/stream_unit.h"
#include "instance/record/instance.h"
#include "net/network_manager.h"
#include "net/packet_kinds.h"

bool StreamLevelSignalPacket::Receive(NetworkPlayer*) {
    NetworkManagerPC* network = GetNetworkManager();
    InstanceNetworkController* controller = network != nullptr ? network->FindController(NetworkId()) : nullptr;
    Instance* instance = controller != nullptr ? controller->instance : nullptr;
    if (instance == nullptr) {
        QEL_DPRINTF(g_dcOnlineMP, "StreamLevelSignalPacket dropped: no controller under network id %u\n",
                    static_cast<unsigned>(NetworkId()));
        // An unknown network id ends here with true, unlike a signal not found below, which
        // answers false.
        return true;
    }
    StreamUnit* unit = STREAM_GetStreamUnitWithID(instance->streamUnitID);
    // A missing unit, a unit without its level and an unknown signal id all end as a null signal.
    LevelSignal* signal = unit != nullptr && unit->level != nullptr ? STREAM_FindSignalWithID(unit->level, SignalId()) : nullptr;
    // The partner may have fired it in a unit this machine has not loaded yet.
    if (signal == nullptr) return false;
    INSTANCE_ApplyStreamSignal(instance, unit->level, signal);
    return true;
}

void LevelSelectionPacket::Send(int32_t level, uint8_t selection, int32_t value) {
    NetworkManagerPC* network = GetNetworkManager();
    if (network == nullptr) return;
    network->StoreLevelSelection(level, selection, value);
    // Only the host passes the choice on; a client just stores it, so receiving the host's
    // broadcast does not start another.
    if (network->IsHost()) network->BroadcastPacket(LevelSelectionPacket(level, selection, value));
}

bool LevelSelectionPacket::Receive(NetworkPlayer*) {
    // Reuses Send, so a host that receives the partner's choice both stores and broadcasts it. It
    // runs before the notice, so the manager has been given the new choice when the menu is told.
    Send(Level(), Selection(), Value());
    NET_NotifyOnlineMenu(OnlineMenuNotice::kPartnerLevelChanged);
    return true;
}
