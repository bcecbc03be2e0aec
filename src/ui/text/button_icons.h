// Pad-button icons in text (codes 6144..6319) replaced by the names of the
// keys bound to their actions, for players on a keyboard. Main thread only.
#pragma once
#include <cstdint>

namespace qel {
class Utf8String;
}

// Copies `text` into `out` with every icon that stands for an action (and
// icon 6157 on a device that is not an XInput pad) replaced by ESC, the
// device's name of the key-name entry's binding, ESC (so it is drawn in the
// accent colour), or by ESC "<" text 5140 ">" ESC when the device names none.
// The device is player 1's, or player 2's when the player's pad index (in
// play, offline) is not 0. The walk ends at a byte that cannot begin UTF-8.
void ReplaceButtonIcons(const char* text, qel::Utf8String& out, int32_t player);

// The pad index of a player for the rule above, installed by the screen
// layer (it knows the game flow, the session and the players' pads); none:
// 0 for every player.
void TEXT_SetIconPadIndexHook(int32_t (*padIndex)(int32_t player));
