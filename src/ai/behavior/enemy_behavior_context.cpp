#include "ai/behavior/enemy_behavior_context.h"

#include "ai/behavior/enemy_behavior.h"
#include "ai/behavior/enemy_behavior_tree.h"
#include "ai/enemy_channel.h"

namespace {

constexpr int32_t kMaxCollectedChain = 10;

// Whether `node` lies on the chain from `leaf` up to (not including) the
// root, in at most `limit` steps.
bool OnChain(const EnemyBehavior* node, const EnemyBehavior* leaf, const EnemyBehavior* root, int32_t limit) {
    for (int32_t n = 0; leaf != nullptr && leaf != root && n < limit; leaf = leaf->Parent(), ++n)
        if (leaf == node) return true;
    return false;
}

void RelocateSubtree(EnemyBehavior* node, const qel::Vector3& offset, int32_t& budget) {
    for (EnemyBehavior* child = node->firstChild; child != nullptr && budget > 0; child = child->nextSibling) {
        --budget;
        child->Relocate(offset);
        RelocateSubtree(child, offset, budget);
    }
}

}  // namespace

EnemyBehaviorTreeContext::~EnemyBehaviorTreeContext() { DestroyBehaviorTree(*this); }

// ---- messages and queries ----

void EnemyBehaviorTreeContext::SendMessageToAllBehaviors(Instance* instance, Instance* sender, int32_t messageId,
                                                         uintptr_t data) {
    for (int32_t i = 0; i < messageList.Count(); ++i)
        if (EnemyBehavior* behavior = messageList[i]) behavior->HandleMessage(instance, sender, messageId, data);
}

void EnemyBehaviorTreeContext::SendMessageToBehaviors(Instance* instance, Instance* sender, int32_t messageId,
                                                      uintptr_t data, int32_t typeId) {
    for (int32_t i = 0; i < messageList.Count(); ++i) {
        EnemyBehavior* behavior = messageList[i];
        if (behavior != nullptr && behavior->GetTypeId() == typeId)
            behavior->HandleMessage(instance, sender, messageId, data);
    }
}

bool EnemyBehaviorTreeContext::SendMessageToActiveChain(Instance* instance, Instance* sender, int32_t messageId,
                                                        uintptr_t data) {
    EnemyBehavior* collected[kMaxCollectedChain];
    int32_t n = 0;
    EnemyBehavior* at = activeLeaf;
    for (; at != nullptr && at != root && n < kMaxCollectedChain; at = at->Parent()) collected[n++] = at;
    if (n == 0 || at == nullptr || at != root) return false;
    for (int32_t i = n - 1; i >= 0; --i)
        if (collected[i]->HandleMessage(instance, sender, messageId, data)) return true;
    return false;
}

bool EnemyBehaviorTreeContext::IsTypeInChain(const EnemyBehavior* node, int32_t typeId) const {
    const int32_t limit = nodeCount > 0 ? nodeCount : kMaxCollectedChain;
    for (int32_t n = 0; node != nullptr && node != root && n < limit; node = node->Parent(), ++n)
        if (node->GetTypeId() == typeId) return true;
    return false;
}

void EnemyBehaviorTreeContext::RelocateBehaviors(const qel::Vector3& offset) {
    if (root == nullptr) return;
    int32_t budget = nodeCount > 0 ? nodeCount : 0;
    RelocateSubtree(root, offset, budget);
}

// ---- the chains ----

void EnemyBehaviorTreeContext::ApplyPendingExit(Instance* instance) {
    if (stateRequestedWithoutBehavior == 0) return;
    if (!(flags & kBehaviorExitLatched)) flags |= kBehaviorExitLatched;
    if (committedLeaf != nullptr) {
        EnemyBehavior* leaf = committedLeaf;
        ExitChain(instance, leaf, nullptr);
        if (leaf == pendingStateOwner && (flags & kBehaviorRequestFromUpdate)) {
            pendingStateOwner = nullptr;
            flags &= ~kBehaviorRequestFromUpdate;
        }
        if (leaf == currentBehavior && (flags & kBehaviorUpdating)) {
            currentBehavior = nullptr;
            flags &= ~kBehaviorUpdating;
        }
        committedLeaf = nullptr;
    }
    stateRequestedWithoutBehavior = 0;
}

void EnemyBehaviorTreeContext::SwitchToRequestedChain(Instance* instance) {
    EnemyBehavior* from = committedLeaf != nullptr ? committedLeaf : activeLeaf;
    EnemyBehavior* to = pendingStateOwner;
    if (!(from == to && (flags & kBehaviorRequestFromUpdate))) {
        if (from != nullptr) ExitChain(instance, from, to);
        committedLeaf = to;
        if (to != nullptr) EnterChain(instance, to);
    }
    pendingStateOwner = nullptr;
    flags &= ~kBehaviorRequestFromUpdate;
}

bool EnemyBehaviorTreeContext::ExitChain(Instance* instance, EnemyBehavior* oldLeaf, EnemyBehavior* newLeaf) {
    flags |= kBehaviorWalking;
    bool result = true;
    // A walk that never reaches the root (a broken tree) ends after as many
    // steps as the tree has nodes.
    const int32_t limit = nodeCount > 0 ? nodeCount : 1;
    int32_t steps = 0;
    EnemyBehavior* at = oldLeaf;
    for (; at != nullptr && at != root; at = at->Parent()) {
        if (++steps > limit) {
            QEL_DPRINTF(ENEMY_Channel(), "EnemyBehaviorTreeContext::ExitChain: the chain does not reach the root\n");
            at = nullptr;
            break;
        }
        const bool leaving = newLeaf == nullptr || !OnChain(at, newLeaf, root, limit);
        if (at->inExit == 0) {
            at->inExit = 1;
            at->lastExitResult = at->Exit(instance, oldLeaf, (flags & kBehaviorStateEnded) != 0,
                                          (flags & kBehaviorStateEndedFlag) != 0, newLeaf, leaving)
                                     ? 1
                                     : 0;
            at->inExit = 0;
        }
        result = at->lastExitResult != 0;
        if (!result) break;
    }
    activeLeaf = at != root ? at : nullptr;
    flags &= ~kBehaviorWalking;
    return result;
}

void EnemyBehaviorTreeContext::EnterChain(Instance* instance, EnemyBehavior* leaf) {
    flags |= kBehaviorWalking;
    const int32_t limit = nodeCount > 0 ? nodeCount : 1;
    int32_t steps = 0;
    for (EnemyBehavior* at = leaf; at != nullptr && at != root; at = at->Parent()) {
        if (++steps > limit) {
            QEL_DPRINTF(ENEMY_Channel(), "EnemyBehaviorTreeContext::EnterChain: the chain does not reach the root\n");
            break;
        }
        at->Activate(instance, leaf, !OnChain(at, activeLeaf, root, limit));
    }
    flags &= ~(kBehaviorExitLatched | kBehaviorStateEnded | kBehaviorStateEndedFlag | kBehaviorWalking);
    activeLeaf = leaf;
}
