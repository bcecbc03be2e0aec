// The player's animation-command handler: the command instructions an
// animation track carries at chosen frames (fades, shakes, links, draw and
// holster, alignment, vehicle hands, engaged-object messages ...). Opcodes the
// player does not handle go to the generic instance handler.
#pragma once
#include <cstdint>

class AnimProcessor;
struct Instance;
class Player;

// The instruction as the track's event data holds it.
struct PlayerAnimInstruction {
    uint16_t opcode;
    int16_t argument;
};
static_assert(sizeof(PlayerAnimInstruction) == 4);

// Runs one instruction of `processor` (its instance a player) with the
// processor's context; returns the context passed in.
uintptr_t PLAYER_AnimCommand(AnimProcessor* processor, const PlayerAnimInstruction* instruction, uintptr_t context);

// The messages and constants the table uses.
inline constexpr int32_t kAnimCommandEventUse = 412;   // queued by command 117
inline constexpr float kAnimCommandFadeScale = 0.01f;
