#include "game/gear/grapple_rope.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "core/debug/debug_channels.h"
#include "core/memory/allocator.h"
#include "data/stream/stream_unit.h"
#include "game/gear/gear_data.h"
#include "game/player/grapple_contact.h"
#include "game/player/item_record.h"
#include "game/player/player_manager.h"
#include "instance/record/instance.h"
#include "instance/markup/markup_manager.h"
#include "objects/small/gear_item.h"
#include "instance/messages/instance_message.h"
#include "core/math/matrix.h"
#include "core/math/quat.h"
#include "physics/body.h"
#include "physics/geometry.h"
#include "physics/joint.h"
#include "physics/multibody_system.h"

namespace {

constexpr int16_t kRopeMarkupType = 14;

void FreeNodes(GrappleRope* rope) {
    delete[] rope->nodes;
    rope->nodes = nullptr;
    rope->nodeCount = 0;
    rope->m_wrapNodes = nullptr;
    rope->m_freeNodes = nullptr;
}

// A pool of `count` wrap nodes, each linked to its neighbours; a count
// outside 0..kGrappleMaxNodes gives none, with a line.
void MakeNodes(GrappleRope* rope, const Instance* instance, int32_t count) {
    if (count < 0 || count > kGrappleMaxNodes) {
        QEL_DPRINTF(g_dcInstance, "Grapple rope of intro %u: node count %d outside 0..%d, no nodes\n",
                    instance->introUniqueID, count, kGrappleMaxNodes);
        return;
    }
    if (count == 0) return;
    rope->nodes = new (std::nothrow) WrapNode[static_cast<size_t>(count)];
    if (rope->nodes == nullptr) return;
    rope->nodeCount = count;
    for (int32_t i = 0; i < count; ++i) {
        rope->nodes[i].prev = i > 0 ? &rope->nodes[i - 1] : nullptr;
        rope->nodes[i].next = i + 1 < count ? &rope->nodes[i + 1] : nullptr;
        rope->nodes[i].owner = rope;
    }
    // Every node starts in the pool; wrapping takes them from there.
    rope->m_freeNodes = rope->nodes;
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
    item->shape = &r;
    item->flags = kGrappleRopeMarkupFlags;
    item->segmentCount = 1;
    item->owner = nullptr;
    item->parent = instance->attachment.parentInstance;
    item->streamUnit = STREAM_GetStreamUnitWithID(instance->streamUnitID);
    manager->ClearItemOverlaps(item);
    manager->UpdateItemBounds(item);
    rope->m_markupItem = item;
    item->holder = &rope->m_markupItem;
}

}  // namespace

qel::Vector3 GrappleRope::UserPoint(const Instance* player) const {
    if (m_userBody != nullptr) return m_userBody->GetPosition();
    return player != nullptr ? player->position : qel::Vector3();
}

float GrappleRope::PlaneTest(const Instance* player, const qel::Vector3& normal) const {
    qel::Vector3 end;
    if (!GetEndPoint(player, end)) return 0.0f;
    return qel::Vector3Dot(qel::Vector3DiffXYZ(UserPoint(player), end), normal);
}

namespace {

constexpr int32_t kMessageGrappleRefused = 269;
constexpr uintptr_t kRefusedWallRappel = 15;

MultibodySystemImpl* RopeWorld(const GrappleRope& rope) {
    if (rope.anchorBody != nullptr && rope.anchorBody->world != nullptr) return rope.anchorBody->world;
    if (rope.m_userBody != nullptr && rope.m_userBody->world != nullptr) return rope.m_userBody->world;
    return PeekMultibodySystem();
}

qel::Vector3 Direction(const qel::Vector3& from, const qel::Vector3& to) {
    qel::Vector3 d = qel::Vector3DiffXYZ(to, from);
    if (!qel::Vector3CanNormalize(d)) return qel::Vector3();
    qel::Vector3Normalize(d);
    return d;
}

}  // namespace

bool GrappleRope::PullTarget(float force, Body* ridden) {
    if (m_userBody == nullptr || anchorBody == nullptr) return false;
    const qel::Vector3 user = m_userBody->GetPosition();
    const qel::Vector3 toUser = Direction(anchorBody->GetPosition(), user);
    if (qel::Vector3IsZero(toUser)) return false;
    bool pulled = anchorBody->AddForce(qel::Vector3ScaledXYZ(toUser, force));
    if (ridden != nullptr && ridden != m_userBody && ridden != anchorBody)
        pulled = ridden->AddForce(qel::Vector3ScaledXYZ(toUser, -force)) || pulled;
    return pulled;
}

bool GrappleRope::BeginWallRappel(const qel::Vector3& position, const qel::Vector3& normal, Instance* refusedTo) {
    const bool lent = (flags & kGrappleRopeFlagRappelling) != 0 && m_rappelBody != nullptr;
    if (m_rappelGeometry != nullptr && !lent) {
        if (refusedTo != nullptr) INSTANCE_PostMessage(refusedTo, kMessageGrappleRefused, kRefusedWallRappel);
        return false;
    }
    if (!lent && !CreateRappelBody(position, qel::kQuatIdentity)) return false;
    qel::Vector3 along;
    qel::Vector3Negate(along, normal);
    along.w = 0.0f;
    PlaceWallRappelBody(position, along);
    return true;
}

void GrappleRope::PlaceWallRappelBody(const qel::Vector3& position, const qel::Vector3& direction) {
    if (m_rappelBody == nullptr) return;
    const qel::Vector3 up(0.0f, 0.0f, 1.0f);
    qel::Vector3 z = direction;
    z.w = 0.0f;
    // x = up x direction: the basis a rotation needs (direction x up
    // would mirror it).
    qel::Vector3 x;
    qel::Vector3Cross(x, up, z);
    qel::Matrix4 m;
    qel::Matrix4SetIdentity(m);
    const float* rows[3] = {&x.x, &up.x, &z.x};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) m.m[r][c] = rows[r][c];
    qel::Quat q;
    qel::QuatFromMatrix4(q, m);
    m_rappelBody->SetOrientation(q);
    m_rappelBody->SetPosition(position);
    m_rappelBody->SetLinearVelocity(qel::Vector3());
    m_rappelBody->SetAngularVelocity(qel::Vector3());
}

namespace {

// The physics pieces a rope can still hold when its device goes: joints
// first (their destroy callbacks cleared, the rope is going), then the
// spheres and the bodies. Pieces of a world that is gone are not touched.
void FreeJoint(MultibodySystemImpl* world, Joint*& joint) {
    if (joint != nullptr && world != nullptr) {
        joint->SetDestroyCallback(nullptr);
        world->DestroyJoint(joint);
    }
    joint = nullptr;
}

void FreeBody(MultibodySystemImpl* world, Body*& body, Geometry*& geometry) {
    if (world != nullptr) {
        if (geometry != nullptr && world->OwnsGeometry(geometry)) {
            if (body != nullptr) body->RemoveGeometry(geometry);
            world->DestroyGeometry(geometry);
        }
        if (body != nullptr && world->IsLiveBody(body)) world->DestroyBody(body);
    }
    body = nullptr;
    geometry = nullptr;
}

void FreeRopePhysics(GrappleRope& rope) {
    // The shared user records stop naming a rope that goes.
    for (int32_t i = 0; i < 2; ++i)
        if (GrappleRope_UserRecord(i)->data == &rope) GrappleRope_UserRecord(i)->data = nullptr;
    MultibodySystemImpl* world = RopeWorld(rope);
    FreeJoint(world, rope.m_supportJoint);
    FreeJoint(world, rope.m_ropeJoint);
    FreeJoint(world, rope.anchorJoint);
    rope.DestroyRappelBody();
    for (WrapNode* node = rope.m_wrapNodes; node != nullptr; node = node->next) {
        FreeJoint(world, node->joint);
        FreeBody(world, node->body, node->geometry);
    }
    rope.m_wrapNodes = nullptr;
    FreeBody(world, rope.m_userBody, rope.m_userGeometry);
    FreeBody(world, rope.anchorBody, rope.anchorGeometry);
}

// Every rope record alive, for the physics step's rope update.
std::vector<GrappleRope*>& LiveRopes() {
    static std::vector<GrappleRope*> s_ropes;
    return s_ropes;
}

// A rope record in the engine arena (its polyline reference is an arena
// offset) with a pool of `nodeCount` wrap nodes and, with `markup`, its markup
// item; null when memory runs out.
GrappleRope* NewRope(Instance* instance, int32_t nodeCount, bool markup) {
    void* block = qel::GetDefaultAllocator()->Alloc(sizeof(GrappleRope), qel::kMemTagMisc);
    if (block == nullptr) return nullptr;
    auto* rope = new (block) GrappleRope;
    MakeNodes(rope, instance, nodeCount);
    if (markup) MakeMarkup(rope, instance);
    LiveRopes().push_back(rope);
    return rope;
}

// The rope goes with whatever it still holds: its bodies and joints, its
// nodes and its markup item.
void FreeRope(GrappleRope* rope) {
    if (rope == nullptr) return;
    std::vector<GrappleRope*>& live = LiveRopes();
    live.erase(std::remove(live.begin(), live.end(), rope), live.end());
    FreeRopePhysics(*rope);
    FreeNodes(rope);
    if (MarkupItem* item = rope->m_markupItem) {
        item->holder = nullptr;
        rope->m_markupItem = nullptr;
        if (VQMarkupManager* manager = GetMarkupManager()) manager->ReleaseItem(item);
    }
    rope->~GrappleRope();
    qel::GetDefaultAllocator()->Free(rope);
}

// Where an instance keeps its rope: a grapple item's device (an item
// without one has none), else its family data.
struct RopeHome {
    GrappleDevice* device = nullptr;
    Instance* family = nullptr;
    explicit operator bool() const { return device != nullptr || family != nullptr; }
    GrappleRope* Get() const {
        if (device != nullptr) return device->rope;
        return family != nullptr ? static_cast<GrappleRope*>(family->familyData) : nullptr;
    }
    void Set(GrappleRope* rope) const {
        if (device != nullptr) device->rope = rope;
        else if (family != nullptr) family->familyData = rope;
    }
};
RopeHome HomeOf(const Instance* instance) {
    RopeHome home;
    if (instance == nullptr) return home;
    if (GearData* gear = GEAR_Get(instance)) {
        home.device = gear->grappleAssist;
        return home;
    }
    home.family = const_cast<Instance*>(instance);
    return home;
}

}  // namespace

namespace {

// The item's aim-pose set made into models the aim reads, in one block the
// device keeps: the models, then every model's features. Data the load
// check passed; a set without models, or memory running out, gives none.
void MakeAimPoseModels(GrappleDevice& device, const Instance* item) {
    const GearObjectRecord* record = GEAR_Record(item);
    const GearAimPoseSet* set = record != nullptr ? record->aimPoseModels.Get() : nullptr;
    if (set == nullptr || set->count <= 0) return;
    const GearAimPoseModel* stored = set->models.Get();
    size_t features = 0;
    for (int16_t i = 0; i < set->count; ++i) features += static_cast<size_t>(std::max(stored[i].featureCount, 0));
    const size_t bytes = sizeof(AimPoseModel) * static_cast<size_t>(set->count) + sizeof(AimPoseFeature) * features;
    void* block = qel::GetDefaultAllocator()->Alloc(bytes, qel::kMemTagMisc);
    if (block == nullptr) return;
    auto* models = static_cast<AimPoseModel*>(block);
    auto* feature = reinterpret_cast<AimPoseFeature*>(models + set->count);
    for (int16_t i = 0; i < set->count; ++i) {
        const GearAimPoseModel& from = stored[i];
        AimPoseModel* model = new (&models[i]) AimPoseModel;
        model->coefficients = from.coefficients.Get();
        model->rows = from.rows;
        model->featureCount = std::max(from.featureCount, 0);
        model->quadraticCount = from.quadraticCount;
        model->list.defaultKey = from.defaultKey;
        model->list.animationKey = from.animationKey;
        model->list.termMode = from.termMode;
        model->list.lengthCap = from.lengthCap;
        model->list.features = feature;
        for (int32_t f = 0; f < model->featureCount; ++f, ++feature) {
            new (feature) AimPoseFeature;
            feature->kind = from.features.Get()[f].kind;
            feature->scale = from.features.Get()[f].scale;
        }
    }
    device.aimPoseBlock = block;
    device.aimPoseSet.count = set->count;
    device.aimPoseSet.models = models;
}

}  // namespace

GrappleDevice* GRAPPLE_CreateDevice(Instance* item, Instance* user) {
    void* deviceBlock = qel::GetDefaultAllocator()->Alloc(sizeof(GrappleDevice), qel::kMemTagMisc);
    if (deviceBlock == nullptr) return nullptr;
    auto* device = new (deviceBlock) GrappleDevice;
    device->rope = NewRope(item, ItemObjectWord(item, kGearRopeNodeCountOffset, 0), false);
    if (device->rope != nullptr) {
        device->rope->m_item.Set(item);
        device->rope->user = user;
    }
    MakeAimPoseModels(*device, item);
    return device;
}

void GRAPPLE_FreeDevice(GrappleDevice* device) {
    if (device == nullptr) return;
    // No player keeps it as its grapple record past this.
    for (int32_t i = 0; i < PlayerManager::GetPlayerCount(); ++i) PlayerGrappleRelease(PlayerManager::GetPlayer(i), device);
    qel::Allocator* allocator = qel::GetDefaultAllocator();
    if (device->hook.joint != nullptr) {
        // The joint's user data is this record: it must not outlive it.
        MultibodySystemImpl* world = PeekMultibodySystem();
        if (world != nullptr) FreeJoint(world, device->hook.joint);
        device->hook.joint = nullptr;
    }
    FreeRope(device->rope);
    device->rope = nullptr;
    if (device->aimPoseBlock != nullptr) allocator->Free(device->aimPoseBlock);
    device->~GrappleDevice();
    allocator->Free(device);
}

namespace {

constexpr uintptr_t kRefusedRopeHasUser = 15;

}  // namespace

bool GrappleRope::AttachUser(Instance* player, const qel::Vector3& offset) {
    if (player == nullptr) return false;
    const bool rappelSet = m_rappelGeometry != nullptr || m_rappelBody != nullptr || m_rappelJoint != nullptr ||
                           m_ropeJoint != nullptr;
    if ((user != nullptr && user != player) || rappelSet) {
        INSTANCE_PostMessage(player, kMessageGrappleRefused, kRefusedRopeHasUser);
        return false;
    }
    user = player;
    userOffset = offset;
    return true;
}

void GrappleRope::DetachUser() { user = nullptr; }

void GrappleRope::StopClimb() { climbRate = 0.0f; }

void GrappleRope::SetUserEnd(const Instance* player, int32_t bone, float distance) {
    if (player == nullptr) return;
    const qel::Vector3& at = player->position;
    m_handPoint = qel::Vector4(at.x, at.y, at.z, 1.0f);
    if (player->boneMatrices != nullptr && bone >= 0 && bone < INSTANCE_GetBoneCount(player)) {
        const qel::Matrix4& m = player->boneMatrices[bone];
        m_handPoint = qel::Vector4(m.m[3][0], m.m[3][1], m.m[3][2], 1.0f);
    }
    userEndDistance = distance;
}

float GrappleRope::GetSwingAngle(const GrappleSwingPlane& plane) const {
    if (m_userBody == nullptr || anchorBody == nullptr) return 0.0f;
    qel::Vector3 n(plane.normal.x, plane.normal.y, plane.normal.z);
    if (qel::Vector3CanNormalize(n)) qel::Vector3Normalize(n);
    n.w = 0.0f;
    const qel::Vector3 down(0.0f, 0.0f, -1.0f);
    qel::Vector3 d = qel::Vector3DiffXYZ(m_userBody->GetPosition(), anchorBody->GetPosition());
    d = qel::Vector3DiffXYZ(d, qel::Vector3ScaledXYZ(n, qel::Vector3Dot(d, n)));
    if (!qel::Vector3CanNormalize(d)) return 0.0f;
    qel::Vector3 side;
    qel::Vector3Cross(side, n, down);
    return std::atan2(qel::Vector3Dot(d, side), qel::Vector3Dot(d, down));
}

const AimPoseModelSet* GRAPPLE_GetAimPoseModels(const Instance* item) {
    const GearData* data = GEAR_Get(item);
    const GrappleDevice* device = data != nullptr ? data->grappleAssist : nullptr;
    return device != nullptr && device->aimPoseSet.count > 0 ? &device->aimPoseSet : nullptr;
}

const GrappleTargetRecord* GRAPPLE_GetAimTarget(const Instance* item) {
    const GearData* data = GEAR_Get(item);
    const GrappleDevice* device = data != nullptr ? data->grappleAssist : nullptr;
    return device != nullptr ? &device->target : nullptr;
}

float GRAPPLE_GetAimVerticalLimit(const Instance* item) {
    const GearObjectRecord* record = GEAR_Record(item);
    return record != nullptr ? record->aimVerticalLimit : 0.0f;
}

GrappleRope* GRAPPLE_GetRope(const Instance* instance) { return HomeOf(instance).Get(); }

void GRAPPLE_RopeBirthAndTeardown(Instance* instance) {
    const RopeHome home = HomeOf(instance);
    if (!home) return;
    if ((instance->flags & kInstanceFlagTearingDown) != 0) {
        FreeRope(home.Get());
        home.Set(nullptr);
        return;
    }
    // A held grapple's rope is its device's, made with it; the item's birth
    // gives it the markup item players hang on.
    if (GrappleRope* rope = home.Get()) {
        if (rope->m_markupItem == nullptr) MakeMarkup(rope, instance);
        return;
    }
    home.Set(NewRope(instance, ItemObjectWord(instance, kGrappleDataNodeCount, -1), true));
}

void GRAPPLE_UpdateRopes() {
    // An update can free a rope (what it tells its user may tear down the
    // item): each rope still live when its turn comes is updated once.
    const std::vector<GrappleRope*> ropes = LiveRopes();
    for (GrappleRope* rope : ropes) {
        const std::vector<GrappleRope*>& live = LiveRopes();
        if (std::find(live.begin(), live.end(), rope) != live.end()) rope->Update();
    }
}

void GRAPPLE_DetachRope(GrappleRope* rope) {
    if (rope == nullptr) return;
    // A rope let go of while rappelling ends the rappel first: its bodies go
    // and a user and target swapped for it swap back.
    if ((rope->flags & kGrappleRopeFlagRappelling) != 0) rope->EndRappel();
    MultibodySystemImpl* world = RopeWorld(*rope);
    FreeJoint(world, rope->anchorJoint);
    while (WrapNode* node = rope->m_wrapNodes) {
        FreeJoint(world, node->joint);
        FreeBody(world, node->body, node->geometry);
        rope->m_wrapNodes = node->next;
        if (rope->m_wrapNodes != nullptr) rope->m_wrapNodes->prev = nullptr;
        node->flags = 0;
        node->prev = nullptr;
        node->next = rope->m_freeNodes;
        if (rope->m_freeNodes != nullptr) rope->m_freeNodes->prev = node;
        rope->m_freeNodes = node;
    }
    // The anchor has nothing left to stand for.
    FreeBody(world, rope->anchorBody, rope->anchorGeometry);
    rope->anchor.Set(nullptr);
    rope->target.Set(nullptr);
}

bool GrappleDevice::RopeFallLimit(float* userBodyHeight, float* maxLength) const {
    if (rope == nullptr || rope->m_userBody == nullptr || !(rope->maxLength > 0.0f)) return false;
    *userBodyHeight = rope->m_userBody->position.z;
    *maxLength = rope->maxLength;
    return true;
}

int32_t GrappleDevice::RopeAnchorKind() const { return rope != nullptr ? rope->anchorKind : -1; }

qel::Vector3 GrappleUpperBodyPoint(const Instance* owner) {
    if (owner->boneMatrices == nullptr || INSTANCE_GetBoneCount(owner) < 2) return owner->position;
    const qel::Matrix4& m = owner->boneMatrices[1];
    return qel::Vector3(m.m[3][0], m.m[3][1], m.m[3][2]);
}

namespace {

// The queries that give the held grapple item, its rope and what its hook holds.
constexpr int32_t kGrappleQueryHeldObject = 382;
constexpr int32_t kGrappleQueryRope = 383;
constexpr int32_t kGrappleQueryHooked = 389;

}  // namespace

GrappleHold PLAYER_GetGrappleHold(Instance* player) {
    GrappleHold hold;
    if (player == nullptr) return hold;
    hold.item = reinterpret_cast<Instance*>(INSTANCE_Query(player, kGrappleQueryHeldObject));
    if (hold.item == nullptr) return hold;
    hold.rope = reinterpret_cast<GrappleRope*>(INSTANCE_Query(hold.item, kGrappleQueryRope));
    hold.hooked = reinterpret_cast<Instance*>(INSTANCE_Query(hold.item, kGrappleQueryHooked));
    return hold;
}
