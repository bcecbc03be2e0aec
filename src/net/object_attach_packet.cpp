/*
 * Carries an attachment from the machine where it happens to the partner's replica. Receiving
 * turns the network ids into instances and passes them to an installed handler.
 */
#include "net/object_attach_packet.h"

#include <cstring>

#include "core/debug/debug_channels.h"
#include "net/network_manager.h"

ObjectAttachPacket::SectionResolver ObjectAttachPacket::s_sectionResolver = nullptr;
ObjectAttachPacket::ReceiveHandler ObjectAttachPacket::s_receiveHandler = nullptr;
int32_t ObjectAttachPacket::s_ignored = 0;

namespace {

bool RefuseAttach(const char* reason) {
    QEL_DPRINTF(g_dcOnlineMP, "ObjectAttachPacket dropped: %s\n", reason);
    return false;
}

}  // namespace

ObjectAttachPacket::ObjectAttachPacket(uint16_t playerId, uint8_t section, uint16_t objectId) : TPacket(kWireId) {
    Record().playerId.Set(playerId);
    Record().objectId.Set(objectId);
    Record().section = section;
}

// The two outputs are written only on success. A section is looked up only after its composite's
// id is found, and a failure there is reported as "no such section" whatever the cause.
bool ObjectAttachPacket::Resolve(Instance** player, Instance** object) const {
    const NetworkManagerPC* net = GetNetworkManager();
    Instance* p = net != nullptr ? net->GetInstanceByNetworkId(PlayerId(), 255) : nullptr;
    // Also covers a missing network manager, which leaves p null, so net can be used below.
    if (p == nullptr) return RefuseAttach("unknown player");
    Instance* o = nullptr;
    if (Section() == kNoSection)
        o = net->GetInstanceByNetworkId(ObjectId(), 255);
    else if (net->GetInstanceByNetworkId(ObjectId(), 255) != nullptr && s_sectionResolver != nullptr)
        o = s_sectionResolver(ObjectId(), Section());
    if (o == nullptr) return RefuseAttach(Section() == kNoSection ? "unknown object" : "no such section");
    *player = p;
    *object = o;
    return true;
}

bool ObjectAttachPacket::Receive(NetworkPlayer*) {
    Instance* player = nullptr;
    Instance* object = nullptr;
    if (!Resolve(&player, &object)) {
        ++s_ignored;
        // Returning true keeps an unresolved packet off the retry list: an attachment arriving
        // before its object is counted and not tried again.
        return true;
    }
    if (s_receiveHandler != nullptr) s_receiveHandler(player, object);
    return true;
}
