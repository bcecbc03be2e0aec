#include "core/debug/debug_channels.h"
#include "data/objects/object_tracker.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance.h"
#include "net/network_manager.h"
#include "net/packets.h"

bool CreationPacket::Receive(NetworkPlayer*) {
    if (Id() != kWireId) return true;
    NetworkManagerPC* net = GetNetworkManager();
    if (net == nullptr || NetworkId() == 0) return true;
    bool found = false;
    for (Instance* i = INSTANCE_FirstActive(); i != nullptr; i = i->next) {
        if (i->object == nullptr || i->object->objectId != ObjectId()) continue;
        // This machine's own character of the same object is not the partner's.
        if (i->localController != nullptr || net->HasPendingController(i)) continue;
        found = true;
        if (i->netController != nullptr && !i->netController->IsObjectEntry()) continue;
        const NetworkManager::ControllerTableHooks& hooks = NetworkManager::s_tableHooks;
        const NetworkControllerKind kind = (i->flags & kInstanceFlagPlayer) != 0 ? NetworkControllerKind::kPlayer
                                           : hooks.isEnemy != nullptr && hooks.isEnemy(i) ? NetworkControllerKind::kAI
                                                                                          : NetworkControllerKind::kPlain;
        if (net->CreateRemoteController(i, NetworkId(), kind) == nullptr)
            QEL_DPRINTF(g_dcOnlineMP, "CreationPacket: no remote controller for network id %u\n",
                        static_cast<unsigned>(NetworkId()));
    }
    return found;
}
