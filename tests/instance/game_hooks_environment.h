// The game's answers to the instance model's hooks, installed once before the
// tests of a binary as the running game installs them at start-up. Include it
// from one test file of each binary whose instances reach saves, sounds,
// health, families, players or co-op.
#pragma once
#include <gtest/gtest.h>

#include "game/markup/game_instance_hooks.h"

namespace game_hooks_environment {
class Environment : public ::testing::Environment {
public:
    void SetUp() override { GAME_InstallInstanceHooks(); }
};
inline ::testing::Environment* const kInstalled = ::testing::AddGlobalTestEnvironment(new Environment);
}  // namespace game_hooks_environment
