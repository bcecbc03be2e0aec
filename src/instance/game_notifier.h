// The engine-to-game event hooks and the instance model's shutdown release.
#pragma once

class IGameNotifier {
public:
    virtual ~IGameNotifier() = default;
};

// Installs the game's notifier; null installs the default one.
void SetGameNotifier(IGameNotifier* notifier);
// The registered notifier (the default one when none was installed).
IGameNotifier* GetGameNotifier();
// Releases the instance model's global tables at shutdown.
void ReleaseInstanceModel();
