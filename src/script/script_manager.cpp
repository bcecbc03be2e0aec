#include "script/script_manager.h"

#include <memory>

namespace qel {

void ScriptManager::Update(float) {}
void ScriptManager::FinishAllThreads() {}
void GarbageCollector::FullCollection() {}
void GarbageCollector::BeginIncremental() {}
void GarbageCollector::Visit(int32_t) {}

}  // namespace qel

namespace {
std::unique_ptr<qel::ScriptManager> g_scriptManager;
qel::GarbageCollector g_collector;
}  // namespace

qel::ScriptManager* GetScriptManager() { return g_scriptManager.get(); }
void CreateScriptManager() {
    if (!g_scriptManager) g_scriptManager = std::make_unique<qel::ScriptManager>();
}
void DeleteScriptManager() { g_scriptManager.reset(); }
qel::GarbageCollector* GetGarbageCollector() { return &g_collector; }
void ReleaseGarbageCollector() {}
