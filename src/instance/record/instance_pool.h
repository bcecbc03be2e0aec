// The instance pool: 1,700 records in one array (a record's slot is its index
// and never changes) with their free and active lists, the serial counter, the
// lookup of an instance by its intro unique id, the 64 category chains, and a
// second pool of 512 mini records (bone data only). Also the accessors the rest
// of the game uses on every instance and the moves that carry what follows an
// instance. Game thread only.
#pragma once
#include <cstdint>

#include "core/math/matrix.h"
#include "core/math/quat.h"
#include "core/math/vector.h"
#include "instance/record/instance.h"

constexpr int32_t kInstancePoolSize = 1700;
constexpr int32_t kMiniInstancePoolSize = 512;
constexpr uint32_t kInstanceUniqueIDTableSize = 0x4000;
constexpr int32_t kInstanceCategoryCount = 64;
constexpr uint32_t kMiniInstanceFirstSerial = 0x40000000u;

// One particle chain of an instance. Only the chains whose active bit is set
// follow the instance when it moves or turns.
constexpr uint32_t kInstanceChainActive = 0x1;
struct InstanceChain {
    uint32_t flags = 0;
    int32_t particleCount = 0;
    qel::Vector3* current = nullptr;    // particleCount positions
    qel::Vector3* previous = nullptr;
    // What the chain's descriptor asks for, taken at birth.
    float stiffness = 0.0f;
    float gravityScale = 0.0f;
    float length = 0.0f;
    int32_t iterations = 0;
    float limit = 0.0f;
    qel::Vector3 gravity;               // (0, 0, -gravityScale x kParticleChainGravity)
    float fade = 1.0f;                  // 1 - the descriptor's damping clamped to [0, 1]
    int32_t bone = -1;                  // where the chain starts; -1: the instance's position
};
// The acceleration a chain's gravity scale multiplies.
constexpr float kParticleChainGravity = 9.8f;
struct InstanceChains {
    int32_t count = 0;
    InstanceChain* chains = nullptr;
    float carried = 0.0f;   // seconds of frame time not yet spent in whole steps
};
// Particle chains step in fixed steps of this many seconds: a frame's time is
// spent in whole steps and the rest carried to the next frame, so the chains
// behave the same at any frame rate. Birth settles a new instance's chains
// with kParticleChainPreRunSteps steps at once.
constexpr float kParticleChainStep = 1.0f / 60.0f;
constexpr int32_t kParticleChainPreRunSteps = 60;
// The most steps one frame takes; a long stall drops the rest rather than
// stalling the next frame too.
constexpr int32_t kParticleChainMaxStepsPerFrame = 8;
// The most constraint passes a step makes, whatever the descriptor asks.
constexpr int32_t kParticleChainMaxIterations = 16;
// Steps every active chain of the instance by the frame's time (the game
// tracker's, in 30 Hz frames), in fixed steps. Each step: particle 0 stands at
// the chain's start (its bone, else the instance's position); the others move
// on (their last motion times the chain's fade, plus gravity), then
// `iterations` passes pull each link back towards the chain's length by the
// chain's stiffness (0 or less: fully); a positive limit is the longest a link
// may be after the passes. A chain whose particles are no longer finite starts
// again hanging at its start.
void INSTANCE_StepParticleChains(Instance* instance);
// Runs `steps` fixed steps of every active chain of the instance.
void INSTANCE_RunParticleChainSteps(Instance* instance, int32_t steps);

// A trigger's watch on an instance (instance/trigger_watchers.h): a node of
// the trigger's list and of the watched instance's component-28 list at once.
// A move of the instance sets every node's state to 4. The state is the
// trigger pass's watch state (TriggerWatch): 0 idle, 1 watching, 2 just added,
// 3 removal pending, 4 reset; `inside` what the pass last found.
struct InstanceWatcherNode {
    InstanceWatcherNode* next = nullptr;             // next in the instance's watcher list
    int32_t state = 0;                               // 2 when the script object has an instance, else 0
    uint8_t inside = 0;
    InstanceWatcherNode* nextInTrigger = nullptr;    // next in the owning trigger's list
    InstanceWatcherNode* prevInInstance = nullptr;   // previous in the instance's watcher list
    qel::GCRoot root;                                // keeps the watched script object
    InstanceWatcherNode** owner = nullptr;           // the owning trigger's list head; null while free
};
struct InstanceWatcherList {
    Instance* instance = nullptr;
    InstanceWatcherNode* first = nullptr;
    bool pooled = false;   // made by the watcher pool, which frees it at tear-down
};
constexpr int32_t kInstanceWatcherMoved = 4;

// What a move or turn asks of the physics layer, which sits above this one and
// installs these at start-up; a null entry does nothing.
struct InstancePhysicsHooks {
    void (*translateCloth)(void* cloth, const qel::Vector3& delta) = nullptr;
    // Places the proxy's body at the position and re-syncs the proxy.
    void (*setProxyPosition)(PhysicsProxy* proxy, const qel::Vector3& position) = nullptr;
    // The pose's point for the proxy: its reference point moves there, its
    // body stays where it stood for the character's drive to carry it (null:
    // setProxyPosition places the body).
    void (*placeProxyReference)(PhysicsProxy* proxy, const qel::Vector3& position) = nullptr;
    // Places the instance's rigid body for the instance origin at `position`.
    void (*setBodyPosition)(Instance* instance, const qel::Vector3& position) = nullptr;
    void (*setBodyOrientation)(void* body, const qel::Matrix4& rotation) = nullptr;
};
void INSTANCE_SetPhysicsHooks(const InstancePhysicsHooks& hooks);
const InstancePhysicsHooks& INSTANCE_GetPhysicsHooks();

// Game initialisation: every record free in slot order, both lists empty, the
// id tables and category chains cleared, serial counters at 1 and 0x40000000.
// Calling it again resets the pools (records are not torn down).
void INSTANCE_InitPool();
bool INSTANCE_PoolReady();

// The head of the free list moved to the head of the active list with the next
// serial; null when the pool is exhausted (or not initialised).
Instance* INSTANCE_Alloc();
// While blocked (a tear-down runs), INSTANCE_Alloc answers null. Calls nest.
void INSTANCE_BlockAllocation(bool block);
// The end of the destroy path: the record leaves the active list and goes to
// the head of the free list with serial 0.
void INSTANCE_ReturnToPool(Instance* instance);
int32_t INSTANCE_GetLiveCount();
// Slot of a pool record; -1 for any other record.
int32_t INSTANCE_GetSlot(const Instance* instance);
Instance* INSTANCE_GetPoolRecord(int32_t slot);

// Registration under an intro unique id (the table only for ids below 0x4000).
void INSTANCE_RegisterUniqueID(Instance* instance, uint32_t id);
// Clears the instance's entries; the table entry only while it still names this
// slot, so an older instance of a forced birth cannot clear the newer's.
void INSTANCE_UnregisterUniqueID(Instance* instance);
// Ids below 0x4000 by the table, others by scanning the slots; killed instances
// are absent.
Instance* INSTANCE_FindByIntroUniqueID(uint32_t id);

// Category of an object definition's first flag word (0 to 63).
uint8_t INSTANCE_CategoryFromFlags(uint32_t firstWord);
// Stores the category and links the record before the head of its chain.
void INSTANCE_LinkCategory(Instance* instance, uint8_t category);
void INSTANCE_UnlinkCategory(Instance* instance);
Instance* INSTANCE_FirstInCategory(int32_t category);

// The mini pool: records with flag 0x80000, serials from 0x40000000; their intro
// unique ids and unit ids are kept per mini slot.
Instance* INSTANCE_AllocMini();
void INSTANCE_ReturnMiniToPool(Instance* instance);
int32_t INSTANCE_GetMiniSlot(const Instance* instance);
int32_t INSTANCE_GetMiniLiveCount();
// The head of the mini pool's live list (linked through next), or null.
Instance* INSTANCE_FirstMini();
uint32_t INSTANCE_GetMiniIntroUniqueID(int32_t miniSlot);
int32_t INSTANCE_GetMiniUnitID(int32_t miniSlot);
void INSTANCE_SetMiniIds(Instance* instance, uint32_t introUniqueID, int32_t unitID);

void INSTANCE_GetPosition(const Instance* instance, qel::Vector3* out);
void INSTANCE_GetPositionCopy(qel::Vector3* out, const Instance* instance);
// Moves the instance and what follows it; the player's answer to message 33
// (the move) or 0.
uintptr_t INSTANCE_SetPosition(Instance* instance, const qel::Vector3* newPosition);
// Moves every position the instance keeps, its bone matrices, particle chains
// and cloth by delta, and sets `moved`.
void INSTANCE_Translate(Instance* instance, const qel::Vector3& delta);
// Moves what the instance's model simulates in the world: its active particle
// chains (both position sets) and its cloth.
void INSTANCE_MoveModelParts(Instance* instance, const qel::Vector3& delta);
// Turns the particle chains about the instance position from the old rotation to
// the new, stores it and orients the rigid body.
void INSTANCE_SetRotation(Instance* instance, const qel::Vector3* newRotation);
void INSTANCE_GetRotationQuat(const Instance* instance, qel::Quat* out);
// Adds delta to the translation row of every current bone matrix (from the
// extra front matrix on for animated instances), then tells the instance
// (message 37 with the delta) unless it is a mini instance. The previous
// matrices are left to the caller.
void INSTANCE_OffsetBoneMatrices(Instance* instance, const qel::Vector3& delta);
// previous = current; the buffer index toggles; current = the now-current buffer
// plus boneOffset matrices.
void INSTANCE_FlipBoneBuffers(Instance* instance, int32_t boneOffset);
// The frame passes' name for the same swap.
inline void INSTANCE_SwapMatrixBuffers(Instance* instance, int32_t offset) { INSTANCE_FlipBoneBuffers(instance, offset); }

void* INSTANCE_GetFamilyData(const Instance* instance);
bool INSTANCE_HasFamily(const Instance* instance, int16_t family);
InstanceExtraBlock* INSTANCE_EnsureExtraBlock(Instance* instance);
InstanceNetworkController* INSTANCE_GetNetController(const Instance* instance);
// Stores the local controller the network manager made for the instance
// (null leaves it without one); a controller given while the instance still
// follows the partner through a remote one drops that remote controller.
void INSTANCE_SetLocalController(Instance* instance, InstanceNetworkController* controller);
// The twin for the remote slot: a remote controller given while the instance
// has a local one drops the local controller.
void INSTANCE_SetRemoteController(Instance* instance, InstanceNetworkController* controller);

// Inserts or replaces; a null component removes the type and returns what was
// stored (null otherwise).
void* INSTANCE_StoreComponentInMap(Instance* instance, int32_t type, void* component);
void* INSTANCE_RemoveComponentFromMap(Instance* instance, int32_t type);

// Frees the record's owned blocks (`data`, `collisionBlock`, the component map
// storage) and releases the script object's hold.
void INSTANCE_FreeAuxData(Instance* instance);

// The instance's contact record (`contact`), made cleared in `collisionBlock`
// on first use; null only for no instance or an exhausted heap.
InstanceContactRecord* INSTANCE_EnsureContactRecord(Instance* instance);
