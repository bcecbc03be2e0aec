// Each enemy's behaviour-tree context, inside its data block: the tree (one
// arena of nodes, the root first), the active chain (a leaf and its
// ancestors up to the root), the marks that attribute state requests to the
// behaviour that made them, and the list of behaviours that receive
// messages. Main thread only.
#pragma once
#include <cstdint>

#include "core/containers/dyn_array.h"
#include "core/math/vector.h"

struct Instance;
class EnemyBehavior;

// The context's flag word.
inline constexpr uint32_t kBehaviorExitLatched = 0x01;      // an exit reason is latched
inline constexpr uint32_t kBehaviorStateEnded = 0x02;       // the running state ended
inline constexpr uint32_t kBehaviorStateEndedFlag = 0x04;   // the flag it ended with
inline constexpr uint32_t kBehaviorRequestFromUpdate = 0x10;   // the pending owner asked from its Update
// A behaviour's Update runs, or a message is handled on behalf of the
// committed leaf.
inline constexpr uint32_t kBehaviorUpdating = 0x20;
inline constexpr uint32_t kBehaviorStateScope = 0x40;       // a state update or state message runs
inline constexpr uint32_t kBehaviorWalking = 0x80;          // a walk over the tree runs

class EnemyBehaviorTreeContext {
public:
    explicit EnemyBehaviorTreeContext(Instance* instance) : owner(instance) {}
    // Whatever tree is still held goes with the context.
    ~EnemyBehaviorTreeContext();
    // The tree goes (every node under the root through its class's destroy,
    // children first) with its arena; nothing when none was built.
    void ReleaseTree();
    EnemyBehaviorTreeContext(const EnemyBehaviorTreeContext&) = delete;
    EnemyBehaviorTreeContext& operator=(const EnemyBehaviorTreeContext&) = delete;

    // Messages to the behaviours of the message list, in list order, results
    // ignored: to every one / to those whose type id is `typeId`.
    void BroadcastToBehaviors(Instance* instance, Instance* sender, int32_t messageId, uintptr_t data);
    void SendMessageToBehaviors(Instance* instance, Instance* sender, int32_t messageId, uintptr_t data,
                                int32_t typeId);
    // Offers the message to the active chain from the node nearest the root
    // down to the leaf; true at the first that handles it. False for an empty
    // chain and for one that does not reach the root within 10 nodes.
    bool SendMessageToActiveChain(Instance* instance, Instance* sender, int32_t messageId, uintptr_t data);
    // The answer of the first node of the active chain, from the leaf up,
    // that answers the query; 0 when none does.
    uint32_t Query(Instance* instance, int32_t queryId, uintptr_t data = 0);
    // Asks the behaviours above the current one on the active chain, nearest
    // first, up to the root, for a new request (their HandleQuery with
    // `queryId` and `record`); true at the first that answers. False when
    // the current behaviour is not on the active chain or more than 10
    // behaviours lie above it; the current behaviour itself is not asked.
    bool QueryActiveChain(uint32_t* answer, Instance* instance, int32_t queryId, uintptr_t record);
    // Whether a node from `node` up to the root is of class `typeId`.
    bool IsTypeInChain(const EnemyBehavior* node, int32_t typeId) const;
    bool IsBehaviorActive(int32_t typeId) const { return IsTypeInChain(activeLeaf, typeId); }
    // Every node but the root, each before its children, follows a world shift.
    void RelocateBehaviors(const qel::Vector3& offset);

    // The tree builder's operations (ai/behavior/enemy_behavior_tree.cpp):
    // a node of the registered class `name` under the node added last one
    // level up; the nodes between BeginChildren and EndChildren are the
    // children of the node added before them.
    void AddBehavior(const char* name, int32_t nodePriority, int32_t nodeActivePriority);
    void BeginChildren();
    void EndChildren();

    // ---- the evaluation ----
    // Walks the tree from the root, if there is one: at every level the
    // children ranked by priority, the first that its parent allows and that
    // may run is entered (or, on the active chain, updated), and the walk
    // descends into it until a leaf is reached.
    void Evaluate(Instance* instance);
    // The leaf reached below `node`, or null.
    EnemyBehavior* EvaluateBehaviorTree(EnemyBehavior* node, Instance* instance, bool nodeActive);
    struct Candidate {
        EnemyBehavior* behavior;
        int32_t priority;
        bool onActiveChain;
    };
    // The children of `node` that are candidates now, by descending priority
    // (an exchange sort: ties keep their order unless a higher entry's swap
    // moves one); room for kBehaviorMaxChildren.
    int32_t CollectBehaviorCandidates(EnemyBehavior* node, Instance* instance, Candidate* out, bool nodeActive);

    // ---- the active chain ----
    // A main-layer request was accepted: its owner is the current behaviour.
    void NoteStateRequest(Instance* instance);
    // A main-layer switch was applied: the old chain exits, the pending
    // owner's chain is activated (unless it asked again from its Update).
    void SwitchToRequestedChain(Instance* instance);
    // The running state ended by itself: the committed chain is left.
    void NotifyStateEnded(Instance* instance, bool flag);
    // The chain of `leaf` exited towards no new leaf; the last Exit result
    // (false for a null leaf).
    bool ReleaseLeaf(Instance* instance, EnemyBehavior* leaf);
    // Before the frame's switches: a state requested outside any behaviour
    // releases the committed chain.
    void CheckRequestWithoutBehavior(Instance* instance);
    // The exit walk from `oldLeaf` up, stopping before the root or at a node
    // whose Exit says false (the active leaf then); the last result.
    bool ExitChain(Instance* instance, EnemyBehavior* oldLeaf, EnemyBehavior* newLeaf);
    // Activate from `leaf` up; `leaf` becomes the active leaf.
    void EnterChain(Instance* instance, EnemyBehavior* leaf);

    // The state marks (flags 0x40 and 0x20 with the behaviour that owns the
    // running main state as current) set or cleared.
    void SetStateMarks() {
        flags |= kBehaviorStateScope;
        currentBehavior = committedLeaf;
        flags |= kBehaviorUpdating;
    }
    void ClearStateMarks() {
        flags &= ~kBehaviorStateScope;
        currentBehavior = nullptr;
        flags &= ~kBehaviorUpdating;
    }

    Instance* owner;
    uint32_t flags = 0;
    uint8_t* arena = nullptr;                       // every node of the tree, null before it is built
    EnemyBehavior* root = nullptr;                  // the start of the arena
    EnemyBehavior* activeLeaf = nullptr;            // the deepest node of the active chain
    EnemyBehavior* committedLeaf = nullptr;         // owns the running main-layer state
    EnemyBehavior* pendingStateOwner = nullptr;     // made the accepted, unapplied main-layer request
    EnemyBehavior* currentBehavior = nullptr;       // whose Enter or Update runs, or on whose behalf
    qel::DynArray<EnemyBehavior*> messageList{qel::MemTag(2)};   // in tree-definition order
    uint8_t stateRequestedWithoutBehavior = 0;
    // The arena's bytes and the tree's nodes, the root included: walks that
    // follow parent links stop after that many steps.
    uint32_t arenaSize = 0;
    int32_t nodeCount = 0;
};

// Tree evaluations since start (the exit line's count).
int64_t ENEMY_CountEvaluations();
