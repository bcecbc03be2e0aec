// The look-at controllers of an instance: two slots that turn the upper body
// and head toward a point, one for free aim (0) and one for a locked target
// (1). Least form: a controller keeps its request and its blend state; the
// bones are not turned yet.
#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct Instance;

namespace qel {

// What a controller looks at: the request type, the point, the look mode and
// the instance asking.
struct LookAtRequest {
    int32_t type = 0;
    Vector3 point;
    int32_t mode = 0;
    Instance* owner = nullptr;
};

class LookAtControllerSet;

class LookAtController {
public:
    // Takes the request and blends in over `blendIn` (frame units).
    void Enable(const LookAtRequest& request, float blendIn);
    // Stays enabled while it blends out over `time`.
    void BlendOut(float time);
    bool IsEnabled() const { return m_enabled; }
    bool IsBlendingOut() const { return m_blendingOut; }
    float BlendTime() const { return m_blendTime; }
    const LookAtRequest& Request() const { return m_request; }
    // Switches controller `index` of the set off at once; an index outside
    // the set does nothing.
    static void Disable(LookAtControllerSet* set, int32_t index);

private:
    friend class LookAtControllerSet;
    LookAtRequest m_request;
    bool m_enabled = false;
    bool m_blendingOut = false;
    float m_blendTime = 0.0f;
};

class LookAtControllerSet {
public:
    static constexpr int32_t kControllers = 2;
    static constexpr int32_t kFreeAim = 0;
    static constexpr int32_t kLocked = 1;
    // Null outside 0-1.
    LookAtController* Get(int32_t index) {
        return index >= 0 && index < kControllers ? &m_controllers[index] : nullptr;
    }
    const LookAtController* Get(int32_t index) const {
        return index >= 0 && index < kControllers ? &m_controllers[index] : nullptr;
    }

private:
    LookAtController m_controllers[kControllers];
};

}  // namespace qel
