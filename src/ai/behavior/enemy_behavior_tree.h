// The shapes of the enemies' behaviour trees, fixed in code: a definition's
// Build adds one node per entry through its builder, bracketing a node's
// children between BeginChildren and EndChildren. An enemy's tree is built
// into one arena by running Build twice: a sizing pass that adds up the
// nodes' registered sizes, then a placement pass that constructs and links
// every node in the arena. A build is not re-entrant. Main thread only.
#pragma once
#include <cstdint>

class EnemyBehavior;
class EnemyBehaviorTreeContext;
struct Instance;

class EnemyBehaviorTree {
public:
    EnemyBehaviorTree() = default;
    EnemyBehaviorTree(const EnemyBehaviorTree&) = delete;
    EnemyBehaviorTree& operator=(const EnemyBehaviorTree&) = delete;

    virtual void Build() = 0;

    // The context being filled, set only while a build runs.
    EnemyBehaviorTreeContext* builder = nullptr;
    // Names of entries without a registered class this definition has
    // reported (each once; such an entry is left out of every build).
    static constexpr int32_t kReportedNames = 4;
    const char* reported[kReportedNames] = {};

protected:
    ~EnemyBehaviorTree() = default;
};

// The tree of enemies that walk.
class EnemyBehaviorTree_GroundEnemy final : public EnemyBehaviorTree {
public:
    void Build() override;
    // The definition every such enemy shares.
    static EnemyBehaviorTree_GroundEnemy& Get();
};

// The tree of flying creatures.
class EnemyBehaviorTree_CreatureVolumetric final : public EnemyBehaviorTree {
public:
    void Build() override;
    static EnemyBehaviorTree_CreatureVolumetric& Get();
};

// Builds `tree` into the context: the arena (exactly the bytes the sizing
// pass counts, from the default allocator) becomes the context's, its root
// first; then every node gets its parent link and its Init, parents before
// children. Nodes that want messages join the context's message list in
// definition order. A context that holds a tree already keeps it (false).
bool BuildBehaviorTree(EnemyBehaviorTreeContext& context, Instance* instance, EnemyBehaviorTree& tree);
// The message list emptied, every node under the root destroyed through its
// class, the arena freed.
void DestroyBehaviorTree(EnemyBehaviorTreeContext& context);
// The init walk: for every child of `node`, in child order and depth first,
// its parent link set to `node`, its Init, then its own children; at most
// `budget` nodes. Returns the nodes visited.
int32_t InitBehaviorNodes(EnemyBehavior* node, Instance* instance, int32_t budget);
