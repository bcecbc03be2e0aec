/*
 * Holds the global list of render callback records together with the pause switch and the texture
 * provider, all in one state object that every function here reaches through State().
 */
#include "render/layer/render_callbacks.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace qel {

namespace {

struct CallbackState {
    std::vector<std::unique_ptr<RenderCallbackRecord>> records;
    bool paused = false;
    RenderTextureProvider* provider = nullptr;
};

CallbackState& State() {
    // Built on the first call, so it is ready even for callers that run during static
    // initialisation.
    static CallbackState state;
    return state;
}

}  // namespace

void RENDER_AppendCallback(RenderCallbackRecord* record) {
    // The unique_ptr frees the record with delete, so it must come from new and be appended only
    // once.
    if (record != nullptr) State().records.emplace_back(record);
}

int32_t RENDER_CallbackCount() { return static_cast<int32_t>(State().records.size()); }

RenderCallbackRecord* RENDER_GetCallback(int32_t index) {
    if (index < 0 || index >= RENDER_CallbackCount()) return nullptr;
    // The pointer stays valid until its record is removed or the list cleared, but a removal
    // shifts the indices of later records.
    return State().records[static_cast<size_t>(index)].get();
}

void RENDER_RemoveCallback(RenderCallbackRecord* record) {
    auto& records = State().records;
    records.erase(std::remove_if(records.begin(), records.end(),
                                 [record](const std::unique_ptr<RenderCallbackRecord>& r) { return r.get() == record; }),
                  records.end());
}

void RENDER_ClearCallbacks() { State().records.clear(); }

void RENDER_SetCallbacksPaused(bool paused) { State().paused = paused; }
bool RENDER_CallbacksPaused() { return State().paused; }

RenderTextureProvider* RENDER_GetTextureProvider() { return State().provider; }
// The provider is only borrowed: the caller keeps it alive while it is set.
void RENDER_SetTextureProvider(RenderTextureProvider* provider) { State().provider = provider; }

}  // namespace qel
