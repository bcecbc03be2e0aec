// The headless harness's co-op switch: VEMRA_COOP=host has the game create a
// lobby at its first pass, as the host menu's create choice would. Joining
// needs no switch: "+connect_lobby <lobby id>" joins through the session's
// invitation path. Main thread only.
#pragma once

void CoopHarness_ReadEnvironment();
// Once per main-loop pass.
void CoopHarness_Tick();
