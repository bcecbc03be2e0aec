// The instances the senses and the burning objects look for nearby: up to 128
// slots, each an instance with its position, half-size and bits. A removed
// instance leaves its slot empty (count is not lowered). Least form until the
// senses query it: no broad-phase proxies, queries scan the slots.
// Main thread only.
#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct Instance;

class InstanceProximityList {
public:
    static constexpr int32_t kCapacity = 128;
    static constexpr float kDefaultHalfSize = 2000.0f;
    static constexpr uint8_t kSlotEmpty = 0x1;

    struct Slot {
        Instance* instance = nullptr;
        qel::Vector3 position;
        float halfSize = 0.0f;
        uint8_t flags = 0;
        uint8_t bits = 0;
    };

    // The instance's slot (an instance already listed keeps its slot, at the
    // default half-size), or -1 when every slot is taken.
    int32_t Add(Instance* instance, const qel::Vector3& position, uint8_t bits);
    // Slot -1 or an unchanged position: nothing. A half-size of 0 or less
    // keeps the stored one.
    void Update(int32_t slot, const qel::Vector3& position, float halfSize);
    void Remove(const Instance* instance);
    // The listed slot of the instance, or -1.
    int32_t Find(const Instance* instance) const;
    const Slot* At(int32_t slot) const;
    int32_t Count() const { return m_count; }
    void Clear();

private:
    Slot m_slots[kCapacity];
    int32_t m_count = 0;
};

InstanceProximityList& GetInstanceProximityList();
// Makes the list (and the navigation adapter's obstacle release) the
// physical objects' proximity hooks.
void AI_InstallProximityHooks();
