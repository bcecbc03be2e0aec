/*
 * Moves an instance along its patrol path by means of a navigation kit mover. Init creates the
 * family data and the mover at birth and frees both at tear-down; in between, Process copies the
 * mover's pose to the instance each time it runs and hands an idle mover its next waypoint. The
 * mover is the source of the pose, so a position or rotation written to the instance elsewhere is
 * overwritten at the next Process. Orientations cross between the two through a pair of
 * conversions that undo each other.
 */
#include "objects/small/nav_mover.h"

#include <new>

#include "core/math/euler.h"
#include "core/math/matrix.h"
#include "core/math/quat.h"
#include "core/memory/allocator.h"
#include "instance/record/instance.h"
#include "instance/birth/instance_birth.h"
#include "instance/record/instance_pool.h"
#include "objects/family/object_anim.h"
#include "objects/family/object_data_ref.h"
#include "objects/family/object_family.h"
#include "objects/family/object_state.h"
#include "anim/anim_component.h"

namespace {
namespace navmoverfam {

constexpr float kQuarterTurn = 1.57079632679490f;
constexpr int32_t kMsgHide = 7;
// The two masks are set and cleared as a pair, one on flags and the other on flags2.
constexpr uint32_t kHideFirst = 0x200u | 0x8000u;
constexpr uint32_t kHideSecond = 0x200000u | 0x100000u;
constexpr uint32_t kNavMoverInstanceFlag = 0x40000000u;
constexpr uint32_t kNoAnimationFlag2 = 0x800u;

bool TearingDown(const Instance* instance) { return (instance->flags & kInstanceFlagTearingDown) != 0; }

// Quaternion products do not commute, so both conversions go through this one operand order; that
// is what lets a turn by -angle cancel one by +angle.
qel::Quat TurnAboutZ(const qel::Quat& q, float angle) {
    qel::Quat turn;
    QuatFromAxisAngle(turn, qel::Vector3(0.0f, 0.0f, 1.0f), angle);
    return qel::QuatProduct(turn, q);
}

// The instance rotation (order-21 Euler angles) as the kit's orientation.
void ToKit(const qel::Vector3& rotation, float wxyz[4]) {
    qel::Matrix4 m;
    qel::Matrix4BuildRotationZYX(m, rotation);
    qel::Quat q;
    QuatFromMatrix4(q, m);
    // The kit's heading lies a quarter turn from the instance's. An instance with zero rotation is
    // handed over at -90 degrees about z, and FromKit adds the 90 back to reach zero again.
    q = TurnAboutZ(q, -kQuarterTurn);
    // The kit's array starts with w, while the Quat constructor used in FromKit takes it last.
    wxyz[0] = q.w;
    wxyz[1] = q.x;
    wxyz[2] = q.y;
    wxyz[3] = q.z;
}

// Undoes ToKit step by step in reverse: reorder the components, turn back, then extract angles in
// the same order 21 that the instance rotation uses.
qel::Vector3 FromKit(const float wxyz[4]) {
    qel::Quat q(wxyz[1], wxyz[2], wxyz[3], wxyz[0]);
    q = TurnAboutZ(q, kQuarterTurn);
    qel::Matrix4 m;
    qel::Matrix4FromQuat(m, q);
    qel::Vector3 angles;
    qel::EulerFromMatrix4Order21(angles, m);
    return qel::Vector3(angles.x, angles.y, angles.z);
}

// Reads the mover and the owner from data, so it has to run before data is destroyed.
void Release(NavMover* data) {
    NAVKIT_DestroyMover3D(data->mover);
    data->mover = nullptr;
    // No point stays claimed for a mover that is gone.
    ReleasePatrolPointClaims(data->owner);
}

}  // namespace navmoverfam
}  // namespace

NavMover* NAVMOVER_Get(const Instance* instance) {
    // familyData is untyped, so the cast is made only after both the family and the state mark
    // have been confirmed.
    if (instance == nullptr || !INSTANCE_HasFamily(instance, kFamilyNavMover) || !(instance->familyMarks & kFamilyMarkState))
        return nullptr;
    return static_cast<NavMover*>(instance->familyData);
}

// Serves both birth and tear-down; the tearing-down flag picks the branch.
void NAVMOVER_Init(Instance* instance, GameTracker*) {
    using namespace navmoverfam;
    if (instance == nullptr) return;
    if (TearingDown(instance)) {
        // Nothing of the mover outlives the instance: the kit's mover, the
        // patrol path's registration and the family data go with it.
        NavMover* data = NAVMOVER_Get(instance);
        if (data == nullptr) return;
        Release(data);
        // The instance lets go of the pointer and the mark before the memory is freed, so
        // NAVMOVER_Get cannot return a dead block.
        instance->familyData = nullptr;
        PHYSOBJ_MarkStateUserData(instance, false);
        data->~NavMover();
        qel::GetDefaultAllocator()->Free(data);
        return;
    }
    // A repeated birth call stops here and keeps the existing mover.
    if (instance->familyData != nullptr) return;
    const auto* object = static_cast<const NavMoverObjectData*>(instance->objectData);
    // The whole settings record must lie inside the object's data before any of it is read below.
    if (!OBJDATA_Contains(instance, object, sizeof(NavMoverObjectData))) return;
    void* block = qel::GetDefaultAllocator()->Alloc(sizeof(NavMover), qel::kMemTagMisc);
    if (block == nullptr) return;
    // Built in raw allocator memory, hence the explicit destructor call and Free at tear-down
    // instead of delete.
    auto* data = ::new (block) NavMover(instance);
    INSTANCE_EnsureExtraBlock(instance);
    instance->familyData = data;
    PHYSOBJ_MarkStateUserData(instance, true);
    instance->flags |= kNavMoverInstanceFlag;
    ObjState::ChangeState(instance, &NAVMOVER_StateMain, 0);
    const ObjectDefinitionBlock* definition = INSTANCE_GetDefinitionBlock(instance);
    // A missing definition block does not prevent the animation; only a set 0x800 bit or a missing
    // anim does.
    if (instance->anim != nullptr && (definition == nullptr || !(definition->flags2 & kNoAnimationFlag2))) {
        INSTANCE_SetAnimTrackCallback(instance, 0, &PHYSOBJ_AnimEndCallback, 0);
        INSTANCE_PlayObjectAnim(instance, 0);
    }
    const float start[3] = {instance->position.x, instance->position.y, instance->position.z};
    float orientation[4];
    ToKit(instance->rotation, orientation);
    NavMoverSettings settings = NAVKIT_DefaultMoverSettings();
    // The object's words overwrite the kit's defaults for the first kNavMoverSettingWords entries.
    for (int32_t i = 0; i < kNavMoverSettingWords; ++i) settings.words[i] = object->settings[i];
    const float zero[3] = {0.0f, 0.0f, 0.0f};
    data->mover = NAVKIT_CreateMover3D(start, orientation, zero, 0, settings, 0);
    // Without a mover the instance stays alive where it was placed, and Process then only updates
    // its animation.
    if (data->mover == nullptr) return;
    float at[3];
    data->mover->GetPosition(at);
    // The kit may settle the mover somewhere other than the requested start, so its position is
    // taken over at once instead of at the first Process.
    instance->position = qel::Vector3(at[0], at[1], at[2]);
}

void NAVMOVER_Process(Instance* instance) {
    using namespace navmoverfam;
    NavMover* data = NAVMOVER_Get(instance);
    if (data == nullptr) return;
    if (Mover3D* mover = data->mover) {
        float at[3], wxyz[4];
        mover->GetPosition(at);
        mover->GetOrientation(wxyz);
        // The pose is read ahead of Update below, so the instance shows the result of the mover's
        // previous update.
        instance->position = qel::Vector3(at[0], at[1], at[2]);
        instance->rotation = FromKit(wxyz);
        if (mover->IsIdle()) {
            // The path advances before the waypoint is read. If no waypoint comes back, no goal is
            // given; a mover still idle at the next Process advances the path again.
            data->patrolPath.SelectNextPoint(data->patrolPath.Mode());
            PatrolWaypoint goal;
            if (data->patrolPath.GetWaypoint(data->patrolPath.CurrentPoint(), goal)) {
                const float to[3] = {goal.position.x, goal.position.y, goal.position.z};
                mover->GotoPos(to);
            }
        }
        mover->Update(0);
    }
    // Outside the mover test, so animation continues even when the kit gave no mover.
    INSTANCE_UpdateAnimation(instance);
}

uintptr_t NAVMOVER_StateMain(Instance* instance, ObjStateMessage* message) {
    using namespace navmoverfam;
    if (instance == nullptr || message == nullptr) return reinterpret_cast<uintptr_t>(message);
    // Entering and leaving need no work here, since Init does the setup and the tear-down itself.
    if (message->id == kObjStateMessageEnter || message->id == kObjStateMessageLeave) return 0;
    if (message->id == kMsgHide) {
        // Hidden, it still travels: only the flags change.
        if (message->data != 0) {
            // Any nonzero data hides: flags gains 0x8200 and flags2 gains 0x300000. Zero clears
            // exactly those bits, whoever set them.
            instance->flags |= kHideFirst;
            instance->flags2 |= kHideSecond;
        } else {
            instance->flags &= ~kHideFirst;
            instance->flags2 &= ~kHideSecond;
        }
        return 0;
    }
    return INSTANCE_HandleFlagMessages(instance, message);
}
