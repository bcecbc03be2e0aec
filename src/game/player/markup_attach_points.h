// Where on a markup item a player attaches, and the hand-match records the
// attach animations are chosen by. The Player's own attach and alignment
// steps (AttachToMarkupSegment, SetNextAnimAlignment, ...) live on Player.
#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct MarkupItem;
struct Instance;
struct Player;
struct MarkupAttachRecord;
struct AnimTrackRequest;
struct JumpDescriptor;
class AnimProcessor;

// The point at `position` along the item: vertex i plus the fraction toward
// vertex i + 1, vertex n (the segment count) only exactly at n, placed in the
// world when the item rides on an owner. False, `out` untouched, for
// positions below 0, past n, or for an item without a polyline.
bool Markup_GetAttachPoint(const MarkupItem* item, float position, qel::Vector3& out);

// Four points of the hands and feet an attach animation ends on, and the
// words that go with them (the second is the facing direction).
struct HandMatchRecord {
    qel::Vector4 points[4];
    qel::Vector4 directions[2];
};
static_assert(sizeof(HandMatchRecord) == 96);

// out's points = the record's minus `point`; its words are copied.
void HandMatchRecord_MakeRelative(HandMatchRecord& out, const HandMatchRecord& record, const qel::Vector3& point);
// The sum over the four points of the squared distance (x, y, z) between them.
float HandMatchRecord_Distance(const HandMatchRecord& a, const HandMatchRecord& b);

// The attach point by the item's kind (Player::GetMarkupAttachPoint);
// `point` itself without a player.
qel::Vector3& PLAYER_AttachPointByKind(qel::Vector3& out, const Player* player, int32_t segment,
                                       const qel::Vector3& point, const MarkupItem* item,
                                       const qel::Vector3& direction);
// out = point + (0, a, b): the object data's first (A) or second (B) pair of
// attach-point offsets; `point` without the player's object data.
qel::Vector3& PLAYER_OffsetAttachPointA(qel::Vector3& out, const Instance* instance, int32_t index,
                                        const qel::Vector3& point, const MarkupItem* item,
                                        const qel::Vector3& direction);
qel::Vector3& PLAYER_OffsetAttachPointB(qel::Vector3& out, const Instance* instance, int32_t index,
                                        const qel::Vector3& point, const MarkupItem* item,
                                        const qel::Vector3& direction);

// The launch animation: with a mirrored processor (flag bit 0x20) and an
// item whose markup tuning has flag bit 0, either of the object data's two
// exchange animations becomes the other; any other id stays.
int32_t JUMP_LaunchAnimation(const Player* player, const MarkupItem* item, const AnimProcessor* processor,
                             int32_t animation);
// The root motion the request (playing `animation` when it is 0 or more)
// makes up to track time `time` x 100, taken as that share of its whole root
// translation; zero without an animation.
qel::Vector3& JUMP_LaunchRootDisplacement(qel::Vector3& out, const AnimTrackRequest& request, int32_t animation,
                                          float time);
// Where the launch toward the record's target starts: the record's arc is
// refreshed along the descriptor's launch vector over its launch time; the
// target point (on the record's item by kind, facing the record's rotation)
// less the launch animation's root motion (x negated when mirrored) turned
// into the world by the instance's rotation. The record keeps that motion as
// its displacement.
void JUMP_ComputeLaunchStart(Player* player, MarkupAttachRecord& record, qel::Vector3& outStart,
                             const AnimTrackRequest& request, float time, AnimProcessor* processor,
                             const JumpDescriptor* descriptor, int32_t animation);
