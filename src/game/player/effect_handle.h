// A state's effect: an effect object born as an instance, held by handle so
// that a dead or reused instance is never touched, and kept in the global
// list of running effect instances until it is let go. Main thread only.
#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "instance/record/instance_handle.h"

struct Instance;

// What Spawn births: the effect object (by id, its data loaded), where, the
// instance it is born under and the marker it attaches at (-1: not
// attached), and the instance that asked.
struct EffectSpawnArgs {
    int32_t objectId = 0;
    qel::Vector3 position;
    Instance* attach = nullptr;
    int32_t marker = -1;
    float delay = 0.0f;
    Instance* owner = nullptr;
};

class EffectHandle {
public:
    // Births the effect unless the handle still holds a live one; returns the
    // handle's instance (null when the object is not loaded or the pool is
    // full).
    Instance* Spawn(const EffectSpawnArgs& args);
    // Lets go of a live effect: detached, removed and, with `unlist`, taken
    // off the global effect list. The handle is cleared in every case.
    void Release(bool unlist);
    Instance* Get() const { return m_instance.Get(); }

private:
    qel::InstanceHandle m_instance;
};

// The running effect instances (entries may have died since).
int32_t EFFECT_ListCount();
bool EFFECT_ListContains(const Instance* instance);
void EFFECT_ListClear();
