// Natives of the player script type that hand one value back through the
// script value stack: each reads the player record of the instance its script
// object is bound to and pushes one value, returning the new top. An object
// that is not bound to a player instance still gets exactly one value (the
// stack stays balanced): the default named below. Main thread only.
#pragma once
#include <cstdint>

#include "script/script_value_stack.h"

namespace qel {

// The float the player's scripts last stored (Player::tuningFloat); 0.0.
int32_t PlayerNative_GetScriptFloat(ScriptNativeContext& context);
// The player's current item list (Player::currentItemList); without a player
// record the field's default, -1 (no list).
int32_t PlayerNative_GetCurrentItemList(ScriptNativeContext& context);
// 1 when the player's current markup attachment carries attach flags, else
// its attach kind; 0.
int32_t PlayerNative_GetAttachState(ScriptNativeContext& context);
// The player instance's answer to query 1 (its class mask); 0.
int32_t PlayerNative_GetQuery1(ScriptNativeContext& context);
// How far the player's meter is below its limit: limit - value, as a float;
// 0.0.
int32_t PlayerNative_GetMeterHeadroom(ScriptNativeContext& context);
// Always -1.
int32_t PlayerNative_GetMinusOne(ScriptNativeContext& context);
// The player's path test (Player::m_pathTest) when it is set up and enabled
// (kPlayerPathTestEnabled), run with the world's ray debug drawing on and
// switched off after it: 1 when the way is free. 0 otherwise.
int32_t PlayerRayTestNative(ScriptNativeContext& context);

}  // namespace qel
