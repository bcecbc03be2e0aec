// Name trees: static records linked into one binary search tree ordered by
// their names, compared byte by byte as unsigned characters (so capitals sort
// before small letters), each record numbered with its position in that
// order. The enemy state registry and the behaviour registry are trees of
// this kind, filled by static initialisers before main and only read after.
// Main thread only.
#pragma once
#include <cstdint>

struct NameRegistryNode {
    const char* name = nullptr;
    int32_t index = -1;                  // the name's position; -1 until numbered
    NameRegistryNode* less = nullptr;
    NameRegistryNode* greater = nullptr;
};

class NameRegistry {
public:
    constexpr NameRegistry() = default;

    // Links `node` under its name; a name already present is not linked (the
    // later record is ignored). Every insertion but the first renumbers the
    // whole tree, so after it each index is the name's 0-based position. The
    // first record waits at -1 until the second arrives.
    void Insert(NameRegistryNode* node);
    // The record of that name, null when none has it.
    NameRegistryNode* Find(const char* name) const;
    // The record numbered `index`: the tree is ordered by index as by name.
    NameRegistryNode* FindByIndex(int32_t index) const;
    // Numbers `node`'s subtree in order from `first`; returns the next free
    // number.
    static int32_t Renumber(NameRegistryNode* node, int32_t first);

    NameRegistryNode* root = nullptr;
};

// strcmp's order over unsigned bytes: negative, 0 or positive.
int32_t NameRegistry_Compare(const char* a, const char* b);
