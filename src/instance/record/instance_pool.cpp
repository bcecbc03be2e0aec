/*
 * Hands out instance records from two fixed arrays, a main and a mini one, and keeps the lists and
 * tables through which they are found again. A record sits on its pool's free list or, once taken,
 * at the head of an active list, both threaded through the same next and prev links, and a serial
 * of 0 marks it free. Id tables and category chains are separate indexes that callers fill and
 * clear themselves. The rest moves an instance: a new position or rotation is carried on to bones,
 * particle chains, cloth, attached children and, through installed hooks, physics.
 * INSTANCE_InitPool has to run before a record can be allocated.
 */
#include "instance/record/instance_pool.h"
#include "instance/model/bone_motion.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <type_traits>

#include "anim/bone_controllers.h"
#include "anim/anim_component.h"
#include "anim/limb_ik.h"
#include "core/containers/scratch.h"
#include "core/memory/allocator.h"
#include "core/tracker/game_tracker.h"
#include "data/objects/object_definition.h"
#include "data/objects/object_loaded.h"
#include "data/objects/object_tracker.h"
#include "instance/model/anim_ragdoll_nodes.h"
#include "instance/birth/instance_birth.h"
#include "instance/record/instance_game_hooks.h"
#include "instance/record/instance_services.h"
#include "instance/messages/instance_message.h"
#include "instance/model/instance_model_set.h"
#include "data/objects/object_data.h"

namespace {

// Posted by INSTANCE_SetPosition, and there only to instances with the player flag; the payload is
// the address of the movement vector.
constexpr uint32_t kInstanceMessageMoved = 33;

// One pool: the records, their free list and the active list's links.
struct Pool {
    // Allocated by the first InitRecords and kept from then on, so a second initialisation reuses
    // the same memory.
    Instance* records = nullptr;
    int32_t size = 0;
    Instance* freeHead = nullptr;
    int32_t liveCount = 0;
    // The serial the next taken record gets. Serials tell live records from free ones, so counting
    // starts above 0.
    uint32_t serialCounter = 1;
};

Pool s_main;
Pool s_mini;
// The active list of main-pool records (and of records tests add by hand).
Instance* s_activeHead = nullptr;
// Lets INSTANCE_AddActive append without walking the list. Both ends are null when the list is
// empty.
Instance* s_activeTail = nullptr;
// Mini records are only pushed at the head, so this list keeps no tail and passes null where the
// main list passes its own.
Instance* s_miniActiveHead = nullptr;

// Holds slot + 1, so that a zeroed table means "no instance": slot 0 is stored as 1, slot 41 as
// 42.
int16_t slotByUniqueID[kInstanceUniqueIDTableSize];
// The whole id of each main slot, including ids too large to index slotByUniqueID; 0 when none is
// registered.
uint32_t uniqueIDBySlot[kInstancePoolSize];
// Heads of the per-category lists. They run through chainNext and chainPrev, so a record can be on
// one of them and on the active list at once.
Instance* categoryChains[kInstanceCategoryCount];
// Mini slots keep their ids in 32 bits: a signed 16-bit entry would give ids
// above 0x7FFF back wrong.
uint32_t s_miniIntroUniqueID[kMiniInstancePoolSize];
int32_t s_miniUnitID[kMiniInstancePoolSize];

// A hook is tested for null before each call, so without a physics layer a move still updates
// positions, bones and chains.
InstancePhysicsHooks s_physics;
// Raised while an instance is torn down: its record is already on the free
// list, so an allocation then would hand it out again half torn down.
int32_t s_allocationBlocked = 0;

// Blanks every record and threads them all into the free list in slot order, which makes slot 0
// the first one handed out. The block is allocated only while the pool has none, so later calls
// must not ask for a larger size. Instance pointers held from before such a call then refer to
// blank, free records.
void InitRecords(Pool& pool, int32_t size, uint32_t firstSerial) {
    if (pool.records == nullptr) {
        void* block = qel::GetDefaultAllocator()->Alloc(sizeof(Instance) * static_cast<size_t>(size), qel::kMemTagMisc);
        pool.records = static_cast<Instance*>(block);
        for (int32_t i = 0; i < size; ++i) ::new (static_cast<void*>(&pool.records[i])) Instance();
    }
    pool.size = size;
    for (int32_t i = 0; i < size; ++i) {
        Instance& r = pool.records[i];
        // Assignment, not construction: the records already exist, either from the placement new
        // above or from an earlier initialisation.
        r = Instance();
        r.next = i + 1 < size ? &pool.records[i + 1] : nullptr;
        r.prev = i > 0 ? &pool.records[i - 1] : nullptr;
    }
    pool.freeHead = size > 0 ? &pool.records[0] : nullptr;
    pool.liveCount = 0;
    pool.serialCounter = firstSerial;
}

// Moves the first free record to the front of the active list, or returns null when none is left.
// After a fresh start three calls give slots 0, 1 and 2, and the active list then reads 2, 1, 0.
// Only the links and the serial are written; every other field keeps what the record's last user
// left in it.
Instance* Take(Pool& pool, Instance*& activeHead, Instance** activeTail) {
    Instance* r = pool.freeHead;
    if (r == nullptr) return nullptr;
    pool.freeHead = r->next;
    if (pool.freeHead != nullptr) pool.freeHead->prev = nullptr;
    r->next = activeHead;
    r->prev = nullptr;
    if (activeHead != nullptr) activeHead->prev = r;
    activeHead = r;
    // Pushing at the head changes the tail only if the list was empty, when the new record is both
    // ends.
    if (activeTail != nullptr && *activeTail == nullptr) *activeTail = r;
    r->serial = pool.serialCounter++;
    ++pool.liveCount;
    return r;
}

// The record must be on the list whose head is passed, because a null prev is taken to mean that
// it is the head. Both links are cleared afterwards, which is how OnActiveList recognises a record
// that has left.
void Unlink(Instance* r, Instance*& head, Instance** tail) {
    if (r->prev != nullptr) r->prev->next = r->next;
    else head = r->next;
    if (r->next != nullptr) r->next->prev = r->prev;
    else if (tail != nullptr) *tail = r->prev;
    r->next = r->prev = nullptr;
}

// Unlinking has to come first, since the free list reuses next and prev. The record goes to the
// front of the free list, so the very next Take hands out this same one.
void GiveBack(Pool& pool, Instance* r, Instance*& activeHead, Instance** activeTail) {
    Unlink(r, activeHead, activeTail);
    // Marks the record as free; the return functions test this, so returning a record twice does
    // nothing the second time.
    r->serial = 0;
    r->next = pool.freeHead;
    if (pool.freeHead != nullptr) pool.freeHead->prev = r;
    pool.freeHead = r;
    --pool.liveCount;
}

// Works on addresses as integers, because ordering pointers into different arrays has no defined
// result. The remainder test turns away a pointer into the middle of a record.
bool InPool(const Pool& pool, const Instance* r) {
    if (pool.records == nullptr || r == nullptr) return false;
    const auto first = reinterpret_cast<uintptr_t>(pool.records);
    const auto at = reinterpret_cast<uintptr_t>(r);
    return at >= first && at < first + sizeof(Instance) * static_cast<size_t>(pool.size) &&
           (at - first) % sizeof(Instance) == 0;
}

// The head has no prev, so it is recognised by comparing it with s_activeHead; a list of one
// record has no links at all.
bool OnActiveList(const Instance* r) { return r->prev != nullptr || s_activeHead == r; }

// Shifts both position sets by the same amount, because StepChain takes a particle's speed from
// their difference. With current at 10, previous at 9 and a delta of 5 they become 15 and 14, and
// the motion is still 1. Shifting only one set would fling the chain.
void MoveChains(Instance* instance, const qel::Vector3& delta) {
    InstanceChains* chains = instance->chains;
    if (chains == nullptr || chains->chains == nullptr) return;
    for (int32_t c = 0; c < chains->count; ++c) {
        InstanceChain& chain = chains->chains[c];
        if ((chain.flags & kInstanceChainActive) == 0) continue;
        for (int32_t p = 0; p < chain.particleCount; ++p) {
            if (chain.current) chain.current[p] = chain.current[p] + delta;
            if (chain.previous) chain.previous[p] = chain.previous[p] + delta;
        }
    }
}

// Rotates about the world origin, so the caller must first bring the particles there with
// MoveChains. Each point is turned back out of the old rotation and then into the new one. The
// previous positions turn too, so the motion turns along with the chain.
void TurnChains(Instance* instance, const qel::Matrix4& undo, const qel::Matrix4& apply) {
    InstanceChains* chains = instance->chains;
    if (chains == nullptr || chains->chains == nullptr) return;
    for (int32_t c = 0; c < chains->count; ++c) {
        InstanceChain& chain = chains->chains[c];
        if ((chain.flags & kInstanceChainActive) == 0) continue;
        for (qel::Vector3* set : {chain.current, chain.previous}) {
            for (int32_t p = 0; set != nullptr && p < chain.particleCount; ++p) {
                qel::Vector3 local;
                qel::Matrix4TransformVectorCopy(local, undo, set[p]);
                qel::Matrix4TransformVectorCopy(set[p], apply, local);
            }
        }
    }
}

// Does nothing when the instance has no cloth component or no translation hook is installed.
void MoveCloth(Instance* instance, const qel::Vector3& delta) {
    void* cloth = INSTANCE_GetComponentFromMap(instance, kComponentCloth);
    if (cloth != nullptr && s_physics.translateCloth != nullptr) s_physics.translateCloth(cloth, delta);
}

}  // namespace

void INSTANCE_SetPhysicsHooks(const InstancePhysicsHooks& hooks) { s_physics = hooks; }

const InstancePhysicsHooks& INSTANCE_GetPhysicsHooks() { return s_physics; }

namespace {

// What animation tracks read and write of their owner.
void AnimOwnerFrame(const Instance* instance, qel::Quat& rotation, qel::Vector3& position) {
    INSTANCE_GetRotationQuat(instance, &rotation);
    INSTANCE_GetPosition(instance, &position);
}
const uint32_t* AnimOwnerBoneMask(const Instance* instance) { return InstanceModelSet::GetBoneMask(instance->modelSet); }
void AnimOwnerBoneVectors(Instance* instance, const qel::Vector4* vectors, int32_t count, uint32_t mask) {
    InstanceModelSet::SetBoneVectorsMasked(instance->modelSet, vectors, count, mask);
}

// Requests name animations by the entries of the object's animation list.
const AnimationData* AnimObjectAnim(const void* object, uint16_t entry) {
    // The animation side carries objects as untyped pointers, and these adapters cast them back;
    // whatever comes in here must be an ObjectDefinition.
    return OBJECT_GetAnim(static_cast<const ObjectDefinition*>(object), entry);
}
AnimEventList AnimObjectAnimEvents(const void* object, uint16_t entry) {
    return OBJECT_GetLoadedAnimEvents(static_cast<const ObjectDefinition*>(object), entry);
}
const AnimRequest* AnimObjectRequest(const Instance* instance, const void* object, int32_t index) {
    return OBJECT_GetAnimRequest(instance, static_cast<const ObjectDefinition*>(object), index);
}
const AnimProgramHeader* AnimObjectProgram(const Instance* instance, const void* object, int32_t index) {
    return OBJECT_GetAnimProgram(instance, static_cast<const ObjectDefinition*>(object), index);
}
const AnimBoneRange* AnimObjectRangeList(const Instance* instance, int32_t index) {
    return OBJECT_GetAnimRangeList(instance, index);
}
// The partner plays it too, unless the instance is suspended or it
// is not networked (the game's hook decides the latter).
void AnimSendPacket(Instance* instance, uint32_t record, uint8_t packed, const void* object) {
    // Tested before the tracker search, so a suspended instance costs nothing more.
    if (instance == nullptr || (instance->flags & kInstanceFlagSuspended)) return;
    const auto broadcast = INSTANCE_GetGameHooks().broadcastAnimation;
    if (broadcast == nullptr) return;
    // Stays -1 when there is no object or no tracker entry holds it; the broadcast goes out all
    // the same.
    int32_t objectId = -1;
    for (int32_t i = 0; object != nullptr && i < kObjectTrackerSize; ++i) {
        const ObjectTrackerEntry* e = ObjectTracker_GetEntry(i);
        // The search runs on after a match, so with several matching entries the last one gives
        // the id.
        if (e != nullptr && e->objectData == object) objectId = e->objectId;
    }
    broadcast(instance, record, packed, objectId);
}
const void* AnimInstanceObject(const Instance* instance) { return INSTANCE_GetDefinition(instance); }
qel::Matrix4* AnimOwnerBoneMatrices(Instance* instance) { return instance->boneMatrices; }
LimbLockData* AnimOwnerLimbs(Instance* instance) { return static_cast<LimbLockData*>(instance->limbLockData); }
uint16_t AnimDefaultEntry(const Instance* instance, const void*) {
    const ObjectDefinitionBlock* block = instance != nullptr ? INSTANCE_GetDefinitionBlock(instance) : nullptr;
    // Entry 0 stands in for a missing definition and for a default of zero or less. The object
    // passed by the caller is ignored; the instance's own definition decides.
    return (block != nullptr && block->defaultAnim > 0) ? static_cast<uint16_t>(block->defaultAnim) : 0;
}

}  // namespace

// Installs what the animation code needs to reach its owners, then resets both pools and
// everything that refers to their slots. Calling it again drops every live instance without any
// teardown, so owned memory must be released beforehand.
void INSTANCE_InitPool() {
    AnimInstanceHooks hooks;
    hooks.getFrame = &AnimOwnerFrame;
    hooks.getBoneMask = &AnimOwnerBoneMask;
    hooks.setBoneVectors = &AnimOwnerBoneVectors;
    hooks.getObjectAnim = &AnimObjectAnim;
    hooks.instanceObject = &AnimInstanceObject;
    hooks.defaultAnimEntry = &AnimDefaultEntry;
    hooks.getObjectAnimEvents = &AnimObjectAnimEvents;
    hooks.getObjectRequest = &AnimObjectRequest;
    hooks.getObjectRangeList = &AnimObjectRangeList;
    hooks.getObjectProgram = &AnimObjectProgram;
    hooks.sendAnimation = &AnimSendPacket;
    hooks.getBoneMatrices = &AnimOwnerBoneMatrices;
    hooks.getLimbLockData = &AnimOwnerLimbs;
    ANIM_SetInstanceHooks(hooks);
    ANIM_RegisterRagdollNodes();
    BoneControllerPool_Setup();
    INSTANCE_InstallLimbTargetHooks();
    InitRecords(s_main, kInstancePoolSize, 1);
    // Mini serials start from their own first value, apart from the main pool's, which begin at 1.
    InitRecords(s_mini, kMiniInstancePoolSize, kMiniInstanceFirstSerial);
    s_activeHead = s_activeTail = nullptr;
    s_miniActiveHead = nullptr;
    // The tables speak of slots, so they must be emptied together with the records; an old entry
    // would otherwise lead to a blank record.
    std::memset(slotByUniqueID, 0, sizeof slotByUniqueID);
    std::memset(uniqueIDBySlot, 0, sizeof uniqueIDBySlot);
    std::memset(s_miniIntroUniqueID, 0, sizeof s_miniIntroUniqueID);
    std::memset(s_miniUnitID, 0, sizeof s_miniUnitID);
    for (Instance*& head : categoryChains) head = nullptr;
}

bool INSTANCE_PoolReady() { return s_main.records != nullptr; }

// Returns null both when the pool is used up and while allocation is blocked, so callers have to
// expect failure. The record comes back with its old contents apart from links and serial.
Instance* INSTANCE_Alloc() {
    if (s_allocationBlocked > 0) return nullptr;
    return Take(s_main, s_activeHead, &s_activeTail);
}

// Counts rather than switches, so nested teardowns work: after two blocks and one release,
// allocation is still blocked. A surplus release is held at 0 and cannot cancel a later block.
void INSTANCE_BlockAllocation(bool block) {
    s_allocationBlocked += block ? 1 : -1;
    if (s_allocationBlocked < 0) s_allocationBlocked = 0;
}

// Ignores pointers that are not main-pool records and records that are already free. Id tables,
// category chains and memory owned by the record are left as they are; the caller clears those
// first.
void INSTANCE_ReturnToPool(Instance* instance) {
    if (!InPool(s_main, instance) || instance->serial == 0) return;
    GiveBack(s_main, instance, s_activeHead, &s_activeTail);
}

int32_t INSTANCE_GetLiveCount() { return s_main.liveCount; }

// Gives -1 for null, for mini records and for instances made outside the pool.
int32_t INSTANCE_GetSlot(const Instance* instance) {
    return InPool(s_main, instance) ? static_cast<int32_t>(instance - s_main.records) : -1;
}

// Returns the record whether it is live or free; a caller walking the slots has to check the
// serial.
Instance* INSTANCE_GetPoolRecord(int32_t slot) {
    return (s_main.records != nullptr && slot >= 0 && slot < s_main.size) ? &s_main.records[slot] : nullptr;
}

void INSTANCE_RegisterUniqueID(Instance* instance, uint32_t id) {
    const int32_t slot = INSTANCE_GetSlot(instance);
    if (slot < 0) return;
    uniqueIDBySlot[slot] = id;
    // Larger ids are kept only in uniqueIDBySlot and found by scanning. If two slots register the
    // same small id, the later one takes over the table entry.
    if (id < kInstanceUniqueIDTableSize) slotByUniqueID[id] = static_cast<int16_t>(slot + 1);
}

void INSTANCE_UnregisterUniqueID(Instance* instance) {
    const int32_t slot = INSTANCE_GetSlot(instance);
    if (slot < 0) return;
    const uint32_t id = uniqueIDBySlot[slot];
    // Clears the entry only if it still points at this slot. Say slots 4 and 9 both registered a
    // small id: the entry holds 10, so unregistering slot 4, which would be 5, leaves slot 9
    // findable.
    if (id < kInstanceUniqueIDTableSize && slotByUniqueID[id] == slot + 1) slotByUniqueID[id] = 0;
    uniqueIDBySlot[slot] = 0;
    instance->regionMask = 0;
}

// Small ids take one table lookup, larger ones a scan over all slots. An instance flagged as
// killed is reported as not found even while its id is still registered.
Instance* INSTANCE_FindByIntroUniqueID(uint32_t id) {
    if (s_main.records == nullptr) return nullptr;
    Instance* found = nullptr;
    if (id < kInstanceUniqueIDTableSize) {
        const int16_t s = slotByUniqueID[id];
        if (s <= 0) return nullptr;
        found = &s_main.records[s - 1];
    } else {
        for (int32_t slot = 0; slot < s_main.size && found == nullptr; ++slot) {
            if (uniqueIDBySlot[slot] == id) found = &s_main.records[slot];
        }
        if (found == nullptr) return nullptr;
    }
    return (found->flags & kInstanceFlagKilled) ? nullptr : found;
}

// Packs six scattered flag bits into a number from 0 to 63. For example 0x6010 has 0x2000, 0x4000
// and 0x10 set, which gives 1 + 2 + 8 = 11.
uint8_t INSTANCE_CategoryFromFlags(uint32_t w) {
    return static_cast<uint8_t>(((w & 0x2000) ? 1 : 0) | ((w & 0x4000) ? 2 : 0) | ((w & 0x8000) ? 4 : 0) |
                                ((w & 0x10) ? 8 : 0) | ((w & 0x1000) ? 16 : 0) | ((w & 0x800) ? 32 : 0));
}

void INSTANCE_LinkCategory(Instance* instance, uint8_t category) {
    if (instance == nullptr || category >= kInstanceCategoryCount) return;
    // Has to run before the category is overwritten, because the old value tells which chain's
    // head to repair.
    INSTANCE_UnlinkCategory(instance);
    instance->category = category;
    Instance*& head = categoryChains[category];
    instance->chainPrev = nullptr;
    instance->chainNext = head;
    if (head != nullptr) head->chainPrev = instance;
    head = instance;
}

void INSTANCE_UnlinkCategory(Instance* instance) {
    if (instance == nullptr) return;
    // The remainder keeps the index inside the table whatever value the field holds.
    Instance*& head = categoryChains[instance->category % kInstanceCategoryCount];
    if (instance->chainPrev == nullptr && head != instance) return;   // not linked
    if (instance->chainPrev != nullptr) instance->chainPrev->chainNext = instance->chainNext;
    else head = instance->chainNext;
    if (instance->chainNext != nullptr) instance->chainNext->chainPrev = instance->chainPrev;
    instance->chainNext = instance->chainPrev = nullptr;
}

Instance* INSTANCE_FirstInCategory(int32_t category) {
    return (category >= 0 && category < kInstanceCategoryCount) ? categoryChains[category] : nullptr;
}

// Not held back by INSTANCE_BlockAllocation, which concerns the main pool only.
Instance* INSTANCE_AllocMini() { return Take(s_mini, s_miniActiveHead, nullptr); }

void INSTANCE_ReturnMiniToPool(Instance* instance) {
    if (!InPool(s_mini, instance) || instance->serial == 0) return;
    // The slot is needed to clear the side tables; the range test above has already ruled out -1.
    const int32_t slot = INSTANCE_GetMiniSlot(instance);
    s_miniIntroUniqueID[slot] = 0;
    s_miniUnitID[slot] = 0;
    // Returning a mini record also gives up its use of the object, a step INSTANCE_ReturnToPool
    // does not have. It comes before GiveBack, while the record is still live.
    ObjectTracker_ReleaseUser(instance->object);
    GiveBack(s_mini, instance, s_miniActiveHead, nullptr);
}

int32_t INSTANCE_GetMiniSlot(const Instance* instance) {
    return InPool(s_mini, instance) ? static_cast<int32_t>(instance - s_mini.records) : -1;
}

int32_t INSTANCE_GetMiniLiveCount() { return s_mini.liveCount; }
Instance* INSTANCE_FirstMini() { return s_miniActiveHead; }

// 0 comes back for a slot out of range as well as for one without an id, so the two cannot be told
// apart.
uint32_t INSTANCE_GetMiniIntroUniqueID(int32_t slot) {
    return (slot >= 0 && slot < kMiniInstancePoolSize) ? s_miniIntroUniqueID[slot] : 0;
}

int32_t INSTANCE_GetMiniUnitID(int32_t slot) {
    return (slot >= 0 && slot < kMiniInstancePoolSize) ? s_miniUnitID[slot] : 0;
}

void INSTANCE_SetMiniIds(Instance* instance, uint32_t introUniqueID, int32_t unitID) {
    const int32_t slot = INSTANCE_GetMiniSlot(instance);
    // Main-pool records and instances made outside the pool have no mini slot, so their ids are
    // silently dropped.
    if (slot < 0) return;
    s_miniIntroUniqueID[slot] = introUniqueID;
    s_miniUnitID[slot] = unitID;
}

// The active list. Pool allocation pushes at the head; records made outside the
// pool (tests, tools) are appended.
void INSTANCE_AddActive(Instance* instance) {
    // An instance already listed keeps its place; linking it twice would break the chain of links.
    if (instance == nullptr || OnActiveList(instance)) return;
    instance->next = nullptr;
    instance->prev = s_activeTail;
    if (s_activeTail != nullptr) s_activeTail->next = instance;
    else s_activeHead = instance;
    s_activeTail = instance;
}

void INSTANCE_RemoveActive(Instance* instance) {
    if (instance == nullptr || !OnActiveList(instance)) return;
    Unlink(instance, s_activeHead, &s_activeTail);
}

Instance* INSTANCE_FirstActive() { return s_activeHead; }
// A walk that may remove the current record must fetch the next one beforehand, since unlinking
// clears next and returning the record points it into the free list.
Instance* INSTANCE_NextActive(const Instance* instance) { return instance != nullptr ? instance->next : nullptr; }

void INSTANCE_GetPosition(const Instance* instance, qel::Vector3* out) { *out = instance->position; }
void INSTANCE_GetPositionCopy(qel::Vector3* out, const Instance* instance) { *out = instance->position; }

// Adds the delta to the translation row of each current matrix and leaves the rotation rows alone.
// Every instance but a mini one is then told by message, even if it has no matrices.
void INSTANCE_OffsetBoneMatrices(Instance* instance, const qel::Vector3& delta) {
    if (instance == nullptr) return;
    // Animated instances also carry the extra matrix in front of bone 0. The
    // previous matrices stay: callers that move them too (relocation) shift
    // them with their own count.
    const bool mini = (instance->flags & kInstanceFlagMini) != 0;
    if (instance->boneMatrices != nullptr) {
        // Index -1 is the extra matrix, so boneMatrices must point one past the start of its
        // storage for such instances.
        const int32_t first = (!mini && instance->anim != nullptr) ? -1 : 0;
        const int32_t count = INSTANCE_GetBoneCount(instance);
        for (int32_t b = first; b < count; ++b) {
            float* row = instance->boneMatrices[b].m[3];
            row[0] += delta.x;
            row[1] += delta.y;
            row[2] += delta.z;
        }
    }
    if (mini) return;
    // The message argument is a single integer, so the delta travels as the address of a copy in
    // scratch memory, not of the caller's variable. Nothing here frees that copy.
    auto* moved = static_cast<qel::Vector3*>(qel::ScratchRing_Alloc(sizeof(qel::Vector3)));
    *moved = delta;
    INSTANCE_PostMessage(instance, kMsgBonesOffset, reinterpret_cast<uintptr_t>(moved));
}

// Bones are not included; INSTANCE_Translate pairs this with INSTANCE_OffsetBoneMatrices.
void INSTANCE_MoveModelParts(Instance* instance, const qel::Vector3& delta) {
    if (instance == nullptr) return;
    MoveChains(instance, delta);
    MoveCloth(instance, delta);
}

namespace {

// The point a chain hangs from: its bone's translation, or the instance position when the bone
// index is out of range, such as -1, or there are no matrices.
qel::Vector3 ChainStart(const Instance* instance, const InstanceChain& chain) {
    if (chain.bone >= 0 && chain.bone < INSTANCE_GetBoneCount(instance) && instance->boneMatrices != nullptr) {
        const float* row = instance->boneMatrices[chain.bone].m[3];
        return qel::Vector3(row[0], row[1], row[2]);
    }
    return instance->position;
}

bool Finite(const qel::Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Advances one chain by one fixed step of Verlet integration. It pins the first particle, spreads
// out particles that coincide, moves the rest by their own motion plus gravity, pulls the links
// towards their length and finally caps the stretch. The order matters: the length passes correct
// what the motion has just pulled apart.
void StepChain(const Instance* instance, InstanceChain& chain) {
    if (chain.current == nullptr || chain.previous == nullptr || chain.particleCount <= 0) return;
    const qel::Vector3 start = ChainStart(instance, chain);
    // No velocity is stored, so gravity enters as a displacement per step, which is why the step
    // time is squared.
    const qel::Vector3 pull = chain.gravity * (kParticleChainStep * kParticleChainStep);
    // Particles lying on their parent (a chain just born at its start) are
    // laid out along gravity first: a chain folded onto itself along one line
    // would otherwise stay folded.
    const float g = qel::Vector3Length(chain.gravity);
    const qel::Vector3 down = g > 0.0f ? chain.gravity * (1.0f / g) : qel::Vector3(0.0f, 0.0f, -1.0f);
    // Keeps the parent's place from before this loop moved it. With three particles at height 0
    // and a length of 2, the second goes to -2. The third is compared with the old 0, found to
    // coincide and laid at -4; against the new -2 it would look separate and stay at 0.
    qel::Vector3 parentBefore = chain.current[0];
    // The first particle follows the bone exactly, and equal positions leave it no motion of its
    // own.
    chain.current[0] = chain.previous[0] = start;
    for (int32_t p = 1; p < chain.particleCount; ++p) {
        const qel::Vector3 mine = chain.current[p];
        // The limit is on the squared distance, so it means about a millionth of a unit. Setting
        // previous as well keeps the jump from counting as speed.
        if (qel::Vector3LengthSquared(mine - parentBefore) <= 1e-12f)
            chain.current[p] = chain.previous[p] = chain.current[p - 1] + down * std::max(chain.length, 0.0f);
        parentBefore = mine;
    }
    for (int32_t p = 1; p < chain.particleCount; ++p) {
        // With previous at 1, current at 3, a fade of 0.5 and a pull of -0.1, the motion is 1,
        // previous becomes 3 and current 3.9.
        const qel::Vector3 motion = (chain.current[p] - chain.previous[p]) * chain.fade;
        chain.previous[p] = chain.current[p];
        chain.current[p] = chain.current[p] + motion + pull;
    }
    // A stiffness of zero or less counts as full stiffness, not as none; values above 1 are cut to
    // 1 so that a pass cannot overshoot.
    const float share = chain.stiffness > 0.0f ? std::min(chain.stiffness, 1.0f) : 1.0f;
    const int32_t passes = std::clamp(chain.iterations, 1, kParticleChainMaxIterations);
    const float length = std::max(chain.length, 0.0f);
    for (int32_t pass = 0; pass < passes; ++pass) {
        // Runs from the root outwards and moves only the child of each link, so the pinned start
        // never shifts.
        for (int32_t p = 1; p < chain.particleCount; ++p) {
            const qel::Vector3 link = chain.current[p] - chain.current[p - 1];
            const float d = qel::Vector3Length(link);
            // A link without length has no direction to correct along, and the division below
            // would fail.
            if (d <= 0.0f) continue;
            // With a length of 2, a distance of 3 and a share of 0.5 the child moves 0.5 towards
            // its parent, leaving 2.5; further passes close in on 2. A link that is too short is
            // pushed apart the same way.
            chain.current[p] = chain.current[p] - link * (share * (d - length) / d);
        }
    }
    for (int32_t p = 1; p < chain.particleCount; ++p) {
        const qel::Vector3 link = chain.current[p] - chain.current[p - 1];
        const float d = qel::Vector3Length(link);
        // A hard cap for what the passes left over, switched off by a limit of zero or less. It
        // uses the parent's already capped position, so it too must run outwards from the root.
        if (chain.limit > 0.0f && d > chain.limit) chain.current[p] = chain.current[p - 1] + link * (chain.limit / d);
    }
    // One NaN or infinite value would spread along the links and persist from step to step. The
    // whole chain is therefore folded onto its start, and the next step lays it out again along
    // gravity.
    for (int32_t p = 0; p < chain.particleCount; ++p) {
        if (Finite(chain.current[p]) && Finite(chain.previous[p])) continue;
        for (int32_t q = 0; q < chain.particleCount; ++q) chain.current[q] = chain.previous[q] = start;
        return;
    }
}

}  // namespace

// Runs a given number of fixed steps without looking at frame time; zero or fewer does nothing.
// Inactive chains are passed over.
void INSTANCE_RunParticleChainSteps(Instance* instance, int32_t steps) {
    InstanceChains* chains = instance != nullptr ? instance->chains : nullptr;
    if (chains == nullptr || chains->chains == nullptr) return;
    for (int32_t step = 0; step < steps; ++step) {
        for (int32_t c = 0; c < chains->count; ++c) {
            InstanceChain& chain = chains->chains[c];
            if (chain.flags & kInstanceChainActive) StepChain(instance, chain);
        }
    }
}

void INSTANCE_StepParticleChains(Instance* instance) {
    InstanceChains* chains = instance != nullptr ? instance->chains : nullptr;
    if (chains == nullptr) return;
    // Frame time is counted in thirtieths of a second: 1.5 gives 0.05 seconds.
    const float seconds = gGT.frameTime / 30.0f;
    // A zero, negative or non-finite frame time adds nothing; a single NaN would otherwise stay in
    // the sum for good.
    if (std::isfinite(seconds) && seconds > 0.0f) chains->carried += seconds;
    int32_t steps = 0;
    // The tolerance keeps whole steps whole despite float rounding of the sum.
    constexpr float kWhole = kParticleChainStep * (1.0f - 1e-4f);
    while (chains->carried >= kWhole && steps < kParticleChainMaxStepsPerFrame) {
        // The tolerance may let a step through slightly early, so the remainder could fall just
        // below zero; it is held at 0.
        chains->carried = std::max(chains->carried - kParticleChainStep, 0.0f);
        ++steps;
    }
    // A stall longer than the steps taken is dropped, not owed to later frames.
    if (chains->carried >= kWhole) chains->carried = 0.0f;
    INSTANCE_RunParticleChainSteps(instance, steps);
}

// Shifts the stored earlier positions along with the current one, so the differences between them
// do not change. Physics proxies and rigid bodies are not touched here; INSTANCE_SetPosition
// places those of the instance it is called for. The instance must not be null.
void INSTANCE_Translate(Instance* instance, const qel::Vector3& delta) {
    instance->position = instance->position + delta;
    instance->lastPosition = instance->lastPosition + delta;
    instance->prevPosition = instance->prevPosition + delta;
    instance->groundProbePosition = instance->groundProbePosition + delta;
    instance->moved = 1;
    INSTANCE_OffsetBoneMatrices(instance, delta);
    INSTANCE_MoveModelParts(instance, delta);
    // Attached children follow (attaching refuses cycles, so this ends).
    for (Instance* c = instance->attachment.firstChild; c != nullptr; c = c->attachment.nextSibling)
        INSTANCE_Translate(c, delta);
}

namespace {
// Where a moved instance's physics proxy goes: the instance position for
// enemies (the class bit of the definition's first flag word) and objects
// without a definition, the translation row of bone 1 for every other object.
qel::Vector3 ProxyPosition(const Instance* instance) {
    const ObjectDefinitionBlock* block = INSTANCE_GetDefinitionBlock(instance);
    if (block == nullptr || (block->flags & kObjectClassEnemy) != 0) return instance->position;
    // Bone 1 exists only from two bones upwards; with fewer, the instance position is used.
    if (instance->boneMatrices == nullptr || INSTANCE_GetBoneCount(instance) < 2) return instance->position;
    const float* row = instance->boneMatrices[1].m[3];
    return qel::Vector3(row[0], row[1], row[2]);
}
}  // namespace

// Returns the result of the posted message for a player and 0 in every other case, including null
// arguments.
uintptr_t INSTANCE_SetPosition(Instance* instance, const qel::Vector3* newPosition) {
    if (instance == nullptr || newPosition == nullptr) return 0;
    // Taken before the translation changes the position, and needed again for the message at the
    // end.
    const qel::Vector3 delta = *newPosition - instance->position;
    // The translation moves the cloth; moving it again as a separate step would
    // carry it twice the distance.
    INSTANCE_Translate(instance, delta);
    // Must follow the translation, since ProxyPosition reads the position and bone 1 after they
    // have moved.
    if (instance->physicsProxy != nullptr && s_physics.setProxyPosition != nullptr)
        s_physics.setProxyPosition(instance->physicsProxy, ProxyPosition(instance));
    if (instance->rigidBody != nullptr && s_physics.setBodyPosition != nullptr) {
        // The instance origin is passed; the hook set by PHYSICS_InstallInstanceHooks adds the
        // turned body offset itself.
        s_physics.setBodyPosition(instance, instance->position);
    }
    if (auto* watchers = static_cast<InstanceWatcherList*>(INSTANCE_GetComponentFromMap(instance, kComponentWatchers))) {
        // Watchers are only marked here, replacing whatever state they had; none is called.
        for (InstanceWatcherNode* n = watchers->first; n != nullptr; n = n->next) n->state = kInstanceWatcherMoved;
    }
    if ((instance->flags & kInstanceFlagPlayer) == 0) return 0;
    auto* moved = static_cast<qel::Vector3*>(qel::ScratchRing_Alloc(sizeof(qel::Vector3)));
    *moved = delta;
    return INSTANCE_PostMessage(instance, kInstanceMessageMoved, reinterpret_cast<uintptr_t>(moved));
}

// Turns the chains about the instance position by taking them to the world origin, rotating and
// moving them back. With the instance at x = 10 and a particle at x = 12, a half turn about Z
// takes 2 to -2 and the particle ends at x = 8. Bone matrices are not turned here.
void INSTANCE_SetRotation(Instance* instance, const qel::Vector3* newRotation) {
    if (instance == nullptr || newRotation == nullptr) return;
    const qel::Vector3 toOrigin = qel::Vector3() - instance->position;
    MoveChains(instance, toOrigin);
    MoveCloth(instance, toOrigin);
    qel::Matrix4 undo, apply;
    // Undoing a rotation takes the negated angles in the opposite axis order, since turns about
    // different axes do not commute. It has to be built before the stored rotation is replaced.
    qel::Matrix4BuildRotationXYZ(undo, qel::Vector3() - instance->rotation);
    qel::Matrix4BuildRotationZYX(apply, *newRotation);
    TurnChains(instance, undo, apply);
    MoveChains(instance, instance->position);
    MoveCloth(instance, instance->position);
    instance->rotation = *newRotation;
    if (instance->rigidBody != nullptr && s_physics.setBodyOrientation != nullptr) {
        s_physics.setBodyOrientation(instance->rigidBody, apply);
    }
}

// Uses the same ZYX order as INSTANCE_SetRotation, so the quaternion agrees with the orientation
// given to the rigid body.
void INSTANCE_GetRotationQuat(const Instance* instance, qel::Quat* out) {
    qel::Matrix4 m;
    qel::Matrix4BuildRotationZYX(m, instance->rotation);
    qel::QuatFromMatrix4(*out, m);
}

// Swaps pointers and copies no matrices: the current set becomes the previous one, and the new
// current set holds whatever was last written there. Index 0 turns to 1 and selects buffer B, the
// next flip selects A again.
void INSTANCE_FlipBoneBuffers(Instance* instance, int32_t boneOffset) {
    instance->prevBoneMatrices = instance->boneMatrices;
    instance->boneBufferIndex ^= 1;
    qel::Matrix4* buffer = instance->boneBufferIndex ? instance->boneBufferB : instance->boneBufferA;
    // The offset is where bone 0 lies in the buffer, leaving room for matrices in front of it. It
    // is not added to a missing buffer, so null stays null.
    instance->boneMatrices = buffer != nullptr ? buffer + boneOffset : nullptr;
    if (instance->matrixFlags & kMatrixFlagDoubleBuffered) instance->matrixFlags |= kMatrixFlagFlippedWhileDoubleBuffered;
}

// Reads through the instance that the extra block names, not directly from the argument; without
// an extra block there is no family data.
void* INSTANCE_GetFamilyData(const Instance* instance) {
    if (instance == nullptr || instance->extra == nullptr || instance->extra->instance == nullptr) return nullptr;
    return instance->extra->instance->familyData;
}

bool INSTANCE_HasFamily(const Instance* instance, int16_t family) {
    if (instance == nullptr || instance->objectData == nullptr) return false;
    const auto* header = static_cast<const ObjectData*>(instance->objectData);
    // The tag is checked first, because the family id means something only in a block of that
    // layout. Both ids are compared as signed 16-bit values, so 0xFFFF matches -1.
    return header->tag == kObjectDataTag && static_cast<int16_t>(header->familyId) == family;
}

// Created on first use with a pointer back to its instance, which INSTANCE_GetFamilyData follows.
InstanceExtraBlock* INSTANCE_EnsureExtraBlock(Instance* instance) {
    if (instance->extra == nullptr) {
        void* block = qel::GetDefaultAllocator()->Alloc(sizeof(InstanceExtraBlock), qel::kMemTagMisc);
        instance->extra = ::new (block) InstanceExtraBlock{instance};
    }
    return instance->extra;
}

// The local controller wins when both are set.
InstanceNetworkController* INSTANCE_GetNetController(const Instance* instance) {
    return instance->localController != nullptr ? instance->localController : instance->netController;
}

// Setting a local controller drops a different remote one. Passing null only clears the local
// field and leaves the remote alone.
void INSTANCE_SetLocalController(Instance* instance, InstanceNetworkController* controller) {
    if (instance == nullptr) return;
    if (controller != nullptr && instance->netController != nullptr && instance->netController != controller) {
        InstanceNetworkController* remote = instance->netController;
        // Cleared before the hook runs, so the hook does not find the dropped controller still
        // attached.
        instance->netController = nullptr;
        if (INSTANCE_GetServiceHooks().dropController != nullptr) INSTANCE_GetServiceHooks().dropController(remote);
    }
    instance->localController = controller;
}

// The mirror image of INSTANCE_SetLocalController: a different local controller is dropped first,
// and null clears only the remote field.
void INSTANCE_SetRemoteController(Instance* instance, InstanceNetworkController* controller) {
    if (instance == nullptr) return;
    if (controller != nullptr && instance->localController != nullptr && instance->localController != controller) {
        InstanceNetworkController* local = instance->localController;
        instance->localController = nullptr;
        if (INSTANCE_GetServiceHooks().dropController != nullptr) INSTANCE_GetServiceHooks().dropController(local);
    }
    instance->netController = controller;
}

void* INSTANCE_StoreComponentInMap(Instance* instance, int32_t type, void* component) {
    if (instance == nullptr) return nullptr;
    // Storing null means removing, and the return value is then the component taken out rather
    // than the one put in.
    if (component == nullptr) return INSTANCE_RemoveComponentFromMap(instance, type);
    if (instance->components == nullptr) {
        void* block = qel::GetDefaultAllocator()->Alloc(sizeof(qel::VectorMap<void*>), qel::kMemTagMisc);
        instance->components = ::new (block) qel::VectorMap<void*>();
    }
    instance->components->Insert(type, component);
    return component;
}

// Only the entry goes; the component itself is returned undestroyed, so the caller decides what
// becomes of it. The map is touched only after a component was found in it.
void* INSTANCE_RemoveComponentFromMap(Instance* instance, int32_t type) {
    void* stored = INSTANCE_GetComponentFromMap(instance, type);
    if (stored != nullptr) instance->components->Erase(type);
    return stored;
}

// INSTANCE_FreeAuxData releases the record without running a destructor, so it must not gain a
// member that needs one.
static_assert(std::is_trivially_destructible_v<InstanceContactRecord>, "freed as a plain block");

// Returns the existing record or makes one in collisionBlock. Callers must be ready for null,
// which comes back when that block is already in use or memory runs out.
InstanceContactRecord* INSTANCE_EnsureContactRecord(Instance* instance) {
    if (instance == nullptr) return nullptr;
    if (instance->contact == nullptr) {
        if (instance->collisionBlock != nullptr) return nullptr;   // the block holds something else
        void* block = qel::GetDefaultAllocator()->Alloc(sizeof(InstanceContactRecord), qel::kMemTagMisc);
        if (block == nullptr) return nullptr;
        instance->collisionBlock = block;
        instance->contact = new (block) InstanceContactRecord();
    }
    // The record is the instance's own, whoever made it.
    return const_cast<InstanceContactRecord*>(instance->contact);
}

// Each freed pointer is set to null, so a second call finds nothing left to free.
void INSTANCE_FreeAuxData(Instance* instance) {
    if (instance == nullptr) return;
    qel::Allocator* heap = qel::GetDefaultAllocator();
    if (instance->data != nullptr) heap->Free(instance->data);
    instance->data = nullptr;
    if (instance->collisionBlock != nullptr) {
        // Checked while the block still exists: contact is cleared only if it lies in this block,
        // and one pointing elsewhere is kept.
        if (instance->contact == instance->collisionBlock) instance->contact = nullptr;
        heap->Free(instance->collisionBlock);
    }
    instance->collisionBlock = nullptr;
    if (instance->components != nullptr) {
        // The map was built with placement new, so its destructor is called by hand before the
        // memory goes back. It holds bare pointers, so the components are not destroyed with it.
        instance->components->~VectorMap();
        heap->Free(instance->components);
        instance->components = nullptr;
    }
    instance->scriptHold.Release();
}
