/*
 * Holds the one script unit manager: creating it again returns the same object, and destroying it
 * makes the getter answer null.
 */
#include "script/script_unit_manager.h"

#include <memory>

namespace {
std::unique_ptr<VQScriptUnitManager> s_manager;
}  // namespace

VQScriptUnitManager* CreateScriptUnitManager() {
    if (!s_manager) s_manager = std::make_unique<VQScriptUnitManager>();
    return s_manager.get();
}
VQScriptUnitManager* GetScriptUnitManager() { return s_manager.get(); }
void DestroyScriptUnitManager() { s_manager.reset(); }
