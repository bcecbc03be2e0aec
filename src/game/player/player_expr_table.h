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
struct MarkupItem;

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

// The animation programs' markup questions (entries of the player's table
// of expression natives, player_expr_table.h): 47 the player hangs from a horizontal ledge (player flag
// 0x8000000 and the support level enough), 87 the player can go on along its
// markup (see the .cpp). A player without the records asked for answers false.
inline constexpr float kMarkupShortSegment = 158.02f;
inline constexpr float kMarkupShortSegmentSquared = 24971.904f;
inline constexpr uint32_t kPlayerFlagOnLedge = 0x8000000;
bool Anim_IsOnHorizontalLedge(const Player* player);
bool Anim_CanContinueAlongMarkup(const Player* player);
// Whether segment `segment` of `item` is shorter than kMarkupShortSegment;
// false for a segment the item does not have.
bool Markup_SegmentIsShort(const MarkupItem* item, int32_t segment);
// Set by the markup code while the player may go on past a long segment.
extern bool g_markupContinueAllowed;
// The animation programs' markup test (native 82): the player holds a
// current markup item, it is enabled, and its place along it lies on the
// item's polyline.
bool Anim_MarkupQuery82(const Player* player);
// Pushes whether the player hangs vertically: flag 0x8000, or flag
// 0x8000000 with an attach item steep enough to count as vertical.
void PlayerSC_ExprVerticalHold(ExprEvaluator& evaluator);

// Entry 71, the move-direction sector of the stick's held heading, is the
// state control's own native: it installs it at game initialisation
// (SC_InstallRuntimeHooks). Sets entry `index` of the one table; nothing for
// an index outside it.
inline constexpr int32_t kPlayerExprCombatDirection = 71;
void PLAYER_SetExprNative(int32_t index, ExprNative native);
