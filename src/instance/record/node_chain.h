// A chain of {next, previous} nodes taken from the shared small-record pool
// (instance/joint_feedback.h), as the player keeps one, and giving it back
// whole. Game thread only.
#pragma once

struct PoolChainNode {
    PoolChainNode* next = nullptr;
    PoolChainNode* prev = nullptr;
};

// While the head has a previous node, that node is unlinked and returned to
// the pool; then the head itself. The owner's head becomes what followed it
// (null when the head ended the chain). A null head does nothing.
void ReleaseNodeChainToPool(PoolChainNode*& head);
