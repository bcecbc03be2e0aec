// The player's table of expression natives (table 1 of the animation
// expression evaluator): the questions the player's animation programs ask
// about the player whose animation runs, and the few values they set. The
// set-up binds the table to the player's processors only; other instances'
// programs keep the shared defaults.
#pragma once
#include <cstdint>

#include "anim/expr_evaluator.h"

class AnimProcessor;
class Player;
struct Instance;

// The one table (kExprNativeTable1Size entries). Entries whose answers
// belong to other parts of the game and are not built yet answer false;
// entries 56, 57, 85, 93 and 94 are the evaluator's own markup queries.
const ExprNativeTable& PLAYER_ExprTable();
// Binds the table to the instance's animation processors.
void PLAYER_BindExprTable(Instance* instance);

// Entry indices the table fills.
inline constexpr int32_t kPlayerExprSetAnimRequest = 0;
inline constexpr int32_t kPlayerExprClearAnimRequest = 1;
inline constexpr int32_t kPlayerExprDataFlag = 2;
inline constexpr int32_t kPlayerExprEmpty = 3;
inline constexpr int32_t kPlayerExprStoreInteger = 15;
inline constexpr int32_t kPlayerExprSetGlobalFlag = 64;
inline constexpr int32_t kPlayerExprChance = 75;
inline constexpr int32_t kPlayerExprOtherPlayerOnUs = 95;

// The global flag byte entry 64 sets (read and cleared by its owner).
uint8_t& PLAYER_ExprGlobalFlag();

// The player the evaluator's processor animates (null when the instance has
// no player).
Player* PLAYER_OfEvaluator(const ExprEvaluator& evaluator);
