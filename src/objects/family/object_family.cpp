/*
 * Binds each physical object to its family's code and holds what families share: message
 * forwarding, push-out, ground following, burn records and a trace. PHYSOBJ_InstallClassSetup
 * hooks PHYSOBJ_SetupFamily into the object class; that setup finds the row of s_table for the
 * instance's object data, copies its handlers onto the instance and runs its init. The same setup
 * also handles teardown, told apart by an instance flag, so an init must cope with both cases.
 * Marks in familyMarks record whether familyData is an ObjState and whether this code allocated
 * it.
 */
#include "objects/family/object_family.h"
#include "objects/family/timed_area_effect.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "anim/anim_component.h"
#include "core/debug/debug_channels.h"
#include "core/debug/trace.h"
#include "core/memory/allocator.h"
#include "core/tracker/game_tracker.h"
#include "game/combat/radial_damage.h"
#include "data/objects/object_data.h"
#include "data/objects/object_tracker.h"
#include "instance/birth/instance_birth.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance_pool.h"
#include "instance/record/instance_services.h"
#include "objects/small/checkpoint_family.h"
#include "objects/small/collectable_holder.h"
#include "objects/pieced/articulated_object.h"
#include "objects/pieced/breakable_object.h"
#include "objects/small/carryable_object.h"
#include "objects/small/engagement_object.h"
#include "objects/small/gear_item.h"
#include "objects/small/nav_mover.h"
#include "objects/family/object_anim.h"
#include "objects/family/object_state.h"
#include "objects/family/projectile_family.h"
#include "objects/family/reaction_component.h"
#include "objects/small/rigid_object.h"
#include "objects/small/small_families.h"
#include "objects/small/spring_object.h"
#include "objects/family/state_object.h"
#include "objects/small/spawner.h"
#include "objects/uber/uber_object.h"
#include "objects/small/weapon_object.h"
#include "objects/vehicle/vehicle_family.h"
#include "objects/water/water_volume.h"
#include "objects/vehicle/spline_vehicle.h"
#include "instance/record/instance_ground.h"
#include "physics/body.h"
#include "physics/breakable_joints.h"

namespace {

// Callbacks for the proximity entries and obstacles of burning objects. Each may be null and is
// tested before its call, so a burn record can exist without any of them.
PhysObjProximityHooks s_proximity;

bool TearingDown(const Instance* instance) { return (instance->flags & kInstanceFlagTearingDown) != 0; }

// --- the family user data -------------------------------------------------------

// A fresh ObjState from the default allocator, made the instance's user data.
ObjState* CreateUserData(Instance* instance, uint32_t flags) {
    // The allocator gives raw memory, so the state is constructed in place. On failure null goes
    // back before the instance is touched, and the caller must then leave its state function
    // unset.
    void* block = qel::GetDefaultAllocator()->Alloc(sizeof(ObjState), qel::kMemTagMisc);
    if (block == nullptr) return nullptr;
    auto* state = ::new (block) ObjState{};
    state->flags = flags;
    INSTANCE_EnsureExtraBlock(instance);
    instance->familyData = state;
    // The two marks differ: one says familyData may be read as an ObjState, the other that
    // ReleaseUserData has to free it.
    instance->familyMarks |= kFamilyMarkState | kFamilyMarkOwned;
    return state;
}

// Only what the setup allocated goes back to the allocator; a family that
// keeps a record of its own releases it in its init.
void ReleaseUserData(Instance* instance) {
    // Free runs no destructor, so ObjState must not come to hold members that need one. A record
    // without the owned mark stays where it is; only the marks below are dropped for it.
    if ((instance->familyMarks & kFamilyMarkOwned) && instance->familyData != nullptr) {
        qel::GetDefaultAllocator()->Free(instance->familyData);
        instance->familyData = nullptr;
    }
    instance->familyMarks &= static_cast<uint8_t>(~(kFamilyMarkOwned | kFamilyMarkState));
}

// --- routines shared by rows ------------------------------------------------------

void EmptyProcess(Instance*) {}
// Answers 0 to every query id, for a family that has a query handler but nothing to report.
uintptr_t AlwaysZeroQuery(Instance*, int32_t) { return 0; }
uintptr_t EmptyMessage(Instance*, int32_t, uintptr_t) { return 0; }

// The families whose own code is not here yet: no user data of the setup's
// (some keep records of their own), so the forwarder ignores their messages
// until their state functions exist.
void LeastFamilyProcess(Instance*) {}
uintptr_t LeastFamilyQuery(Instance*, int32_t) { return 0; }
void LeastFamilyInit(Instance*, GameTracker*) {}

// Family 7, the projectiles.
void ProjectileFamilyProcess(Instance* instance) { ProjectileProcess(instance, &gGT); }

// Family 4, the plain state object: the shared family process and query,
// and its own state function.
void PlainStateProcess(Instance* instance) {
    // The init can fail to allocate its state, and the process handler is installed all the same,
    // so a missing state makes the frame a no-op.
    if (OBJSTATE_Get(instance) != nullptr) STATEOBJ_Process(instance, &gGT);
}
void PlainStateInit(Instance* instance, GameTracker*) {
    // Teardown needs nothing here because PHYSOBJ_SetupFamily releases the user data after this
    // call. The second test keeps a repeated setup from replacing, and so leaking, a state that
    // already exists.
    if (TearingDown(instance) || instance->familyData != nullptr) return;
    ObjState* state = CreateUserData(instance, 1);
    if (state == nullptr) return;
    ObjState::ChangeState(instance, &STATEOBJ_StateFunction, 0);
}

// The checkpoint and the spawner keep their own records.
void CheckpointProcess(Instance* instance) { CHECKPOINT_Process(instance, &gGT); }
void CheckpointInit(Instance* instance, GameTracker* gameTracker) {
    // The row's init is also called at teardown; returning here keeps the record just destroyed
    // from being built again.
    if (TearingDown(instance)) {
        CHECKPOINT_Destroy(instance);
        return;
    }
    CHECKPOINT_Init(instance, gameTracker);
}
void SpawnerProcess(Instance* instance) { SPAWNER_Process(instance); }

constexpr uint32_t kHeaderBytes = sizeof(ObjectData);
constexpr uint32_t kCheckpointBytes = sizeof(CheckpointFamilyRecord);

// Columns run: family, process, collide, late process, query, message, init, least record size. A
// null handler is copied to the instance as null, whereas EmptyProcess fills the slot with a
// function that does nothing. The size is the number of bytes the object data must hold before
// init may run; kHeaderBytes asks for just the common header. The first row that matches wins, so
// a family should appear once.
const PhysObjFamilyRow s_table[kPhysObjFamilyRows] = {
    {kFamilySpringObject, &SPRINGOBJ_Process, &PHYSOBJ_GenericCollide, nullptr, &AlwaysZeroQuery,
     &ObjStateForwardMessage, &SPRINGOBJ_Init, sizeof(SpringObjectData)},
    {kFamilyProjectile, &ProjectileFamilyProcess, &PROJECTILE_Collide, &PHYSOBJ_FollowGround, &PROJECTILE_HandleQuery,
     &ObjStateForwardMessage, &PROJECTILE_FamilyInit, sizeof(ProjectileFamilyHeader)},
    {kFamilyEngagement, &ENGAGE_Process, &PHYSOBJ_GenericCollide, &PHYSOBJ_FollowGround, &ENGAGE_Query,
     &ObjStateForwardMessage, &ENGAGE_Init, sizeof(EngagementRecord)},
    {kFamilyAnimatedProp, &PROP_Process, &PHYSOBJ_GenericCollide, &PHYSOBJ_FollowGround, &PROP_Query,
     &ObjStateForwardMessage, &PROP_Init, sizeof(PropObjectData)},
    {kObjectFamilyCheckpoint, &CheckpointProcess, &PHYSOBJ_GenericCollide, &PHYSOBJ_FollowGround, &CHECKPOINT_Query,
     &ObjStateForwardMessage, &CheckpointInit, kCheckpointBytes},
    {kObjectFamilyWeapon, &Weapon_Process, &EmptyProcess, &PHYSOBJ_FollowGround, &WEAPON_Query,
     &ObjStateForwardMessage, &Weapon_Init, kHeaderBytes},
    {kObjectFamilyRbWeapon, &RbWeapon_Process, &EmptyProcess, &PHYSOBJ_FollowGround, &WEAPON_Query,
     &ObjStateForwardMessage, &RbWeapon_Init, kHeaderBytes},
    {kPhysObjFamilyPlainState, &PlainStateProcess, &PHYSOBJ_GenericCollide, &PHYSOBJ_FollowGround, &STATEOBJ_Query,
     &ObjStateForwardMessage, &PlainStateInit, kHeaderBytes},
    {kFamilyHolder, &HOLDER_Process, &EmptyProcess, &PHYSOBJ_FollowGround, &HOLDER_Query, &ObjStateForwardMessage,
     &HOLDER_Init, sizeof(HolderObjectData)},
    {kFamilyVehicle, &VehicleProcess, nullptr, &VehicleLateProcess, &VehicleQuery, &ObjStateForwardMessage,
     &VehicleInit, sizeof(VehicleObjectRecord)},
    {kFamilyBreakable, &BREAKABLE_Process, &PHYSOBJ_GenericCollide, &PHYSOBJ_FollowGround, &BREAKABLE_Query,
     &ObjStateForwardMessage, &BREAKABLE_Init, sizeof(BreakableObjectRecord)},
    {kFamilyWaterVolume, &WaterVolumeProcess, &PHYSOBJ_GenericCollide, &PHYSOBJ_FollowGround, &WaterVolumeQuery,
     &ObjStateForwardMessage, &WaterVolumeInit, kHeaderBytes},
    {kFamilyRigidObject, &RIGIDOBJ_Process, &PHYSOBJ_GenericCollide, &PHYSOBJ_FollowGround, &RIGIDOBJ_Query,
     &ObjStateForwardMessage, &RIGIDOBJ_Init, sizeof(RigidObjectRecord)},
    {kFamilyArticulated, &ARTIC_Process, &PHYSOBJ_GenericCollide, &ARTIC_LateProcess, &ARTIC_Query,
     &ObjStateForwardMessage, &ARTIC_Init, sizeof(ArticulatedObjectRecord)},
    {kObjectFamilyGear, &GEAR_Process, &PHYSOBJ_GenericCollide, &PHYSOBJ_FollowGround, &GEAR_Query,
     &ObjStateForwardMessage, &GEAR_Init, sizeof(GearObjectRecord)},
    {kFamilyCarryable, &CARRY_Process, &PHYSOBJ_GenericCollide, &PHYSOBJ_FollowGround, &CARRY_Query,
     &ObjStateForwardMessage, &CARRY_Init, sizeof(CarryObjectRecord)},
    {kFamilySplineVehicle, &SplineVehicleProcess, &SplineVehicleCollide, &SplineVehicleLateProcess, &SplineVehicleQuery,
     &ObjStateForwardMessage, &SplineVehicleInit, sizeof(SplineVehicleObjectRecord)},
    {kPhysObjFamilyInert, &EmptyProcess, nullptr, nullptr, nullptr, nullptr, nullptr, kHeaderBytes},
    {kPhysObjFamilyStateOnly, &EmptyProcess, nullptr, nullptr, nullptr, &ObjStateForwardMessage, nullptr,
     kHeaderBytes},
    {kFamilyNavMover, &NAVMOVER_Process, nullptr, nullptr, nullptr, &ObjStateForwardMessage, &NAVMOVER_Init,
     sizeof(NavMoverObjectData)},
    {kFamilyReaper, &REAPER_Process, nullptr, nullptr, &REAPER_Query, &ObjStateForwardMessage, &REAPER_Init,
     kHeaderBytes},
    {kFamilySpawner, &SpawnerProcess, nullptr, nullptr, &SPAWNER_Query, &ObjStateForwardMessage, &SPAWNER_Init,
     kHeaderBytes},
    {kObjectFamilyUber, &UBEROBJECT_Process, nullptr, nullptr, &UBEROBJECT_Query, &ObjStateForwardMessage,
     &UBEROBJECT_Init, sizeof(UberObjectData)},
    {kFamilySteered, &STEER_Process, nullptr, nullptr, &STEER_Query, &EmptyMessage, &STEER_Init,
     sizeof(SteerObjectData)},
    {kFamilyFadeObject, &FADEOBJ_Process, nullptr, nullptr, &FADEOBJ_Query, &ObjStateForwardMessage, &FADEOBJ_Init,
     sizeof(FadeObjectData)},
};

// The row the instance's object data names, or null (no data, wrong tag, no
// row).
const PhysObjFamilyRow* RowOf(const Instance* instance) {
    const auto* header = static_cast<const ObjectData*>(instance->objectData);
    // The tag is checked before any row is tried, so data of another kind never gets family
    // handlers by chance.
    if (header == nullptr || header->tag != kObjectDataTag) return nullptr;
    for (const PhysObjFamilyRow& row : s_table)
        if (INSTANCE_HasFamily(instance, row.family)) return &row;
    return nullptr;
}

// Whether the object data holds the whole record the family reads.
bool RecordFits(const Instance* instance, uint32_t size) {
    const ObjectTrackerEntry* object = instance->object;
    if (object == nullptr || object->objectData == nullptr) return false;
    const auto base = reinterpret_cast<uintptr_t>(object->objectData);
    const auto at = reinterpret_cast<uintptr_t>(instance->objectData);
    // Measured from the instance's own data pointer, which may lie past the start of the object's
    // data. The test subtracts instead of adding, so a large size cannot wrap around. With
    // dataSize 100 and the pointer 80 bytes in, 20 bytes remain: a record of 16 fits and one of 24
    // does not. The first comparison keeps the subtraction from going below zero.
    return at >= base && at - base <= object->dataSize && object->dataSize - (at - base) >= size;
}

uint8_t FirstFlagByte(const Instance* instance) {
    // Only the low eight flag bits survive the cast, and an object without a definition block
    // reads as having none set.
    const ObjectDefinitionBlock* block = INSTANCE_GetDefinitionBlock(instance);
    return block != nullptr ? static_cast<uint8_t>(block->flags) : 0;
}

// Overwrites instance->burnRecord without looking, so a caller must first check that it is null;
// both callers here do.
void CreateBurnRecord(Instance* instance) {
    auto* burn = new BurnRecord{};
    burn->owner = instance;
    instance->burnRecord = burn;
    if (s_proximity.add != nullptr) {
        // The callback receives 4 or 0, the one flag bit alone. A negative slot means no entry was
        // made, and the refresh that follows is then skipped.
        burn->proximitySlot = s_proximity.add(instance, instance->position, FirstFlagByte(instance) & 0x04);
        if (burn->proximitySlot >= 0 && s_proximity.refresh != nullptr)
            s_proximity.refresh(burn->proximitySlot, instance->position, -1.0f);
    }
    if (burn->obstacle != nullptr && s_proximity.destroyObstacle != nullptr) s_proximity.destroyObstacle(burn->obstacle);
    burn->obstacle = nullptr;
    burn->state = 0;
    std::fill(std::begin(burn->words), std::end(burn->words), 0);
    burn->current = burn->start;
    // Its fuel-timed area effect, idle until lit; freed with the record.
    if (instance->timedAreaEffect == nullptr) instance->timedAreaEffect = new TimedAreaEffect{};
}

void DestroyBurnRecord(Instance* instance) {
    BurnRecord* burn = instance->burnRecord;
    if (burn == nullptr) return;
    // The entry is removed while the record still exists, and the obstacle is destroyed before the
    // record holding its pointer is deleted. Both pointers on the instance end up null, so a
    // second call returns at the test above, and a later PHYSOBJ_EnsureBurnRecord can start
    // afresh.
    if (s_proximity.remove != nullptr) s_proximity.remove(instance);
    if (burn->obstacle != nullptr && s_proximity.destroyObstacle != nullptr) s_proximity.destroyObstacle(burn->obstacle);
    delete burn;
    instance->burnRecord = nullptr;
    delete instance->timedAreaEffect;
    instance->timedAreaEffect = nullptr;
}

}  // namespace

const PhysObjFamilyRow* PHYSOBJ_FamilyTable() { return s_table; }

const PhysObjFamilyRow* PHYSOBJ_FindFamilyRow(int32_t family) {
    for (const PhysObjFamilyRow& row : s_table)
        if (row.family == family) return &row;
    return nullptr;
}

bool PHYSOBJ_HasFamilySetup(const Instance* instance) {
    // The mark is set at the start of PHYSOBJ_SetupFamily, before the row lookup, so true means
    // that the setup ran, not that a family was found.
    return instance != nullptr && (instance->familyMarks & kFamilyMarkSetup) != 0;
}

// Counts over the active list, including records that families allocated themselves, since the
// owned mark is not asked for.
int32_t PHYSOBJ_CountUserData() {
    int32_t n = 0;
    for (Instance* i = INSTANCE_FirstActive(); i != nullptr; i = i->next)
        if ((i->familyMarks & kFamilyMarkSetup) && i->familyData != nullptr) ++n;
    return n;
}

// Changes only how familyData may be read. The owned mark is left alone, so marking a family's own
// record as a state does not make ReleaseUserData free it.
void PHYSOBJ_MarkStateUserData(Instance* instance, bool isState) {
    if (instance == nullptr) return;
    if (isState)
        instance->familyMarks |= kFamilyMarkState;
    else
        instance->familyMarks &= static_cast<uint8_t>(~kFamilyMarkState);
}

void PHYSOBJ_SetProximityHooks(const PhysObjProximityHooks& hooks) { s_proximity = hooks; }

int32_t PHYSOBJ_ProximityAdd(Instance* instance, uint8_t bits) {
    // Without a callback or an instance the answer is -1, which the burn code also reads as no
    // slot.
    return s_proximity.add != nullptr && instance != nullptr ? s_proximity.add(instance, instance->position, bits) : -1;
}

void PHYSOBJ_ProximityRemove(Instance* instance) {
    if (s_proximity.remove != nullptr && instance != nullptr) s_proximity.remove(instance);
}

void PHYSOBJ_EnsureBurnRecord(Instance* instance) {
    if (instance != nullptr && instance->burnRecord == nullptr) CreateBurnRecord(instance);
}

void PHYSOBJ_DestroyBurnObstacle(BurnRecord* burn) {
    if (burn == nullptr || burn->obstacle == nullptr) return;
    if (s_proximity.destroyObstacle != nullptr) s_proximity.destroyObstacle(burn->obstacle);
    // Cleared so that DestroyBurnRecord does not destroy the same obstacle a second time.
    burn->obstacle = nullptr;
}

void PHYSOBJ_SetupFamily(Instance* instance, GameTracker* gameTracker) {
    if (instance == nullptr) return;
    // Read once, before the init runs, so that the whole call follows one path even if the init
    // changes the instance's flags.
    const bool tearingDown = TearingDown(instance);
    instance->familyMarks |= kFamilyMarkSetup;
    if (!tearingDown) {
        instance->extent[0] = instance->extent[1] = instance->extent[2] = kPhysObjBirthExtent;
        instance->extent[3] = 0.0f;
    }
    // Without a row the handlers stay as they were, but the burn, timer and teardown steps below
    // still run.
    if (const PhysObjFamilyRow* row = RowOf(instance)) {
        instance->processHandler = row->process;
        instance->collideHandler = row->collide;
        instance->lateProcessHandler = row->lateProcess;
        instance->queryHandler = row->query;
        instance->messageHandler = row->message;
        // Data that is too short keeps init from reading past its end; the handlers are installed
        // all the same. At teardown the size is not checked, so that init gets its chance to
        // release what it holds.
        if (!tearingDown && !RecordFits(instance, row->recordSize)) {
            QEL_DPRINTF(g_dcInstance, "Object %s: family %d data is too short\n",
                        instance->object != nullptr && instance->object->name != nullptr ? instance->object->name
                                                                                          : "(unnamed)",
                        row->family);
        } else if (row->init != nullptr) {
            row->init(instance, gameTracker);
        }
    }
    if (tearingDown) {
        if (instance->anim != nullptr) {
            for (int32_t i = 0; i < instance->anim->processorCount; ++i)
                if (instance->anim->processors[i].IsPlayingRequest(0)) instance->anim->processors[i].ResetCurrentTrackCache();
        }
        // Comes after the row's init, which may still need the user data for its own teardown.
        // Freeing it earlier would leave that init with a null familyData.
        ReleaseUserData(instance);
        REACTION_Destroy(instance);
        DestroyBurnRecord(instance);
    } else {
        // Runs after the init, which may already have made the record through
        // PHYSOBJ_EnsureBurnRecord; the null test prevents a second one.
        if ((FirstFlagByte(instance) & kPhysObjBurnFlag) && instance->burnRecord == nullptr) CreateBurnRecord(instance);
        ObjState::ClearTimers(instance);
    }
    instance->flags |= kInstanceFlagSetupDone;
}

void PHYSOBJ_InstallClassSetup() {
    // The lambda captures nothing, so it can serve as a plain function pointer; that is why it
    // reaches for the global gGT. The class lookup may give null, and then the other hooks are
    // still installed.
    if (ObjectClass* c = INSTANCE_GetObjectClass(kObjectClassPhysicalRow))
        c->setup = [](Instance* instance, void*) { PHYSOBJ_SetupFamily(instance, &gGT); };
    // The instance model's play-mode requests (messages 22 and 25, the save
    // code's checkpoint animations) set the section's mode as the families do.
    InstanceServiceHooks services;
    // A wrapper is needed because INSTANCE_SetAnimPlayMode returns the section, which this service
    // has no use for.
    services.setAnimPlayMode = [](Instance* instance, int32_t section, int32_t mode) {
        INSTANCE_SetAnimPlayMode(instance, section, mode);
    };
    INSTANCE_SetServiceHooks(services);
    // Joints that break under load break as their owner breaks them.
    BreakableJoints_SetBreakHandler(&ARTIC_BreakRegisteredJoint);
    // Composites bind their script objects and take their sections' packets.
    UBEROBJECT_InstallHooks();
    // Ridden vehicles are read and stepped by their rider's states.
    VEHICLE_InstallRiderHooks();
}

// The caller sees 0 when no state function could be asked, 1 when the function handed back the
// message pointer, and otherwise the function's own answer. A state function that returns 0 or 1
// itself therefore looks the same as those cases.
uintptr_t ObjStateForwardMessage(Instance* instance, int32_t id, uintptr_t data) {
    ObjStateMessage message{id, data};
    ObjState* state = OBJSTATE_Get(instance);
    // Without user data (a state-only object, or before its init ran) there
    // is no state to tell: the message is ignored.
    if (state == nullptr || state->stateFunction == nullptr) return 0;
    const uintptr_t answer = state->stateFunction(instance, &message);
    // A pointer to this stack record means "not handled"; it must not escape.
    return answer == reinterpret_cast<uintptr_t>(&message) ? 1 : answer;
}

void PHYSOBJ_GenericCollide(Instance* instance) {
    const InstanceContactRecord* contact = instance != nullptr ? instance->contact : nullptr;
    if (contact == nullptr || contact->kind != kInstanceContactPushOut) return;
    // Position and bone matrices move by the same offset; moving only the position would leave the
    // bones at the old place until they are next rebuilt.
    instance->position = instance->position + contact->pushOut;
    INSTANCE_OffsetBoneMatrices(instance, contact->pushOut);
}

float PHYSOBJ_GroundProbeLength(float gap, float verticalVelocity, float gravity, float frameTime) {
    constexpr float kLeast = 160.0f;
    // The distance covered this frame plus a margin of 64, downward motion being negative. With
    // velocity -3000, gravity -1000 and frameTime 0.1 it is 64 - 0.1 * (-100 - 3000) = 374. At
    // rest the same values give 74, which is raised to 160. The result is the larger of this and
    // the gap, so a fast fall does not outrun the probe.
    const float fall = std::max(64.0f - frameTime * (frameTime * gravity + verticalVelocity), kLeast);
    return std::max(std::max(gap, kLeast), fall);
}

void PHYSOBJ_FollowGround(Instance* instance) {
    if (instance == nullptr) return;
    const ObjState* state = OBJSTATE_Get(instance);
    // Only an existing state can opt out; an instance without an ObjState goes on to the tests
    // below.
    if (state != nullptr && (state->flags & kObjStateNoGroundFollow)) return;
    // An attached instance is left out, as is one without bone matrices, since the ground step has
    // to shift those too.
    if (instance->boneMatrices == nullptr || instance->attachment.parentInstance != nullptr) return;
    if (!(instance->groundFollow & kInstanceGroundFollow)) return;
    // The reference point is the placement copy births and intros keep.
    const float gap = instance->lastPosition.z - instance->position.z;
    // Velocity and gravity come from the named motion source if its id can be found. An id that
    // finds nothing falls back to the instance's own motion.
    const Instance* source = instance;
    if (instance->attachment.motionSourceID != 0)
        if (const Instance* named = INSTANCE_FindByIntroUniqueID(instance->attachment.motionSourceID)) source = named;
    const float length = PHYSOBJ_GroundProbeLength(gap, source->motion[kInstanceMotionVelocity + 2],
                                                   source->motion[kInstanceMotionGravity], gGT.frameTime);
    constexpr float kGroundSlope = 0.70703125f;
    CollisionProbe* probe = AllocCollisionProbe(length, length, 0.0f, 0.0f, 0.0f, 0.0f, kGroundSlope);
    // Copied before the check because the displace bit lets the check move the instance; the
    // difference afterwards is what the bones must follow.
    const qel::Vector3 before = instance->position;
    // Mode 3: downwards, with the displacement and the messages.
    constexpr uint32_t kMode = kGroundProbeDisplace | kGroundProbeMessages;
    if (INSTANCE_CheckGroundCollision(instance, probe, kMode) & kGroundResultAirborne) return;
    const qel::Vector3 change(instance->position.x - before.x, instance->position.y - before.y,
                              instance->position.z - before.z);
    // An exact comparison is enough: an untouched coordinate minus its copy is exactly 0, and then
    // the matrices need no rewrite.
    if (change.x != 0.0f || change.y != 0.0f || change.z != 0.0f) INSTANCE_OffsetBoneMatrices(instance, change);
}


void PHYSOBJ_TraceFamilies(int32_t frame, float seconds) {
    // Leaves before walking the list when the trace was not asked for, so a normal frame pays for
    // one lookup.
    if (qel::TraceArgument("family") == nullptr) return;
    for (Instance* i = INSTANCE_FirstActive(); i != nullptr; i = i->next) {
        if (i->object == nullptr || i->object->name == nullptr || !qel::TraceHasArgument("family", i->object->name))
            continue;
        const char* wanted = i->object->name;
        const auto* header = static_cast<const ObjectData*>(i->objectData);
        // The family id is read only behind a matching tag; anything else is printed as -1.
        const int32_t family = header != nullptr && header->tag == kObjectDataTag ? header->familyId : -1;
        // One letter for each installed handler and a dash for each null one: the inert row shows
        // as P---- because its empty process still fills the slot.
        const char slots[] = {i->processHandler ? 'P' : '-',     i->collideHandler ? 'C' : '-',
                              i->lateProcessHandler ? 'L' : '-', i->queryHandler ? 'Q' : '-',
                              i->messageHandler ? 'M' : '-',     '\0'};
        char flags[16] = "-";
        if (const ObjState* state = OBJSTATE_Get(i)) std::snprintf(flags, sizeof flags, "0x%x", state->flags);
        const bool playing = i->anim != nullptr && i->anim->processorCount > 0;
        // The mask keeps the low half, the animation index. Its none value 0xFFFF is turned into
        // -1 when printed, the same as for an instance without a processor.
        const int32_t anim = playing ? static_cast<int32_t>(INSTANCE_GetCurrentAnim(i, 0) & 0xFFFF) : -1;
        const int32_t aframe = playing ? INSTANCE_GetAnimFrame(i, 0) : -1;
        // Instances with a rigid body add its mass (query 299), sleep and
        // navigation obstacle.
        char body[80] = "";
        if (const auto* b = static_cast<const Body*>(i->rigidBody))
            std::snprintf(body, sizeof body, " body 1 mass %d asleep %d obstacle %d",
                          static_cast<int32_t>(INSTANCE_Query(i, 299)), b->IsAsleep() ? 1 : 0,
                          RIGIDOBJ_HoldsObstacle(i) ? 1 : 0);
        // Its reaction state (-1 none) with the time in it, and its burn state.
        const ReactionComponent* reaction = i->reaction;
        // Prints -1 both without a reaction component and with one that has no current state; the
        // time beside it tells them apart only when it is not 0.
        const int32_t react = reaction != nullptr && reaction->current != nullptr ? reaction->current->id : -1;
        const double inState = reaction != nullptr ? static_cast<double>(reaction->timeInState) : 0.0;
        char burn[16] = "-";
        if (i->burnRecord != nullptr) std::snprintf(burn, sizeof burn, "%d", i->burnRecord->state);
        // Pieced objects add their live pieces, whether broken and joint 0's angle.
        char pieces[64] = "";
        // The buffer starts as an empty string, so the line prints properly even if none of these
        // writers adds text. Each gets the buffer's size and must stay within it.
        if (family == kFamilyBreakable) BREAKABLE_TraceText(i, pieces, sizeof pieces);
        if (family == kFamilyArticulated) ARTIC_TraceText(i, pieces, sizeof pieces);
        if (family == kObjectFamilyUber) UBEROBJECT_TraceText(i, pieces, sizeof pieces);
        if (family == kFamilyCarryable) CARRY_TraceText(i, pieces, sizeof pieces);
        if (family == kObjectFamilyGear) GEAR_TraceText(i, pieces, sizeof pieces);
        if (family == kFamilyVehicle) VEHICLE_TraceText(i, pieces, sizeof pieces);
        if (family == kFamilyWaterVolume) WATER_TraceText(i, pieces, sizeof pieces);
        SMALLFAM_TraceText(i, pieces, sizeof pieces);
        qel::TracePrint("family",
                        "%s %02u frame %d t %.4f fam %d slots %s flags %s iflags 0x%x anim %d aframe %d%s react %d rt "
                        "%.3f burn %s%s",
                        wanted, i->nameNumber, frame, static_cast<double>(seconds), family, slots, flags, i->flags,
                        anim == 0xFFFF ? -1 : anim, aframe, body, react, inState, burn, pieces);
    }
}
