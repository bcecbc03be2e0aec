// The jump itself, before the search for a landing place: the launch vector
// of a jump descriptor, the velocity of what the player stands on, the query
// the candidate gathering and scoring read, and a sweep of an arc against
// world collision. Main thread only.
#pragma once
#include <cstdint>

#include "core/containers/dyn_array.h"
#include "core/math/vector.h"
#include "game/player/jump_arc.h"
#include "game/player/player_manager.h"
#include "game/player/player_object_data.h"

struct Instance;
struct MarkupItem;

// A markup item (with one segment, or -1 for all) the search must not land on.
struct JumpExclusion {
    MarkupItem* item = nullptr;
    int32_t segment = -1;
};

// One search's jump: where it starts, how it launches and what it excludes.
struct JumpQuery {
    qel::Vector3 start;
    qel::Vector3 launch;            // the player's frame: x right, y forward, z up
    qel::Vector3 supportVelocity;
    float gravity = kJumpGravity;
    float facingHeading = 0.0f;     // [0, 2*pi)
    float launchYaw = 0.0f;         // radians
    float value32 = 0.0f;           // the descriptor's copies
    float value40 = 0.0f;
    float angle36 = 0.0f;           // radians
    float verticalOffset = 0.0f, backOffset = 0.0f, sideOffset = 0.0f;
    float angle152 = 0.0f;          // radians
    const uint32_t* choiceOptions = nullptr;
    uint16_t descriptorId = 0;
    uint16_t maxTime = 0;
    int8_t bone = 0;
    uint8_t callerByte = 0;
    const JumpDescriptor* descriptor = nullptr;
    uint8_t byte218 = 0;
    qel::DynArray<JumpExclusion> exclusions;
};

// Support speeds up to this count as standing still.
inline constexpr float kJumpStillSupportSpeed = 3.1605f;
// The smallest squared bone speed a mode-2 launch takes over.
inline constexpr float kJumpBoneLaunchSpeed2 = 9.98876f;
// The sweep's ray flags, its step (time units) and how near the arc's end a
// hit may lie and still let it through.
inline constexpr uint32_t kJumpSweepRayFlags = 0x3c11e7;
inline constexpr float kJumpSweepStep = 3.0f;
inline constexpr float kJumpSweepNearEnd = 31.605f;
inline constexpr float kJumpSweepNoHitZ = -1000000.0f;

// The descriptor of an id in the player's object data; null without one.
const JumpDescriptor* JUMP_FindDescriptor(const PlayerObjectData* data, int32_t descriptorId);

// Per-descriptor launch offsets a linked object gives (its data's helper
// table): {ids, offset}.
struct JumpHelperOffset {
    qel::Ref32<int32_t> ids;
    uint32_t idCount;
    float offset[3];
};
static_assert(sizeof(JumpHelperOffset) == 20);
struct JumpHelperTable {
    uint32_t count;
    qel::Ref32<JumpHelperOffset> entries;
};
static_assert(sizeof(JumpHelperTable) == 8);
// The helper table of the player's linked instance. No linked object's data
// carries one yet: null.
const JumpHelperTable* PLAYER_GetLinkedHelperTable(const Player* player);
// The first entry of the table whose ids hold the descriptor id; null
// without a table or a match.
const JumpHelperOffset* JUMP_FindHelperOffset(const JumpHelperTable* table, int32_t descriptorId);
const JumpHelperOffset* JUMP_FindHelperOffset(const Player* player, int32_t descriptorId);

// The launch vector of a descriptor in the player's frame (y backward).
// Mode 1 the first attach record's stored launch, 2 the motion of bone 1
// (when fast enough; a frame time of 0 gives none), 3 the instance's own
// velocity, 5 plus the linked helper's offset. The ballistic adjustment
// joins when the descriptor's air mode is 1. Always true.
bool JUMP_ComputeLaunchVector(Player* player, const JumpDescriptor* descriptor, int32_t descriptorId, int32_t mode,
                              qel::Vector3& out);
// The velocity of what carries the player: zero on another player or below
// the still speed; `shaped` keeps only the object data's share of it.
qel::Vector3& JUMP_GetSupportVelocity(qel::Vector3& out, Player* player, Player::SupportRef* support,
                                      float launchYaw, const qel::Vector3& launch, bool shaped);
// Fills the query: the start by the descriptor's start mode (a mode whose
// item is missing keeps `position`), moved by its offsets and the lead, the
// copies, and the exclusions.
void JUMP_BuildQuery(Player* player, JumpQuery& query, const JumpDescriptor* descriptor, const qel::Vector3& launch,
                     const qel::Vector3& supportVelocity, float launchYaw, const qel::Vector3& position,
                     uint8_t callerByte, int32_t descriptorId);

// The quad frame of a planar markup item, shrunk by `margin` on every side:
// the markup geometry's frame unless a test installs its own builder (null
// puts the markup geometry's back). False for an item without points.
using JumpQuadFrameSource = void (*)(const MarkupItem* item, JumpQuadFrame& out, float margin);
void JUMP_SetQuadFrameSource(JumpQuadFrameSource source);
bool JUMP_GetItemQuadFrame(const MarkupItem* item, JumpQuadFrame& out, float margin);
// The centre of the item's quad (margin 0); false, out untouched, without one.
bool JUMP_ItemQuadCentre(qel::Vector3& out, const MarkupItem* item);

// Rays along the arc (shifted by `offset`) from the instance: true with
// the hit point when something blocks it. A hit on a player blocks only an
// arc ending at or below that player's feet; any other hit only when it lies
// farther than kJumpSweepNearEnd from the arc's end. Unblocked (or a time
// limit of 0): false and (0, 0, -1000000).
bool JUMP_SweepArc(const JumpArc& arc, qel::Vector3& hitOut, Instance* instance, const qel::Vector3& offset);
// The first record's arc restarted at the instance with `velocity` (world
// axes), and its time to target the time at which that arc passes closest to
// the target point (`time` bounds the search; at least one frame).
void JUMP_RefreshAlongRecord(Player* player, const qel::Vector3& velocity, float time);
