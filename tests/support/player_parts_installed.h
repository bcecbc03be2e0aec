// A test binary whose players run their state graphs includes this header
// from one of its files: before its first test the player's parts above the
// record are installed as the game installs them at its initialisation (the
// state control's tables, message handling and hooks, SC_InstallRuntimeHooks;
// the traversal's edge probe, TRAVERSAL_InstallHooks). The registration is an
// inline variable, made once however many files include it.
#pragma once
#include <gtest/gtest.h>

#include "game/statecontrol/sc_install.h"
#include "game/traversal/traversal_hooks.h"

class PlayerPartsInstalled : public ::testing::Environment {
public:
    void SetUp() override {
        SC_InstallRuntimeHooks();
        TRAVERSAL_InstallHooks();
    }
};

inline const ::testing::Environment* const kPlayerPartsInstalled =
    ::testing::AddGlobalTestEnvironment(new PlayerPartsInstalled);
