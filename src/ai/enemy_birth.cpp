/*
 * Turns an instance into a running enemy and takes it apart again. ENEMY_Setup chooses the
 * direction from the instance's tear-down flag. BirthEnemy checks the object data, hangs an
 * EnemyDataBlock on familyData and fills it step by step; ENEMY_Teardown releases what hangs on
 * the instance, clears familyData and destroys the block. That block is the state the steps share,
 * so it has to exist before them, and its selector has to be read before the steps that look into
 * the current component set. The block's destructor gives back the mover, the shape geometries and
 * the process listings.
 */
#include "ai/enemy_birth.h"

#include "platform/nav/nav_mover.h"

#include <cmath>
#include <cstring>
#include <new>

#include "ai/behavior/enemy_behavior.h"
#include "ai/behavior/enemy_behavior_tree.h"
#include "ai/enemy_callbacks.h"
#include "ai/enemy_channel.h"
#include "ai/enemy_components.h"
#include "ai/enemy_data_block.h"
#include "ai/enemy_routing.h"
#include "anim/anim_component.h"
#include "core/debug/debug_channel.h"
#include "core/debug/trace.h"
#include "core/math/matrix.h"
#include "core/math/quat.h"
#include "core/memory/allocator.h"
#include "core/tracker/game_tracker.h"
#include "data/objects/global_banks.h"
#include "data/objects/object_definition.h"
#include "data/objects/object_tracker.h"
#include "data/objects/online_data_bank.h"
#include "game/combat/health_component.h"
#include "game/combat/instance_health.h"
#include "game/progress/difficulty.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_attach.h"
#include "instance/birth/instance_birth.h"
#include "instance/birth/instance_kill.h"
#include "instance/record/instance_pool.h"
#include "objects/uber/uber_object.h"
#include "physics/multibody_system.h"
#include "physics/physics_proxy.h"
#include "sound/bark_speaker.h"

namespace {

// Pi / 180 rounded to seven decimals; data angles are in degrees, while the maths calls here take
// radians.
constexpr float kDegreesToRadians = 0.0174533f;
constexpr uint32_t kInstanceFlagEnemyBorn = kInstanceFlagSetupDone;   // 0x2000 of the first word
constexpr uint32_t kInstanceFlagBit30 = 0x40000000;
constexpr uint32_t kOnlineBossDisplay = 0x4;
// The aim, head look and ground tilt callbacks all use this one kind, each on the bone its
// component data or the code names.
constexpr uint8_t kBoneControllerCallbackKind = 128;
constexpr uint8_t kHeadBoneControllerKind = 76;
constexpr int32_t kMessageTornDown = 226;

// Goes up once a block is stored on its instance and down at the end of teardown, so refused data
// and failed allocations do not count.
int32_t s_blocks = 0;

// The difficulty table's health factor for the current number of players;
// 1 without a table entry (or with one that names no positive factor).
float DifficultyHealthFactor() {
    const DifficultyVariant* variant = GAME_GetCurrentDifficultyVariant();
    // The negated comparison also catches NaN, for which every ordered comparison is false;
    // infinity is caught by the second test. The caller can therefore multiply by the result
    // unchecked.
    if (variant == nullptr || !(variant->valueA > 0.0f) || !std::isfinite(variant->valueA)) return 1.0f;
    return variant->valueA;
}

// Builds the health component from the definition, hooks in the enemy damage callbacks and fills
// it to the difficulty-scaled maximum. Each early return leaves the enemy without these settings
// and its nap threshold as the block was constructed.
void SetUpHealth(Instance* instance, EnemyDataBlock& block) {
    const EnemyHealthComponent* component = GetHealthDataComponent(instance);
    if (component == nullptr || component->definition.IsNull()) return;
    const ObjectHealthRecord* definition = component->definition.Get();
    qel::HealthComponent* health = INSTANCE_CreateHealthComponentFrom(instance, definition);
    if (health == nullptr) return;
    health->m_damageCallback = &ENEMY_DamageCallback;
    health->m_postDamageCallback = &ENEMY_PostDamageCallback;
    // The scaled maximum goes in before the heal, because the heal reads its amount from it. With
    // 200 in the data and a factor of 1.5, maximum and heal are both 300.
    health->m_maximum = ENEMY_ScaledHealthMaximum(definition->maximum);
    health->Heal(health->m_maximum);
    block.napRecord.threshold = component->napThreshold;
}

// The first word of the definition block at +124 (the bounds word).
uint32_t DefinitionWord124(const Instance* instance) {
    // Without a definition block the result is 0, the same as a zero word, so the caller's choice
    // of animation rate then rests on the object data alone.
    const ObjectDefinitionBlock* block = INSTANCE_GetDefinitionBlock(instance);
    if (block == nullptr) return 0;
    uint32_t word;
    // The word is copied out by bytes, which needs neither alignment nor a uint32_t object at that
    // offset.
    std::memcpy(&word, reinterpret_cast<const uint8_t*>(block) + 124, sizeof word);
    return word;
}

// Writes the surface alignment into both the routing and the area block, which have to agree. The
// grounding settings are touched only for an aligned enemy; any other keeps the slope limit its
// block was constructed with.
void SetUpMovement(Instance* instance, EnemyDataBlock& block) {
    const EnemyMovementComponent* movement = GetMovementComponent(instance);
    if (movement == nullptr) return;
    const bool aligned = movement->surfaceAligned != 0;
    block.routing.surfaceAligned = aligned ? 1 : 0;
    block.areaBlock.surfaceAligned = aligned ? 1 : 0;
    if (!aligned) return;
    // Kept as a cosine, which shrinks as the slope grows: a limit of 60 degrees is stored as about
    // 0.5, one of 45 as about 0.707.
    block.grounding.slopeLimit = std::cos(static_cast<float>(movement->slopeLimit) * kDegreesToRadians);
    block.grounding.flags |= EnemyGrounding::kFlagSurfaceAligned;
}

void SetUpWeapons(Instance* instance, EnemyDataBlock& block) {
    const EnemyWeaponComponent* weapon = GetWeaponComponent(instance);
    if (weapon == nullptr) {
        // Object id -1 marks the first slot as having no weapon; the other two slots are left as
        // constructed.
        block.weapons[0].objectId = -1;
        return;
    }
    // Slot 0 is set up even when its object id is 0, while slots 1 and 2 are set up only with a
    // nonzero id. All three share the component's one throw speed.
    block.weapons[0].Setup(static_cast<int16_t>(weapon->objectIds[0]), weapon->bones[0], weapon->throwSpeed);
    for (int32_t k = 1; k < 3; ++k)
        if (weapon->objectIds[k] != 0)
            block.weapons[k].Setup(static_cast<int16_t>(weapon->objectIds[k]), weapon->bones[k], weapon->throwSpeed);
}

void SetUpBarkSpeaker(Instance* instance, const EnemyObjectDataRecord& data) {
    void* memory = qel::GetDefaultAllocator()->Alloc(sizeof(BarkSpeaker), qel::kMemTagMisc);
    // A failed allocation only costs the enemy its speaker; birth goes on, and teardown copes with
    // an empty map entry.
    if (memory == nullptr) return;
    // Placement new on allocator memory: teardown has to run the destructor by hand and free
    // through the same allocator, not use delete.
    auto* speaker = ::new (memory) BarkSpeaker(instance);
    speaker->SetBarkTable(data.barkTableId);
    INSTANCE_StoreComponentInMap(instance, kComponentBarkSpeaker, speaker);
}

// The online bank's object list names the bosses.
void NoteBoss(Instance* instance, EnemyDataBlock& block) {
    const GlobalBank& bank = GetGlobalBanks().onlineData;
    // Any of these may be missing, for instance when no online bank is loaded, and the enemy is
    // then simply not marked as a boss.
    if (bank.entry == nullptr || bank.data == nullptr || instance->object == nullptr) return;
    uint32_t count = 0;
    const UberOnlineObjectEntry* entries = OnlineDataBank_UberObjects(bank.data, bank.entry->dataSize, &count);
    for (uint32_t i = 0; entries != nullptr && i < count; ++i) {
        // Ids are compared as 16-bit values, so the object's id is cut to the width of the
        // entry's.
        if (entries[i].objectId != static_cast<uint16_t>(instance->object->objectId)) continue;
        if (!(entries[i].flags & kOnlineBossDisplay)) continue;
        block.flags.Set(kEnemyFlagBoss);
        // This countdown is static, one for all enemies, so each boss born sets it back to 10. The
        // loop runs on after a match; a second matching entry writes the same values again.
        UberObjectComposite::s_bossDisplayCountdown = 10;
    }
}

bool IntroSpawnedLater(const Instance* instance) {
    // The second argument is the offset just past the flags word, since the four bytes at
    // kEnemyIntroFlags are read below. No record means the enemy is not spawned later.
    const uint8_t* intro = ENEMY_GetIntroRecord(instance, kEnemyIntroFlags + 4);
    if (intro == nullptr) return false;
    uint32_t flags;
    std::memcpy(&flags, intro + kEnemyIntroFlags, sizeof flags);
    return (flags & kEnemyIntroSpawnedLater) != 0;
}

// The flying creatures' tree or the ground enemies', and its trace line.
void BuildEnemyTree(Instance* instance, EnemyDataBlock& block, bool creature) {
    // Get() hands out a tree object shared by every enemy of that sort; what belongs to this enemy
    // is built into its own behaviorContext, which teardown releases.
    EnemyBehaviorTree& tree = creature ? static_cast<EnemyBehaviorTree&>(EnemyBehaviorTree_CreatureVolumetric::Get())
                                       : static_cast<EnemyBehaviorTree&>(EnemyBehaviorTree_GroundEnemy::Get());
    BuildBehaviorTree(block.behaviorContext, instance, tree);
    const EnemyBehaviorTreeContext& context = block.behaviorContext;
    qel::TracePrint("enemy", "tree %s%02u %s nodes %d bytes %u",
                    instance->object != nullptr && instance->object->name != nullptr ? instance->object->name : "?",
                    instance->nameNumber, creature ? "creature" : "ground",
                    context.nodeCount > 0 ? context.nodeCount - 1 : 0, context.arenaSize);
}

void ReleaseProxy(Instance* instance) {
    PhysicsProxy* proxy = instance->physicsProxy;
    if (proxy == nullptr) return;
    // The instance lets go of the proxy first, so code reaching the instance during the release
    // finds none. Geometry is disabled and bodies are released while the object still exists; the
    // delete matches the new in ENEMY_CreatePhysicsProxy.
    instance->physicsProxy = nullptr;
    proxy->DisableGeometry();
    proxy->ReleaseBodies();
    delete proxy;
}

}  // namespace

// ---- birth ----

void BirthEnemy(Instance* instance) {
    if (instance == nullptr) return;
    // 1, 2
    instance->flags |= kInstanceFlagEnemyBorn;
    // Both flags go on before the data is checked, so even an instance that is refused below
    // carries them.
    instance->flags2 |= kInstanceFlag2Attached;
    INSTANCE_EnsureExtraBlock(instance);
    // Cleared before any early return, so an instance that gets no block holds null here and not
    // an old pointer.
    instance->familyData = nullptr;
    // 3: data that cannot be an enemy's takes the object out of play.
    const auto* data = static_cast<const EnemyObjectDataRecord*>(instance->objectData);
    // The null test has to come first, as the other two read the record. A record with the right
    // magic but no component sets is refused too.
    if (data == nullptr || data->magic != kEnemyObjectDataMagic || data->setCount == 0) {
        // The mark goes on the object's definition, not on this instance, so it remains after the
        // kill.
        if (const ObjectDefinitionBlock* definition = INSTANCE_GetDefinitionBlock(instance))
            const_cast<ObjectDefinitionBlock*>(definition)->flags |= kObjectFlagEnemyDataRefused;
        QEL_DPRINTF(ENEMY_Channel(), "BirthEnemy: %s has no enemy data, killed\n",
                    instance->object != nullptr && instance->object->name != nullptr ? instance->object->name : "?");
        INSTANCE_Kill(instance);
        return;
    }
    // 4: the block needs its members' 16-byte alignment.
    qel::Allocator* heap = qel::GetDefaultAllocator();
    void* memory = heap->GetAlignment() >= alignof(EnemyDataBlock) ? heap->Alloc(sizeof(EnemyDataBlock), qel::kMemTagMisc)
                                                                    : nullptr;
    // A heap with too small an alignment ends here just like a failed allocation: familyData stays
    // null and the block count is unchanged.
    if (memory == nullptr) return;
    auto* block = ::new (memory) EnemyDataBlock(instance);
    // From here on ENEMY_GetData can find the block; the steps below take only the instance and
    // fetch the block themselves, so this store has to precede them.
    instance->familyData = block;
    ++s_blocks;
    // 5, 6
    ENEMY_ResetUpdateStamps(instance);
    // Fills the selector. The attached shapes and the 3D mover lookup below read selector.current,
    // so this cannot move after them.
    ReadEnemyObjectData(block->selector, instance);
    // 7, 8
    SetUpHealth(instance, *block);
    block->senses.mode = 0;
    block->senses.SetSenseMode(0);
    // 9
    instance->flags &= ~kInstanceFlagBit30;
    // The tree kind in the data decides: kEnemyTreeFlyingCreature takes the volumetric creature
    // tree, any other value the ground enemies' tree.
    BuildEnemyTree(instance, *block, data->treeKind == kEnemyTreeFlyingCreature);
    // 10
    if (DefinitionWord124(instance) != 0 || data->keepAnimFlag200Clear != 0)
        block->animDriver.flags &= ~EnemyAnimDriver::kFlagDefaultRate;
    else
        block->animDriver.flags |= EnemyAnimDriver::kFlagDefaultRate;
    // 11
    block->messageCallback = &ENEMY_MessageCallback;
    block->queryCallback = &ENEMY_QueryCallback;
    // 12, 13
    SetUpMovement(instance, *block);
    // Movement is set up before this point because the first ground test, next, runs on a
    // grounding record whose slope limit and alignment flag it may have changed.
    block->combat.Register();
    block->grounding.FirstGroundTest();
    // 14
    ENEMY_CreatePhysicsProxy(instance);
    // Independent of the proxy: this marks the primitives of the instance's own model, even for an
    // enemy flagged to have no proxy.
    ENEMY_SetProxyCollisionClass(instance);
    ENEMY_CreateAttachedShapes(instance);
    // 15, 16, 17
    SetUpWeapons(instance, *block);
    block->positionTracker.RegisterEnemy(instance);
    ENEMY_SetupBoneControllers(instance);
    // 18
    if (ENEMY_FindComponent(block->selector.current, kEnemySlotMover3D) != nullptr) ENEMY_CreateMover3D(instance);
    // 19, 20, 21, 22
    SetUpBarkSpeaker(instance, *data);
    // Only the instance flag is set, without kEnemyFlagHiddenByDisable. ENEMY_Enable, which
    // ENEMY_OnSpawned may call next, clears a hide only along with that mark, so this one lasts.
    if (IntroSpawnedLater(instance)) instance->flags |= kInstanceFlagHidden;
    // The default record has a null spawner and value 0, so birth notes that nobody spawned this
    // enemy.
    ENEMY_OnSpawned(instance, EnemySpawnRecord{});
    NoteBoss(instance, *block);
}

void ENEMY_Setup(Instance* instance, void*) {
    if (instance == nullptr) return;
    // The same entry serves both ends of an enemy's life; the flag has to be set before the call
    // for it to tear down.
    if (instance->flags & kInstanceFlagTearingDown) ENEMY_Teardown(instance);
    else BirthEnemy(instance);
}

void ENEMY_Disable(Instance* instance, bool hide) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return;
    // Set even when hide is false; hiding is an extra on top. The second enemy flag records that
    // the hide came from here, so that ENEMY_Enable knows to undo it.
    block->flags.Set(kEnemyFlagDisabled);
    if (!hide) return;
    instance->flags |= kInstanceFlagHidden;
    block->flags.Set(kEnemyFlagHiddenByDisable);
}

void ENEMY_Enable(Instance* instance) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return;
    block->flags.Clear(kEnemyFlagDisabled);
    // An enemy hidden for another reason has no such mark and stays hidden. The mark is cleared
    // with the hide, so a second enable changes nothing.
    if (!block->flags.Test(kEnemyFlagHiddenByDisable)) return;
    block->flags.Clear(kEnemyFlagHiddenByDisable);
    instance->flags &= ~kInstanceFlagHidden;
}

// Notes the spawner, prepares an entrance by spawn animation and settles the enabled state. It can
// only run once the block exists, and birth runs it after the grounding and proxy steps.
void ENEMY_OnSpawned(Instance* instance, const EnemySpawnRecord& record) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return;
    // 1: the intro record takes no event of its own yet.
    block->spawnData.spawner.Set(record.spawner);
    block->spawnData.spawnerValue = record.value;
    // -1 stands unless the branch below finds a spawn animation and makes it 1, so a repeated call
    // does not keep an older kind.
    block->spawnData.spawnKind = -1;
    // 2
    if (IntroSpawnedLater(instance)) {
        const EnemySpawnComponent* spawn = GetSpawnComponent(instance);
        // Id 0xFFFF means no spawn animation. Such an enemy keeps kind -1 and its normal ground
        // tests although its intro says it is spawned later.
        if (spawn != nullptr && spawn->spawnAnim.id != 0xFFFF) {
            block->spawnData.spawnKind = 1;
            block->grounding.Reset();
            // Set after Reset, so that the reset cannot wipe it.
            block->grounding.flags |= EnemyGrounding::kFlagNoGroundTest;
            if (!(spawn->flags & 0x1)) block->flags.Set(kEnemyFlagDrownDeath);
        }
    }
    // 3
    if (gGT.stateFlags & kStateFlagEnemiesPuppeted) {
        // The same three flags as ENEMY_Disable with hide, so a later ENEMY_Enable undoes all of
        // them.
        block->flags.Set(kEnemyFlagDisabled);
        instance->flags |= kInstanceFlagHidden;
        block->flags.Set(kEnemyFlagHiddenByDisable);
    } else {
        ENEMY_Enable(instance);
    }
}

void ENEMY_ResetUpdateStamps(Instance* instance) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return;
    // Both stamps take the same g_enemyTime, so driver and state machine start level with each
    // other.
    block->animDriver.lastUpdate = g_enemyTime;
    block->stateMachine.lastUpdateTime = g_enemyTime;
    block->stateMachine.updateInterval = 0.0f;
}

void ENEMY_ReregisterProcesses(Instance* instance) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    // A disabled enemy's processes stay off their lists, so the enemy has to be enabled before
    // this call for it to have an effect.
    if (block == nullptr || block->flags.Test(kEnemyFlagDisabled)) return;
    RegisterEnemyProcess(instance, &block->firstThings, "FirstThings", 0);
    RegisterEnemyProcess(instance, &block->behaviorProcess, "Behavior", 1);
    // Shares the list name and number of firstThings above, though it is a process of its own.
    RegisterEnemyProcess(instance, &block->sensesPositionUpdate, "FirstThings", 0);
    RegisterEnemyProcess(instance, &block->senses, "AddSenses", 1);
    RegisterEnemyProcess(instance, &block->positionTracker, "PositionTracker", 3);
    RegisterEnemyProcess(instance, &block->combat, "Combat", 1);
    // Grounding joins through its own Start, and not at all while the status flag forbids it.
    if (!(block->statusFlags & kEnemyStatusNoGrounding)) block->grounding.Start();
    RegisterEnemyProcess(instance, &block->routing, "Route", 3);
    RegisterEnemyProcess(instance, &block->tacticTracker, "TacticTracker", 1);
    RegisterEnemyProcess(instance, &block->proxyAdjust, "ProxyAdjust", 2);
    RegisterEnemyProcess(instance, &block->onScreen, "OnScreen", 1);
    RegisterEnemyProcess(instance, &block->targeting, "Targeting", 1);
    RegisterEnemyProcess(instance, &block->patrolPath, "PatrolPath", 3);
}

void ENEMY_CreatePhysicsProxy(Instance* instance) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    // Enemies flagged for no proxy leave before the reset and sync at the end too.
    if (block == nullptr || block->flags.Test(kEnemyFlagNoProxy)) return;
    const EnemyPhysicsProxyComponent* component = GetPhysicsProxyComponent(instance);
    // An existing proxy is kept, so a second call only resets and syncs it.
    if (component != nullptr && instance->physicsProxy == nullptr) {
        auto* proxy = new (std::nothrow) PhysicsProxy;
        if (proxy != nullptr) {
            instance->physicsProxy = proxy;
            proxy->SetPosition(instance->position);
            // The capsule's height includes both round ends, so the straight part is what remains:
            // height 448 and radius 100 give 448 - 200 = 248.
            const float length = component->height - 2.0f * component->radius;
            if (!proxy->Build(instance, component->radius, length, component->massScale * 3.0f * 0.0625f,
                              component->collisionMask, 16.0f, 3.40282e38f, component->massScale * 3.0f,
                              kEnemyProxyClass, 1, true, &ENEMY_ProxyContactFilter))
                QEL_DPRINTF(ENEMY_Channel(), "ENEMY_CreatePhysicsProxy: %s has no proxy body\n",
                            instance->object != nullptr && instance->object->name != nullptr ? instance->object->name
                                                                                              : "?");
            // Runs after a failed Build as well: the failure is only logged, and the proxy object
            // stays on the instance until teardown releases it.
            proxy->SetQueryFlag(0);
        }
    }
    ENEMY_ResetPhysicsProxy(instance);
    // The body starts where the reset capsule stands over the enemy.
    if (PhysicsProxy* proxy = instance->physicsProxy) proxy->SyncBody();
}

void ENEMY_SetProxyCollisionClass(Instance* instance) {
    const ObjectDefinition* def = INSTANCE_GetDefinition(instance);
    // modelIndex picks an element of modelState, so it has to be below the definition's model
    // count before the next line uses it.
    if (instance->modelState == nullptr || def == nullptr || instance->modelIndex >= def->modelCount) return;
    const InstanceModelState& state = instance->modelState[instance->modelIndex];
    for (int32_t i = 0; i < state.primitiveCount; ++i) state.primitives[i].collisionClass = kEnemyProxyClass;
}

// Lays hurt and hit shapes out in one array, hurt shapes first, and gives each enabled sphere a
// geometry at its bone. Entries without a geometry still carry their record, index and group.
void ENEMY_CreateAttachedShapes(Instance* instance) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    const EnemyObjectDataRecord* data = ENEMY_GetObjectDataRecord(instance);
    if (block == nullptr || data == nullptr) return;
    const uint32_t count = data->hurtShapeCount + data->hitShapeCount;
    if (count == 0) return;
    // Sized once, before any entry is filled: each geometry gets a pointer into its entry, and a
    // later resize could move the entries and leave those pointers dangling.
    block->attachedShapes.Resize(static_cast<int32_t>(count));
    MultibodySystemImpl* world = gMultibodySystem;
    const int32_t bones = INSTANCE_GetBoneCount(instance);
    const EnemyComponentSet* set = block->selector.current;
    auto build = [&](const EnemyAttachedShapeRecord& record, int32_t index, bool hurt) {
        EnemyAttachedShape& entry = block->attachedShapes[index];
        entry.record = &record;
        entry.index = index;
        entry.group = hurt ? 8 : 9;
        if (!record.enabled || world == nullptr) return;
        // A bone the model does not have holds nothing.
        if (record.bone >= bones && bones > 0) return;
        // A record of kind none still counts as a sphere when it has a positive radius; other
        // kinds get an entry but no geometry.
        const bool sphere = record.shape.kind == kEnemyShapeSphere ||
                            (record.shape.kind == kEnemyShapeNone && record.radius > 0.0f);
        if (!sphere) return;
        const float scale = record.scaleWithInstance ? instance->scale.x : 1.0f;
        // The offset is turned into a world point: through the bone's matrix when there is one,
        // otherwise by adding it to the instance's position without rotation.
        qel::Vector3 at(record.offset[0], record.offset[1], record.offset[2]);
        if (instance->boneMatrices != nullptr && record.bone < bones)
            qel::Matrix4TransformPoint(at, instance->boneMatrices[record.bone], at);
        else
            at = qel::Vector3(instance->position.x + at.x, instance->position.y + at.y, instance->position.z + at.z);
        Geometry* geometry = world->CreateGeometry();
        if (geometry == nullptr) return;
        // A sphere's own positive parameter wins over the record's radius. With parameter 0,
        // radius 12 and an instance scale of 1.5 the geometry gets 18.
        const float radius = record.shape.kind == kEnemyShapeSphere && record.shape.parameters[0] > 0.0f
                                 ? record.shape.parameters[0]
                                 : record.radius;
        geometry->InitSphere(radius * scale, at);
        geometry->SetCollisionClass(kEnemyProxyClass);
        geometry->SetFlags(static_cast<uint8_t>(record.shapeFlags));
        entry.owner.owner = instance;
        entry.owner.data = &entry;
        // The user data points at the owner inside this block, which leads back to both the
        // instance and the entry. The destructor clears it before the block's memory goes.
        geometry->SetUserData(&entry.owner);
        entry.geometry = geometry;
        // Only hurt shapes can take damage, and only those the current component set lists. The
        // match is by record address, not by content.
        if (!hurt || set == nullptr) return;
        for (uint32_t k = 0; k < set->hurtCount; ++k)
            if (set->hurtList.Get()[k].Get() == &record) entry.takesDamage = 1;
    };
    // With 3 hurt and 2 hit shapes the hurt ones take indices 0 to 2 and the hit ones 3 and 4,
    // which fills the array exactly.
    for (uint32_t i = 0; i < data->hurtShapeCount; ++i) build(data->hurtShapes.Get()[i], static_cast<int32_t>(i), true);
    for (uint32_t i = 0; i < data->hitShapeCount; ++i)
        build(data->hitShapes.Get()[i], static_cast<int32_t>(data->hurtShapeCount + i), false);
}

void ENEMY_SetupBoneControllers(Instance* instance) {
    AnimProcessor* processor = instance->anim != nullptr ? instance->anim->GetProcessor(0) : nullptr;
    if (processor == nullptr) return;
    auto add = [&](int32_t bone, BoneControllerCallback callback) {
        // Bone numbers are passed on as one byte, and 0 or less means no bone here. Without the
        // upper limit 256 would wrap to bone 0.
        if (bone <= 0 || bone > 255) return;
        const auto b = static_cast<uint8_t>(bone);
        // A controller of this kind may already be on the bone, and then only its callback is set.
        // If that fails, one is added and the callback set again. The instance travels as the data
        // word that the callbacks cast back.
        if (!processor->SetBoneControllerCallback(b, kBoneControllerCallbackKind, callback,
                                                  reinterpret_cast<uintptr_t>(instance))) {
            if (processor->AddBoneController(b, kBoneControllerCallbackKind) == nullptr) return;
            processor->SetBoneControllerCallback(b, kBoneControllerCallbackKind, callback,
                                                 reinterpret_cast<uintptr_t>(instance));
        }
        processor->EnableBoneController(b, kBoneControllerCallbackKind);
    };
    if (const EnemyHeadBoneComponent* head = GetHeadBoneComponent(instance)) {
        add(head->lookBone, &ENEMY_HeadLookBoneCallback);
        add(head->aimBone, &ENEMY_AimBoneCallback);
    }
    const EnemyMovementComponent* movement = GetMovementComponent(instance);
    // Tilt is for enemies that stay upright otherwise: a surface-aligned one gets no tilt
    // callback. It sits on bone 1.
    if (movement != nullptr && movement->groundTilt != 0 && movement->surfaceAligned == 0)
        add(1, &ENEMY_GroundTiltBoneCallback);
}

void ENEMY_ReleaseAnimControllers(Instance* instance) {
    AnimProcessor* processor = instance->anim != nullptr ? instance->anim->GetProcessor(0) : nullptr;
    const EnemyHeadBoneComponent* head = GetHeadBoneComponent(instance);
    // The same 1 to 255 range as in setup, so the cast below cannot wrap onto another bone.
    if (processor == nullptr || head == nullptr || head->headBone <= 0 || head->headBone > 255) return;
    processor->ReleaseBoneControllerNow(static_cast<uint8_t>(head->headBone), kHeadBoneControllerKind);
}

// ---- teardown ----

void ENEMY_Teardown(Instance* instance) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    // An instance without a block has nothing to release here. As familyData is cleared below, a
    // second teardown also ends at this point.
    if (block == nullptr) return;
    // 1
    if (auto* speaker = static_cast<BarkSpeaker*>(INSTANCE_StoreComponentInMap(instance, kComponentBarkSpeaker, nullptr))) {
        // Storing null returned the old pointer, so the map has already forgotten the speaker when
        // it is destroyed.
        speaker->~BarkSpeaker();
        qel::GetDefaultAllocator()->Free(speaker);
    }
    // 2, 3
    INSTANCE_DestroyHealthComponent(instance);
    // Sent while familyData still leads to the block, so the callback can read it, but after the
    // health component is gone.
    if (block->messageCallback != nullptr) block->messageCallback(instance, EnemyMessage{nullptr, kMessageTornDown, 0});
    // 4
    for (EnemyWeapon& weapon : block->weapons) weapon.Drop(true);
    block->healthPack.Drop(true);
    // 5
    if (block->variant.objectId > 0 && block->variant.index >= 0) {
        // Only a positive object id with an index of 0 or more is a held registration. It is reset
        // after the release so that it cannot be given back twice.
        EnemyVariantGroups::Release(block->variant.objectId, block->variant.index);
        block->variant = EnemyVariantRegistration{};
    }
    // 6, 7, 8, 9 (the driver holds nothing to give back)
    GetRouteService().Remove(instance);
    ENEMY_UnregisterSpatial(instance);
    block->positionTracker.registered = 0;
    // The tree goes while the block is still reachable through the instance; the destructor below
    // runs after that link is cut.
    block->behaviorContext.ReleaseTree();
    ENEMY_ReleaseAnimControllers(instance);
    // 10
    ReleaseProxy(instance);
    // 11: the slot is cleared before the block goes, so nothing reached
    // through the instance afterwards finds freed memory.
    instance->familyData = nullptr;
    // The block was made by placement new, so it is destroyed by hand and its memory returned to
    // the allocator it came from.
    block->~EnemyDataBlock();
    qel::GetDefaultAllocator()->Free(block);
    --s_blocks;
}

EnemyDataBlock::~EnemyDataBlock() {
    // The 3D mover goes back to the path-finding kit.
    NAVKIT_DestroyMover3D(mover);
    mover = nullptr;
    // The attached shapes' geometries go back to the world.
    for (int32_t i = 0; i < attachedShapes.Count(); ++i) {
        EnemyAttachedShape& shape = attachedShapes[i];
        // Disabled records, missing bones and shapes that are not spheres never got a geometry.
        if (shape.geometry == nullptr) continue;
        shape.geometry->SetUserData(nullptr);
        if (gMultibodySystem != nullptr) gMultibodySystem->DestroyGeometry(shape.geometry);
        shape.geometry = nullptr;
    }
    // The processes leave their lists in this order; the members' own
    // destructors then find them unlisted.
    EnemyProcess* const order[] = {&targeting, &spawnData, &tacticTracker, &patrolPath, &positionTracker, &combat,
                                   &routing, &behaviorProcess, &grounding, &sensesPositionUpdate};
    // A process that is on no list has a null list pointer and is passed over, so a disabled or
    // half-registered enemy is handled as well.
    for (EnemyProcess* p : order)
        if (p->list != nullptr) p->list->Remove(p);
    // The combat record's destructor frees its slot manager, releases its slot
    // request and cancels its reservation.
    // The senses control takes its twelve records out, the twelfth first.
    for (int32_t i = EnemySensesControl::kRecords - 1; i >= 0; --i)
        if (senses.records[i].list != nullptr) senses.records[i].list->Remove(&senses.records[i]);
    if (senses.list != nullptr) senses.list->Remove(&senses);
    EnemyProcess* const last[] = {&onScreen, &proxyAdjust, &firstThings, &healthPack, &weapons[2], &weapons[1],
                                  &weapons[0]};
    for (EnemyProcess* p : last)
        if (p->list != nullptr) p->list->Remove(p);
}

int32_t ENEMY_CountBlocks() { return s_blocks; }

int32_t ENEMY_ScaledHealthMaximum(int32_t maximum) {
    // A double holds every 32-bit integer exactly, which a float does not above 16777216, so a
    // factor of 1 gives the maximum back unchanged.
    const double scaled = static_cast<double>(maximum) * DifficultyHealthFactor();
    // The cap comes before the cast, since converting a double beyond int range is undefined:
    // 2000000000 at 1.5 gives 2147483647. Fractions are dropped, so 75 at 1.5 becomes 112.
    return scaled >= 2147483647.0 ? 2147483647 : static_cast<int32_t>(scaled);
}
