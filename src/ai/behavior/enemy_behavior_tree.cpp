/*
 * Turns a tree definition into linked nodes inside one arena and takes such a tree apart again.
 * Building runs the definition's Build twice over one static build state: the first run adds up
 * sizes, the second constructs nodes at a moving cursor and hangs each under the node added last
 * one depth above. A walk over the finished tree then sets the parent links and calls Init. The
 * definitions at the end are lists of names with two priorities; their BeginChildren and
 * EndChildren calls must balance, because depth alone tells an entry its parent.
 */
#include "ai/behavior/enemy_behavior_tree.h"

#include <new>

#include "ai/behavior/enemy_behavior.h"
#include "ai/behavior/enemy_behavior_context.h"
#include "ai/behavior/enemy_behavior_registry.h"
#include "ai/enemy_channel.h"
#include "ai/state/enemy_name_registry.h"
#include "core/memory/allocator.h"

namespace {

// The trees nest four levels with the root; the stack has room to spare.
constexpr int32_t kMaxDepth = 8;

// The program's one build in progress.
struct BuildState {
    // Non-null marks a build in progress: AddBehavior does nothing without it, and
    // BuildBehaviorTree refuses to start while it is set.
    EnemyBehaviorTree* tree = nullptr;
    bool placing = false;            // the placement pass (else sizing)
    uint32_t totalSize = 0;
    int32_t depth = 0;
    uint8_t* cursor = nullptr;
    uint8_t* end = nullptr;
    // The node added last at each depth; null where an entry was left out,
    // so its children are left out too (in both passes alike).
    EnemyBehavior* stack[kMaxDepth] = {};
    // Kept apart from the stack because sizing constructs no nodes and leaves the stack null; this
    // is the answer both passes can use for whether a parent exists.
    bool present[kMaxDepth] = {};
};
BuildState s_build;

// Whether the tree has reported `name` already; notes it when not.
bool Reported(EnemyBehaviorTree& tree, const char* name) {
    // Slots fill from the front, so the first null slot ends the known names.
    for (const char*& slot : tree.reported) {
        if (slot != nullptr && NameRegistry_Compare(slot, name) == 0) return true;
        if (slot == nullptr) {
            // The pointer is stored, not the text, so a name must live as long as the definition;
            // the string literals passed below do.
            slot = name;
            return false;
        }
    }
    return true;   // a full list says no more
}

// Handles the root at depth 0 in either pass. It needs no room check when placing, because sizing
// counted the same size first.
void PlaceRoot() {
    constexpr uint32_t kRootSize = BehaviorArenaSize<EnemyBehavior_Root>();
    s_build.present[s_build.depth] = true;
    if (!s_build.placing) {
        s_build.totalSize += kRootSize;
        return;
    }
    EnemyBehavior* root = ::new (s_build.cursor) EnemyBehavior_Root();
    s_build.stack[s_build.depth] = root;
    s_build.cursor += kRootSize;
}

}  // namespace

// ---- the builder's operations ----

void EnemyBehaviorTreeContext::AddBehavior(const char* name, int32_t nodePriority, int32_t nodeActivePriority) {
    const int32_t depth = s_build.depth;
    // Depth 0 belongs to the root, and a depth of kMaxDepth or more would run past the arrays.
    // Both passes drop such entries alike, so the sizes still agree.
    if (s_build.tree == nullptr || depth <= 0 || depth >= kMaxDepth) return;
    // Cleared before any early return; otherwise the children of an entry that is left out would
    // attach to the sibling added before it at this depth.
    s_build.present[depth] = false;
    s_build.stack[depth] = nullptr;
    if (!s_build.present[depth - 1]) return;   // under an entry that was left out
    const EnemyBehaviorRegistration* entry = FindBehaviorType(name);
    if (entry == nullptr || entry->construct == nullptr) {
        if (!s_build.placing && !Reported(*s_build.tree, name))
            QEL_DPRINTF(ENEMY_Channel(),
                        "BuildBehaviorTree: no behaviour class is registered as \"%s\"; its entry is left out\n",
                        name != nullptr ? name : "(null)");
        return;
    }
    s_build.present[depth] = true;
    if (!s_build.placing) {
        s_build.totalSize += entry->arenaSize;
        return;
    }
    // The placement pass runs the same entries as the sizing pass, so the
    // arena has room; a definition that differed between them stops here.
    if (s_build.cursor + entry->arenaSize > s_build.end) {
        // The cursor stays where it is and the stack entry is still null, so the children of this
        // entry are skipped as well.
        s_build.present[depth] = false;
        return;
    }
    EnemyBehavior* node = entry->construct(s_build.cursor);
    node->SetTypeId(entry->index);
    node->priority = nodePriority;
    node->activePriority = nodeActivePriority;
    node->firstChild = nullptr;
    node->nextSibling = nullptr;
    if (node->WantsMessages()) messageList.Append(node);
    s_build.stack[depth] = node;
    s_build.cursor += entry->arenaSize;
    EnemyBehavior* parent = s_build.stack[depth - 1];
    // While the tree is being built, lastChildOrParent holds the parent's last child, so appending
    // needs no walk along the siblings. Under React, Death becomes firstChild and last child;
    // Stunned then goes into Death's nextSibling and becomes the last child itself.
    if (parent->firstChild == nullptr) parent->firstChild = node;
    else parent->lastChildOrParent->nextSibling = node;
    parent->lastChildOrParent = node;
}

// Entries that follow become children of the entry added last at the old depth. The depth moves
// even when that entry was left out, so the matching EndChildren still returns to the right level.
void EnemyBehaviorTreeContext::BeginChildren() { ++s_build.depth; }

void EnemyBehaviorTreeContext::EndChildren() { --s_build.depth; }

// ---- building and teardown ----

int32_t InitBehaviorNodes(EnemyBehavior* node, Instance* instance, int32_t budget) {
    // Counts this node's children and everything below them. With a budget of 10, a first child
    // that has two leaves makes this 1, passes 9 down, gets 2 back and continues at 3.
    int32_t visited = 0;
    for (EnemyBehavior* child = node->firstChild; child != nullptr && visited < budget; child = child->nextSibling) {
        ++visited;
        // Overwrites the last-child link used during building, so no node can be appended after
        // this walk. The walk itself follows only firstChild and nextSibling and is not disturbed.
        child->lastChildOrParent = node;
        child->Init(instance);
        visited += InitBehaviorNodes(child, instance, budget - visited);
    }
    return visited;
}

bool BuildBehaviorTree(EnemyBehaviorTreeContext& context, Instance* instance, EnemyBehaviorTree& tree) {
    // The build state stays set until the init walk is done, so an Init that tried to build
    // another tree would get false here.
    if (context.arena != nullptr || s_build.tree != nullptr) return false;
    if (tree.builder == nullptr) tree.builder = &context;
    s_build = BuildState{};
    s_build.tree = &tree;
    // Sizing.
    PlaceRoot();
    // The root is placed without a BeginChildren of its own, so its children's depth is set by
    // hand in both passes.
    s_build.depth = 1;
    tree.Build();
    const uint32_t total = s_build.totalSize;
    // Placement.
    if (total > 0) {
        // If the allocation gives null, arena and root both stay null: placement and the init walk
        // are skipped and the result is false.
        context.arena = static_cast<uint8_t*>(qel::GetDefaultAllocator()->Alloc(total, qel::kMemTagMisc));
        context.root = reinterpret_cast<EnemyBehavior*>(context.arena);
    }
    if (context.arena != nullptr) {
        context.arenaSize = total;
        s_build.placing = true;
        // Back to the root's depth, since sizing ended one level below it. PlaceRoot writes its
        // stack entry at this depth, where the top-level entries look for their parent.
        s_build.depth = 0;
        s_build.cursor = context.arena;
        s_build.end = context.arena + total;
        PlaceRoot();
        s_build.depth = 1;
        tree.Build();
    }
    if (context.root != nullptr) {
        // The walk is capped at one node per 16 bytes of arena, so 1600 bytes allow at most 100
        // nodes. The added 1 is the root, which the walk does not visit.
        context.nodeCount = 1 + InitBehaviorNodes(context.root, instance, static_cast<int32_t>(total / 16));
        // The root's link still points at its last child from building; null marks it as having no
        // parent.
        context.root->lastChildOrParent = nullptr;
    }
    s_build = BuildState{};
    tree.builder = nullptr;
    return context.root != nullptr;
}

void DestroyBehaviorTree(EnemyBehaviorTreeContext& context) {
    if (context.arena == nullptr) return;
    // Emptied first, because the list refers to nodes that are destroyed next.
    context.messageList.Clear();
    if (context.root != nullptr) {
        for (EnemyBehavior* child = context.root->firstChild; child != nullptr;) {
            // Read before the node is destroyed, since the link lives inside it.
            EnemyBehavior* next = child->nextSibling;
            DestroyBehaviorNode(child);
            child = next;
        }
    }
    qel::GetDefaultAllocator()->Free(context.arena);
    context.arena = nullptr;
    context.arenaSize = 0;
    context.nodeCount = 0;
    context.root = nullptr;
    // These could point into the freed arena. With them and the arena null, a second call returns
    // at once and the context can be built again.
    context.activeLeaf = context.committedLeaf = context.pendingStateOwner = context.currentBehavior = nullptr;
}

// ---- the two definitions ----

EnemyBehaviorTree_GroundEnemy& EnemyBehaviorTree_GroundEnemy::Get() {
    // One shared object, so its list of reported names covers every enemy built from it and a
    // missing class is not reported again for each enemy.
    static EnemyBehaviorTree_GroundEnemy tree;
    return tree;
}

EnemyBehaviorTree_CreatureVolumetric& EnemyBehaviorTree_CreatureVolumetric::Get() {
    static EnemyBehaviorTree_CreatureVolumetric tree;
    return tree;
}

namespace {

// What both trees open with: the spawn, the reactions and survival.
void AddSpawnReactionsAndSurvival(EnemyBehaviorTreeContext& b) {
    b.AddBehavior("Spawn", 100, 100);
    b.AddBehavior("React", 95, 95);
    b.BeginChildren();
    b.AddBehavior("Death", 95, 95);
    b.AddBehavior("Stunned", 85, 90);
    b.AddBehavior("ReactGrenadeAttach", 84, 90);
    b.AddBehavior("Nap", 70, 70);
    b.BeginChildren();
    b.AddBehavior("Nap_Nap", 2, 4);
    b.AddBehavior("Nap_Wake", 1, 3);
    b.EndChildren();
    b.EndChildren();
    b.AddBehavior("Survival", 80, 80);
    b.BeginChildren();
    b.AddBehavior("PanicDive", 80, 80);
    b.AddBehavior("Flee", 10, 10);
    b.EndChildren();
}

// Each call adds nodes of its own, so both trees hold two Patrol branches with separate state: one
// under ForcedPatrol at 50 and one under NonCombat, at 30 for the ground enemy and 15 for the
// creature.
void AddPatrol(EnemyBehaviorTreeContext& b, int32_t priority) {
    b.AddBehavior("Patrol", priority, priority);
    b.BeginChildren();
    b.AddBehavior("PatrolAttack", 20, 20);
    b.AddBehavior("PatrolAnim", 10, 10);
    b.AddBehavior("PatrolMove", 5, 5);
    b.EndChildren();
}

void AddForcedPatrol(EnemyBehaviorTreeContext& b) {
    b.AddBehavior("ForcedPatrol", 60, 60);
    b.BeginChildren();
    AddPatrol(b, 50);
    b.EndChildren();
}

// The three children share priority 1, so only their order in the list tells them apart here.
void AddInvestigate(EnemyBehaviorTreeContext& b, int32_t priority) {
    b.AddBehavior("Investigate", priority, priority);
    b.BeginChildren();
    b.AddBehavior("InvestigateStart", 1, 1);
    b.AddBehavior("InvestigateMove", 1, 1);
    b.AddBehavior("InvestigateEnd", 1, 1);
    b.EndChildren();
}

}  // namespace

// Reads builder without a check, so it may run only inside BuildBehaviorTree, which sets it. A
// name listed under several parents gives separate nodes with their own priorities: Close has 30
// in CloseCombat, 40 in RangedCombat and 15 directly under Combat.
void EnemyBehaviorTree_GroundEnemy::Build() {
    EnemyBehaviorTreeContext& b = *builder;
    AddSpawnReactionsAndSurvival(b);
    b.AddBehavior("ReactToPlayerDeath", 70, 70);
    b.BeginChildren();
    b.AddBehavior("ReactToPlayerDeath_Turn", 10, 12);
    b.AddBehavior("ReactToPlayerDeath_React", 6, 8);
    b.EndChildren();
    AddForcedPatrol(b);
    b.AddBehavior("Combat", 50, 50);
    b.BeginChildren();
    b.AddBehavior("CloseCombat", 50, 50);
    b.BeginChildren();
    b.AddBehavior("MeleeZombie", 50, 60);
    b.AddBehavior("Melee", 40, 60);
    b.AddBehavior("Close", 30, 30);
    b.AddBehavior("Idle", 20, 20);
    b.EndChildren();
    b.AddBehavior("MoveToGuardZone", 30, 30);
    b.AddBehavior("RangedCombat", 20, 20);
    b.BeginChildren();
    b.AddBehavior("Reload", 80, 80);
    b.AddBehavior("Attack", 50, 50);
    b.AddBehavior("Close", 40, 40);
    b.AddBehavior("Idle", 10, 10);
    b.EndChildren();
    b.AddBehavior("MeleeZombie", 18, 60);
    b.AddBehavior("Close", 15, 15);
    b.AddBehavior("Idle", 10, 10);
    b.EndChildren();
    AddInvestigate(b, 30);
    b.AddBehavior("NonCombat", 1, 1);
    b.BeginChildren();
    AddPatrol(b, 30);
    b.AddBehavior("MoveToGuardZone", 20, 20);
    b.AddBehavior("Idle", 1, 1);
    b.EndChildren();
    b.AddBehavior("Puppet", 1, 1);
}

// Same precondition on builder as the ground enemy's Build. Numbers of different parents are set
// independently: Combat has 20 among the top entries while its child EmergencyMelee has 79 and 80.
void EnemyBehaviorTree_CreatureVolumetric::Build() {
    EnemyBehaviorTreeContext& b = *builder;
    AddSpawnReactionsAndSurvival(b);
    AddForcedPatrol(b);
    b.AddBehavior("Combat", 20, 20);
    b.BeginChildren();
    b.AddBehavior("CloseCombat", 51, 54);
    b.BeginChildren();
    b.AddBehavior("Close", 51, 54);
    b.AddBehavior("Melee", 40, 40);
    b.AddBehavior("Circle", 20, 20);
    b.EndChildren();
    b.AddBehavior("EmergencyMelee", 79, 80);
    b.AddBehavior("Search", 25, 25);
    b.BeginChildren();
    b.AddBehavior("SearchStart", 1, 1);
    b.AddBehavior("SearchToLastKnownPos", 1, 1);
    b.AddBehavior("SearchIdle", 1, 1);
    b.AddBehavior("SearchToPossiblePos", 1, 1);
    b.EndChildren();
    b.EndChildren();
    AddInvestigate(b, 10);
    b.AddBehavior("NonCombat", 1, 1);
    b.BeginChildren();
    b.AddBehavior("IdleParent", 1, 3);
    b.BeginChildren();
    b.AddBehavior("Idle", 1, 3);
    b.AddBehavior("Circle", 2, 4);
    b.EndChildren();
    b.AddBehavior("MoveToIdlePosition", 2, 4);
    AddPatrol(b, 15);
    b.EndChildren();
    b.AddBehavior("Puppet", 1, 1);
}
