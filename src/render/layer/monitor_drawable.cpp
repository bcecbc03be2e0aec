#include "render/layer/monitor_drawable.h"

#include <memory>
#include <vector>

namespace qel {

namespace {

struct MonitorList {
    std::vector<std::unique_ptr<MonitorDrawable>> monitors;
    MonitorDrawable* current = nullptr;
};

MonitorList& List() {
    static MonitorList list;
    return list;
}

}  // namespace

void MONITOR_Append(MonitorDrawable* monitor) {
    if (monitor != nullptr) List().monitors.emplace_back(monitor);
}

int32_t MONITOR_Count() { return static_cast<int32_t>(List().monitors.size()); }

MonitorDrawable* MONITOR_Get(int32_t index) {
    if (index < 0 || index >= MONITOR_Count()) return nullptr;
    return List().monitors[static_cast<size_t>(index)].get();
}

MonitorDrawable* MONITOR_GetCurrent() { return List().current; }
void MONITOR_SetCurrent(MonitorDrawable* monitor) { List().current = monitor; }

void MONITOR_ClearList() {
    List().monitors.clear();
    List().current = nullptr;
}

}  // namespace qel
