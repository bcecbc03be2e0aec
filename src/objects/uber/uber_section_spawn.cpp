// Sections that spawn objects at their markers and fire launchers.
#include <cmath>
#include <cstring>
#include <memory>

#include "core/debug/debug_channels.h"
#include "core/math/euler.h"
#include "core/math/matrix.h"
#include "core/math/random.h"
#include "core/memory/arena.h"
#include "core/tracker/game_tracker.h"
#include "data/fs/multi_file_system.h"
#include "data/objects/object_data.h"
#include "data/objects/object_definition.h"
#include "data/objects/stream_objects.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_attach.h"
#include "instance/birth/instance_birth.h"
#include "instance/birth/instance_kill.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance_pool.h"
#include "instance/values/instance_script.h"
#include "net/controller_announce_packets.h"
#include "net/creation_packets.h"
#include "net/network_manager.h"
#include "objects/family/family_queries.h"
#include "objects/family/launched_object.h"
#include "objects/family/object_data_ref.h"
#include "objects/family/object_launch.h"
#include "objects/family/projectile_birth.h"
#include "objects/small/spawner.h"
#include "objects/uber/uber_object.h"
#include "physics/body.h"
#include "physics/multibody_system.h"

using qel::Matrix4;
using qel::Vector3;

namespace {

// Kind of the state actions whose params[0] is the arena offset of an UberSpawnRecord; test the
// kind before reading that word as an offset.
constexpr uint32_t kActionSpawn = 24;
constexpr int32_t kMessageSpawnStep = 61;
constexpr int32_t kQueryLaunchTuning = 59;
// Compared with onHitBehaviour in a projectile's tuning. A match alone is not enough: the instance
// must also be of kFamilyProjectileObject.
constexpr int32_t kLaunchKindSpear = 4;
constexpr int16_t kFamilyProjectileObject = 7;
constexpr uint8_t kOwnController = 0xFF;
constexpr uint8_t kDefinitionAiController = 0x04;
constexpr float kAimReach = 10000.0f;

const char* NameOf(const Instance* instance) {
    return instance != nullptr && instance->object != nullptr && instance->object->name != nullptr
               ? instance->object->name
               : "(unnamed)";
}

// The local controller wins when both are set; null means there is neither.
InstanceNetworkController* ControllerOf(const Instance* instance) {
    if (instance == nullptr) return nullptr;
    return instance->localController != nullptr ? instance->localController : instance->netController;
}

// An instance that has a local controller as well counts as local, which agrees with the
// preference in ControllerOf.
bool HasRemoteController(const Instance* instance) {
    return instance != nullptr && instance->netController != nullptr && instance->localController == nullptr;
}

// The body's velocity takes precedence; the motion words are read only for an instance without a
// body.
Vector3 VelocityOf(const Instance* instance) {
    if (const auto* body = static_cast<const Body*>(instance->rigidBody)) return body->GetLinearVelocity();
    return Vector3(instance->motion[kInstanceMotionVelocity], instance->motion[kInstanceMotionVelocity + 1],
                   instance->motion[kInstanceMotionVelocity + 2], 0.0f);
}

// Writes the motion words even when there is a body, so that both places hold the same value after
// the call.
void SetVelocity(Instance* instance, const Vector3& v) {
    if (auto* body = static_cast<Body*>(instance->rigidBody)) body->SetLinearVelocity(v);
    instance->motion[kInstanceMotionVelocity] = v.x;
    instance->motion[kInstanceMotionVelocity + 1] = v.y;
    instance->motion[kInstanceMotionVelocity + 2] = v.z;
}

// The root frame of an instance: bone 0's matrix when it has bones, else
// its placement.
Matrix4 RootMatrix(const Instance* instance) {
    Matrix4 m;
    if (instance->boneMatrices != nullptr) {
        m = instance->boneMatrices[0];
        return m;
    }
    qel::Matrix4BuildRotationZYX(m, instance->rotation);
    // Row 3 carries the translation. SpawnObject and FireLauncher read positions back from m[3][0]
    // to m[3][2], so this layout has to match the bone matrices.
    m.m[3][0] = instance->position.x;
    m.m[3][1] = instance->position.y;
    m.m[3][2] = instance->position.z;
    return m;
}

// True on host and client alike; which of them may spawn is decided afterwards through IsHost.
bool IsRemoteFlagSession(const NetworkManagerPC* network) {
    return network != nullptr && network->IsInOnlineSession();
}

// The low eight bits of the definition's flags: 0x0104 gives 0x04. An object without a definition
// or block answers 0, which makes SpawnObject choose the ordinary local controller over the AI
// one.
uint8_t FirstFlagByte(const ObjectTrackerEntry* object) {
    const auto* def = object != nullptr ? static_cast<const ObjectDefinition*>(object->objectData) : nullptr;
    const ObjectDefinitionBlock* block = def != nullptr ? def->block.Get() : nullptr;
    return block != nullptr ? static_cast<uint8_t>(block->flags) : 0;
}

}  // namespace

// --- records ----------------------------------------------------------------

const UberSpawnRecord* UberObjectSection::SpawnRecord(uint32_t offset) const {
    // Offset 0 stands for "no record" and is refused without a debug line.
    if (offset == 0) return nullptr;
    const auto* r = OBJDATA_Ref(instance, qel::Ref32<UberSpawnRecord>::FromOffset(offset));
    // The step list is checked for its full stepCount together with the record, so SpawnObject can
    // walk the steps of a record that passed here. With a stepCount of 0 the steps reference is
    // not looked at.
    if (r == nullptr || (r->stepCount != 0 && OBJDATA_Ref(instance, r->steps, r->stepCount) == nullptr)) {
        QEL_DPRINTF(g_dcInstance, "UberObjectSection::SpawnObject - spawn record 0x%08x of %s is outside its data\n",
                    offset, NameOf(instance));
        return nullptr;
    }
    return r;
}

// Accepts an offset only if it names an element of the composite's own launcher table, found
// through the owner's data. A section without a composite therefore gets null for every offset.
const UberLauncherRecord* UberObjectSection::LauncherRecord(uint32_t offset) const {
    if (offset == 0) return nullptr;
    const UberObjectComposite* c = GetComposite();
    const UberObjectData* d = c != nullptr ? c->Data() : nullptr;
    const UberLauncherRecord* first =
        d != nullptr ? OBJDATA_Ref(c->owner, d->launchers, d->launcherCount) : nullptr;
    const auto* r = reinterpret_cast<const UberLauncherRecord*>(qel::ArenaBase() + offset);
    // Compared as addresses only: nothing is read before the record is known.
    if (first == nullptr || UberTableIndex(first, d->launcherCount, r) < 0) {
        QEL_DPRINTF(g_dcInstance, "UberObjectSection::FireLauncher - 0x%08x of %s is no launcher of its table\n",
                    offset, NameOf(instance));
        return nullptr;
    }
    return r;
}

// Ordinal of the spawn among the state's spawn actions, other kinds not counted. With kinds 24, 7,
// 24 and the wanted record in the last, the answer is 1 although the array index is 2. The host
// sends this number and SpawnRecordAt turns it back into a record, so both loops must count alike.
// If two actions share a record the first position is returned, which leads to the same record.
int32_t UberObjectSection::SpawnActionPosition(int32_t stateNumber, const UberSpawnRecord* spawn) const {
    const UberStateRecord* s = State(stateNumber);
    const UberActionRecord* actions = s != nullptr ? OBJDATA_Ref(instance, s->actions, s->actionCount) : nullptr;
    if (actions == nullptr || spawn == nullptr) return -1;
    // Actions name their records by 32-bit offset from the arena base, so the pointer is brought
    // back to that form for the comparison.
    const auto at = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(spawn) - qel::ArenaBase());
    int32_t position = 0;
    for (uint32_t i = 0; i < s->actionCount; ++i) {
        if (actions[i].kind != kActionSpawn) continue;
        if (actions[i].params[0] == at) return position;
        ++position;
    }
    return -1;
}

// Inverse of SpawnActionPosition. The position can come from a packet, so a negative or too large
// one answers null, and the offset found still goes through the checks of SpawnRecord.
const UberSpawnRecord* UberObjectSection::SpawnRecordAt(int32_t stateNumber, int32_t position) const {
    const UberStateRecord* s = State(stateNumber);
    const UberActionRecord* actions = s != nullptr ? OBJDATA_Ref(instance, s->actions, s->actionCount) : nullptr;
    if (actions == nullptr || position < 0) return nullptr;
    int32_t n = 0;
    for (uint32_t i = 0; i < s->actionCount; ++i) {
        if (actions[i].kind != kActionSpawn) continue;
        if (n++ == position) return SpawnRecord(actions[i].params[0]);
    }
    return nullptr;
}

// --- spawning ---------------------------------------------------------------

Instance* UberObjectSection::SpawnObject(const UberSpawnRecord* record, bool remote, uint32_t introUniqueId) {
    // Births the record's object, tells it who spawned it, runs the record's steps on it and binds
    // its script object. Null covers a refused spawn, a failed birth and an instance that was
    // replaced during its steps.
    if (record == nullptr || record->objectId == 0 || instance == nullptr) return nullptr;
    const ObjectTrackerEntry* object = INSTANCE_GetLoadedObject(record->objectId);
    if (object == nullptr) {
        // Known but still loading: the reads in flight finish first.
        if (STREAM_GetObjectEntry(record->objectId) == nullptr) return nullptr;
        if (qel::FileSystem* fs = GetMultiFileSystem()) fs->Synchronize();
        // The lookup is repeated once after the wait. If the object is still not loaded, the spawn
        // is dropped, not queued.
        object = INSTANCE_GetLoadedObject(record->objectId);
        if (object == nullptr) return nullptr;
    }

    Matrix4 frame;
    // A -1 in either field, or a marker that cannot be resolved, selects the section's root frame
    // instead.
    const bool atMarker = record->useMarker != -1 && record->markerKey != -1 &&
                          INSTANCE_GetMarkerMatrix(instance, record->markerKey, frame, false);
    if (!atMarker) frame = RootMatrix(instance);
    const Vector3 position(frame.m[3][0], frame.m[3][1], frame.m[3][2]);
    Vector3 rotation;
    // Position and rotation come from the same frame, which the launch step uses again for its
    // direction.
    qel::EulerFromMatrix4Order21(rotation, frame);
    const int32_t unit = instance->streamUnitID;
    const UberObjectComposite* c = GetComposite();
    // Without a composite the parent handle supplies the owner, and that may be null.
    Instance* owner = c != nullptr ? c->owner : parentHandle.Get();
    const void* introExtra = c != nullptr ? c->introRecord : nullptr;

    NetworkManagerPC* network = GetNetworkManager();
    Instance* spawned = nullptr;
    // Instances with this name prefix spawn without replication even in a session: the test below
    // then skips the host check, the intro id and the packet. The 10 is the length of the prefix,
    // so any name that begins with it matches.
    const bool localByName = std::strncmp(NameOf(instance), "breakable_", 10) == 0;
    // Whether the object is of a replicated kind is known from its data alone.
    const auto* definition = static_cast<const ObjectDefinition*>(object->objectData);
    const bool replicated = definition != nullptr && OBJECT_IsSpecialFamilyData(definition->familyData.Get());
    if (!localByName && IsRemoteFlagSession(network) && replicated) {
        if (!network->IsHost() && !remote) return nullptr;   // the host's packet spawns it
        // Mode 1 is a host spawn that gets announced: it needs an action position for the packet
        // and a controller on the section or its parent. Lacking either, the host births with mode
        // 0 and sends nothing. Mode 2 is a birth on the client, ordered by a packet.
        int32_t mode = 0, actionPosition = -1;
        if (network->IsHost()) {
            actionPosition = SpawnActionPosition(state, record);
            if (actionPosition >= 0 && (ControllerOf(instance) != nullptr || ControllerOf(instance->parent) != nullptr))
                mode = 1;
        } else {
            mode = 2;
        }
        spawned = INSTANCE_BirthObject(unit, position, rotation, introExtra, object, 0, true, mode, introUniqueId);
        if (spawned == nullptr) return nullptr;
        if (mode == 1) {
            uint16_t parentId = 0;
            uint8_t index = kOwnController;
            UBEROBJECT_PacketIdentity(*this, parentId, index);
            // The network id is 0 because the controller does not exist yet, and making it takes
            // creation data that already holds this packet. Once the controller is there, a copy
            // carrying its id is broadcast.
            auto packet = std::make_shared<InstanceUberSpawnPacket>(0, parentId, index, static_cast<uint32_t>(state),
                                                                    static_cast<uint32_t>(actionPosition),
                                                                    spawned->introUniqueID);
            const ControllerCreationData data{spawned->introUniqueID, record->objectId, packet};
            InstanceNetworkController* controller = (FirstFlagByte(object) & kDefinitionAiController)
                                                ? network->CreateAILocalController(spawned, data)
                                                : network->CreateLocalController(spawned, data);
            // A missing controller is only logged: the object stays alive on this machine, but no
            // packet announces it.
            if (controller == nullptr) {
                const Instance* parent = instance->parent;
                QEL_DPRINTF(g_dcInstance,
                            "UberObjectSection::SpawnObject - Failed to create local controller for %s%d 0x%08x from "
                            "parent %s%d (%d) 0x%08x\n",
                            NameOf(spawned), static_cast<int32_t>(spawned->nameNumber), spawned->introUniqueID,
                            NameOf(parent), parent != nullptr ? static_cast<int32_t>(parent->nameNumber) : 0,
                            static_cast<int32_t>(index), parent != nullptr ? parent->introUniqueID : 0u);
            } else {
                INSTANCE_SetLocalController(spawned, controller);
                // The controller goes out with its new id.
                InstanceUberSpawnPacket sent(*packet);
                sent.SetNetworkId(controller->networkId);
                network->BroadcastPacket(sent);
            }
        }
    } else {
        spawned = INSTANCE_BirthObject(unit, position, rotation, introExtra, object, 0, true, 0, 0);
        if (spawned == nullptr) return nullptr;
    }

    // Lives in this stack frame, so a receiver must copy whatever it wants to keep.
    SpawnerSpawnedMessage spawner{owner, nullptr};
    INSTANCE_PostMessage(spawned, kMessageSpawnerSpawned, reinterpret_cast<uintptr_t>(&spawner));
    // Remembered because a step may end the instance and its record may be used again. The loop
    // stops at the first mismatch, and the function then returns null instead of a pointer to a
    // different instance.
    const uint32_t serial = spawned->serial;
    const uint32_t* steps = record->stepCount != 0 ? OBJDATA_Ref(instance, record->steps, record->stepCount) : nullptr;
    for (uint32_t i = 0; steps != nullptr && i < record->stepCount && spawned->serial == serial; ++i) {
        switch (steps[i]) {
        case kUberSpawnStepMessage:
            INSTANCE_PostMessage(spawned, kMessageSpawnStep, 0);
            break;
        case kUberSpawnStepAddVelocity: {
            // Adds the section's velocity to what the object got at birth: (3, 0, 0) and (0, 0, 2)
            // give (3, 0, 2).
            Vector3 v = VelocityOf(instance) + VelocityOf(spawned);
            v.w = 0.0f;
            SetVelocity(spawned, v);
            break;
        }
        case kUberSpawnStepLaunch: {
            LaunchData launch;
            launch.holder.Set(instance);
            launch.thrower.Set(instance);
            Vector3 v;
            // Launches along the +Y axis of the spawn frame: with an unrotated frame and a
            // launchSpeed of 500 the velocity is (0, 500, 0).
            qel::Matrix4TransformVector(v, frame, Vector3(0.0f, record->launchSpeed, 0.0f, 0.0f));
            v.w = 0.0f;
            PHYSOBJ_Launch(spawned, &launch, v);
            break;
        }
        // An unknown step is passed over, and the rest of the list still runs.
        default:
            break;
        }
    }
    if (spawned->serial != serial) return nullptr;
    const ObjectDefinitionBlock* block = INSTANCE_GetDefinitionBlock(spawned);
    // Done after the serial check, so the script is bound only to the instance born above. Without
    // a definition block the script id is 0.
    INSTANCE_BindScriptObject(spawned, block != nullptr ? static_cast<uint32_t>(block->scriptId) : 0, nullptr);
    return spawned;
}

// The receiving half of a replicated spawn. State and action position are looked up in this
// machine's own data, so both machines must hold the same action lists. A packet whose section or
// record cannot be found is dropped.
void UBEROBJECT_ReceiveSpawn(const InstanceUberSpawnPacket& packet) {
    UberObjectSection* section = UBEROBJECT_PacketSection(packet.ParentId(), packet.Section());
    if (section == nullptr) {
        QEL_DPRINTF(g_dcOnlineMP, "InstanceUberSpawnPacket dropped: no section %u under network id %u\n",
                    static_cast<unsigned>(packet.Section()), static_cast<unsigned>(packet.ParentId()));
        return;
    }
    const UberSpawnRecord* record =
        section->SpawnRecordAt(static_cast<int32_t>(packet.State()), static_cast<int32_t>(packet.ActionPosition()));
    if (record == nullptr) {
        QEL_DPRINTF(g_dcOnlineMP, "InstanceUberSpawnPacket dropped: no spawn %u in state record %u\n",
                    static_cast<unsigned>(packet.ActionPosition()), static_cast<unsigned>(packet.State()));
        return;
    }
    // Passing true for remote lets a client past the host test in SpawnObject, and the sender's
    // intro id is handed to the birth in place of a new choice here.
    Instance* spawned = section->SpawnObject(record, true, packet.IntroUniqueId());
    if (spawned == nullptr || GetNetworkManager() == nullptr) return;
    NET_AttachRemoteController(spawned, packet.NetworkId(), NET_RemoteControllerKind(spawned, false),
                               InstanceUberSpawnPacket::kName);
    NET_RecordInstance(packet.NetworkId(), 0, false);
}

// --- launchers --------------------------------------------------------------

Vector3 UBEROBJECT_SpreadAim(const Vector3& from, const Vector3& aim, uint32_t mode, float spread, int32_t count,
                             int32_t j) {
    float degrees = 0.0f;
    if (mode == kUberSpreadFan) {
        // A single shot has nothing to fan out, and count - 1 would be a zero divisor below.
        if (count <= 1) return aim;
        // Even steps from -spread to +spread: a spread of 20 with a count of 5 gives -20, -10, 0,
        // 10 and 20 degrees for j = 0 to 4.
        degrees = spread * 2.0f / static_cast<float>(count - 1) * static_cast<float>(j) - spread;
    } else if (mode == kUberSpreadRandom) {
        degrees = qel::GlobalRandomGenerator().NextFloat(-spread, spread);
    } else {
        return aim;
    }
    const float a = degrees * kDegreesToRadians;
    const float c = std::cos(a), s = std::sin(a);
    // Only x and y turn, around `from`; the distance in that plane and the height of the aim stay.
    // At 90 degrees an offset of (100, 0) becomes (0, 100).
    const float dx = aim.x - from.x, dy = aim.y - from.y;
    return Vector3(from.x + dx * c - dy * s, from.y + dx * s + dy * c, aim.z, 0.0f);
}

// Fires the first launcher with this id, without a target. True means the id was found, not that a
// projectile left: the delay may still be running.
bool UberObjectSection::FireLauncherById(int32_t id) {
    const UberObjectComposite* c = GetComposite();
    const UberObjectData* d = c != nullptr ? c->Data() : nullptr;
    const UberLauncherRecord* launchers = d != nullptr ? OBJDATA_Ref(c->owner, d->launchers, d->launcherCount) : nullptr;
    if (launchers == nullptr) return false;
    for (uint32_t i = 0; i < d->launcherCount; ++i)
        if (launchers[i].id == id) {
            FireLauncher(instance, &launchers[i], nullptr);
            return true;
        }
    return false;
}

// Fires every entry of a launcher, each with its own origin, aim and projectile count. An entry
// works out position and aim once; speed and spread are worked out anew for each projectile.
void UberObjectSection::FireLauncher(Instance* from, const UberLauncherRecord* launcher, Instance* target) {
    if (from == nullptr || launcher == nullptr || launcher->entryCount == 0) return;
    // Entries are read only as far as they lie inside the object's data.
    const UberObjectComposite* c = GetComposite();
    const Instance* dataOwner = c != nullptr ? c->owner : from;
    uint32_t count = launcher->entryCount;
    const UberLaunchEntry* entries = nullptr;
    const auto* base = reinterpret_cast<const uint8_t*>(qel::ArenaBase() + launcher->entries.Offset());
    // Shortens the list from its end until it lies inside the owner's data. A null reference
    // counts down to 0, which ends the call below.
    while (count > 0 && (launcher->entries.IsNull() ||
                         !OBJDATA_Contains(dataOwner, base, static_cast<size_t>(count) * sizeof(UberLaunchEntry))))
        --count;
    if (count != launcher->entryCount)
        QEL_DPRINTF(g_dcInstance, "UberObjectSection::FireLauncher - launcher %d of %s: %u of %u entries fit its data\n",
                    launcher->id, NameOf(from), count, launcher->entryCount);
    if (count == 0) return;
    entries = reinterpret_cast<const UberLaunchEntry*>(base);

    Instance* composite = c != nullptr ? c->owner : parentHandle.Get();
    NetworkManagerPC* network = GetNetworkManager();
    LaunchData launch;
    launch.holder.Set(from);
    launch.thrower.Set(from);
    // Tested once for the whole volley, because each launch renews launchStamp. Testing inside the
    // loop would let the first projectile hold back the others.
    const bool delayElapsed = INSTANCE_DelayElapsedSince(from, launchStamp);
    for (uint32_t i = 0; i < count; ++i) {
        const UberLaunchEntry& e = entries[i];
        bool haveAim = false;
        Vector3 aim;
        // An entry without the flag ignores the target and aims straight ahead, as it does when
        // there is no target.
        if (target != nullptr && (e.flags & kUberLaunchAtTarget)) {
            aim = target->position;
            haveAim = true;
        }
        Matrix4 p;
        const bool origin = INSTANCE_GetBoneOrMarkerMatrix(p, from, e.origin);
        Vector3 position;
        if (origin) {
            Matrix4 l;   // identity unless the reference resolves
            Matrix4 g;
            if (INSTANCE_GetBoneOrMarkerMatrix(g, from, e.reference)) {
                Matrix4 r;
                qel::Matrix4BuildRotationZYX(r, Vector3(e.angles[0] * 0.0174533f, e.angles[1] * 0.0174533f,
                                                        e.angles[2] * 0.0174533f, 0.0f));
                // Forms l = P G R G^T P^T from the rotation parts, so the entry's angles act in
                // the combined axes of origin and reference. With all angles 0 and pure rotations
                // it reduces to identity. The results alternate between a and b so that no
                // multiplication writes into its own input.
                Matrix4 pt, gt, a, b;
                qel::Matrix4TransposeRotation(pt, p);
                qel::Matrix4TransposeRotation(gt, g);
                qel::Matrix4Multiply3x3(a, p, g);
                qel::Matrix4Multiply3x3(b, a, r);
                qel::Matrix4Multiply3x3(a, b, gt);
                qel::Matrix4Multiply3x3(l, a, pt);
            }
            position = Vector3(p.m[3][0], p.m[3][1], p.m[3][2], 0.0f);
            Matrix4 o;
            // The offset is turned by a frame of its own choice; if that frame does not resolve,
            // the projectile starts exactly at the origin.
            if (INSTANCE_GetBoneOrMarkerMatrix(o, from, e.offsetFrame)) {
                Vector3 turned;
                qel::Matrix4TransformVector(turned, o, Vector3(e.offset[0], e.offset[1], e.offset[2], 0.0f));
                position = position + turned;
                position.w = 0.0f;
            }
            if (!haveAim) {
                // Ahead is the negative Y axis of the root frame, turned by l. The aim is a point
                // kAimReach along it, since the spread and the launch work on a point, not a
                // direction.
                const Matrix4 root = RootMatrix(from);
                Vector3 ahead;
                qel::Matrix4TransformVector(ahead, l, Vector3(-root.m[1][0], -root.m[1][1], -root.m[1][2], 0.0f));
                aim = position + ahead * kAimReach;
                aim.w = 0.0f;
                haveAim = true;
            }
        }
        // Nowhere to leave from and nothing to aim at: the entry is skipped.
        if (!haveAim) continue;
        for (int32_t j = 0; j < e.count; ++j) {
            // A maxSpeed of 0 or less means a fixed speed; otherwise each projectile draws its own
            // between speed and maxSpeed.
            launch.speed = e.maxSpeed > 0.0f ? qel::GlobalRandomGenerator().NextFloat(e.speed, e.maxSpeed) : e.speed;
            // Without an origin there is no point to turn the aim around, so the spread is left
            // out.
            launch.targetPoint = origin ? UBEROBJECT_SpreadAim(position, aim, e.spreadMode, e.spread, e.count, j) : aim;
            launch.hasTargetPoint = 1;
            // Comes after the draws above, so the random generator advances even when the delay
            // blocks the launch.
            if (!delayElapsed) continue;
            Instance* projectile = PROJECTILE_BirthFromObject(from, e.projectileId, e.origin);
            if (projectile == nullptr) continue;
            // The tuning is asked of the born projectile, which is why a spear is recognised only
            // after its birth and may have to be killed again.
            const auto* tuning = reinterpret_cast<const LaunchTuning*>(INSTANCE_Query(projectile, kQueryLaunchTuning));
            const bool spear = tuning != nullptr && tuning->onHitBehaviour == kLaunchKindSpear &&
                               INSTANCE_HasFamily(projectile, kFamilyProjectileObject);
            if (spear && HasRemoteController(composite)) {
                // The partner fires it.
                INSTANCE_Kill(projectile);
                continue;
            }
            launchStamp = gGT.gameTimeMs;
            projectile->ownerIntroID = composite != nullptr ? composite->introUniqueID : 0;
            // The composite is the holder while velocity and launch are worked out; the thrower
            // remains the firing instance.
            launch.holder.Set(composite);
            INSTANCE_SetPosition(projectile, &position);
            // A projectile without tuning falls under the world's gravity.
            const float gravity = tuning != nullptr ? tuning->gravity : GetMultibodySystem().GetGravity().z;
            Vector3 velocity;
            PHYSOBJ_ComputeLaunchVelocity(velocity, &launch, position, gravity);
            // Only spears of a locally controlled composite are announced. The packet carries the
            // aim after spreading and the drawn speed, because the partner could not repeat these
            // random values.
            if (spear && composite != nullptr && composite->localController != nullptr && network != nullptr) {
                const ControllerCreationData data{projectile->introUniqueID, e.projectileId, nullptr};
                if (InstanceNetworkController* own = network->CreateLocalController(projectile, data)) {
                    INSTANCE_SetLocalController(projectile, own);
                    const float at[3] = {launch.targetPoint.x, launch.targetPoint.y, launch.targetPoint.z};
                    network->BroadcastPacket(SpearPacket(
                        own->networkId, composite->localController->networkId, e.projectileId, e.origin, at,
                        launch.speed));
                }
            }
            PHYSOBJ_Launch(projectile, &launch, velocity);
            // Restores the holder for the next projectile, as `launch` is shared by the whole
            // volley.
            launch.holder.Set(from);
        }
    }
}
