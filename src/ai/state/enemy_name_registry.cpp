/*
 * Links caller-owned nodes into an unbalanced search tree by name and numbers them in order, so
 * that the same links serve lookups by name and by index.
 */
#include "ai/state/enemy_name_registry.h"

int32_t NameRegistry_Compare(const char* a, const char* b) {
    const auto* x = reinterpret_cast<const unsigned char*>(a);
    const auto* y = reinterpret_cast<const unsigned char*>(b);
    // Testing one string for its end is enough, because a shorter second string differs there.
    // "ab" against "abc" gives 0 - 99 = -99.
    while (*x != 0 && *x == *y) {
        ++x;
        ++y;
    }
    return static_cast<int32_t>(*x) - static_cast<int32_t>(*y);
}

void NameRegistry::Insert(NameRegistryNode* node) {
    if (node == nullptr || node->name == nullptr) return;
    if (root == nullptr) {
        root = node;
        return;
    }
    NameRegistryNode* at = root;
    for (;;) {
        const int32_t order = NameRegistry_Compare(node->name, at->name);
        if (order == 0) break;   // a duplicate is not linked
        // The reference names the parent's own link, so assigning to it attaches the node.
        NameRegistryNode*& child = order < 0 ? at->less : at->greater;
        if (child == nullptr) {
            child = node;
            break;
        }
        at = child;
    }
    Renumber(root, 0);
}

// Recursion follows only the smaller side, while the loop takes the greater one. For b with
// children a and c, starting at 0, a gets 0, b gets 1, c gets 2, and 3 is returned.
int32_t NameRegistry::Renumber(NameRegistryNode* node, int32_t first) {
    // Down the greater spine: each node's smaller names first, then itself.
    for (; node != nullptr; node = node->greater) {
        first = Renumber(node->less, first);
        node->index = first++;
    }
    return first;
}

NameRegistryNode* NameRegistry::Find(const char* name) const {
    if (name == nullptr) return nullptr;
    for (NameRegistryNode* at = root; at != nullptr;) {
        const int32_t order = NameRegistry_Compare(name, at->name);
        if (order == 0) return at;
        at = order < 0 ? at->less : at->greater;
    }
    return nullptr;
}

NameRegistryNode* NameRegistry::FindByIndex(int32_t index) const {
    for (NameRegistryNode* at = root; at != nullptr;) {
        if (index == at->index) return at;
        at = index < at->index ? at->less : at->greater;
    }
    return nullptr;
}
