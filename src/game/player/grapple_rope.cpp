/*
 * Builds a grapple rope's state with its instance, tears it down again, and answers where the
 * rope's two ends are. One entry point serves both birth and teardown and chooses by the
 * instance's tearing-down flag. The rope lives in the instance's familyData and holds its node
 * array and the markup record its markup item points into, so the item must be released before the
 * rope is freed.
 */
#include "game/player/grapple_rope.h"

#include <new>

#include "core/debug/debug_channels.h"
#include "core/memory/allocator.h"
#include "data/stream/stream_unit.h"
#include "game/player/item_record.h"
#include "instance/instance.h"
#include "instance/markup_manager.h"
#include "physics/body.h"

namespace {

constexpr int16_t kRopeMarkupType = 14;

// Clearing the pointer and count along with the array lets this run on a rope that never got
// nodes, since deleting null does nothing.
void FreeNodes(GrappleRope* rope) {
    delete[] rope->nodes;
    rope->nodes = nullptr;
    rope->nodeCount = 0;
}

// The count comes from the item's object data, and -1 stands for a missing word, so missing data
// ends in the range check. The rope then simply has no nodes.
void MakeNodes(GrappleRope* rope, const Instance* instance) {
    const int32_t count = ItemObjectWord(instance, kGrappleDataNodeCount, -1);
    if (count < 0 || count > kGrappleMaxNodes) {
        QEL_DPRINTF(g_dcInstance, "Grapple rope of intro %u: node count %d outside 0..%d, no nodes\n",
                    instance->introUniqueID, count, kGrappleMaxNodes);
        return;
    }
    if (count == 0) return;
    rope->nodes = new (std::nothrow) GrappleRopeNode[static_cast<size_t>(count)];
    if (rope->nodes == nullptr) return;
    // The count is set only once the array exists, so a nonzero count means the nodes can be read.
    rope->nodeCount = count;
    for (int32_t i = 0; i < count; ++i) {
        // The nodes form a chain with null at both ends: with three nodes, node 0 has no prev and
        // node 2 has no next.
        rope->nodes[i].prev = i > 0 ? &rope->nodes[i - 1] : nullptr;
        rope->nodes[i].next = i + 1 < count ? &rope->nodes[i + 1] : nullptr;
    }
}

// The rope's item: a query box taken at the instance, then made into a
// two-point type-14 polyline across that box and given its own bounds.
void MakeMarkup(GrappleRope* rope, Instance* instance) {
    VQMarkupManager* manager = GetMarkupManager();
    if (manager == nullptr) return;
    const qel::Vector3 p = instance->position;
    const qel::Vector3 one(1.0f, 1.0f, 1.0f);
    MarkupItem* item = manager->CreateQueryBox(p, one);
    if (item == nullptr) return;
    MarkupRecord& r = rope->record;
    r = MarkupRecord{};
    r.flags = kGrappleRopeMarkupFlags;
    // Only the low 16 bits of the intro id survive, read as signed: 70000 becomes 4464 and 40000
    // becomes -25536.
    r.introName = static_cast<int16_t>(instance->introUniqueID & 0xFFFF);
    r.type = kRopeMarkupType;
    const float centre[3] = {p.x, p.y, p.z};
    for (int k = 0; k < 3; ++k) {
        r.centre[k] = centre[k];
        r.minOffset[k] = -1.0f;
        r.maxOffset[k] = 1.0f;
    }
    rope->polyline = MarkupPolyline{};
    rope->polyline.count = 2;
    for (int k = 0; k < 3; ++k) {
        rope->points[0][k] = centre[k] - 1.0f;
        rope->points[1][k] = centre[k] + 1.0f;
    }
    r.polyline = &rope->polyline;
    // The item points into the rope's own record from here on, not at a copy, so the rope must not
    // move or be freed while the item is in use.
    item->shape = &r;
    item->flags = kGrappleRopeMarkupFlags;
    item->segmentCount = 1;
    item->owner = nullptr;
    item->parent = instance->attachment.parentInstance;
    item->streamUnit = STREAM_GetStreamUnitWithID(instance->streamUnitID);
    manager->ClearItemOverlaps(item);
    manager->UpdateItemBounds(item);
    rope->markup = item;
    item->holder = &rope->markup;
}

}  // namespace

// The first source that exists wins: the anchor body, the anchor instance, the user, then the
// given player. The output is left untouched when none exists.
bool GrappleRope::GetEndPoint(const Instance* player, qel::Vector3& out) const {
    if (anchorBody != nullptr) {
        out = anchorBody->GetPosition();
        return true;
    }
    if (const Instance* a = anchor.Get()) {
        out = a->position;
        return true;
    }
    const Instance* owner = user != nullptr ? user : player;
    if (owner == nullptr) return false;
    out = owner->position;
    return true;
}

qel::Vector3 GrappleRope::UserPoint(const Instance* player) const {
    if (userBody != nullptr) return userBody->GetPosition();
    return player != nullptr ? player->position : qel::Vector3();
}

// The sign tells on which side of the plane through the rope's end the user is. A result of 0 can
// also mean that no end point was found.
float GrappleRope::PlaneTest(const Instance* player, const qel::Vector3& normal) const {
    qel::Vector3 end;
    if (!GetEndPoint(player, end)) return 0.0f;
    return qel::Vector3Dot(qel::Vector3DiffXYZ(UserPoint(player), end), normal);
}

GrappleRope* GRAPPLE_GetRope(const Instance* instance) {
    return instance != nullptr ? static_cast<GrappleRope*>(instance->familyData) : nullptr;
}

void GRAPPLE_RopeBirthAndTeardown(Instance* instance) {
    if (instance == nullptr) return;
    if ((instance->flags & kInstanceFlagTearingDown) != 0) {
        GrappleRope* rope = GRAPPLE_GetRope(instance);
        if (rope == nullptr) return;
        FreeNodes(rope);
        if (MarkupItem* item = rope->markup) {
            item->holder = nullptr;
            rope->markup = nullptr;
            if (VQMarkupManager* manager = GetMarkupManager()) manager->ReleaseItem(item);
        }
        // The rope was made by placement new in allocator memory, so it is destroyed by hand and
        // its block handed back, not deleted.
        rope->~GrappleRope();
        qel::GetDefaultAllocator()->Free(rope);
        instance->familyData = nullptr;
        return;
    }
    if (instance->familyData != nullptr) return;   // set up once
    // In the engine arena: the record's polyline reference is an arena offset.
    void* block = qel::GetDefaultAllocator()->Alloc(sizeof(GrappleRope), qel::kMemTagMisc);
    if (block == nullptr) return;
    auto* rope = new (block) GrappleRope;
    instance->familyData = rope;
    MakeNodes(rope, instance);
    MakeMarkup(rope, instance);
}
