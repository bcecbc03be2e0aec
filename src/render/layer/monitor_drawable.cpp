/*
 * Keeps the registry of monitors and the lists the picture pass works from, all in one
 * MonitorList. Drawing a monitor puts it on the drawn list, which the pass walks by index and then
 * empties. Only the registry owns monitors; the drawn list and the current and forced pointers
 * merely refer to them. Whichever way a monitor is deleted, its destructor takes it out of those
 * places and queues its render target, which lives on until MONITOR_ReleaseQueuedTargets runs.
 */
#include "render/layer/monitor_drawable.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "data/stream/level_record.h"
#include "instance/record/instance.h"
#include "render/backend/pc_render_target.h"
#include "render/scene/world_scene.h"

namespace qel {

namespace {

struct MonitorList {
    std::vector<std::unique_ptr<MonitorDrawable>> monitors;
    std::vector<MonitorDrawable*> drawn;
    std::vector<IRenderTarget*> releases;
    MonitorDrawable* current = nullptr;
    MonitorDrawable* forced = nullptr;
    bool forcedOn = false;
};

// Never destroyed: monitors freed while the program exits still reach it.
MonitorList& List() {
    static MonitorList* list = new MonitorList;
    return *list;
}

// Swaps the last entry into the monitor's place.
template <typename T, typename F>
bool SwapRemove(std::vector<T>& list, F matches) {
    // Stops at the first match, so the matcher may also take the entry's contents, as both callers
    // on the registry do. Order is not kept: removing A from A, B, C leaves C, B.
    for (size_t i = 0; i < list.size(); ++i) {
        if (!matches(list[i])) continue;
        if (i + 1 != list.size()) list[i] = std::move(list.back());
        list.pop_back();
        return true;
    }
    return false;
}

}  // namespace

MonitorDrawable::MonitorDrawable(Instance* instance) : InstanceDrawable(instance) {
    // UpdateMonitorRegistry destroys the monitor once this handle no longer finds an instance.
    m_handles[kOwnerHandle].Set(instance);
}

MonitorDrawable::~MonitorDrawable() {
    MonitorList& list = List();
    // Deleted by its instance: the list lets go of it without deleting it
    // again. The list's own frees move the monitors out first.
    SwapRemove(list.monitors, [this](std::unique_ptr<MonitorDrawable>& m) {
        if (m.get() != this) return false;
        (void)m.release();
        return true;
    });
    SwapRemove(list.drawn, [this](MonitorDrawable* m) { return m == this; });
    // Queued rather than released here. After MONITOR_ForgetTargets the pointer is null, so a
    // target lost with its device is never queued.
    if (m_renderTarget != nullptr) list.releases.push_back(m_renderTarget);
    m_renderTarget = nullptr;
    if (list.current == this) list.current = nullptr;
    if (list.forced == this) {
        list.forced = nullptr;
        list.forcedOn = false;
    }
}

void MonitorDrawable::Draw(const Matrix4& world, int32_t flag) {
    if (SCENE_GetViewMaskPreset() != 0) return;
    // The previous draw's matrix: the instance draw only uses it for
    // camera-anchored objects and models without bones.
    if (m_live) InstanceDrawable::Draw(m_lastWorld, flag);
    // Stored only after the draw above, which needs the older matrix. The first draw of a live
    // monitor therefore uses the identity.
    m_lastWorld = world;
    MONITOR_NoteDrawn(this);
}

void MONITOR_ApplyCameraView(MonitorDrawable& monitor, const LevelCameraView& view) {
    monitor.m_kind = view.kind == kCameraViewMirror ? kMonitorMirror : kMonitorCamera;
    MonitorDefinition& definition = monitor.m_definition;
    // Both ends are excluded: 0 or 180 leaves the definition's present angle, 60 in a new monitor.
    if (view.fieldOfView > 0.0f && view.fieldOfView < 180.0f) definition.fieldOfView = view.fieldOfView;
    definition.fadeNear = view.fadeNear;
    definition.fadeFar = view.fadeFar;
    definition.strength = view.strength;
    definition.cameraId = view.cameraId;
    definition.displayId = view.displayId;
    monitor.m_ownView = view.ownView != 0;
}

void MONITOR_Append(MonitorDrawable* monitor) {
    if (monitor != nullptr) List().monitors.emplace_back(monitor);
}

int32_t MONITOR_Count() { return static_cast<int32_t>(List().monitors.size()); }

// An index holds only until a monitor is removed, since the last one moves into the gap.
MonitorDrawable* MONITOR_Get(int32_t index) {
    if (index < 0 || index >= MONITOR_Count()) return nullptr;
    return List().monitors[static_cast<size_t>(index)].get();
}

MonitorDrawable* MONITOR_GetCurrent() { return List().current; }
void MONITOR_SetCurrent(MonitorDrawable* monitor) { List().current = monitor; }

void MONITOR_ClearList() {
    // Destroyed outside the registry: each destructor edits the other lists.
    std::vector<std::unique_ptr<MonitorDrawable>> gone = std::move(List().monitors);
    List().monitors.clear();
    gone.clear();
    // Also covers a current monitor that was set without being in the registry.
    List().current = nullptr;
}

bool MONITOR_Destroy(MonitorDrawable* monitor) {
    // Holds the monitor until the function returns, so its destructor runs after SwapRemove has
    // finished with the registry.
    std::unique_ptr<MonitorDrawable> gone;
    const bool found = SwapRemove(List().monitors, [&](std::unique_ptr<MonitorDrawable>& m) {
        if (m.get() != monitor) return false;
        gone = std::move(m);
        return true;
    });
    return found;
}

void MONITOR_NoteDrawn(MonitorDrawable* monitor) {
    std::vector<MonitorDrawable*>& drawn = List().drawn;
    // A monitor seen in several views is listed once and so gets one picture per pass.
    if (monitor == nullptr || std::find(drawn.begin(), drawn.end(), monitor) != drawn.end()) return;
    drawn.push_back(monitor);
}

int32_t MONITOR_DrawnCount() { return static_cast<int32_t>(List().drawn.size()); }

MonitorDrawable* MONITOR_GetDrawn(int32_t index) {
    if (index < 0 || index >= MONITOR_DrawnCount()) return nullptr;
    return List().drawn[static_cast<size_t>(index)];
}

void MONITOR_ClearDrawn() { List().drawn.clear(); }
std::vector<MonitorDrawable*>& MONITOR_DrawnList() { return List().drawn; }

void MONITOR_SetForced(MonitorDrawable* monitor, bool forced) {
    List().forced = monitor;
    // Switching off keeps the pointer, so MONITOR_GetForced may still return a monitor while
    // MONITOR_IsForced is false.
    List().forcedOn = forced && monitor != nullptr;
}
MonitorDrawable* MONITOR_GetForced() { return List().forced; }
bool MONITOR_IsForced() { return List().forcedOn; }

void MONITOR_QueueTargetRelease(IRenderTarget* target) {
    if (target != nullptr) List().releases.push_back(target);
}

int32_t MONITOR_QueuedTargetCount() { return static_cast<int32_t>(List().releases.size()); }

void MONITOR_ReleaseQueuedTargets() {
    // Moved out first, so the queue is already empty while the targets are being released.
    std::vector<IRenderTarget*> releases = std::move(List().releases);
    List().releases.clear();
    for (IRenderTarget* target : releases) target->Release();
}

void MONITOR_ForgetTargets() {
    List().releases.clear();
    // The picture word stays, so a target made later is still found under the same word.
    for (const auto& m : List().monitors) m->m_renderTarget = nullptr;
}

MonitorDrawable* MONITOR_FindByPictureWord(uint32_t word) {
    // Monitors that have had no target yet all carry 0, so 0 must not match one of them.
    if (word == 0) return nullptr;
    for (const auto& m : List().monitors)
        if (m->m_pictureWord == word) return m.get();
    return nullptr;
}

}  // namespace qel
