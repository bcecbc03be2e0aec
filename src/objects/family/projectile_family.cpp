/*
 * Runs a projectile's life as a state machine: birth allocates the record and requests the idle
 * state, and messages then drive flying, stuck, returning, exploded and faded until
 * PROJECTILE_Destroy removes the instance. The state functions handle the messages they care about
 * and pass the rest to PROJECTILE_HandleMessage, which turns contact lists, arming and end of life
 * into calls or new state requests. Tuning is read in place from the object's data, while changing
 * values sit in the ProjectileRecord hung on the instance. Many steps can end the projectile, so
 * the record is looked up again after them instead of being kept. Spears also broadcast where they
 * stick, explode or fade, and compare their place with the one a partner reports.
 */
#include "objects/family/projectile_family.h"

#include <cmath>
#include <cstring>
#include <new>

#include "ai/enemy_senses.h"
#include "core/containers/scratch.h"
#include "core/math/random.h"
#include "core/memory/allocator.h"
#include "core/tracker/game_tracker.h"
#include "data/objects/object_definition.h"
#include "data/objects/object_tracker.h"
#include "game/combat/attack_hit_volumes.h"
#include "game/combat/health_component.h"
#include "game/combat/instance_health.h"
#include "instance/record/collision_classes.h"
#include "game/player/player_accessors.h"
#include "game/player/player_list.h"
#include "game/player/player_manager.h"
#include "instance/birth/instance_birth.h"
#include "instance/birth/instance_kill.h"
#include "instance/markup/markup_item.h"
#include "instance/messages/instance_attach.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance.h"
#include "instance/record/instance_geometries.h"
#include "instance/record/instance_motion.h"
#include "instance/record/instance_pool.h"
#include "net/network_manager.h"
#include "net/packet_kinds.h"
#include "objects/family/object_anim.h"
#include "objects/family/object_data_ref.h"
#include "objects/family/object_family.h"
#include "objects/family/object_launch.h"
#include "objects/family/object_physics.h"
#include "objects/family/object_state.h"
#include "objects/family/projectile_birth.h"
#include "objects/family/state_object.h"
#include "objects/vehicle/vehicle_family.h"
#include "objects/water/water_volume.h"
#include "physics/body.h"
#include "physics/geometry.h"
#include "physics/joint.h"
#include "physics/multibody_system.h"
#include "physics/collision_ray.h"
#include "render/layer/fx_instance.h"

using qel::Vector3;

namespace {

constexpr int32_t kQueryOwnSection = 59;
constexpr int32_t kQueryGrappleLauncher = 381;
constexpr int32_t kQueryGrappleOrigin = 382;
constexpr int32_t kMsgRopeFull = 269;
constexpr int32_t kRopeFullData = 4;
constexpr int32_t kMsgReturned = 270;
constexpr int32_t kMsgLetGo = 469;
constexpr int32_t kSenseExplosion = 193;
constexpr uint32_t kArmTimedWord = 8192;
constexpr float kReturnReach = 250.0f;
constexpr uint32_t kAutoAttachRayMask = 0x040C19A3;
// Turns homing seconds into the unit of homingTimeLeft: a duration of 2 seconds is stored as 60.
constexpr float kPerSecondFrames = 30.0f;
constexpr uint32_t kObjectFlagGrappleReactive = 0x4;   // the first object word
constexpr uint32_t kInstanceFlagReturning = 0x200000;

// Raised at the end of a completed birth and lowered by PROJECTILE_Destroy or by the tear-down in
// PROJECTILE_FamilyInit. The record's counted flag is cleared with the decrement, so a projectile
// that passes through both leaves the count once.
int32_t s_liveProjectiles = 0;

bool TearingDown(const Instance* instance) { return (instance->flags & kInstanceFlagTearingDown) != 0; }
// Null for a projectile that moves without physics, so the result has to be tested before use.
Body* BodyOf(const Instance* instance) { return static_cast<Body*>(instance->rigidBody); }

// Gives the start of the instance's family data and, in size, the bytes left up to the end of the
// object's data. With 400 bytes of data and a start 100 bytes in, size is 300. A pointer before
// the block or past its end gives null and size 0. A start exactly at the end is accepted with
// size 0, so callers must compare size with what they want to read.
const uint8_t* FamilyBytes(const Instance* instance, uint32_t& size) {
    size = 0;
    const ObjectTrackerEntry* object = instance != nullptr ? instance->object : nullptr;
    const auto* at = instance != nullptr ? static_cast<const uint8_t*>(instance->objectData) : nullptr;
    if (object == nullptr || object->objectData == nullptr || at == nullptr) return nullptr;
    const auto* base = static_cast<const uint8_t*>(object->objectData);
    if (at < base || static_cast<size_t>(at - base) > object->dataSize) return nullptr;
    size = object->dataSize - static_cast<uint32_t>(at - base);
    return at;
}

// Null when fewer than the 40 header bytes are left, so a header that is returned can be read in
// full.
const ProjectileFamilyHeader* HeaderOf(const Instance* instance) {
    uint32_t size = 0;
    const uint8_t* at = FamilyBytes(instance, size);
    return at != nullptr && size >= sizeof(ProjectileFamilyHeader) ? reinterpret_cast<const ProjectileFamilyHeader*>(at)
                                                                   : nullptr;
}

// A body, when there is one, owns the velocity; the motion slots count only without it. This and
// SetVelocity must choose the same source, or code that reads, changes and writes back a velocity
// would build on a stale value.
Vector3 VelocityOf(const Instance* instance) {
    if (const Body* body = BodyOf(instance)) return body->GetLinearVelocity();
    return Vector3(instance->motion[kInstanceMotionVelocity], instance->motion[kInstanceMotionVelocity + 1],
                   instance->motion[kInstanceMotionVelocity + 2], 0.0f);
}

void SetVelocity(Instance* instance, const Vector3& v) {
    if (Body* body = BodyOf(instance)) {
        body->SetLinearVelocity(v);
        return;
    }
    instance->motion[kInstanceMotionVelocity] = v.x;
    instance->motion[kInstanceMotionVelocity + 1] = v.y;
    instance->motion[kInstanceMotionVelocity + 2] = v.z;
}

void ZeroAcceleration(Instance* instance) { INSTANCE_SetAcceleration(instance, Vector3()); }

void ZeroMotion(Instance* instance) {
    INSTANCE_SetVelocity(instance, Vector3());
    INSTANCE_SetAcceleration(instance, Vector3());
}

// An id of 0xFFFF or an instance without animation leaves the current clip and its play mode
// untouched, so a projectile's data may leave out clips it has no use for.
void PlayAnim(Instance* instance, uint16_t anim, int32_t mode) {
    if (anim == kProjectileNoAnim || instance->anim == nullptr) return;
    INSTANCE_PlayAnim(instance, 0, anim, 0, 0);
    INSTANCE_SetAnimPlayMode(instance, 0, mode);
}

bool IsPlayer(const Instance* instance) { return INSTANCE_GetPlayer(instance) != nullptr; }
// The launcher decides this, not the projectile: it must answer query 381 with something other
// than 0. Once the launcher handle gives nothing, the projectile is treated as an ordinary one
// from its next update on.
bool IsGrapple(const ProjectileRecord& record) {
    Instance* launcher = record.launcher.Get();
    return launcher != nullptr && INSTANCE_Query(launcher, kQueryGrappleLauncher) != 0;
}
// An instance that is null or has no network controller counts as locally controlled.
bool RemotelyControlled(const Instance* instance) {
    const InstanceNetworkController* c = instance != nullptr ? INSTANCE_GetNetController(instance) : nullptr;
    return c != nullptr && c->IsRemote();
}

// The spear packets carry the network id; none without a controller.
template <class PacketType>
void BroadcastSpearId(Instance* instance) {
    const InstanceNetworkController* controller = INSTANCE_GetNetController(instance);
    NetworkManagerPC* net = GetNetworkManager();
    if (controller == nullptr || net == nullptr) return;
    PacketType packet;
    packet.Record().spearId.Set(controller->networkId);
    net->BroadcastPacket(packet);
}

// The model's collision primitives (the geometries the instance's primitives
// made) switched on or off.
void SetPrimitivesActive(Instance* instance, bool on) {
    const InstanceGeometryTable* table = instance->geometryTable;
    for (int32_t i = 0; table != nullptr && i < table->count; ++i) {
        // The enable bit lives in the geometry's owner data, so a geometry without any has nothing
        // to switch and is passed over.
        auto* owner = table->geometries[i] != nullptr ? static_cast<GeometryOwner*>(table->geometries[i]->GetOwnerData())
                                                      : nullptr;
        if (owner == nullptr) continue;
        if (on)
            owner->primitiveFlags[0] |= kCollisionPrimEnabled;
        else
            owner->primitiveFlags[0] &= static_cast<uint8_t>(~kCollisionPrimEnabled);
    }
}

void DisableMarkup(Instance* instance) {
    if (instance->markup != nullptr) MarkupList::DisableAll(instance->markup);
}

bool MarkupBelongsTo(const MarkupItem* item, const Instance* instance) {
    return item != nullptr && item->owner == instance;
}

// The field is cleared before the joint goes, so PROJECTILE_OnJointDestroyed finds no match if the
// destruction reports back, and a second call returns at once.
void DestroyJoint(ProjectileRecord* record) {
    if (record->joint == nullptr) return;
    Joint* joint = record->joint;
    record->joint = nullptr;
    if (gMultibodySystem != nullptr) GetMultibodySystem().DestroyJoint(joint);
}

// Acts only when the header asks for it and a body is still there, which lets the faded state call
// it on every update.
void DropPhysicsWhenAsked(Instance* instance) {
    const ProjectileFamilyHeader* header = HeaderOf(instance);
    if (header != nullptr && (header->flags & kProjectileHeaderDropPhysics) && instance->rigidBody != nullptr)
        INSTANCE_DestroyPhysics(instance);
}

// The explosion's attack record, or null when it has no volumes or they
// would lie outside the object's data (damaged data delivers none).
const ObjectAttackRecord* AttackOf(const Instance* instance, const ProjectileData& data) {
    const auto* record = reinterpret_cast<const ObjectAttackRecord*>(data.attack);
    if (record->volumeCount == 0) return nullptr;
    return OBJDATA_Ref(instance, record->volumes, record->volumeCount) != nullptr ? record : nullptr;
}

// The record's ObjState flag word (the projectile word hides its name).
uint32_t& StateFlags(ProjectileRecord* record) { return record->ObjState::flags; }

}  // namespace

// ---- the record and its data --------------------------------------------------------

ProjectileRecord* PROJECTILE_GetRecord(const Instance* instance) {
    // These checks guard the cast below: the object must belong to family 7 and carry the launched
    // mark that PROJECTILE_FamilyInit sets together with the data pointer. Callers take null as
    // the sign that there is no projectile to work on, so a lookup after a risky call doubles as a
    // test that it still exists.
    if (instance == nullptr || !INSTANCE_HasFamily(instance, kFamilyProjectile)) return nullptr;
    if (!(instance->familyMarks & kFamilyMarkLaunched) || instance->familyData == nullptr) return nullptr;
    return static_cast<ProjectileRecord*>(instance->familyData);
}

// Header flag 0x4 puts the section 176 bytes in, otherwise it starts at 40. With its 132 bytes the
// family data must therefore hold at least 308 or 172 bytes.
const ProjectileData* PROJECTILE_GetData(const Instance* instance) {
    const ProjectileFamilyHeader* header = HeaderOf(instance);
    if (header == nullptr) return nullptr;
    uint32_t size = 0;
    // HeaderOf has just succeeded on the same bytes, so this pointer needs no null test of its
    // own.
    const uint8_t* at = FamilyBytes(instance, size);
    const uint32_t offset = (header->flags & kProjectileHeaderLongSection) ? kProjectileSectionLong
                                                                           : kProjectileSectionShort;
    // A short object gives no section: every step that reads one is skipped.
    if (size < offset || size - offset < sizeof(ProjectileData)) return nullptr;
    return reinterpret_cast<const ProjectileData*>(at + offset);
}

int32_t PROJECTILE_LiveCount() { return s_liveProjectiles; }

// Answers with pointers or numbers packed into a uintptr_t, where 0 stands for no answer. Without
// a record or a readable header nothing is answered, not even by the fallback in STATEOBJ_Query.
uintptr_t PROJECTILE_HandleQuery(Instance* instance, int32_t query) {
    if (PROJECTILE_GetRecord(instance) == nullptr) return 0;
    const ProjectileFamilyHeader* header = HeaderOf(instance);
    if (header == nullptr) return 0;
    const auto* section = reinterpret_cast<const uint8_t*>(PROJECTILE_GetData(instance));
    switch (query) {
    // Four bytes before the section. In the short layout that is offset 36, the header's
    // headingMode word, with the section following directly behind it.
    case 58: return section != nullptr ? reinterpret_cast<uintptr_t>(section - 4) : 0;
    case kQueryOwnSection: return reinterpret_cast<uintptr_t>(section);
    case 60: {
        const ProjectileRecord* record = PROJECTILE_GetRecord(instance);
        // The launcher is preferred; the owner is the answer only when the launcher handle gives
        // nothing.
        if (Instance* second = record->launcher.Get()) return reinterpret_cast<uintptr_t>(second);
        return reinterpret_cast<uintptr_t>(record->owner.Get());
    }
    case 113: return 2;
    case 217: {
        // The body record the word names, only when it lies inside the object's data.
        const auto ref = qel::Ref32<PhysicsBodyRecord>::FromOffset(header->physicsDescriptor);
        return reinterpret_cast<uintptr_t>(OBJDATA_Ref(instance, ref));
    }
    default: return STATEOBJ_Query(instance, query);
    }
}

// ---- birth and tear-down -------------------------------------------------------------

void PROJECTILE_FamilyInit(Instance* instance, GameTracker*) {
    if (instance == nullptr) return;
    // Called for birth and for tear-down alike, told apart by the instance's tearing-down flag.
    // Tear-down gives back only the joint and the place in the live count. At birth, family data
    // that is already set makes the call do nothing, so a repeated call neither replaces the
    // record nor counts the projectile twice.
    if (TearingDown(instance)) {
        if (ProjectileRecord* record = PROJECTILE_GetRecord(instance)) {
            DestroyJoint(record);
            // A projectile that goes without PROJECTILE_Destroy (its unit
            // unloads) leaves the count too.
            if (record->counted) --s_liveProjectiles;
            record->counted = false;
        }
        return;
    }
    if (instance->familyData != nullptr) return;
    // Exploded and faded are the states no request leaves.
    OBJSTATE_SetFinalStates(&PROJECTILE_StateExploded, &PROJECTILE_StateFaded);
    void* block = qel::GetDefaultAllocator()->Alloc(sizeof(ProjectileRecord), qel::kMemTagMisc);
    // Without a record the instance gets no state, no lifetime and no place in the count, and
    // later calls here find nothing to act on.
    if (block == nullptr) return;
    auto* record = ::new (block) ProjectileRecord{};
    INSTANCE_EnsureExtraBlock(instance);
    // The pointer and the marks have to be in place before the steps below: PROJECTILE_GetRecord
    // needs both, and the body query further down answers 0 without them.
    instance->familyData = record;
    instance->familyMarks |= kFamilyMarkState | kFamilyMarkOwned | kFamilyMarkLaunched;
    StateFlags(record) = kObjStateFlagsAtBirth;
    if (instance->anim == nullptr && instance->boneMatrices != nullptr) INSTANCE_CreateAnimComponent(instance, 0);
    if (instance->anim != nullptr) {
        INSTANCE_InitAnimTracks(instance, 1);
        INSTANCE_PlayAnim(instance, 0, 0, 0, 0);
        INSTANCE_SetAnimPlayMode(instance, 0, kAnimPlayModeRestart);
        INSTANCE_SetAnimTrackCallback(instance, 0, &PHYSOBJ_AnimEndCallback, 0);
    }
    const ProjectileFamilyHeader* header = HeaderOf(instance);
    if (header != nullptr && header->health > 0.0f && instance->health == nullptr) {
        // The health is cut to a whole number, so 25.8 gives 25 for both values. An instance that
        // already has a health component keeps it.
        const auto value = static_cast<int32_t>(header->health);
        INSTANCE_CreateHealthComponentWith(instance, value, value);
    }
    // Either header word leaves the projectile without physics until it is launched. Otherwise the
    // physics stays, but the model's collision primitives are switched off; FlyingEnter switches
    // them on again for a projectile that flies without a body.
    if (header != nullptr && (header->physicsDescriptor != 0 || header->noPhysics != 0)) {
        INSTANCE_DestroyPhysics(instance);
    } else {
        SetPrimitivesActive(instance, false);
        if (Body* body = BodyOf(instance))
            for (Geometry* g = body->GetFirstGeometry(); g != nullptr; g = g->nextInBody)
                g->SetFlags(static_cast<uint8_t>(g->GetFlags() | 1));
    }
    const ObjectDefinitionBlock* definition = INSTANCE_GetDefinitionBlock(instance);
    const bool firstByteBit7 = definition != nullptr && (definition->flags & 0x80u) != 0;
    // Comes after the removal above and only fills a gap: an instance that still has a body keeps
    // it. Either the preset word or bit 7 of the definition's flags is enough to ask for one.
    if (header != nullptr && (header->physicsPreset != 0 || firstByteBit7) && instance->rigidBody == nullptr) {
        // The body the object's record describes (query 217), from model 0.
        const void* descriptor = reinterpret_cast<const void*>(PROJECTILE_HandleQuery(instance, 217));
        INSTANCE_CreatePhysicsFromModel(instance, 0, descriptor, nullptr, 0.0f);
    }
    const ProjectileData* data = PROJECTILE_GetData(instance);
    // A lifetime of 2.5 seconds expires 2500 ms after the current game time. A negative one leaves
    // expiryTime as the fresh record had it.
    if (data != nullptr && data->lifetime >= 0.0f)
        record->expiryTime = gGT.gameTimeMs + static_cast<uint32_t>(data->lifetime * 1000.0f);
    record->speedScale = 1.0f;
    ObjState::RequestState(instance, &PROJECTILE_StateIdle);
    // Looked up again after the state request, and the live count rises only if the record is
    // still there. The counted flag is set with it so that the matching decrement can happen.
    record = PROJECTILE_GetRecord(instance);
    if (record == nullptr) return;
    record->flags &= ~kProjEmbedFrame;
    ++s_liveProjectiles;
    record->counted = true;
    StateFlags(record) |= kObjStateNoGroundFollow;
}

// Takes the projectile out of the world once. The destroyed flag is set before anything else, so a
// call that comes back here while players, children or the joint are being dealt with returns at
// once. Callers should look the record up again afterwards and not rely on a pointer they held
// before.
void PROJECTILE_Destroy(Instance* instance) {
    ProjectileRecord* record = PROJECTILE_GetRecord(instance);
    if (record == nullptr || record->destroyed) return;
    record->destroyed = true;
    const ProjectileData* data = PROJECTILE_GetData(instance);
    if (data != nullptr && data->kind == kProjectileKindSpear) {
        // Players whose support belongs to this spear are told to let go while the instance still
        // exists. The markup is disabled only if such a player was found.
        bool any = false;
        for (int32_t i = 0; i < PlayerManager::GetPlayerCount(); ++i) {
            Player* player = PlayerManager::GetPlayer(i);
            if (player == nullptr || !MarkupBelongsTo(player->m_support, instance)) continue;
            INSTANCE_PostMessage(player->m_instance, kMsgLetGo, 0);
            any = true;
        }
        if (any) DisableMarkup(instance);
    }
    if (data != nullptr && data->destroySpawn != 0) {
        if (const ObjectTrackerEntry* spawn = INSTANCE_GetLoadedObject(data->destroySpawn)) {
            if (Instance* child = INSTANCE_BirthChildObject(instance, spawn, 0, true, 0, 0)) {
                // Only x and y are cleared, so the spawned object keeps the vertical velocity it
                // was born with.
                child->motion[kInstanceMotionVelocity] = child->motion[kInstanceMotionVelocity + 1] = 0.0f;
            }
        }
    }
    INSTANCE_DestroyHealthComponent(instance);
    // A contact still waiting is dropped, so a deferred contact message that arrives later finds
    // nothing to answer.
    record->hasPendingContact = false;
    DestroyJoint(record);
    // Children first, deepest first, each through the kill path.
    while (Instance* child = instance->attachment.firstChild) {
        // Goes down the first children to one that has none and removes that one per pass. With a
        // child B that carries C, C goes first and B on the next pass. The detach takes the leaf
        // out of the chain; without it the loop would find the same leaf again and not end.
        Instance* leaf = child;
        while (leaf->attachment.firstChild != nullptr) leaf = leaf->attachment.firstChild;
        INSTANCE_Detach(&leaf->attachment);
        INSTANCE_RemoveIfAlive(leaf);
    }
    INSTANCE_Detach(&instance->attachment);
    FX_StopInstanceEffects(instance, -1);
    INSTANCE_RemoveIfAlive(instance);
    // The tear-down in PROJECTILE_FamilyInit lowers the same count, so the flag is tested here as
    // well; whichever comes first clears it.
    if (record->counted) --s_liveProjectiles;
    record->counted = false;
}

// Forgets the joint when it is destroyed from outside, so the break check and the resync do not
// work with a pointer to a joint that is gone. Only the fixed joint this record holds is cleared;
// any other joint reported for the instance is ignored.
void PROJECTILE_OnJointDestroyed(void* userData, Joint* joint) {
    auto* instance = static_cast<Instance*>(userData);
    ProjectileRecord* record = PROJECTILE_GetRecord(InstanceFromOwner(instance));
    if (record != nullptr && joint != nullptr && joint->GetType() == kJointFixed && record->joint == joint)
        record->joint = nullptr;
}

// The end of the effect is treated as the end of life, so the data's endOfLife mode decides what
// follows.
void PROJECTILE_OnEffectEnded(Instance* instance) { PROJECTILE_Trigger(instance); }

// ---- requests --------------------------------------------------------------------------

void PROJECTILE_Trigger(Instance* instance) {
    const ProjectileData* data = PROJECTILE_GetData(instance);
    // Without readable data the mode is 0, which falls to the default below: the projectile is
    // destroyed instead of being left behind.
    const int32_t mode = data != nullptr ? data->endOfLife : 0;
    switch (mode) {
    case kProjectileEndFade: PROJECTILE_Fade(instance, false); break;
    case kProjectileEndExplode: PROJECTILE_Explode(instance, false); break;
    case kProjectileEndReturn: ObjState::RequestState(instance, PROJECTILE_StateResting); break;
    default: PROJECTILE_Destroy(instance); break;
    }
}

// Returns whether the exploded state was accepted; a refused request sends nothing. With replay
// set the state changes here without a broadcast, and projectiles other than spears do not
// broadcast either way. The explosion itself comes later, with the state's first update.
bool PROJECTILE_Explode(Instance* instance, bool replay) {
    if (!ObjState::RequestState(instance, &PROJECTILE_StateExploded)) return false;
    const ProjectileData* data = PROJECTILE_GetData(instance);
    if (!replay && data != nullptr && data->kind == kProjectileKindSpear) BroadcastSpearId<SpearExplodePacket>(instance);
    return true;
}

bool PROJECTILE_Fade(Instance* instance, bool replay) {
    // The faded state may destroy the projectile in its enter: read the data first.
    const ProjectileData* data = PROJECTILE_GetData(instance);
    const bool spear = data != nullptr && data->kind == kProjectileKindSpear;
    const InstanceNetworkController* controller = INSTANCE_GetNetController(instance);
    // The 0 used without a controller is not sent, because the broadcast below requires a
    // controller too.
    const uint16_t id = controller != nullptr ? controller->networkId : 0;
    if (!ObjState::RequestState(instance, &PROJECTILE_StateFaded)) return false;
    NetworkManagerPC* net = GetNetworkManager();
    // After the request the controller is only compared with null and not read through, since the
    // instance it came from may be gone by now; the id was copied for that reason.
    if (!replay && spear && controller != nullptr && net != nullptr) {
        SpearFadePacket packet;
        packet.Record().spearId.Set(id);
        net->BroadcastPacket(packet);
    }
    return true;
}

// Halts the projectile, unless a contact is still waiting for its answer or the projectile or its
// owner is controlled remotely. Forgetting the target matters as much as the zero velocity:
// PROJECTILE_SteerToTarget would otherwise push it off again on the next flying update.
void PROJECTILE_Stop(Instance* instance) {
    ProjectileRecord* record = PROJECTILE_GetRecord(instance);
    if (record == nullptr || (record->flags & kProjContactPending)) return;
    if (RemotelyControlled(instance) || RemotelyControlled(record->owner.Get())) return;
    ZeroMotion(instance);
    if (Body* body = BodyOf(instance)) {
        body->SetLinearVelocity(Vector3());
        body->ClearFlagBit6();
    }
    record->flags |= kProjStopped;
    record->countdown = 0.0f;
    record->target = qel::InstanceHandle{};
}

// The unconditional counterpart of PROJECTILE_Stop: it tests neither pending contacts nor remote
// control, and leaves the countdown and the body's bit 6 as they are.
void PROJECTILE_Drop(Instance* instance) {
    ProjectileRecord* record = PROJECTILE_GetRecord(instance);
    if (record == nullptr) return;
    SetVelocity(instance, Vector3());
    ZeroAcceleration(instance);
    record->target = qel::InstanceHandle{};
    record->flags |= kProjStopped;
}

// The armed message is posted only when the flag goes from clear to set, while armTime is renewed
// by each call. The idle and flying states answer that message by running their enter work again,
// so arming in flight restarts the flying animation and refills a limited homing time.
void PROJECTILE_Arm(Instance* instance) {
    ProjectileRecord* record = PROJECTILE_GetRecord(instance);
    if (record == nullptr) return;
    if (!(record->flags & kProjArmed)) {
        record->flags |= kProjArmed;
        INSTANCE_PostMessage(instance, kProjMsgArmed, 0);
    }
    record = PROJECTILE_GetRecord(instance);
    if (record != nullptr) record->armTime = static_cast<int32_t>(gGT.gameTimeMs);
}

// ---- the common handler ------------------------------------------------------------------

uintptr_t PROJECTILE_Message(Instance* instance, int32_t id, uintptr_t data) {
    return ObjStateForwardMessage(instance, id, data);
}

// The common fallback for what a state function does not handle itself. The record may be null
// here, so a case that uses it has to test it first; the others work on the instance alone.
uintptr_t PROJECTILE_HandleMessage(Instance* instance, ObjStateMessage* message) {
    ProjectileRecord* record = PROJECTILE_GetRecord(instance);
    switch (message->id) {
    case kObjStateMessageLeave:
        // The exploded, faded and returning states play their clips in run mode; leaving a state
        // puts track 0 back to restarting.
        INSTANCE_SetAnimPlayMode(instance, 0, kAnimPlayModeRestart);
        return 0;
    case kProjMsgBirthed: {
        if (record == nullptr) return 0;
        Instance* owner = record->owner.Get();
        // The player is reached as the attachment parent of the owner, not as the owner itself.
        // Only when that player is in a water volume is the armed flag decided here; otherwise it
        // stays as it was.
        Instance* holder = owner != nullptr ? owner->attachment.parentInstance : nullptr;
        Player* player = INSTANCE_GetPlayer(holder);
        if (player == nullptr || player->waterVolume == nullptr) return 0;
        const float surface = player->waterSurface + WaterVolumeGetWaveHeight(player->waterVolume, instance->position);
        // With a surface of 100 and a wave height of 5, a projectile at height 103 is armed and
        // one at 105 is not. The flag is written directly, so unlike PROJECTILE_Arm this posts no
        // armed message and leaves armTime alone.
        if (instance->position.z < surface)
            record->flags |= kProjArmed;
        else
            record->flags &= ~kProjArmed;
        return 0;
    }
    case kProjMsgTimed:
        // The data is an address here, and the word it points to must equal kArmTimedWord; with
        // any other word the message has no effect.
        if (message->data != 0 && *reinterpret_cast<const uint32_t*>(message->data) == kArmTimedWord)
            PROJECTILE_Arm(instance);
        return 0;
    case kMessageContactList59:
    case kMessageContactList60: {
        // The contact list arrives as one scratch pair: the pointer is the first contact, the
        // value the number of contacts.
        const auto* pair = reinterpret_cast<const qel::ScratchPair*>(message->data);
        if (pair != nullptr)
            PROJECTILE_HandleContactList(instance, static_cast<const ContactPoint*>(pair->pointer),
                                         static_cast<int32_t>(pair->value));
        return 0;
    }
    case kProjMsgEndOfLife: PROJECTILE_Trigger(instance); return 0;
    case kProjMsgWake:
        if (Body* body = BodyOf(instance)) {
            if (message->data != 0)
                body->Wake();
            else
                body->Sleep();
        }
        return 0;
    case kProjMsgRelease: ObjState::RequestState(instance, PROJECTILE_StateResting); return 0;
    case kProjMsgForward:
        // Passed on only to an owner that is a player; with any other owner, or none, the message
        // ends here.
        if (record != nullptr && IsPlayer(record->owner.Get()))
            INSTANCE_PostMessage(record->owner.Get(), kProjMsgForward, message->data);
        return 0;
    default: return 0;
    }
}

// ---- states ---------------------------------------------------------------------------

uintptr_t PROJECTILE_StateIdle(Instance* instance, ObjStateMessage* message) {
    if (message->id == kObjStateMessageEnter || message->id == kProjMsgArmed) {
        if (const ProjectileData* data = PROJECTILE_GetData(instance))
            PlayAnim(instance, data->idleAnim, kAnimPlayModeRestart);
        return 0;
    }
    return PROJECTILE_HandleMessage(instance, message);
}

namespace {

void FlyingEnter(Instance* instance) {
    ProjectileRecord* record = PROJECTILE_GetRecord(instance);
    const ProjectileData* data = PROJECTILE_GetData(instance);
    if (record == nullptr) return;
    if (data != nullptr) PlayAnim(instance, data->flyingAnim, kAnimPlayModeRestart);
    DisableMarkup(instance);
    // A projectile without a body collides through its model's primitives, which birth may have
    // switched off.
    if (instance->rigidBody == nullptr) SetPrimitivesActive(instance, true);
    // A duration of 0 or less leaves homingTimeLeft untouched, because PROJECTILE_SteerToTarget
    // then sets no time limit and does not look at it.
    if (data != nullptr && data->homingDuration > 0.0f) record->homingTimeLeft = data->homingDuration * kPerSecondFrames;
    // Start of the first stretch for the passed-point test in FlyingUpdate, which would otherwise
    // measure from an older position.
    if (data != nullptr && data->kind == kProjectileKindSpear) record->lastPosition = instance->position;
}

// Step 2 of the update: the relaunch that replaces this projectile.
bool Relaunch(Instance* instance, ProjectileRecord* record, const ProjectileData* data) {
    // Returns true only when a new object has taken over and this instance has been destroyed, and
    // the caller must stop there. The new object is thrown in the name of the last player hit and
    // aimed at the launcher of the old one. With no object named, or when its birth fails, the
    // same projectile flies on with the relaunch velocity and the result is false.
    if (data != nullptr && data->relaunchObject != 0) {
        Instance* next = PROJECTILE_BirthFromObject(instance, data->relaunchObject, 0);
        if (next != nullptr) {
            LaunchData launch;
            launch.thrower = record->lastPlayerHit;
            launch.holder = record->lastPlayerHit;
            launch.target = record->launcher;
            PHYSOBJ_Launch(next, &launch, record->relaunchVelocity);
            PROJECTILE_Destroy(instance);
            if (ProjectileRecord* nr = PROJECTILE_GetRecord(next)) nr->flags |= kProjRelaunched;
            return true;
        }
    }
    // Cleared so that the relaunch velocity is set once; left standing, it would overwrite
    // steering and gravity on every update.
    record->flags &= ~kProjRelaunchPending;
    SetVelocity(instance, record->relaunchVelocity);
    return false;
}

// Lets a grapple take hold of its target without touching it. It waits until homingTimeLeft has
// dropped below zero, and needs a target that is a player and a player response of grapple.
void AutoAttach(Instance* instance, ProjectileRecord* record, const ProjectileData* data) {
    if (!(record->homingTimeLeft < 0.0f) || data->playerResponse != kProjectileRespondGrapple) return;
    Instance* target = record->target.Get();
    if (target == nullptr || !IsPlayer(target)) return;
    CollisionHit hit;
    // Anything the ray meets between the projectile and the aim point calls the attachment off for
    // this update.
    if (CollisionRayCast(kAutoAttachRayMask, instance->position, record->aimPoint, hit, instance)) return;
    // No touch has recorded a contact, so the point, the instance and a zero normal are filled in
    // by hand before the grapple response is called.
    record->m_contactPoint = record->aimPoint;
    record->m_hitInstance.Set(target);
    record->m_contactNormal = Vector3();
    PROJECTILE_HandleGrappleResponse(instance, record->hasPendingContact ? &record->pendingContact : nullptr);
}

// One step of flight in a fixed order: rope length, relaunch, pending destruction, lift, steering,
// warnings, auto-attachment and the spear's passed-point test. A grapple skips the relaunch and
// the pending destruction. Steps that may end the projectile are followed by a new lookup of the
// record, and a null result ends the update.
uintptr_t FlyingUpdate(Instance* instance) {
    ProjectileRecord* record = PROJECTILE_GetRecord(instance);
    if (record == nullptr) return 0;
    const ProjectileData* data = PROJECTILE_GetData(instance);
    const bool grapple = IsGrapple(*record);
    if (grapple) {
        Instance* owner = record->owner.Get();
        // When a grapple's owner is remote the whole update is skipped here, lift and steering
        // included.
        if (RemotelyControlled(owner)) return 0;
        auto* origin = owner != nullptr ? reinterpret_cast<Instance*>(INSTANCE_Query(owner, kQueryGrappleOrigin)) : nullptr;
        if (origin != nullptr) {
            const float length = ResolveTuningFloatOverride(origin, record->launcher.Get());
            const float distance = qel::Vector3Length(instance->position - origin->position);
            // A length of 0 or less sets no limit. With a length of 1000, a distance of 1001 tells
            // the owner that the rope is full and stops the hook where it is.
            if (length > 0.0f && distance > length) {
                INSTANCE_PostMessage(owner, kMsgRopeFull, kRopeFullData);
                SetVelocity(instance, Vector3());
                ZeroAcceleration(instance);
            }
        }
    }
    record = PROJECTILE_GetRecord(instance);
    if (record == nullptr) return 0;
    // Goes before the pending destruction, since a replacement has to be born from a projectile
    // that still exists. If the relaunch only changed the velocity, the update goes on and a
    // pending destruction still takes effect.
    if (!grapple && (record->flags & kProjRelaunchPending) && Relaunch(instance, record, data)) return 0;
    if (!grapple && (record->flags & kProjDestroyPending)) {
        PROJECTILE_Destroy(instance);
        return 0;
    }
    if (Body* body = BodyOf(instance)) {
        // Multiplied by the mass, the force gives light and heavy projectiles the same
        // acceleration: a lift of 5 pushes a mass of 4 with 20.
        const float lift = data != nullptr ? data->verticalForce + kLaunchLift : kLaunchLift;
        body->AddForce(Vector3(0.0f, 0.0f, body->GetMass() * lift, 0.0f));
    }
    PROJECTILE_SteerToTarget(instance);
    PROJECTILE_WarnThreatened(instance);
    record = PROJECTILE_GetRecord(instance);
    if (record == nullptr || data == nullptr) return 0;
    AutoAttach(instance, record, data);
    record = PROJECTILE_GetRecord(instance);
    if (record == nullptr || data->kind != kProjectileKindSpear) return 0;
    // Squared distances to the reported point show whether the spear is moving away from it: 10
    // units before this step and 15 now compare as 100 < 225, so it explodes. An id of 0 skips the
    // test. A spear stuck in something without a network controller reports 0xFFFF, so that case
    // is still tested.
    if (record->reportedStuckToNetId != 0 &&
        qel::Vector3LengthSquared(record->reportedPosition - record->lastPosition) <
            qel::Vector3LengthSquared(record->reportedPosition - instance->position)) {
        // The spear has passed the point where the partner's copy stuck.
        PROJECTILE_Explode(instance, false);
    }
    // Updated after the test, so the next update again compares the two ends of a single step.
    if (ProjectileRecord* r = PROJECTILE_GetRecord(instance)) r->lastPosition = instance->position;
    return 0;
}

// Answers the contact stored in the record and then clears it. The instance that was hit chooses
// the response: players and objects with the grapple flag first, then other instances, and the
// world only when no instance was hit and the contact has a mesh.
void DeferredContact(Instance* instance) {
    ProjectileRecord* record = PROJECTILE_GetRecord(instance);
    if (record == nullptr || !record->hasPendingContact) return;
    // Copied out of the record because a response may destroy the projectile while it still uses
    // the contact.
    ContactPoint contact = record->pendingContact;
    Instance* hit = record->m_hitInstance.Get();
    if (hit != nullptr && (IsPlayer(hit) || (INSTANCE_ObjectWord(hit) & kObjectFlagGrappleReactive)))
        PROJECTILE_RespondToPlayerContact(&contact, instance);
    else if (hit != nullptr)
        PROJECTILE_RespondToInstanceContact(&contact, instance);
    else if (contact.mesh != nullptr)
        PROJECTILE_RespondToWorldContact(instance, &contact);
    if ((record = PROJECTILE_GetRecord(instance)) == nullptr) return;
    // Cleared only after the response. While that runs the flag is still set, and a call to
    // PROJECTILE_Stop from within it would return without doing anything.
    record->flags &= ~kProjContactPending;
    record->hasPendingContact = false;
    record->pendingContact = ContactPoint{};
}

}  // namespace

uintptr_t PROJECTILE_StateFlying(Instance* instance, ObjStateMessage* message) {
    switch (message->id) {
    case kObjStateMessageEnter:
    case kProjMsgArmed: FlyingEnter(instance); return 0;
    case kProjMsgUpdate: return FlyingUpdate(instance);
    case kProjMsgDeferredContact: DeferredContact(instance); return 0;
    case kProjMsgRelease: ObjState::RequestState(instance, PROJECTILE_StateResting); return 0;
    default: return PROJECTILE_HandleMessage(instance, message);
    }
}

// Steers with a sideways force when there is a body and by changing the velocity directly when
// there is none. Nothing happens without a target, with a homing strength of 0 or less, or when a
// limited homing time is used up. That time is only read here, not counted down.
void PROJECTILE_SteerToTarget(Instance* instance) {
    ProjectileRecord* record = PROJECTILE_GetRecord(instance);
    const ProjectileData* data = PROJECTILE_GetData(instance);
    if (record == nullptr || data == nullptr) return;
    const Instance* target = record->target.Get();
    if (target == nullptr || !(data->homingStrength > 0.0f)) return;
    if (data->homingDuration > 0.0f && !(record->homingTimeLeft > 0.0f)) return;
    Vector3 d = target->position - instance->position;
    // The offset moves the aim from the target's origin to another point on or near it, and is
    // used only while its flag says it has been set.
    if (record->flags & kProjAimOffsetValid) d = d + record->aimOffset;
    d.w = 0.0f;
    Vector3 u = d;
    qel::Vector3SafeNormalize(u);
    if (Body* body = BodyOf(instance)) {
        const Vector3 v = body->GetLinearVelocity();
        // The cross product of the velocity with its own horizontal part is a level axis at right
        // angles to the flight. For a velocity of (3, 0, 4) it lies along y. Which way it points
        // does not matter, because the sign taken below turns the force toward the target's side.
        const Vector3 h(v.x, v.y, 0.0f, 0.0f);
        Vector3 c;
        qel::Vector3Cross(c, v, h);
        c.w = 0.0f;
        qel::Vector3SafeNormalize(c);
        const float side = qel::Vector3Dot(c, u);
        // The force has full strength to one side or the other and is not graded by the angle; it
        // is zero only when the target lies on neither side.
        const float sign = side > 0.0f ? 1.0f : side < 0.0f ? -1.0f : 0.0f;
        body->AddForce(c * (body->GetMass() * data->homingStrength * sign));
        return;
    }
    // Kinematic: the change toward the target, never longer than the homing
    // strength. With no duration there is nothing to divide by: the change
    // is the strength along the direction.
    Vector3 change = data->homingDuration > 0.0f ? d * (record->homingTimeLeft / data->homingDuration) : d;
    // With a strength of 50, a change 120 long is replaced by one of 50 in the target's direction,
    // while one of 30 is kept as it is.
    const float length = qel::Vector3Length(change);
    if (length > data->homingStrength) change = u * data->homingStrength;
    change.w = 0.0f;
    // The change is added to the current velocity, so the turn builds up from update to update.
    SetVelocity(instance, VelocityOf(instance) + change);
    ZeroAcceleration(instance);
}

// Warns enemies about a projectile in flight, at intervals and not on every update. One without a
// body gives no warnings.
void PROJECTILE_WarnThreatened(Instance* instance) {
    ProjectileRecord* record = PROJECTILE_GetRecord(instance);
    const Body* body = BodyOf(instance);
    if (record == nullptr || body == nullptr) return;
    if (gGT.gameTimeMs < record->nextWarningTime) return;
    // The next warning is due 75 to 124 ms from now; the random part keeps several projectiles
    // from warning in step.
    record->nextWarningTime = gGT.gameTimeMs + 75u + qel::GlobalRandomGenerator().Next() % 50u;
    const ProjectileData* data = PROJECTILE_GetData(instance);
    ++record->warningsSent;
    VehicleWarnEnemies(instance, instance->position, body->GetLinearVelocity(), data != nullptr ? data->kind : 0);
}

// Deals the explosion's damage, lets enemies sense it and marks it as done.
// PROJECTILE_StateExploded calls it from its update as long as the done flag is clear.
void PROJECTILE_DeliverExplosion(Instance* instance) {
    ProjectileRecord* record = PROJECTILE_GetRecord(instance);
    const ProjectileData* data = PROJECTILE_GetData(instance);
    if (record == nullptr) return;
    if (const ObjectAttackRecord* attack = data != nullptr ? AttackOf(instance, *data) : nullptr)
        ApplyAttackRecord(instance, attack, record->owner.Get());
    // Resolved again after the attack, which may have removed the owner. The sense event is sent
    // only when the owner is attached to a parent, which is named in it as the second instance.
    Instance* owner = record->owner.Get();
    Instance* holder = owner != nullptr ? owner->attachment.parentInstance : nullptr;
    if (holder != nullptr) {
        Vector3 raised = instance->position;
        raised.z += 300.0f;
        InstanceEventData event;
        event.pointA = instance->position;
        event.pointB = raised;
        event.source = instance;
        event.second = holder;
        event.type = 1;
        ENEMY_BroadcastSenseEvent(kSenseExplosion, instance, reinterpret_cast<uintptr_t>(&event));
    }
    if ((record = PROJECTILE_GetRecord(instance)) == nullptr) return;
    // Without this flag the next update would deal the explosion again. The body is dropped only
    // after the attack has been applied.
    record->flags |= kProjExplosionDone;
    DropPhysicsWhenAsked(instance);
}

// Entering stops the projectile and starts the clip, the first update delivers the explosion, and
// the end of the clip destroys the instance.
uintptr_t PROJECTILE_StateExploded(Instance* instance, ObjStateMessage* message) {
    ProjectileRecord* record = PROJECTILE_GetRecord(instance);
    switch (message->id) {
    case kObjStateMessageEnter: {
        const ProjectileData* data = PROJECTILE_GetData(instance);
        if (data != nullptr) PlayAnim(instance, data->explodeAnim, kAnimPlayModeRun);
        if (Body* body = BodyOf(instance)) {
            body->SetLinearVelocity(Vector3());
            body->SetFlagBit6();
        }
        ZeroAcceleration(instance);
        DisableMarkup(instance);
        // Clearing the done flag is what makes the next update deliver the explosion.
        if (record != nullptr) record->flags &= ~(kProjExplosionDone | kProjContactsClosed);
        return 0;
    }
    case kProjMsgUpdate:
        if (record != nullptr && !(record->flags & kProjExplosionDone)) PROJECTILE_DeliverExplosion(instance);
        // Nothing to wait for without an explosion animation.
        if ((record = PROJECTILE_GetRecord(instance)) != nullptr && !record->destroyed) {
            const ProjectileData* data = PROJECTILE_GetData(instance);
            if (data == nullptr || data->explodeAnim == kProjectileNoAnim || instance->anim == nullptr)
                PROJECTILE_Destroy(instance);
        }
        return 0;
    case kProjMsgAnimEnded: PROJECTILE_Destroy(instance); return 0;
    default: return PROJECTILE_HandleMessage(instance, message);
    }
}

uintptr_t PROJECTILE_StateFaded(Instance* instance, ObjStateMessage* message) {
    switch (message->id) {
    case kObjStateMessageEnter: {
        DisableMarkup(instance);
        const ProjectileData* data = PROJECTILE_GetData(instance);
        // With no clip to play no end of animation would arrive, so the projectile is destroyed
        // while the state is still being entered. Code that requests this state must therefore not
        // use the record afterwards without looking it up again.
        if (data == nullptr || data->fadeAnim == kProjectileNoAnim || instance->anim == nullptr) {
            PROJECTILE_Destroy(instance);
            return 0;
        }
        PlayAnim(instance, data->fadeAnim, kAnimPlayModeRun);
        return 0;
    }
    case kProjMsgAnimEnded: PROJECTILE_Destroy(instance); return 0;
    case kProjMsgUpdate: DropPhysicsWhenAsked(instance); return 0;
    default: return PROJECTILE_HandleMessage(instance, message);
    }
}

uintptr_t PROJECTILE_StateReturning(Instance* instance, ObjStateMessage* message) {
    ProjectileRecord* record = PROJECTILE_GetRecord(instance);
    switch (message->id) {
    case kObjStateMessageEnter: {
        if (const ProjectileData* data = PROJECTILE_GetData(instance))
            PlayAnim(instance, data->returnAnim, kAnimPlayModeRun);
        if (record != nullptr) {
            // The attachment and the joint have to go before the pull starts, or the projectile
            // would stay tied to what it hit.
            if (record->flags & kProjAttached) INSTANCE_Detach(&instance->attachment);
            DestroyJoint(record);
            record->flags &= ~(kProjAttached | kProjContactsClosed | kProjStopped);
        }
        if (Body* body = BodyOf(instance)) body->ClearFlagBit6();
        instance->flags |= kInstanceFlagReturning;
        PROJECTILE_ReturnToOwner(instance);
        return 0;
    }
    case kProjMsgUpdate: PROJECTILE_ReturnToOwner(instance); return 0;
    // On the way back, touches, a release request and the end of the clip are swallowed here, so
    // they neither stop the projectile nor end it; arrival is decided in PROJECTILE_ReturnToOwner.
    case kProjMsgAnimEnded:
    case kMessageContactList59:
    case kMessageContactList60:
    case kProjMsgRelease: return 0;
    default: return PROJECTILE_HandleMessage(instance, message);
    }
}

// Pulls the projectile toward the origin its owner names, by setting a new velocity on each call.
// If the owner or that origin is missing, the velocity stays as it is.
void PROJECTILE_ReturnToOwner(Instance* instance) {
    ProjectileRecord* record = PROJECTILE_GetRecord(instance);
    Instance* owner = record != nullptr ? record->owner.Get() : nullptr;
    if (owner == nullptr) return;
    auto* origin = reinterpret_cast<Instance*>(INSTANCE_Query(owner, kQueryGrappleOrigin));
    if (origin == nullptr) return;
    Vector3 d = origin->position - instance->position;
    d.w = 0.0f;
    const float dist = qel::Vector3Length(d);
    qel::Vector3SafeNormalize(d);
    if (dist < kReturnReach) {
        // The owner was resolved before this call, so it can still be told about the return after
        // the projectile and its record are finished.
        PROJECTILE_Destroy(instance);
        INSTANCE_PostMessage(owner, kMsgReturned, 0);
        return;
    }
    // The wanted speed grows with distance: 300 units away gives 120, 1000 gives 240, and from
    // 1280 on it is a fifth of the distance, so 2000 gives 400.
    const float s = dist < 180.0f ? 80.0f : dist < 320.0f ? 120.0f : dist < 1280.0f ? 240.0f : dist / 5.0f;
    const Vector3 m = d * s;
    const Vector3 v = VelocityOf(instance);
    Vector3 change = m - v;
    change.w = 0.0f;
    // Covers 90 percent of the gap to the wanted velocity, or 99 percent when the projectile
    // already moves toward the owner faster than wanted. With 240 wanted, a speed of 100 becomes
    // 226 and one of 400 becomes 241.6.
    const float k = qel::Vector3Dot(m, change) >= 0.0f ? 0.9f : 0.99f;
    Vector3 next = v + change * k;
    next.w = 0.0f;
    SetVelocity(instance, next);
}

// ---- stuck -------------------------------------------------------------------------------

namespace {

// 0xFFFF stands for nothing that the network knows: no instance, or one without a controller, as
// when a spear sticks in the world.
uint16_t NetIdOf(const Instance* instance) {
    const InstanceNetworkController* c = instance != nullptr ? INSTANCE_GetNetController(instance) : nullptr;
    return c != nullptr ? c->networkId : 0xFFFF;
}

void StuckEnter(Instance* instance) {
    ProjectileRecord* record = PROJECTILE_GetRecord(instance);
    const ProjectileData* data = PROJECTILE_GetData(instance);
    if (record == nullptr) return;
    if (data != nullptr) PlayAnim(instance, data->stuckAnim, kAnimPlayModeRestart);
    if (Body* body = BodyOf(instance)) body->SetLinearVelocity(Vector3());
    ZeroAcceleration(instance);
    const Instance* stuck = record->stuckTo.Get();
    // The markup stays on only when the projectile sticks in an object that carries the grapple
    // flag.
    if (stuck == nullptr || !(INSTANCE_ObjectWord(stuck) & kObjectFlagGrappleReactive)) DisableMarkup(instance);
    record->flags &= ~kProjContactsClosed;
    const InstanceNetworkController* own = INSTANCE_GetNetController(instance);
    // The rest concerns spears with a network controller. Their target and position are kept in
    // the record even when there is no network manager, since StuckResync compares a partner's
    // report with these values.
    if (data == nullptr || data->kind != kProjectileKindSpear || own == nullptr) return;
    record->stuckToNetId = NetIdOf(stuck);
    record->stuckPosition = instance->position;
    if (NetworkManagerPC* net = GetNetworkManager()) {
        SpearAttachPacket packet;
        packet.Record().spearId.Set(own->networkId);
        packet.Record().stuckInId.Set(record->stuckToNetId);
        const float at[4] = {record->stuckPosition.x, record->stuckPosition.y, record->stuckPosition.z, 0.0f};
        for (int k = 0; k < 4; ++k) packet.Record().position.v[k].Set(at[k]);
        net->BroadcastPacket(packet);
    }
}

// Largest distance between the own and the reported stuck position that is left uncorrected.
constexpr float kSpearResyncDistance = 202.272f;

// Settles a partner's report about where this spear stuck. A different target cannot be
// reconciled, so the spear explodes. With the same target, an attached spear and a small gap are
// left alone: 150 units stay, 250 are corrected. The correction needs a joint to move; without one
// the spear explodes as well.
void StuckResync(Instance* instance, ProjectileRecord* record) {
    // Cleared first, so a report is dealt with once whichever way the function is left.
    record->resyncPending = 0;
    if (record->reportedStuckToNetId != record->stuckToNetId) {
        PROJECTILE_Explode(instance, false);
        return;
    }
    if (record->flags & kProjAttached) return;
    const float distance = qel::Vector3Length(record->stuckPosition - record->reportedPosition);
    if (!(distance > kSpearResyncDistance)) return;
    if (record->joint == nullptr) {
        PROJECTILE_Explode(instance, false);
        return;
    }
    // Instance, body and joint anchor have to move together; an anchor left at the old place would
    // pull the body back. The stored position follows, so the same report arriving again finds no
    // gap.
    INSTANCE_SetPosition(instance, &record->reportedPosition);
    if (Body* body = BodyOf(instance)) body->SetPosition(record->reportedPosition);
    record->joint->SetAnchorWorld1(record->reportedPosition);
    record->stuckPosition = record->reportedPosition;
}

}  // namespace

uintptr_t PROJECTILE_StateStuck(Instance* instance, ObjStateMessage* message) {
    ProjectileRecord* record = PROJECTILE_GetRecord(instance);
    switch (message->id) {
    case kObjStateMessageEnter: StuckEnter(instance); return 0;
    case kProjMsgUpdate:
        if (record == nullptr) return 0;
        // A resync takes up the whole update, because it may explode the spear; hanging players
        // and the joint are looked at again on the next one.
        if (record->resyncPending) {
            StuckResync(instance, record);
            return 0;
        }
        PROJECTILE_ReleaseHangingPlayers(instance);
        if (PROJECTILE_GetRecord(instance) != nullptr) PROJECTILE_CheckJointBreak(instance);
        return 0;
    case kProjMsgRelease: ObjState::RequestState(instance, PROJECTILE_StateResting); return 0;
    // Further touches do not matter once the projectile is stuck, so contact lists end here and do
    // not reach the common handler.
    case kMessageContactList59:
    case kMessageContactList60: return 0;
    default: return PROJECTILE_HandleMessage(instance, message);
    }
}

// Only stores the report. The stuck state acts on it in its next update. For a spear still in
// flight, FlyingUpdate uses it for the passed-point test, and the pending mark waits until the
// spear sticks.
void PROJECTILE_ReceiveStuckReport(Instance* instance, uint16_t stuckToNetId, const Vector3& position) {
    ProjectileRecord* record = PROJECTILE_GetRecord(instance);
    if (record == nullptr) return;
    record->reportedStuckToNetId = stuckToNetId;
    record->reportedPosition = position;
    record->resyncPending = 1;
}

// Works over two updates: the first tells a hanging player to let go and sets a flag, the next
// finds the flag and explodes the spear.
void PROJECTILE_ReleaseHangingPlayers(Instance* instance) {
    ProjectileRecord* record = PROJECTILE_GetRecord(instance);
    if (record == nullptr) return;
    if (record->flags & kProjPlayerLetGo) {
        // The state is requested directly and not through PROJECTILE_Explode, so this explosion is
        // not broadcast.
        ObjState::RequestState(instance, &PROJECTILE_StateExploded);
        if ((record = PROJECTILE_GetRecord(instance)) == nullptr) return;
    }
    const ProjectileData* data = PROJECTILE_GetData(instance);
    const bool spear = data != nullptr && data->kind == kProjectileKindSpear;
    for (int32_t i = 0; i < PlayerManager::GetPlayerCount(); ++i) {
        Player* player = PlayerManager::GetPlayer(i);
        if (player == nullptr || !MarkupBelongsTo(player->m_support, instance)) continue;
        // The player object data carries no allowance to hang on spears: its
        // flag byte reads 0, so every hanging player lets go of a spear.
        if (!spear) continue;
        INSTANCE_PostMessage(player->m_instance, kMsgLetGo, 0);
        // Looked up again because the let-go message may have led to the end of the projectile.
        // The return below means that one player is told per call.
        if ((record = PROJECTILE_GetRecord(instance)) == nullptr) return;
        record->flags |= kProjPlayerLetGo;
        DisableMarkup(instance);
        return;
    }
}

// Explodes the projectile when the force on its joint exceeds what the data allows. A joint that
// lacks one of its two bodies is not measured.
void PROJECTILE_CheckJointBreak(Instance* instance) {
    ProjectileRecord* record = PROJECTILE_GetRecord(instance);
    const ProjectileData* data = PROJECTILE_GetData(instance);
    if (record == nullptr || data == nullptr || record->joint == nullptr) return;
    if (record->joint->GetFirstBody() == nullptr || record->joint->GetSecondBody() == nullptr) return;
    if (!(data->breakForce > 0.0f)) return;
    float allowance = data->breakForce;
    const NetworkManagerPC* net = GetNetworkManager();
    // Online the joint may bear more, in step with the ping interval: at 100 ms and a break force
    // of 200 the extra is 100 * 0.5 * 0.03 * 200 = 300, for an allowance of 500.
    if (net != nullptr && net->IsInOnlineSession())
        allowance += static_cast<float>(net->PingIntervalMs()) * 0.5f * 0.03f * data->breakForce;
    Vector3 force;
    record->joint->GetFeedbackForce(force);
    if (qel::Vector3Length(force) > allowance) PROJECTILE_Explode(instance, false);
}

// Finds the name by comparing the current state function with the ones listed here; no state
// object, or a function not in the list, gives "none". A new state needs its own line to show up
// by name.
const char* PROJECTILE_StateName(const Instance* instance) {
    const ObjState* state = OBJSTATE_Get(instance);
    const ObjStateFunction f = state != nullptr ? state->stateFunction : nullptr;
    if (f == &PROJECTILE_StateIdle) return "idle";
    if (f == &PROJECTILE_StateFlying) return "flying";
    if (f == &PROJECTILE_StateStuck) return "stuck";
    if (f == &PROJECTILE_StateAttached) return "attached";
    if (f == &PROJECTILE_StateExploded) return "exploded";
    if (f == &PROJECTILE_StateFaded) return "faded";
    if (f == &PROJECTILE_StateReturning) return "returning";
    return "none";
}
