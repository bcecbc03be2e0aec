// Headless harness: VEMRA_UI_TEXT=<text> puts that text on screen every pass
// as the game's system messages do (centred at 380 of the 448-line screen,
// on its box), until the script screens can show text of their own. No
// input or game behaviour hangs on it.
#pragma once

// Reads VEMRA_UI_TEXT once at start.
void UiTextHarness_ReadEnvironment();
// One pass: queues the text (nothing without the switch).
void UiTextHarness_Tick();
