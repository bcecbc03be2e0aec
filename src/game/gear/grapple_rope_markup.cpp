// The rope's markup item follows the rope: its polyline is rebuilt from the
// rope's ends and bodies each update, so players can hang from it, and the
// players on it slide with it.
#include <cmath>

#include "core/math/vector.h"
#include "game/gear/grapple_rope.h"
#include "game/player/player_manager.h"
#include "game/player/player_object_check.h"
#include "game/player/player_object_data.h"
#include "instance/record/instance.h"
#include "instance/markup/markup_manager.h"
#include "physics/body.h"

namespace {

void StorePoint(float (&slot)[4], const qel::Vector3& p) {
    slot[0] = p.x;
    slot[1] = p.y;
    slot[2] = p.z;
    slot[3] = 1.0f;
}

// The hand of a player hanging on the rope: its attach bone's translation
// (the bone matrices are in world space), the instance's place without one.
qel::Vector3 HandPoint(const Instance* instance) {
    const PlayerObjectData* data = PLAYER_GetObjectData(instance);
    const int32_t bone = data != nullptr ? data->attachBone : -1;
    if (instance->boneMatrices != nullptr && bone >= 0 && bone < INSTANCE_GetBoneCount(instance)) {
        const qel::Matrix4& m = instance->boneMatrices[bone];
        return qel::Vector3(m.m[3][0], m.m[3][1], m.m[3][2]);
    }
    return instance->position;
}

}  // namespace

void GrappleRope::UpdateMarkup(float frameMultiplier) {
    MarkupItem* item = m_markupItem;
    if (item == nullptr) return;
    int32_t count = 0;
    // The anchor end: the anchor body, else what the rope hangs from.
    qel::Vector3 end;
    if (anchorBody != nullptr) end = anchorBody->GetPosition();
    else if (!GetEndPoint(user, end)) end = UserPoint(user);
    StorePoint(points[count++], end);
    // The wrap list runs from the user toward the anchor: the polyline walks
    // it back from its anchor end. The guard stops a list that loops.
    const WrapNode* last = m_wrapNodes;
    for (int32_t guard = nodeCount; last != nullptr && last->next != nullptr && guard-- > 0;) last = last->next;
    int32_t bodies = 0;
    for (const WrapNode* node = last; node != nullptr && node->body != nullptr && bodies < kGrappleRopeMarkupBodies;
         node = node->prev, ++bodies)
        StorePoint(points[count++], node->body->GetPosition());
    StorePoint(points[count++], UserPoint(user));

    const bool changed = polyline.count != count;
    polyline.count = count;
    item->segmentCount = count - 1;
    VQMarkupManager* manager = GetMarkupManager();
    if (changed && manager != nullptr) {
        manager->ClearItemOverlaps(item);
        manager->UpdateItemBounds(item);
    }

    for (int32_t i = 0; i < PlayerManager::GetPlayerCount(); ++i) {
        Player* player = PlayerManager::GetPlayer(i);
        if (player == nullptr || player->m_support != item || player->m_instance == nullptr) continue;
        const qel::Vector3 hand = HandPoint(player->m_instance);
        // The path's nearest point; its parameter never reaches the path's
        // end, so the player stays on the last segment.
        qel::Vector4 path[sizeof points / sizeof points[0]];
        for (int32_t p = 0; p < count; ++p) path[p] = qel::Vector4(points[p][0], points[p][1], points[p][2], 1.0f);
        qel::Vector3 at;
        float parameter = 0.0f;
        ROPE_ClosestPointOnPath(at, path, count, hand, &parameter, nullptr, nullptr, nullptr);
        player->supportPosition = parameter;
        player->attachPoint = qel::Vector4(at.x, at.y, at.z, 1.0f);
    }
    if (manager != nullptr) manager->UpdateMovingItem(item, frameMultiplier);
}
