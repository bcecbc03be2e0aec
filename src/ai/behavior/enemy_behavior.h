// An enemy's decisions: the behaviour nodes of its tree, the context that
// holds the tree, its active chain and the marks that attribute state
// requests to behaviours, and the scheduler process that evaluates it.
// Least forms: the interface every behaviour implements and the context's
// fields and message deliveries; the two trees built in code hold their root
// alone and the evaluation does nothing yet. Main thread only.
#pragma once
#include <cstdint>

#include "ai/enemy_process.h"
#include "core/containers/dyn_array.h"
#include "core/math/vector.h"

struct Instance;

class EnemyBehavior {
public:
    EnemyBehavior() = default;
    EnemyBehavior(const EnemyBehavior&) = delete;
    EnemyBehavior& operator=(const EnemyBehavior&) = delete;

    virtual int32_t GetTypeId() const { return -1; }
    virtual void* GetUserData() { return nullptr; }
    virtual void Init(Instance*) {}
    virtual int32_t GetPriority(Instance*) { return -2; }
    virtual bool CanEnter(Instance*) { return true; }
    virtual void Enter(Instance*) {}
    virtual int32_t GetActivePriority(Instance*) { return -2; }
    virtual bool CanContinue(Instance*) { return true; }
    virtual void Update(Instance*) {}
    // The chain ending at `leaf` was entered; `newlyActive` when this node was
    // not on the chain left before.
    virtual void Activate(Instance*, EnemyBehavior* /*leaf*/, bool /*newlyActive*/) {}
    // The chain ending at `oldLeaf` is being left for `newLeaf` (null: none);
    // a result whose low byte is 0 stops the exit walk at this node.
    virtual uint32_t Exit(Instance*, EnemyBehavior* /*oldLeaf*/, bool /*stateEnded*/, bool /*stateEndedFlag*/,
                          EnemyBehavior* /*newLeaf*/, bool /*leaving*/) {
        return 1;
    }
    virtual int32_t GetChildren(Instance*, EnemyBehavior** out);
    virtual bool AllowChild(Instance*, EnemyBehavior*, bool) { return true; }
    virtual bool HandleMessage(Instance*, Instance* /*sender*/, int32_t /*id*/, uintptr_t /*data*/) { return false; }
    virtual bool HandleQuery(uint32_t*, Instance*, int32_t, uintptr_t) { return false; }
    virtual void Relocate(const qel::Vector3&) {}
    virtual void SetTypeId(int32_t) {}
    virtual bool WantsMessages() const { return false; }

    int32_t priority = -1;
    int32_t activePriority = -1;
    EnemyBehavior* nextSibling = nullptr;
    EnemyBehavior* firstChild = nullptr;
    // While a tree is built the last child; once built, the parent (null for
    // the root).
    EnemyBehavior* parent = nullptr;
    uint8_t inExit = 0;          // set while its Exit runs
    uint8_t lastExitResult = 1;  // the low byte its last Exit returned

protected:
    ~EnemyBehavior() = default;   // destroyed through DestroyBehaviorNode
};

// The root of every tree, at the start of the arena.
class EnemyBehaviorRoot final : public EnemyBehavior {
public:
    int32_t GetPriority(Instance*) override { return -1; }
    int32_t GetActivePriority(Instance*) override { return -1; }
};
// A behaviour's size in the arena: its object size rounded up to 16.
template <class T>
constexpr uint32_t BehaviorArenaSize() {
    return static_cast<uint32_t>((sizeof(T) + 15) & ~size_t{15});
}

// Destroys a node's children (in child order, depth first), then the node
// through its class's destroy function. No class needs more than its
// destructor yet.
void DestroyBehaviorNode(EnemyBehavior* node);

// A tree definition: its build function runs twice, first to add up the
// behaviours' arena sizes in *size (arena null), then to place them in the
// arena, whose first bytes hold the root. `owner` names the context that is
// building, null otherwise.
struct EnemyBehaviorTreeDefinition {
    using BuildFunction = void (*)(EnemyBehaviorTreeDefinition& definition, uint8_t* arena, uint32_t* size);
    BuildFunction build = nullptr;
    void* owner = nullptr;
};
// The ground enemies' tree and the flying creatures' tree.
EnemyBehaviorTreeDefinition& EnemyBehaviorTree_GroundEnemy();
EnemyBehaviorTreeDefinition& EnemyBehaviorTree_CreatureVolumetric();

// Creates a flying enemy's 3D mover from its mover component through the
// path-finding kit. The kit's 3D movers do not fly enemies yet: none is made.
void ENEMY_CreateMover3D(Instance* instance);

// The context flags.
inline constexpr uint32_t kBehaviorPendingExit = 0x1;    // a pending exit was applied
inline constexpr uint32_t kBehaviorStateEnded = 0x2;
inline constexpr uint32_t kBehaviorStateEndedFlag = 0x4;
inline constexpr uint32_t kBehaviorChainRequested = 0x10;
inline constexpr uint32_t kBehaviorMarked = 0x20;        // the marked behaviour is set
inline constexpr uint32_t kBehaviorReevaluate = 0x40;    // the state update or a state message runs
inline constexpr uint32_t kBehaviorWalking = 0x80;       // a chain switch runs

class EnemyBehaviorTreeContext {
public:
    explicit EnemyBehaviorTreeContext(Instance* instance) : owner(instance) {}
    ~EnemyBehaviorTreeContext() { ReleaseTree(); }
    EnemyBehaviorTreeContext(const EnemyBehaviorTreeContext&) = delete;
    EnemyBehaviorTreeContext& operator=(const EnemyBehaviorTreeContext&) = delete;

    // Builds `tree` into one arena: the behaviours' sizes are added up, one
    // block of that size is taken from the default allocator, the behaviours
    // are placed in it, and every child gets its parent link and its Init,
    // depth first from the root. False (no tree) when nothing can be built.
    bool Build(Instance* instance, EnemyBehaviorTreeDefinition& tree);
    // Destroys the behaviours depth first and frees the arena.
    void ReleaseTree();

    // The message to every behaviour of the notify list whose type id is
    // `typeId` / to every one of them; results are ignored.
    void SendMessageToBehaviors(Instance* instance, Instance* sender, int32_t id, uintptr_t data, int32_t typeId);
    void BroadcastToBehaviors(Instance* instance, Instance* sender, int32_t id, uintptr_t data);
    // Offers the message to the active chain from the node nearest the root
    // down to the leaf; true when one consumed it. False without a root, or
    // for a chain that does not reach the root within 10 nodes.
    bool SendMessageToActiveChain(Instance* instance, Instance* sender, int32_t id, uintptr_t data);

    // The frame drive's chain operations.
    void ApplyPendingExit(Instance* instance);
    void SwitchToRequestedChain(Instance* instance);
    uint32_t ExitChain(Instance* instance, EnemyBehavior* chain, EnemyBehavior* newChain);
    void EnterChain(Instance* instance, EnemyBehavior* chain);

    // Sets or clears the re-evaluation mark (flags 0x40 and 0x20 with the
    // marked behaviour).
    void SetMark(EnemyBehavior* behavior) {
        flags |= kBehaviorReevaluate | kBehaviorMarked;
        markedBehavior = behavior;
    }
    void ClearMark() {
        flags &= ~(kBehaviorReevaluate | kBehaviorMarked);
        markedBehavior = nullptr;
    }

    Instance* owner;
    uint32_t flags = 0;
    uint8_t* arena = nullptr;
    uint32_t arenaSize = 0;
    EnemyBehavior* root = nullptr;
    EnemyBehavior* activeChain = nullptr;     // the deepest behaviour of the active chain
    EnemyBehavior* remainingChain = nullptr;  // what an exit walk left entered
    EnemyBehavior* requestedChain = nullptr;  // the chain the next main-layer switch enters
    EnemyBehavior* markedBehavior = nullptr;
    EnemyBehavior* currentBehavior = nullptr;
    qel::DynArray<EnemyBehavior*> notifyList{qel::MemTag(2)};
    int32_t nodeCount = 0;                    // nodes of the built tree, the root included
    uint8_t pendingExit = 0;
    uint8_t stateRequestedWithoutBehavior = 0;
};

// The evaluation of the enemy's tree: a camera-distance prioritised process
// of cost 1.0 in "Behavior" (phase 1), registered by the data block. The
// evaluation is not built yet: a turn does nothing.
class EnemyBehaviorProcess : public EnemyCameraDistPrioritizedProcess {
public:
    explicit EnemyBehaviorProcess(Instance* owner) : EnemyCameraDistPrioritizedProcess(owner) { cost = 1.0f; }
    void Update() override {}
};
