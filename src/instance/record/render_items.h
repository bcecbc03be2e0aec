// Render items the instance model keeps beside its instances: a drawable with
// its definition, the unit it belongs to and a key. Least form: items are
// registered by whoever makes them; only the list and its lookups exist.
#pragma once
#include <cstdint>

class BasicRenderMesh;

// Bit of InstanceRenderItemDef::flags: the item's mesh twinkles.
constexpr uint32_t kRenderItemTwinkle = 0x1;

struct InstanceRenderItemDef {
    uint32_t flags = 0;
    float lifeRange = 0.0f;       // random part of a twinkle's life, seconds
    float minLife = 0.0f;         // shortest twinkle life, seconds
    float pauseRange = 0.0f;      // random pause length, seconds
    float pauseThreshold = 0.0f;  // pauses shorter than this are not taken
};

struct InstanceRenderItem {
    const InstanceRenderItemDef* definition = nullptr;
    BasicRenderMesh* mesh = nullptr;
    int32_t unitId = 0;
    int32_t key = 0;
};

// The list in registration order; an item stays where it was put while others
// come and go. Adding twice is ignored; at most kMaxInstanceRenderItems.
constexpr int32_t kMaxInstanceRenderItems = 256;
bool INSTANCE_AddRenderItem(InstanceRenderItem* item);
void INSTANCE_RemoveRenderItem(InstanceRenderItem* item);
void INSTANCE_ClearRenderItems();
// The first item whose definition has all of `flags`, or null.
InstanceRenderItem* INSTANCE_FindRenderItem(uint32_t flags);
