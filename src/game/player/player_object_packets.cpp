/*
 * Connects two kinds of network packet to the player they concern.
 * PLAYER_InstallObjectPacketHandlers stores both handlers in static members of the packet classes,
 * which have neither of them before that call. One turns an engage packet into Engage or
 * ClearEngagement on the player's PlayerEngagement, the other hands an animation event and its
 * flags to TriggerAnimEvent. Both look the player up from the instance on each call, so no player
 * pointer is kept between packets.
 */
#include "game/player/player_object_packets.h"

#include <cmath>

#include "core/debug/debug_channel.h"
#include "core/debug/debug_channels.h"
#include "game/player/engage_interaction.h"
#include "game/player/player_components.h"
#include "game/player/player_manager.h"
#include "game/player/player_utilities.h"
#include "instance/record/instance.h"
#include "net/object_packets.h"
#include "net/packets.h"

bool PLAYER_ReceiveEngage(const ObjectEngagePacket& packet, Instance* playerInstance, Instance* object,
                          Instance* second) {
    Player* player = INSTANCE_GetPlayer(playerInstance);
    PlayerEngagement* engagement = player != nullptr ? player->m_engagement : nullptr;
    if (object == nullptr) {
        if (engagement != nullptr) engagement->ClearEngagement();
        return true;
    }
    const EngagementPointList points = ENGAGE_GetPointList(object);
    if (points.count == 0) return false;
    const qel::Vector3 at = packet.Position();
    // The index and position are the partner's: one past the object's list
    // or not a number engages nothing.
    if (packet.Point() >= points.count || !std::isfinite(at.x) || !std::isfinite(at.y) || !std::isfinite(at.z)) {
        QEL_DPRINTF(g_dcOnlineMP, "ObjectEngagePacket refused: engage point %u of %u\n",
                    static_cast<unsigned>(packet.Point()), static_cast<unsigned>(points.count));
        // True although nothing was engaged: false is kept for an object whose point list is still
        // empty.
        return true;
    }
    engagement->Engage(object, qel::Vector4(at.x, at.y, at.z, 0.0f), &points.points[packet.Point()], second);
    return true;
}

void PLAYER_InstallObjectPacketHandlers() {
    ObjectEngagePacket::s_receiveHandler = &PLAYER_ReceiveEngage;
    PlayerFXPacket::s_receiveHandler = [](Instance* instance, uint8_t event, uint16_t flags) {
        if (Player* player = INSTANCE_GetPlayer(instance)) player->TriggerAnimEvent(event, flags, 0);
    };
}
