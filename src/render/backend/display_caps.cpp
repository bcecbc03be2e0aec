/*
 * Both getters look up the adapter afresh through CurrentAdapter on each call and return copies,
 * so a caller keeps no pointer into the device manager.
 */
#include "render/backend/display_caps.h"

#include <algorithm>

namespace {

const qel::PCDeviceManager::Adapter* CurrentAdapter() {
    const qel::PCDeviceManager* dm = qel::GetDeviceManager();
    if (dm == nullptr) return nullptr;
    const int32_t index = dm->CurrentSettings().adapterIndex;
    // Has to precede the subscript: a negative index would turn into a huge one in the size_t
    // cast.
    if (index < 0 || index >= dm->GetAdapterCount()) return nullptr;
    return &dm->Adapters()[static_cast<size_t>(index)];
}

}  // namespace

DisplayCaps GetDisplayCaps() {
    DisplayCaps caps;
    if (const qel::PCDeviceManager::Adapter* a = CurrentAdapter()) {
        caps.antialiasingBits = a->multisampleFlags;
        caps.maxQualityLevel = a->maxFilterLevel;
    }
    return caps;
}

DisplayModeList GetDisplayModeList() {
    const qel::PCDeviceManager::Adapter* a = CurrentAdapter();
    if (a == nullptr) return {};
    // Sorts a copy, so the adapter's own list keeps its order.
    DisplayModeList list = a->resolutions;
    std::stable_sort(list.begin(), list.end(), [](const auto& x, const auto& y) { return x.width < y.width; });
    return list;
}
