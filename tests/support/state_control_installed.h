// A test binary whose players run their state graphs includes this header
// from one of its files: before its first test the state control is installed
// into the agents' runtime (SC_InstallRuntimeHooks), as the game does at its
// initialisation. The registration is an inline variable, made once however
// many files include it.
#pragma once
#include <gtest/gtest.h>

#include "game/statecontrol/sc_install.h"

class StateControlInstalled : public ::testing::Environment {
public:
    void SetUp() override { SC_InstallRuntimeHooks(); }
};

inline const ::testing::Environment* const kStateControlInstalled =
    ::testing::AddGlobalTestEnvironment(new StateControlInstalled);
