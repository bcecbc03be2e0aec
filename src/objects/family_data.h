// Least form of the per-family data an object family hangs on its instances:
// the family-data node chain and the attack slot an attacker holds. The object
// families add their own records behind it.
#pragma once
#include <cstdint>

// One node of a family-data chain; payload is the node's record (0: none).
struct FamilyChainNode {
    FamilyChainNode* next = nullptr;
    void* payload = nullptr;
};

// The attack range record a combat payload starts with.
struct AttackRangePayload {
    float rangeMin = 0.0f;
    float rangeMax = 0.0f;
};

struct FamilyData {
    FamilyChainNode chain;       // head of the family-data chain
    int32_t attackSlot = 0;      // slot number within the target's attach point
};
