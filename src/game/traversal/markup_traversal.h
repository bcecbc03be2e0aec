// Moving along markup: the markup step that walks an item (and what the walk
// meets on the way, as events), the per-agent room limits the traversal keeps,
// and the probes and steps of hanging, standing and ladder traversal.
#pragma once
#include <cstdint>

#include "core/math/matrix.h"
#include "core/math/vector.h"
#include "game/player/agent_records.h"

class Agent;
class Player;
struct MarkupItem;
struct Instance;

// Every ray of the traversal probes collides with these.
inline constexpr uint32_t kMarkupMoveRayFlags = 0x2c19e7u;

// What the walk met: blocked by the world, an open end reached going forward
// or back, a crossing from the right or left, or a join to another item.
inline constexpr int32_t kMarkupEventBlocked = 1;
inline constexpr int32_t kMarkupEventEndForward = 2;
inline constexpr int32_t kMarkupEventEndBack = 3;
inline constexpr int32_t kMarkupEventCrossRight = 4;
inline constexpr int32_t kMarkupEventCrossLeft = 5;
inline constexpr int32_t kMarkupEventJoin = 6;
inline constexpr int32_t kMarkupStepEventsMax = 10;

struct MarkupStepEvent {
    int32_t kind = 0;
    float distance = 0.0f;            // signed along the travel from the start
    const MarkupItem* item = nullptr; // the item met (the walked item for kinds 1-3)
    float position = 0.0f;            // where on that item: segment plus fraction
    qel::Vector3 point;
    uint32_t itemFlags = 0;
};

// At most ten events, nearest first; further ones are dropped.
struct MarkupStepEvents {
    MarkupStepEvent entries[kMarkupStepEventsMax];
    int32_t count = 0;
};

void MarkupEvents_Clear(MarkupStepEvents* events);
// Inserts in distance order (after equals); false, nothing changed, when full.
bool MarkupEvents_Add(MarkupStepEvents* events, const MarkupStepEvent& event);

// Where a step ended: the item, the position on it, the point there, the unit
// direction of travel and the item's flags.
struct MarkupPosition {
    const MarkupItem* item = nullptr;
    float position = 0.0f;
    qel::Vector4 framePoint;
    qel::Vector4 direction;
    uint32_t flags = 0;
};
void MarkupPosition_Init(MarkupPosition* record, const MarkupItem* item, float position,
                         const qel::Vector4& framePoint, const qel::Vector4& direction);

// Walks `item` from `position` by |travel| (forward along the polyline for
// travel >= 0), collecting events: crossings and joins with items whose flags
// share a bit with `mode` (the edge sweep), rays of the world blocking the walk
// (none ignores `ignore`), and the open end it stops at. Closed items wrap. The
// end of the walk goes to *out. Returns the number of events kept.
int32_t Markup_Step(const MarkupItem* item, float position, float travel, uint32_t mode, MarkupPosition* out,
                    MarkupStepEvents* events, const Instance* ignore);

// The lower z of the item's first and last points (0 without a polyline).
float MarkupItem_LowestEnd(const MarkupItem* item);
// out = (1 - w.x, 1 - w.y, 1 - w.z, 0) * (x - the player's object-data float 2140).
void MarkupMove_ScaledComplement(qel::Vector4* out, const Player* player, const qel::Vector4& weights, float x);

// The probes (flags: 1 world ahead, 4 blocked near, 0x18 an end or join near).
uint32_t MarkupMove_ProbeHang(Agent* agent);
// Standing traversal: 4 blocked, 8 end/crossing on the right, 16 on the left,
// 64 join (handed over near the end); bit 1 the world ahead.
uint32_t MarkupMove_ProbeStep(Agent* agent);
// One rung up (5) or down (6): 0 other directions, 4 at the ends, 2 (up) or
// 1 (down) when the body does not fit at the new place, else 0 after moving.
int32_t LadderMove_ClimbStep(Agent* agent, int32_t direction);
bool MarkupMove_ClimbOffProbe(Agent* agent);
bool MarkupMove_RopeRay(Agent* agent, const Player* player);

// The body's clearance along a move of the instance by `length` (signed, up):
// the length it can go. Tests replace it; null restores the world rays.
using MarkupBodyClearanceQuery = float (*)(const Instance* instance, const qel::Vector3& from, float length);
void MARKUP_SetBodyClearanceQuery(MarkupBodyClearanceQuery query);
float MarkupTraversal_BodyClearance(const Instance* instance, const qel::Vector3& from, float length);
// The rung count of a ladder item: its first segment's length over the
// spacing (0 for a spacing of 0).
int32_t Ladder_RungCount(const Agent* agent, const MarkupItem* item);
