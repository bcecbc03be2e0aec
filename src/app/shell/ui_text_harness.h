// Headless harness: VEMRA_UI_TEXT=<text> puts that text on screen every pass
// as the game's system messages do (centred at 380 of the 448-line screen,
// on its box), and, as a script screen would, builds at start a top-level
// container holding a debug text widget of it in the middle of the screen,
// orange, faded in over its first second. Until the script screens can show
// text of their own; no input or game behaviour hangs on it.
#pragma once

// Reads VEMRA_UI_TEXT once at start.
void UiTextHarness_ReadEnvironment();
// One pass: builds the screen on the first, queues the text (nothing
// without the switch).
void UiTextHarness_Tick();
