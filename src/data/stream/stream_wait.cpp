#include "data/stream/stream_wait.h"

#include <cstdio>
#include <cstring>

#include "core/debug/debug_channels.h"
#include "core/shell/shell_services.h"
#include "data/objects/stream_objects.h"
#include "data/res/resolve_object.h"
#include "data/stream/stream_unit.h"
#include "platform/os/clock.h"

namespace {

constexpr uint32_t kWaitSleepMs = 5;

// The slot still holds a load of this name: a load that failed frees the
// slot (or a later load reuses it), and waiting on it would never end.
bool StillHolds(const StreamUnit* unit, const char* name) {
    return unit->InUse() && std::strcmp(unit->name, name) == 0;
}

}  // namespace

bool STREAM_WaitForUnitIdle(StreamUnit* unit, bool quiet) {
    if (unit == nullptr) return false;
    // The slot's name may be cleared or reused while we wait: keep our own.
    char name[sizeof unit->name];
    std::snprintf(name, sizeof name, "%s", unit->name);
    if (unit->loadState != kStreamUnitLoading && (unit->flags & kStreamUnitSetUp) != 0)
        return STREAM_LoadUnit(name, nullptr, false) != nullptr;

    IShellServices& shell = GetShellServices();
    bool stopped = false;
    while (!ResourceObject_IsIdle(unit->resource)) {
        if (!shell.IsRunning()) {
            stopped = true;
            break;
        }
        if (!StillHolds(unit, name)) break;
        shell.ServiceFileSystem();
        qel::SleepMilliseconds(kWaitSleepMs);
        shell.UpdateWhileWaiting(false);
    }
    if (stopped) return false;
    if (!StillHolds(unit, name)) {
        QEL_DPRINTF(g_dcStream, "[STREAM_WaitForUnitIdle] unit %s stopped loading before it was idle\n", name);
        return false;
    }
    if (quiet) return true;
    if (!shell.IsRunning()) return false;
    const bool loaded = STREAM_LoadUnit(name, nullptr, true) != nullptr;
    STREAM_CancelPendingObjectLoads();
    return loaded;
}
