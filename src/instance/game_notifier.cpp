/*
 * Holds the current notifier, which is never null because a null install selects the default, and
 * frees the markup manager at shutdown.
 */
#include "instance/game_notifier.h"

#include "instance/markup_manager.h"

namespace {
IGameNotifier g_defaultNotifier;
IGameNotifier* g_notifier = &g_defaultNotifier;
}  // namespace

void SetGameNotifier(IGameNotifier* notifier) { g_notifier = notifier ? notifier : &g_defaultNotifier; }
IGameNotifier* GetGameNotifier() { return g_notifier; }

void ReleaseInstanceModel() {
    VQMarkupManager* markup = GetMarkupManager();
    // Unregistered before the delete, so the global never points at a freed manager.
    SetMarkupManager(nullptr);
    delete markup;
}
