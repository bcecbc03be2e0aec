#include "data/stream/intro_deps_manager.h"

#include <memory>

namespace {
std::unique_ptr<IntroDepsManager> s_manager;
}  // namespace

IntroDepsManager* CreateIntroDepsManager() {
    if (!s_manager) s_manager = std::make_unique<IntroDepsManager>();
    return s_manager.get();
}
IntroDepsManager* GetIntroDepsManager() { return s_manager.get(); }
void DestroyIntroDepsManager() { s_manager.reset(); }
