// The "player" class's set-up and tear-down and what they install: the view,
// the physics proxy and its filter, the animation callbacks, the default
// input curves and the cameras. The frame itself is player_process.cpp.
#pragma once
#include <cstddef>
#include <cstdint>

#include "anim/anim_component.h"
#include "game/player/player_anim_events.h"
#include "game/player/player_blend_weights.h"

struct Instance;
class Player;
class Geometry;
namespace qel {
struct DamageCallbackData;
}

// Set-up: the instance gets its player (made by the manager), wired to the
// view, proxy, processors, input, health and cameras; its state control is
// started last. With the tear-down flag: the tear-down below.
void PLAYER_SetUp(Instance* instance, void* context);
// The tear-down half: the player and what its set-up made go; with the
// instance's second-word flag 0x100 only the player (and its components).
void PLAYER_TearDown(Instance* instance);
// Hides the player instance's model parts of the three keys its object data
// names (the set-up's: a player starts with its equipment parts hidden, the
// gear it raises shows its own); nothing without the keys record.
void PlayerSC_HideEquipmentParts(Player* player);

// The exit line's player count: players the manager holds whose instance's
// extra block holds them.
int32_t PLAYER_CountHeldPlayers();
// The shared-view switch (on at start): a player set up while players
// exist draws into player 0's view.
void PLAYER_SetSharedView(bool on);
bool PLAYER_IsSharedView();
// Whether a proxy geometry `a` collides with `b`: null -> yes; the player's
// own classes 12 and 13 -> no; a class other than 9 -> yes; class 9 -> no
// only against a player whose targeting runs a finishing grab.
bool PLAYER_ProxyGeometryFilter(const Geometry* a, const Geometry* b);
// The interaction object of the character's player (null without a player);
// installed for the collision classes' player-platform filter.
const Instance* PLAYER_InteractionObject(const Instance* character);
// The camera manager in charge is told the player instance, which every
// camera then follows.
void PLAYER_BindCameras(Instance* instance);
void PLAYER_BroadcastPlayerInstance(Player* player, Instance* instance);
// Clears the view block of the player's view (player 0's when views are
// shared or the player is missing).
void PLAYER_ResetView(Player* player);

// The default response curves of the move-input controller.
struct PlayerInputCurve {
    int32_t count = 0;
    float points[6] = {};
};
struct PlayerInputCurveSet {
    struct Header {
        int32_t first = 0;
        int32_t second = 0;
        float scale = 0.0f;
        int32_t third = 0;
        float offset = 0.0f;
    } header;
    PlayerInputCurve curves[5];
};
void PLAYER_ResetInputCurves();
const PlayerInputCurveSet& PLAYER_GetInputCurves();

// The set-up's animation callbacks (player_anim_events.h, player_blend_weights.h);
// the third layer's is a least body until its owner is built: it ignores
// every event.
void PLAYER_AnimEventLayer3(AnimProcessor*, int32_t, const void*, int32_t, int32_t, intptr_t, intptr_t, uintptr_t);
void PLAYER_EmptyAnimUpdate(void* data);
// The health component's callbacks (player_damage.cpp). Before the damage:
// a dead player takes none, a blocked hit none (the block effect shows and
// goes to the partner), else the resistance upgrade takes its share, never
// below 0. After it: the death reaction and the death notice when no health
// is left, else the hit reaction; the attacker is noted and the score counts
// the damage.
bool PLAYER_DamageFilter(Instance* owner, qel::DamageCallbackData* data);
void PLAYER_DamageTaken(Instance* owner, qel::DamageCallbackData* data);

// Sizes of the records of the jump search's work arrays.
inline constexpr int32_t kJumpCandidateBytes = 64;
inline constexpr int32_t kJumpScoreBytes = 32;
inline constexpr uint32_t kInstanceFlag2ReleasePlayerOnly = 0x100;
inline constexpr uint32_t kInstanceFlagSetUpClear = 0x10;
inline constexpr uint32_t kInstanceFlagsPlayerSetUp = 0x2100;
// The player's frame (the class's process handler): input, the stick
// filter, the state control, movement and the other steps, then the frame's
// events through the player's chain.
void PLAYER_Process(Instance* instance);
// A stick value as sent to the partner: 127 above 0.999, -127 below -0.999,
// else the value times 127 truncated (not finite: 0).
int8_t PLAYER_QuantiseStick(float value);
// The stick event's direction code for the angle from the facing to the
// stick (wrapped into [-pi, pi]): within pi/4 forward, up to 3pi/4 left
// (positive) or right (negative), else back.
int32_t PLAYER_StickDirectionCode(float angle);
// Installs both into the object-class table's "player" row, the object
// definition check of the player data, the "sc" trace of state changes and
// the anim targets' entry routine (once, at game initialisation).
void PLAYER_InstallClassHandlers();
// The headless exit line's fields: player 1's agents' state names
// ("<agent0>/<agent1>", "-" for none) and the state changes of every player.
void PLAYER_DescribeStateControl(char* states, size_t size, int32_t* changes);
