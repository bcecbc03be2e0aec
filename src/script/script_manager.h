// The script manager and garbage collector entry points used by the shell.
// Main thread only.
#pragma once
#include <cstdint>

namespace qel {

class ScriptManager {
public:
    // Advances every running script thread by `seconds`.
    void Update(float seconds);
    // While locked, the waiting frames leave scripts alone.
    bool IsLocked() const { return m_locked; }
    void SetLocked(bool locked) { m_locked = locked; }
    // Finishes and removes every thread, then clears the pending list.
    void FinishAllThreads();

private:
    bool m_locked = false;
};

class GarbageCollector {
public:
    // Runs every collection phase to completion.
    void FullCollection();
    int32_t LiveObjectCount() const { return m_liveObjects; }
    void BeginIncremental();
    // Visits at most `count` objects of the running incremental pass.
    void Visit(int32_t count);
    void SetLiveObjectCountForTest(int32_t count) { m_liveObjects = count; }

private:
    int32_t m_liveObjects = 0;
};

}  // namespace qel

// The global script manager: null before game initialisation creates it.
qel::ScriptManager* GetScriptManager();
void CreateScriptManager();
void DeleteScriptManager();
qel::GarbageCollector* GetGarbageCollector();
// The collector's release at shutdown.
void ReleaseGarbageCollector();
