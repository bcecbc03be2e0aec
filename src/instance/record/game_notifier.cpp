#include "instance/record/game_notifier.h"

#include "anim/anim_pools.h"
#include "instance/record/instance_globals.h"
#include "instance/markup/markup_manager.h"

namespace {
// Null until a notifier is installed, so the game's notifier may install itself
// from a static constructor whatever the order of initialisation.
IGameNotifier* g_notifier = nullptr;
IGameNotifier* DefaultNotifier() {
    static DefaultGameNotifier notifier;
    return &notifier;
}
}  // namespace

void SetGameNotifier(IGameNotifier* notifier) { g_notifier = notifier; }
IGameNotifier* GetGameNotifier() { return g_notifier != nullptr ? g_notifier : DefaultNotifier(); }

void ReleaseInstanceModel() {
    ResetGlobalObjects();
    VQMarkupManager* markup = GetMarkupManager();
    SetMarkupManager(nullptr);
    delete markup;
    ReleaseInstanceGlobals();
    ReleaseAnimationPools();
    ReleaseAnimJobRecord();
}
