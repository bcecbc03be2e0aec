/*
 * Records look-at requests and their blend state; calling Enable on a controller that is blending
 * out turns it around.
 */
#include "anim/look_at_controller.h"

namespace qel {

void LookAtController::Enable(const LookAtRequest& request, float blendIn) {
    m_request = request;
    m_enabled = true;
    m_blendingOut = false;
    m_blendTime = blendIn;
}

void LookAtController::BlendOut(float time) {
    if (!m_enabled) return;
    m_blendingOut = true;
    m_blendTime = time;
}

void LookAtController::Disable(LookAtControllerSet* set, int32_t index) {
    LookAtController* c = set != nullptr ? set->Get(index) : nullptr;
    if (c == nullptr) return;
    // The stored request is kept; only the state is cleared.
    c->m_enabled = false;
    c->m_blendingOut = false;
    c->m_blendTime = 0.0f;
}

}  // namespace qel
