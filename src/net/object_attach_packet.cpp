#include "net/object_attach_packet.h"

#include <cstring>

#include "core/debug/debug_channels.h"
#include "net/network_manager.h"

ObjectAttachPacket::SectionResolver ObjectAttachPacket::s_sectionResolver = nullptr;
ObjectAttachPacket::ReceiveHandler ObjectAttachPacket::s_receiveHandler = nullptr;
int32_t ObjectAttachPacket::s_ignored = 0;

namespace {

void StoreLittle16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v & 0xFF);
    p[1] = static_cast<uint8_t>(v >> 8);
}
uint16_t LoadLittle16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

bool RefuseAttach(const char* reason) {
    QEL_DPRINTF(g_dcOnlineMP, "ObjectAttachPacket dropped: %s\n", reason);
    return false;
}

}  // namespace

ObjectAttachPacket::ObjectAttachPacket(uint16_t playerId, uint8_t section, uint16_t objectId) {
    StoreLittle16(m_bytes, playerId);
    StoreLittle16(m_bytes + 2, objectId);
    m_bytes[4] = section;
}

uint16_t ObjectAttachPacket::PlayerId() const { return LoadLittle16(m_bytes); }
uint16_t ObjectAttachPacket::ObjectId() const { return LoadLittle16(m_bytes + 2); }

std::unique_ptr<ObjectAttachPacket> ObjectAttachPacket::FromBytes(const uint8_t* bytes, int32_t size) {
    if (bytes == nullptr || size != kSize) return nullptr;
    std::unique_ptr<ObjectAttachPacket> packet(new ObjectAttachPacket());
    std::memcpy(packet->m_bytes, bytes, kSize);
    return packet;
}

bool ObjectAttachPacket::Resolve(Instance** player, Instance** object) const {
    const NetworkManagerPC* net = GetNetworkManager();
    Instance* p = net != nullptr ? net->FindInstance(PlayerId()) : nullptr;
    if (p == nullptr) return RefuseAttach("unknown player");
    Instance* o = nullptr;
    if (Section() == kNoSection)
        o = net->FindInstance(ObjectId());
    else if (net->FindInstance(ObjectId()) != nullptr && s_sectionResolver != nullptr)
        o = s_sectionResolver(ObjectId(), Section());
    if (o == nullptr) return RefuseAttach(Section() == kNoSection ? "unknown object" : "no such section");
    *player = p;
    *object = o;
    return true;
}

void ObjectAttachPacket::Receive() {
    Instance* player = nullptr;
    Instance* object = nullptr;
    if (!Resolve(&player, &object)) {
        ++s_ignored;
        return;
    }
    if (s_receiveHandler != nullptr) s_receiveHandler(player, object);
}
