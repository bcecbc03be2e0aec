// The partner's spears on this machine: a thrown spear is launched from the
// thrower's weapon here as it was there, and its stick, explosion and fade
// follow it by its network id.
#include <cmath>

#include "core/debug/debug_channel.h"
#include "core/debug/debug_channels.h"
#include "game/player/inventory.h"
#include "game/player/player_manager.h"
#include "instance/record/instance.h"
#include "net/gear_packets.h"
#include "net/network_manager.h"
#include "objects/family/projectile_family.h"
#include "objects/small/weapon_fire.h"

namespace {

bool Finite(const qel::Vector4& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(v.w);
}

void ReceiveSpear(const SpearPacket& packet, NetworkPlayer* sender) {
    const NetworkManagerPC* network = GetNetworkManager();
    Instance* thrower = network != nullptr ? network->GetInstanceByNetworkId(packet.ThrowerId(), 255) : nullptr;
    const Player* player = thrower != nullptr ? INSTANCE_GetPlayer(thrower) : nullptr;
    if (player == nullptr || player->m_inventory == nullptr) return;
    // A list outside the inventory's gives no weapon.
    Instance* weapon = player->m_inventory->GetItemInstance(packet.InventoryList(), -1, false);
    if (weapon == nullptr) return;
    // Values that are not numbers would carry NaN into the world.
    if (!Finite(packet.Position()) || !Finite(packet.Direction()) || !Finite(packet.LaunchVector()) ||
        !std::isfinite(packet.Factor())) {
        QEL_DPRINTF(g_dcOnlineMP, "SpearPacket dropped: a value that is not a number (spear %u)\n",
                    static_cast<unsigned>(packet.SpearId()));
        return;
    }
    FireRequest request;
    request.weapon.Set(weapon);
    request.shooter.Set(thrower);
    request.damageScale = packet.Factor();
    request.origin = packet.LaunchVector();
    request.originFromMuzzle = 1;
    PROJECTILE_LaunchFromWeapon(weapon, &request, packet.ObjectId(), packet.BirthParameter(), packet.Position(),
                                &packet, sender);
}

}  // namespace

void PROJECTILE_InstallSpearPacketHandlers() {
    SpearPacket::s_receiveHandler = &ReceiveSpear;
    // An id that names something other than a projectile switches nothing.
    SpearAttachPacket::s_receiveHandler = [](Instance* spear, uint16_t stuckInId, const qel::Vector4& at) {
        if (Finite(at)) PROJECTILE_ReceiveStuckReport(spear, stuckInId, qel::Vector3(at.x, at.y, at.z));
    };
    SpearExplodePacket::s_receiveHandler = [](Instance* spear) {
        if (PROJECTILE_GetRecord(spear) != nullptr) PROJECTILE_Explode(spear, true);
    };
    SpearFadePacket::s_receiveHandler = [](Instance* spear) {
        if (PROJECTILE_GetRecord(spear) != nullptr) PROJECTILE_Fade(spear, true);
    };
}
