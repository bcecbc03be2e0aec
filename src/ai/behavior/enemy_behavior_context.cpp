/*
 * Ranks and runs an enemy's behaviours top-down, and keeps the active chain in step with the
 * main-layer state those behaviours request. An evaluation does not move the chain itself: it
 * marks the behaviour being entered or updated as current, and a request noted meanwhile makes
 * that behaviour the pending owner. The later switch exits the old chain and activates the
 * owner's. Exit reasons latched in the flags last until a chain is next entered. Messages and
 * queries walk the same parent links, with step limits.
 */
#include "ai/behavior/enemy_behavior_context.h"

#include "ai/behavior/enemy_behavior.h"
#include "ai/behavior/enemy_behavior_tree.h"
#include "ai/enemy_channel.h"

namespace {

// Also the step limit of IsTypeInChain when nodeCount is 0.
constexpr int32_t kMaxCollectedChain = 10;
// The trees nest four levels with the root; deeper walks are a broken tree.
constexpr int32_t kMaxEvaluationDepth = 16;

int64_t s_evaluations = 0;

// Whether `node` lies on the chain from `leaf` up to (not including) the
// root, in at most `limit` steps.
bool OnChain(const EnemyBehavior* node, const EnemyBehavior* leaf, const EnemyBehavior* root, int32_t limit) {
    // The root is never matched, because the walk stops before comparing it; a null leaf gives
    // false.
    for (int32_t n = 0; leaf != nullptr && leaf != root && n < limit; leaf = leaf->Parent(), ++n)
        if (leaf == node) return true;
    return false;
}

// The budget is shared by reference across the whole recursion, so looping child or sibling links
// still end the walk.
void RelocateSubtree(EnemyBehavior* node, const qel::Vector3& offset, int32_t& budget) {
    for (EnemyBehavior* child = node->firstChild; child != nullptr && budget > 0; child = child->nextSibling) {
        --budget;
        child->Relocate(offset);
        RelocateSubtree(child, offset, budget);
    }
}

}  // namespace

EnemyBehaviorTreeContext::~EnemyBehaviorTreeContext() { ReleaseTree(); }

void EnemyBehaviorTreeContext::ReleaseTree() { DestroyBehaviorTree(*this); }

int64_t ENEMY_CountEvaluations() { return s_evaluations; }

// ---- the evaluation ----

void EnemyBehaviorTreeContext::Evaluate(Instance* instance) {
    if (root == nullptr) return;
    ++s_evaluations;
    flags |= kBehaviorWalking;
    // The root counts as active, so its children can be recognised as on the chain. The leaf
    // reached is not stored: activeLeaf changes only when a chain is exited or entered.
    EvaluateBehaviorTree(root, instance, true);
    flags &= ~kBehaviorWalking;
}

int32_t EnemyBehaviorTreeContext::CollectBehaviorCandidates(EnemyBehavior* node, Instance* instance,
                                                            Candidate* out, bool nodeActive) {
    EnemyBehavior* children[kBehaviorMaxChildren];
    int32_t found = node->GetChildren(instance, children);
    // Keeps the reads below, and the entries written to `out`, within kBehaviorMaxChildren
    // whatever count comes back.
    if (found > kBehaviorMaxChildren) found = kBehaviorMaxChildren;
    const int32_t limit = nodeCount > 0 ? nodeCount : kMaxEvaluationDepth;
    int32_t count = 0;
    for (int32_t i = 0; i < found; ++i) {
        EnemyBehavior* child = children[i];
        if (child == nullptr) continue;
        // Below a node that was just entered nodeActive is false, so its children are asked as
        // newcomers.
        const bool onChain = nodeActive && activeLeaf != nullptr && OnChain(child, activeLeaf, root, limit);
        int32_t p = onChain ? child->GetActivePriority(instance) : child->GetPriority(instance);
        // An answer of -2 means the priority stored in the node: with 30 stored, -2 ranks as 30.
        // The -1 test comes after, so a stored -1 excludes the child too.
        if (p == -2) p = onChain ? child->activePriority : child->priority;
        if (p == -1) continue;
        out[count++] = Candidate{child, p, onChain};
    }
    // Only a strictly higher later entry is swapped forward.
    for (int32_t i = 0; i + 1 < count; ++i)
        for (int32_t j = i + 1; j < count; ++j)
            if (out[j].priority > out[i].priority) {
                // Ties can be reordered: A5, B5, C9 becomes C9, B5, A5, because C changes places
                // with A.
                const Candidate swap = out[i];
                out[i] = out[j];
                out[j] = swap;
            }
    return count;
}

namespace {

// Depth-first with fallback: a null result from a child's subtree moves on to the next candidate.
// The Enter or Update already run on that child is not undone here.
EnemyBehavior* EvaluateAt(EnemyBehaviorTreeContext& context, EnemyBehavior* node, Instance* instance, bool nodeActive,
                          int32_t depth) {
    EnemyBehaviorTreeContext::Candidate candidates[kBehaviorMaxChildren];
    const int32_t count = context.CollectBehaviorCandidates(node, instance, candidates, nodeActive);
    for (int32_t i = 0; i < count && depth < kMaxEvaluationDepth; ++i) {
        EnemyBehavior* child = candidates[i].behavior;
        const bool onChain = candidates[i].onActiveChain;
        if (!node->AllowChild(instance, child, onChain)) continue;
        if (!(onChain ? child->CanContinue(instance) : child->CanEnter(instance))) continue;
        // Set before Enter or Update so that NoteStateRequest can name the owner.
        // kBehaviorUpdating is raised for Update alone, which lets SwitchToRequestedChain tell a
        // repeated request from a fresh entry.
        context.currentBehavior = child;
        if (onChain) {
            context.flags |= kBehaviorUpdating;
            child->Update(instance);
            context.flags &= ~kBehaviorUpdating;
        } else {
            child->Enter(instance);
        }
        context.currentBehavior = nullptr;
        // A composite whose children all refuse lets the next candidate try.
        if (EnemyBehavior* leaf = EvaluateAt(context, child, instance, onChain, depth + 1)) return leaf;
    }
    // A leaf is a node without children in the tree, not one without candidates: a composite whose
    // children all drop out yields null.
    return node->firstChild == nullptr ? node : nullptr;
}

}  // namespace

EnemyBehavior* EnemyBehaviorTreeContext::EvaluateBehaviorTree(EnemyBehavior* node, Instance* instance,
                                                              bool nodeActive) {
    return node != nullptr ? EvaluateAt(*this, node, instance, nodeActive, 0) : nullptr;
}

// ---- messages and queries ----

void EnemyBehaviorTreeContext::BroadcastToBehaviors(Instance* instance, Instance* sender, int32_t messageId,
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
    // Collected leaf first and delivered in reverse. The chain is fixed before the first handler
    // runs, so a handler that changes activeLeaf does not change who is asked next.
    for (; at != nullptr && at != root && n < kMaxCollectedChain; at = at->Parent()) collected[n++] = at;
    // Ten nodes below the root leave `at` on the root and pass; with eleven, `at` stops on the
    // last one and nobody gets the message.
    if (n == 0 || at == nullptr || at != root) return false;
    for (int32_t i = n - 1; i >= 0; --i)
        if (collected[i]->HandleMessage(instance, sender, messageId, data)) return true;
    return false;
}

uint32_t EnemyBehaviorTreeContext::Query(Instance* instance, int32_t queryId, uintptr_t data) {
    int32_t n = 0;
    // Unlike SendMessageToActiveChain, a chain that is too long is still asked, for its first ten
    // nodes. A returned 0 may be a real answer or none.
    for (EnemyBehavior* at = activeLeaf; at != nullptr && at != root && n < kMaxCollectedChain; at = at->Parent(), ++n) {
        uint32_t answer = 0;
        if (at->HandleQuery(&answer, instance, queryId, data)) return answer;
    }
    return 0;
}

bool EnemyBehaviorTreeContext::QueryActiveChain(uint32_t* answer, Instance* instance, int32_t queryId,
                                                uintptr_t record) {
    constexpr int32_t kMaxAbove = 10;
    EnemyBehavior* const current = currentBehavior;
    if (current == nullptr || root == nullptr) return false;
    // The current behaviour must lie on the chain from the active leaf up.
    bool onChain = false;
    int32_t steps = 0;
    for (EnemyBehavior* at = activeLeaf; at != nullptr && steps <= nodeCount; at = at->Parent(), ++steps) {
        if (at == current) {
            onChain = true;
            break;
        }
        if (at == root) break;
    }
    // The root passes this test but has nothing above it, so the result is still false.
    if (!onChain && current != root) return false;
    EnemyBehavior* above[kMaxAbove];
    int32_t n = 0;
    EnemyBehavior* at = current == root ? nullptr : current->Parent();
    for (; at != nullptr; at = at->Parent()) {
        // A longer chain is not asked at all.
        if (n == kMaxAbove) return false;
        // The root is collected and asked here, unlike in Query, and counts towards the ten.
        above[n++] = at;
        if (at == root) break;
    }
    for (int32_t i = 0; i < n; ++i)
        if (above[i]->HandleQuery(answer, instance, queryId, record)) return true;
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
    // A nodeCount of 0 moves nothing.
    int32_t budget = nodeCount > 0 ? nodeCount : 0;
    RelocateSubtree(root, offset, budget);
}

// ---- the chains ----

void EnemyBehaviorTreeContext::NoteStateRequest(Instance*) {
    // The latest request wins. One made outside any behaviour clears the pending owner and is left
    // for CheckRequestWithoutBehavior.
    pendingStateOwner = currentBehavior;
    if (flags & kBehaviorUpdating) flags |= kBehaviorRequestFromUpdate;
    else flags &= ~kBehaviorRequestFromUpdate;
    if (currentBehavior == nullptr) stateRequestedWithoutBehavior = 1;
}

void EnemyBehaviorTreeContext::SwitchToRequestedChain(Instance* instance) {
    // With no committed leaf, activeLeaf may still hold the node where an earlier exit was
    // refused, and the exit resumes there.
    EnemyBehavior* from = committedLeaf != nullptr ? committedLeaf : activeLeaf;
    EnemyBehavior* to = pendingStateOwner;
    // A leaf that asked again from its own Update keeps its chain untouched. The same leaf asking
    // from Enter has the flag clear, so it is exited and activated anew.
    if (!(from == to && (flags & kBehaviorRequestFromUpdate))) {
        // The result is ignored: a node refusing to exit does not stop the new chain from being
        // entered.
        if (from != nullptr) ExitChain(instance, from, to);
        committedLeaf = to;
        if (to != nullptr) EnterChain(instance, to);
    }
    pendingStateOwner = nullptr;
    flags &= ~kBehaviorRequestFromUpdate;
}

void EnemyBehaviorTreeContext::NotifyStateEnded(Instance* instance, bool flag) {
    // The first reason holds until EnterChain clears it. If CheckRequestWithoutBehavior latched
    // first, later Exit calls still see stateEnded as false.
    if (!(flags & kBehaviorExitLatched)) {
        flags |= kBehaviorExitLatched | kBehaviorStateEnded;
        if (flag) flags |= kBehaviorStateEndedFlag;
    }
    if (committedLeaf != nullptr) ReleaseLeaf(instance, committedLeaf);
}

bool EnemyBehaviorTreeContext::ReleaseLeaf(Instance* instance, EnemyBehavior* leaf) {
    if (leaf == nullptr) return false;
    const bool result = ExitChain(instance, leaf, nullptr);
    // Only a request from the leaf's own Update is dropped with it; one made from Enter or by
    // another behaviour stays pending.
    if (leaf == pendingStateOwner && (flags & kBehaviorRequestFromUpdate)) {
        pendingStateOwner = nullptr;
        flags &= ~kBehaviorRequestFromUpdate;
    }
    // If the leaf is released during its own Update, requests made in the rest of that call count
    // as made without a behaviour.
    if (leaf == currentBehavior && (flags & kBehaviorUpdating)) {
        currentBehavior = nullptr;
        flags &= ~kBehaviorUpdating;
    }
    // Cleared even when a node refused to exit; activeLeaf then still points to that node.
    committedLeaf = nullptr;
    return result;
}

void EnemyBehaviorTreeContext::CheckRequestWithoutBehavior(Instance* instance) {
    if (stateRequestedWithoutBehavior == 0) return;
    flags |= kBehaviorExitLatched;
    if (committedLeaf != nullptr) ReleaseLeaf(instance, committedLeaf);
    stateRequestedWithoutBehavior = 0;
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
        // False for ancestors shared with the new leaf: going from A-B-C to A-B-D, C is leaving
        // while B and A get Exit with leaving false.
        const bool leaving = newLeaf == nullptr || !OnChain(at, newLeaf, root, limit);
        // An Exit that starts another walk over the same node is not called again; the nested walk
        // uses the node's previous result.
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
    // A complete walk leaves null; a refusal leaves the refusing node, still active with its
    // ancestors.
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
        // Compared with the chain ExitChain left, so activeLeaf must be replaced only after the
        // loop. After a complete exit every node is newly active, shared ancestors included; after
        // a refusal at B, B and its ancestors are not.
        at->Activate(instance, leaf, !OnChain(at, activeLeaf, root, limit));
    }
    flags &= ~(kBehaviorExitLatched | kBehaviorStateEnded | kBehaviorStateEndedFlag | kBehaviorWalking);
    activeLeaf = leaf;
}
