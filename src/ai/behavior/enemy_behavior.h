// An enemy decides through a tree of behaviour nodes. Every node is an object
// of a class derived from EnemyBehavior: the class says what the node tests
// and does (request a state, pick targets, start timers), while its place in
// the tree and its two static priorities come from the tree definition.
// Behaviours hold no pointer to their enemy: every operation receives the
// enemy's instance. Nodes live in their enemy's tree arena and are destroyed
// through their class's registry entry, never through a destructor of the
// base. Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/math/vector.h"

struct Instance;

// Room a parent's GetChildren writes into.
inline constexpr int32_t kBehaviorMaxChildren = 32;

class EnemyBehavior {
public:
    EnemyBehavior() = default;
    EnemyBehavior(const EnemyBehavior&) = delete;
    EnemyBehavior& operator=(const EnemyBehavior&) = delete;

    // The operations, in slot order (the defaults are the base's).
    // The class's type id; -1 for a class no built tree holds.
    virtual int32_t GetTypeId() const { return -1; }
    virtual void* GetUserData() { return nullptr; }
    // Once on every node after its tree is built, parents before children.
    virtual void Init(Instance*) {}
    // As a candidate that is not active: -2 the static `priority`, -1 no
    // candidate now, else the computed priority.
    virtual int32_t GetPriority(Instance*) { return -2; }
    virtual bool CanEnter(Instance*) { return true; }
    // The node starts: requests its state, resets its timers.
    virtual void Enter(Instance*) {}
    // As a candidate on the active chain: -2 the static `activePriority`.
    virtual int32_t GetActivePriority(Instance*) { return -2; }
    virtual bool CanContinue(Instance*) { return true; }
    // One evaluation step of an active node.
    virtual void Update(Instance*) {}
    // The chain ending at `leaf` was committed; `newlyActive` when this node
    // was not on the chain before.
    virtual void Activate(Instance*, EnemyBehavior* /*leaf*/, bool /*newlyActive*/) {}
    // The chain ending at `oldLeaf` is left for `newLeaf` (null when the
    // running state ended); `leaving` when this node is not on the new chain.
    // False stops the exit walk here: the node and its ancestors stay.
    virtual bool Exit(Instance*, EnemyBehavior* /*oldLeaf*/, bool /*stateEnded*/, bool /*stateEndedFlag*/,
                      EnemyBehavior* /*newLeaf*/, bool /*leaving*/) {
        return true;
    }
    // The candidate children into `out` (room for kBehaviorMaxChildren);
    // their number. The base gives the child list in order.
    virtual int32_t GetChildren(Instance*, EnemyBehavior** out);
    // The child list in order from its `first` child on (a sequence that
    // offers only the children it has not done yet).
    int32_t ChildrenFrom(int32_t first, EnemyBehavior** out) const;
    virtual bool AllowChild(Instance*, EnemyBehavior* /*child*/, bool /*childActive*/) { return true; }
    virtual bool HandleMessage(Instance*, Instance* /*sender*/, int32_t /*messageId*/, uintptr_t /*data*/) {
        return false;
    }
    // An answering behaviour writes its answer to `result`.
    virtual bool HandleQuery(uint32_t* /*result*/, Instance*, int32_t /*queryId*/, uintptr_t /*data*/) {
        return false;
    }
    // The world was shifted by `offset`: stored world positions follow.
    virtual void Relocate(const qel::Vector3& /*offset*/) {}
    // Stores `id` in the class's static while that is still -1.
    virtual void SetTypeId(int32_t) {}
    // Should the node join its context's message list.
    virtual bool WantsMessages() const { return false; }

    // The parent once the tree is built (null for the root).
    EnemyBehavior* Parent() const { return lastChildOrParent; }

    int32_t priority = -1;          // the static priority as a candidate
    int32_t activePriority = -1;    // the static priority on the active chain
    EnemyBehavior* nextSibling = nullptr;
    EnemyBehavior* firstChild = nullptr;   // null for a leaf
    // While the tree is built the last child (the tail of the child list);
    // once it is complete, the parent.
    EnemyBehavior* lastChildOrParent = nullptr;
    uint8_t inExit = 0;             // set while its Exit runs
    uint8_t lastExitResult = 1;     // what its last Exit returned

protected:
    ~EnemyBehavior() = default;
};

// The class-wide type id every behaviour class keeps: -1 until its first node
// is placed in a tree, then its registry index.
template <class Self>
class EnemyBehaviorClass : public EnemyBehavior {
public:
    int32_t GetTypeId() const override { return s_typeId; }
    void SetTypeId(int32_t id) override {
        if (s_typeId == -1) s_typeId = id;
    }
    static inline int32_t s_typeId = -1;

protected:
    ~EnemyBehaviorClass() = default;
};

// The root of every tree, at the start of its arena: never a candidate.
class EnemyBehavior_Root final : public EnemyBehavior {
public:
    int32_t GetPriority(Instance*) override { return -1; }
    int32_t GetActivePriority(Instance*) override { return -1; }
};

// A behaviour's bytes in a tree arena: its object size rounded up to 16.
template <class T>
constexpr uint32_t BehaviorArenaSize() {
    return static_cast<uint32_t>((sizeof(T) + 15) & ~size_t{15});
}

// Creates a flying enemy's 3D mover through the path-finding kit (releasing
// the one it had): from the first component set along its chain with mover
// settings (none: no mover), at the enemy's position, facing its rotation in
// the mover's axes, with the kit's default settings overwritten by the
// component's 64 bytes.
void ENEMY_CreateMover3D(Instance* instance);
