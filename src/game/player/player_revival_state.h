// What a player keeps of falls, the dodge, death and revival, and of its free
// motion and co-op events. `Player` derives from it; its members are the
// player's own.
#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "game/player/player_attachments.h"
#include "game/player/player_revive_counter.h"
#include "instance/record/instance_handle.h"

struct PlayerRevivalState {
    // The damage flag word and its damage type word the dodge and the
    // knock-down set.
    uint32_t m_damageFlags = 0;
    int32_t m_damageType = 0;
    // Where the player comes back (zero: unset) and its revive counter.
    qel::Vector4 m_revivePosition;
    ReviveCounter m_reviveCounter;
    uint8_t m_needsRefresh = 0;      // the player's state is refreshed next frame
    uint8_t m_itemFlagRefresh = 0;   // the item flag is refreshed while set
    uint8_t m_itemFlag = 0;          // the item in hand is flagged 0x4 (Player_UpdateItemFlag)
    uint8_t m_jumpByte = 0;
    uint8_t m_dodgeFatalDone = 0;    // this dodge killed already
    int32_t visualRefreshes = 0;     // Player_RefreshVisual's requests
    // The jump record of a computed jump: its launch (x, y, z; y backward),
    // a counter value and its kind; and the jump counters.
    struct JumpRecord {
        qel::Vector4 launch;
        float counter = 0.0f;
        uint8_t kind = 0;
    } m_jumpRecord;
    int32_t m_jumpCounters[3] = {};
    int16_t m_jumpCounter16 = 0;
    // Co-op: waiting dead, the revive marker's place and instance, the proxy
    // prim of the body part a partner can stand on, the three revival bytes
    // and the intro a lone player respawns at.
    uint8_t m_deadWaiting = 0;
    qel::Vector4 m_reviveMarkerPosition;
    qel::InstanceHandle m_reviveMarker;
    int32_t m_bodyPartPrim = -1;
    uint8_t m_reviveBytes[3] = {};
    uint32_t m_respawnIntroID = 0;
    // The engaged ball and push-pull object with their proxies (live while
    // attached).
    BallRollAttachment m_ballRoll;
    PushPullAttachment m_pushPull;
    // Free motion: the swing, proxy or support velocity in the player's axes,
    // the launch's heading, velocity (x, speed, z, w), mode and yaw, and the
    // air-attach target.
    qel::Vector4 m_localSwingVelocity;
    float m_launchHeading = 0.0f;
    qel::Vector4 m_launchVelocity;
    // The lead time of the jump the last search committed (its descriptor's
    // landing value).
    float m_launchTime = 0.0f;
    int32_t m_launchMode = 0;
    float m_launchYaw = 0.0f;
    float m_launchAngle = 0.0f;   // the animation graph's launch-angle parameter (radians, -pi..pi)
    qel::Vector4 m_airAttachPosition, m_airAttachDirection;
    // What the player's script object and the HUD were told (counted until
    // their scripts bind the events): downed, dead, respawn and revive.
    struct CoopEvents {
        int32_t downed = 0, dead = 0, respawn = 0, lastRespawnValue = 0;
    } coopEvents;
};
