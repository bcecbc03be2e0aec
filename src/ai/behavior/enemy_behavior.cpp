#include "ai/behavior/enemy_behavior.h"

#include <new>

#include "ai/enemy_channel.h"
#include "core/memory/allocator.h"

namespace {

constexpr int32_t kMaxChildren = 32;
constexpr int32_t kMaxCollectedChain = 10;

// The least trees: the root alone.
void BuildRootOnly(EnemyBehaviorTreeDefinition&, uint8_t* arena, uint32_t* size) {
    if (arena == nullptr) {
        *size += BehaviorArenaSize<EnemyBehaviorRoot>();
        return;
    }
    ::new (arena) EnemyBehaviorRoot();
}

// Gives every node below `node` its parent link, then its Init, parents
// before children; at most `budget` nodes (a child list that loops would
// never end).
void LinkAndInit(Instance* instance, EnemyBehavior* node, int32_t& budget, int32_t& count) {
    for (EnemyBehavior* child = node->firstChild; child != nullptr && budget > 0; child = child->nextSibling) {
        --budget;
        ++count;
        child->parent = node;
        child->Init(instance);
        LinkAndInit(instance, child, budget, count);
    }
}

// Whether `behavior` lies on the chain from `chain` up to (not including) the
// root.
bool OnChain(const EnemyBehavior* behavior, const EnemyBehavior* chain, const EnemyBehavior* root, int32_t limit) {
    for (int32_t n = 0; chain != nullptr && chain != root && n < limit; chain = chain->parent, ++n)
        if (chain == behavior) return true;
    return false;
}

}  // namespace

int32_t EnemyBehavior::GetChildren(Instance*, EnemyBehavior** out) {
    int32_t n = 0;
    for (EnemyBehavior* child = firstChild; child != nullptr && n < kMaxChildren; child = child->nextSibling)
        out[n++] = child;
    return n;
}

void DestroyBehaviorNode(EnemyBehavior* node) {
    if (node == nullptr) return;
    for (EnemyBehavior* child = node->firstChild; child != nullptr;) {
        EnemyBehavior* next = child->nextSibling;
        DestroyBehaviorNode(child);
        child = next;
    }
}

void ENEMY_CreateMover3D(Instance*) {}

EnemyBehaviorTreeDefinition& EnemyBehaviorTree_GroundEnemy() {
    static EnemyBehaviorTreeDefinition tree{&BuildRootOnly, nullptr};
    return tree;
}

EnemyBehaviorTreeDefinition& EnemyBehaviorTree_CreatureVolumetric() {
    static EnemyBehaviorTreeDefinition tree{&BuildRootOnly, nullptr};
    return tree;
}

// ---- the context ----

bool EnemyBehaviorTreeContext::Build(Instance* instance, EnemyBehaviorTreeDefinition& tree) {
    if (tree.build == nullptr) return false;
    const bool claimed = tree.owner == nullptr;
    if (claimed) tree.owner = this;
    uint32_t size = 0;
    tree.build(tree, nullptr, &size);
    if (size > 0) {
        arena = static_cast<uint8_t*>(qel::GetDefaultAllocator()->Alloc(size, qel::kMemTagMisc));
        if (arena != nullptr) {
            arenaSize = size;
            root = reinterpret_cast<EnemyBehavior*>(arena);
            tree.build(tree, arena, &size);
        }
    }
    if (root != nullptr) {
        int32_t budget = static_cast<int32_t>(size / 16) + 1;
        nodeCount = 1;
        LinkAndInit(instance, root, budget, nodeCount);
        root->parent = nullptr;
    }
    if (claimed) tree.owner = nullptr;
    return root != nullptr;
}

void EnemyBehaviorTreeContext::ReleaseTree() {
    if (arena == nullptr) return;
    nodeCount = 0;
    if (root != nullptr) {
        for (EnemyBehavior* child = root->firstChild; child != nullptr;) {
            EnemyBehavior* next = child->nextSibling;
            DestroyBehaviorNode(child);
            child = next;
        }
    }
    qel::GetDefaultAllocator()->Free(arena);
    arena = nullptr;
    arenaSize = 0;
    root = nullptr;
    activeChain = remainingChain = requestedChain = markedBehavior = currentBehavior = nullptr;
    notifyList.Clear();
}

void EnemyBehaviorTreeContext::SendMessageToBehaviors(Instance* instance, Instance* sender, int32_t id, uintptr_t data,
                                                      int32_t typeId) {
    for (int32_t i = 0; i < notifyList.Count(); ++i) {
        EnemyBehavior* behavior = notifyList[i];
        if (behavior != nullptr && behavior->GetTypeId() == typeId) behavior->HandleMessage(instance, sender, id, data);
    }
}

void EnemyBehaviorTreeContext::BroadcastToBehaviors(Instance* instance, Instance* sender, int32_t id, uintptr_t data) {
    for (int32_t i = 0; i < notifyList.Count(); ++i)
        if (EnemyBehavior* behavior = notifyList[i]) behavior->HandleMessage(instance, sender, id, data);
}

bool EnemyBehaviorTreeContext::SendMessageToActiveChain(Instance* instance, Instance* sender, int32_t id,
                                                        uintptr_t data) {
    if (root == nullptr) return false;
    EnemyBehavior* collected[kMaxCollectedChain];
    int32_t n = 0;
    EnemyBehavior* at = activeChain;
    for (; at != nullptr && at != root && n < kMaxCollectedChain; at = at->parent) collected[n++] = at;
    if (at != root) return false;
    for (int32_t i = n - 1; i >= 0; --i)
        if (collected[i]->HandleMessage(instance, sender, id, data)) return true;
    return false;
}

void EnemyBehaviorTreeContext::ApplyPendingExit(Instance* instance) {
    if (pendingExit == 0) return;
    flags |= kBehaviorPendingExit;
    if (activeChain != nullptr) {
        ExitChain(instance, activeChain, nullptr);
        if (activeChain == requestedChain && (flags & kBehaviorChainRequested)) {
            requestedChain = nullptr;
            flags &= ~kBehaviorChainRequested;
        }
        if (activeChain == markedBehavior && (flags & kBehaviorMarked)) {
            markedBehavior = nullptr;
            flags &= ~kBehaviorMarked;
        }
        activeChain = nullptr;
    }
    pendingExit = 0;
}

void EnemyBehaviorTreeContext::SwitchToRequestedChain(Instance* instance) {
    EnemyBehavior* old = activeChain != nullptr ? activeChain : remainingChain;
    EnemyBehavior* wanted = requestedChain;
    if (!(old == wanted && (flags & kBehaviorChainRequested))) {
        if (old != nullptr) ExitChain(instance, old, wanted);
        activeChain = wanted;
        if (wanted != nullptr) EnterChain(instance, wanted);
    }
    requestedChain = nullptr;
    flags &= ~kBehaviorChainRequested;
}

uint32_t EnemyBehaviorTreeContext::ExitChain(Instance* instance, EnemyBehavior* chain, EnemyBehavior* newChain) {
    flags |= kBehaviorWalking;
    uint32_t result = 0;
    // A walk that never reaches the root (a broken tree) ends after as many
    // steps as the tree has nodes.
    const int32_t limit = nodeCount > 0 ? nodeCount : 1;
    int32_t steps = 0;
    EnemyBehavior* at = chain;
    for (; at != nullptr && at != root; at = at->parent) {
        if (++steps > limit) {
            QEL_DPRINTF(ENEMY_Channel(), "EnemyBehaviorTreeContext::ExitChain: the chain does not reach the root\n");
            at = nullptr;
            break;
        }
        const bool leaving = newChain == nullptr || !OnChain(at, newChain, root, limit);
        if (at->inExit) {
            result = ((flags >> 9) << 8) | ((flags & kBehaviorStateEnded) ? 1u : 0u);
        } else {
            at->inExit = 1;
            result = at->Exit(instance, chain, (flags & kBehaviorStateEnded) != 0, (flags & kBehaviorStateEndedFlag) != 0,
                              newChain, leaving);
            at->lastExitResult = static_cast<uint8_t>(result & 0xFF);
            at->inExit = 0;
        }
        if (at->lastExitResult == 0) break;
    }
    remainingChain = at != root ? at : nullptr;
    flags &= ~kBehaviorWalking;
    return result;
}

void EnemyBehaviorTreeContext::EnterChain(Instance* instance, EnemyBehavior* chain) {
    flags |= kBehaviorWalking;
    const int32_t limit = nodeCount > 0 ? nodeCount : 1;
    int32_t steps = 0;
    for (EnemyBehavior* at = chain; at != nullptr && at != root; at = at->parent) {
        if (++steps > limit) {
            QEL_DPRINTF(ENEMY_Channel(), "EnemyBehaviorTreeContext::EnterChain: the chain does not reach the root\n");
            break;
        }
        const bool newlyEntered = !OnChain(at, remainingChain, root, limit);
        at->Activate(instance, chain, newlyEntered);
    }
    flags &= ~(kBehaviorPendingExit | kBehaviorStateEnded | kBehaviorStateEndedFlag | kBehaviorWalking);
    remainingChain = chain;
}
