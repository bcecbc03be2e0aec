// The player's property functions: how a state that comes into force sets
// the player, its agent and the agent's processor (critical section, foot
// support, gravity, layer weights, state flags, camera words, masks), and
// the player's property tables of both agents.
#include <cmath>
#include <cstdio>

#include "anim/anim_component.h"
#include "camera/camera_manager.h"
#include "core/debug/debug_channels.h"
#include "game/player/player_manager.h"
#include "game/statecontrol/sc_condition_services.h"
#include "game/statecontrol/sc_properties.h"
#include "game/player/state_control.h"
#include "game/statecontrol/sc_activities.h"
#include "game/statecontrol/sc_generic_conditions.h"
#include "instance/record/instance.h"

namespace {

// Applies a state's property items to the player, its agent and the agent's animation processor,
// and supplies the tables that tie property ids to those functions. Each function checks its
// pointers, then reads the item's type before its value, since the same number means different
// things under different types; type 2 is a bool held in the low byte. Several functions share
// state: gravity and actionFlags are written by more than one, and PSCPF_ResetMotion looks up
// property 302 to agree with PSCPF_PhysicsNoGravity. Both agents write to the same player where
// their tables share a function.
constexpr float kDefaultGravity = -5.72443f;
constexpr int32_t kPropertyNoGravity = 302;
constexpr int32_t kPropertyResetMotion = 307;
constexpr uint32_t kInstanceFlagMotionHeld = 0x10000;

// False only for a bool item; another type fails both this test and IsTrueBool, so the two are not
// opposites.
bool IsFalseBool(const SCProperty* item) { return item->type == 2 && (item->value & 0xFF) == 0; }
bool IsTrueBool(const SCProperty* item) { return item->type == 2 && (item->value & 0xFF) != 0; }

}  // namespace

// The format must take exactly one int. Text beyond 159 characters is cut off, and the result is
// printed through "%s" so that a percent sign in it is not read as a format again.
void SCProp_Say(const char* format, int32_t value) {
    char text[160];
    std::snprintf(text, sizeof text, format, value);
    QEL_DPRINTF(g_dcStateControl, "%s", text);
}

// Works only at link depth 0; deeper links leave the critical section alone. The result starts
// from the previous value, so an item type or code not listed here keeps it.
void PSCPF_BlockQueuedTransitions(Agent* agent, const SCProperty* item) {
    if (agent == nullptr || item == nullptr || agent->linkDepth != 0) return;
    const bool previous = agent->motion.previousCriticalSection != 0;
    bool v = previous;
    if (item->type == 2) {
        v = (item->value & 0xFF) != 0;
    } else if (item->type == 36) {
        switch (static_cast<int32_t>(item->value)) {
            case 0: v = false; break;
            case 1: v = true; break;
            // Code 5 takes the value from the player's byte rather than from this agent's record.
            // With that byte at 1 and the record at 0, all the copies end up on.
            case 5: v = agent->player != nullptr ? agent->player->criticalSectionByte != 0 : previous; break;
            default: break;
        }
    }
    // The player's byte, the agent's flag and the previous value are written together. They must
    // stay equal, because the next call starts from the previous value and code 5 from the
    // player's byte.
    if (agent->player != nullptr) agent->player->criticalSectionByte = v ? 1 : 0;
    agent->criticalSection = v;
    agent->motion.previousCriticalSection = v ? 1 : 0;
}

// Sets which support is in force as 0, 1 or 2. Code 19 swaps 1 and 2 and leaves 0 at 0. Anything
// unhandled, a bool included, is logged and resets the support to 0.
void PSCPF_FootSetSupport(Agent* agent, const SCProperty* item) {
    if (agent == nullptr || item == nullptr || agent->player == nullptr) return;
    int32_t& support = agent->player->footSupport;
    const int32_t value = static_cast<int32_t>(item->value);
    if (item->type == 36 && value == 15) {
        support = 1;
    } else if (item->type == 36 && value == 16) {
        support = 2;
    } else if (item->type == 36 && value == 19) {
        support = support == 1 ? 2 : support == 2 ? 1 : support;
    } else if (item->type == 36 && value == 20) {
        support = 0;
    } else {
        SCProp_Say("--- PSCPF_FootSetSupport unhandled property value (%d) ---\n", value);
        support = 0;
    }
}

// The switch is cleared before the player is looked at, so it goes off even for an agent without a
// player. Only code 194 turns it on again.
void PSCPF_PhysicsNoGravity(Agent* agent, const SCProperty* item) {
    if (agent == nullptr || item == nullptr) return;
    agent->motion.physicsSwitch = 0;
    Player* player = agent->player;
    if (player == nullptr) return;
    if (item->type == 2) {
        // For a bool, the flag and the gravity value change together: true clears both, false
        // restores the flag and the default gravity.
        if ((item->value & 0xFF) != 0) {
            player->actionFlags &= ~Player::kActionGravity;
            player->gravity = 0.0f;
        } else {
            player->actionFlags |= Player::kActionGravity;
            player->gravity = kDefaultGravity;
        }
    } else if (item->type == 36) {
        const int32_t value = static_cast<int32_t>(item->value);
        // Here gravity is zero while the gravity flag stays set, unlike a true bool, which clears
        // the flag. The latch set here is not cleared in this function.
        if (value == 194) {
            player->gravity = 0.0f;
            player->noGravityLatch = 1;
            agent->motion.physicsSwitch = 1;
            player->actionFlags |= Player::kActionGravity;
        } else if (value == 195) {
            player->actionFlags &= ~Player::kActionGravity;
        } else {
            SCProp_Say("--- PSCPF_PhysicsNoGravity unhandled property value (%d) ---\n", value);
        }
    }
}

// Fades the layer weight to 0 over the given number of frames: 10 frames give a rate of 0.1. A
// count of zero or less, or an item that is not type 17, passes a rate of 0, which also avoids
// dividing by zero.
void PSCPF_BlendFrames(Agent* agent, const SCProperty* item) {
    if (agent == nullptr || item == nullptr) return;
    AnimProcessor* processor = agent->Processor();
    if (processor == nullptr) return;
    const int32_t frames = item->type == 17 ? static_cast<int32_t>(item->value) : 0;
    processor->SetLayerWeightTarget(0.0f, frames > 0 ? 1.0f / static_cast<float>(frames) : 0.0f);
}

// A bool is ignored, and other items are read as a weight and capped at 1.
void PSCPF_LayerWeight(Agent* agent, const SCProperty* item) {
    if (agent == nullptr || item == nullptr || item->type == 2) return;
    AnimProcessor* processor = agent->Processor();
    if (processor == nullptr) return;
    float w = SCPROPERTY_GetFloat(item);
    if (!(w >= 0.0f)) return;   // negative or NaN
    if (w > 1.0f) w = 1.0f;
    // A positive rate already on the processor is kept. Otherwise a tenth of the gap is used: from
    // 0.2 to 1.0 the rate is 0.08, so the change takes ten steps.
    const float rate = processor->layerWeightRate > 0.0f ? processor->layerWeightRate
                                                         : std::fabs(w - processor->layerWeight) / 10.0f;
    processor->SetLayerWeightTarget(w, rate);
}

// Turning on replaces the whole word, so the 0x20000 bit set by PSCPF_SetStateFlag20000 goes with
// it; turning off clears only the lowest bit. For an item that is not a bool, a value above 0
// counts as on.
void PSCPF_SetStateFlag1(Agent* agent, const SCProperty* item) {
    if (agent == nullptr || item == nullptr || agent->player == nullptr) return;
    const bool on = item->type == 2 ? (item->value & 0xFF) != 0 : static_cast<int32_t>(item->value) > 0;
    if (on)
        agent->player->stateFlags = 1;
    else
        agent->player->stateFlags &= ~1u;
}

// Only sets the bit. A false bool or an item of another type leaves it as it was.
void PSCPF_SetStateFlag20000(Agent* agent, const SCProperty* item) {
    if (agent == nullptr || item == nullptr || agent->player == nullptr) return;
    if (IsTrueBool(item)) agent->player->stateFlags |= 0x20000u;
}

// A type 31 item gives the word directly. Type 36 with value 40 picks it from the stick's
// direction instead.
void PSCPF_CameraWord(Agent* agent, const SCProperty* item) {
    if (agent == nullptr || item == nullptr || agent->player == nullptr) return;
    if (item->type == 31) {
        SetPlayerCameraWord(agent->player, static_cast<int32_t>(item->value));
    } else if (item->type == 36 && item->value == 40) {
        // Stick zone forward, back, side 4, side 8.
        constexpr int32_t kZones[4][2] = {{26, 23}, {27, 24}, {28, 21}, {29, 22}};
        // Each row pairs the zone code to test with the word to set. The first zone that matches
        // wins, and with no match the word stays unchanged.
        for (const auto& zone : kZones) {
            if (PSCCF_MoveDirByZone(agent, zone[0])) {
                SetPlayerCameraWord(agent->player, zone[1]);
                break;
            }
        }
    }
}

// Only type 4 items are passed on, and only when the player has a camera manager; otherwise the
// request is dropped.
void PSCPF_CameraRequest(Agent* agent, const SCProperty* item) {
    if (agent == nullptr || item == nullptr || agent->player == nullptr || item->type != 4) return;
    if (CameraManager* cameras = agent->player->m_cameraManager)
        cameras->HandleRequest(static_cast<int32_t>(item->value));
}

// Turning on replaces the whole of actionFlags, while turning off clears only bits 30 and 31. The
// collision override is switched along with the flags, so both must change together.
void PSCPF_PhysicsOverride(Agent* agent, const SCProperty* item) {
    if (agent == nullptr || item == nullptr || agent->player == nullptr) return;
    if (SCPROPERTY_GetBool(item)) {
        agent->player->actionFlags = Player::kActionPhysicsOverride;
        PlayerSC_OverrideCollision(agent, true);
    } else {
        agent->player->actionFlags &= ~0xC0000000u;
        PlayerSC_OverrideCollision(agent, false);
    }
}

// The item's type is not checked: a nonzero low byte is enough to start the reset.
void PSCPF_ResetMotion(Agent* agent, const SCProperty* item) {
    if (agent == nullptr || item == nullptr || (item->value & 0xFF) == 0) return;
    Player* player = agent->player;
    if (player == nullptr) return;
    // Gravity follows the value of property 302 in force; a state table that
    // sets 307 without 302 gets the normal gravity (and one note).
    const SCProperty* gravity = agent->GetPropertyValue(kPropertyNoGravity);
    // Normal gravity is the starting value, and it holds when 302 is missing, a false bool or code
    // 195. Any other item in force for 302 gives 0.
    float g = kDefaultGravity;
    if (gravity == nullptr) {
        // The flag is static, so the note appears once per run for all agents together, not once
        // for each agent.
        static bool s_logged = false;
        if (!s_logged) {
            s_logged = true;
            SCProp_Say("--- PSCPF_ResetMotion without property %d: normal gravity ---\n", kPropertyNoGravity);
        }
    } else if (!(IsFalseBool(gravity) || (gravity->type == 36 && gravity->value == 195))) {
        g = 0.0f;
    }
    // Gravity is stored after the reset, so the value chosen above is the one that remains.
    player->ResetMotionRecords();
    player->gravity = g;
    if (agent->owner != nullptr) agent->owner->flags &= ~kInstanceFlagMotionHeld;
}

// Gathers bits over several calls: n from 1 to 32 adds bit n-1 to setMask, and -1 to -32 does the
// same for clearMask. So 3 adds 0x4 to setMask and -3 adds 0x4 to clearMask. Zero, or a type 36
// item, empties both masks, and numbers beyond 32 either way are ignored.
void PSCPF_AgentBitMask(Agent* agent, const SCProperty* item) {
    if (agent == nullptr || item == nullptr) return;
    AgentMotion& m = agent->motion;
    if (item->type == 17) {
        const int32_t n = static_cast<int32_t>(item->value);
        if (n < 0 && n >= -32)
            m.clearMask |= 1u << (-n - 1);
        else if (n > 0 && n <= 32)
            m.setMask |= 1u << (n - 1);
        else if (n == 0)
            m.setMask = m.clearMask = 0;
    } else if (item->type == 36) {
        m.setMask = m.clearMask = 0;
    }
}

namespace {

// The combat options' ids, on both agents (246 and 247 have functions of
// their own).
#define COMBAT_OPTION_ROWS                                                                                   \
    {242, &PSCPF_SetCombatOptions}, {243, &PSCPF_SetCombatOptions}, {244, &PSCPF_SetCombatOptions},          \
        {245, &PSCPF_SetCombatOptions}, {248, &PSCPF_SetCombatOptions}, {249, &PSCPF_SetCombatOptions}, {254, &PSCPF_SetCombatOptions},      \
        {262, &PSCPF_SetCombatOptions}, {269, &PSCPF_SetCombatOptions}, {271, &PSCPF_SetCombatOptions},      \
        {272, &PSCPF_SetCombatOptions}, {275, &PSCPF_SetCombatOptions}, {276, &PSCPF_SetCombatOptions},      \
        {277, &PSCPF_SetCombatOptions}, {278, &PSCPF_SetCombatOptions}, {279, &PSCPF_SetCombatOptions},      \
        {280, &PSCPF_SetCombatOptions}

// Property 11 and the player-wide ones belong to agent 0; the processor's
// and the camera's run on both agents.
const SCPropertyRow kAgent0Properties[] = {
    {5, &PSCPF_MirrorFromSupport},
    {6, &PSCPF_MirrorFromSupportInverse},
    {7, &PSCPF_SetPlayerFlagA},
    {11, &PSCPF_BlockQueuedTransitions},
    {12, &PSCPF_HeadingBlend},
    {13, &PSCPF_Nothing13},
    {15, &PSCPF_PlayerByte15},
    {16, &PSCPF_TargetingOption16},
    {17, &PSCPF_BlendFrames},
    {49, &PSCPF_ResyncMirror},
    {54, &PSCPF_PlayerByte54},
    {61, &PSCPF_LayerWeight},
    {70, &PSCPF_FootLockTrigger},
    {71, &PSCPF_LimbTrigger56},
    {72, &PSCPF_FootSetSupport},
    {73, &PSCPF_FootLockSystem},
    {74, &PSCPF_LimbLockProperty74},
    {75, &PSCPF_LimbLockProperty75},
    {76, &PSCPF_HandLockSystem},
    {77, &PSCPF_LimbLockSetup},
    {78, &PSCPF_FootLockSystem78},
    {79, &PSCPF_FootLockSystem78},
    {81, &PSCPF_SelectRow},
    {93, &PSCPF_SnapToSupport},
    {94, &PSCPF_MarkupAttachNotify},
    {96, &PSCPF_ClearAttach},
    {97, &PSCPF_ReattachToMarkup},
    {100, &PSCPF_AlignForStateAnim},
    {106, &PSCPF_SnapAlongSupport},
    {112, &PSCPF_SetPlayerFlagB},
    {116, &PSCPF_EngageAttachMode},
    {125, &PSCPF_PillarDetach},
    {132, &PSCPF_SetPlayerFlagBOn},
    {160, &PSCPF_FacingHold},
    {161, &PSCPF_StoreStickHeading},
    {162, &PSCPF_VehicleMirror},
    {163, &PSCPF_VehicleMount},
    {166, &PSCPF_StateCode},
    {167, &PSCPF_SetStateFlag1},
    {168, &PSCPF_AttachHeading},
    {170, &PSCPF_AttachRecordValue},
    {171, &PSCPF_StateCode},
    {172, &PSCPF_AttachHeading},
    {173, &PSCPF_AttachRecordValue},
    {176, &PSCPF_FacingModeZero},
    {187, &PSCPF_MarkupHold},
    {190, &PSCPF_GlobalFloatA},
    {191, &PSCPF_GlobalFloatB},
    {192, &PSCPF_SetPlayerFloat},
    {196, &PSCPF_FacingToInstance},
    {203, &PSCPF_PlayerWord203},
    {205, &PSCPF_PlayerWord205},
    {207, &PSCPF_HeldItemSwitch},
    {211, &PSCPF_GrappleHold},
    {213, &PSCPF_SetStateFlag20000},
    {214, &PSCPF_AttachReach},
    {216, &PSCPF_ResetOrientation},
    {224, &PSCPF_SignedPlayerFloat},
    {226, &PSCPF_FacingMode},
    {227, &PSCPF_PlayerFlag40},
    {231, &PSCPF_CameraWord},
    {234, &PSCPF_ScriptUnit},
    {246, &PSCPF_TargetingWord},
    COMBAT_OPTION_ROWS,
    {247, &PSCPF_HangOffset},
    {250, &PSCPF_TargetingValue},
    {252, &PSCPF_TargetingFlag800},
    {253, &PSCPF_TargetingOption15},
    {260, &PSCPF_ClearTargetingOption37},
    {266, &PSCPF_TargetMarkerHold},
    {268, &PSCPF_TargetingLimits},
    {294, &PSCPF_BaseAnimationOnFalse},
    {295, &PSCPF_CameraCommand},
    {296, &PSCPF_CameraRequest},
    {299, &PSCPF_CameraFlag},
    {300, &PSCPF_CameraValue},
    {301, &PSCPF_PhysicsProxyPreset},
    {302, &PSCPF_PhysicsNoGravity},
    {303, &PSCPF_PhysicsOverride},
    {306, &PSCPF_PlayerWord306},
    {kPropertyResetMotion, &PSCPF_ResetMotion},
    {319, &PSCPF_PlayerFloat319},
    {321, &PSCPF_PhysicsProxyPreset},
    {322, &PSCPF_CollisionPrimEnable},
    {323, &PSCPF_EnableStimuli},
    {324, &PSCPF_SenseSlots},
    {325, &PSCPF_EngagementLink},
    {331, &PSCPF_GlobalMask},
    {332, &PSCPF_AgentBitMask},
    {333, &PSCPF_SetPlayerByte},
    {334, &PSCPF_SetPlayerRate},
    {336, &PSCPF_ComponentMode},
    {337, &PSCPF_PlayerByte337},
    {339, &PSCPF_InventoryRequest},
    {341, &PSCPF_InventoryDraw},
    {0, &SCPropFunction_Default},
};
// The second agent's rows mostly repeat functions of the first, and ids 225, 259, 340 and 344
// appear only here. Gravity, critical section and limb-lock ids are absent, so these rows do not
// give this agent those functions. As in the first table, the rows are not in strict id order and
// the id 0 row comes last; keep it there when adding rows.
const SCPropertyRow kAgent1Properties[] = {
    {15, &PSCPF_PlayerByte15},       {16, &PSCPF_TargetingOption16},  {17, &PSCPF_BlendFrames},
    {49, &PSCPF_ResyncMirror},       {61, &PSCPF_LayerWeight},        {72, &PSCPF_FootSetSupport},
    {203, &PSCPF_PlayerWord203},     {205, &PSCPF_PlayerWord205},     {207, &PSCPF_HeldItemSwitch},
    {225, &PSCPF_HealthOption},
    {231, &PSCPF_CameraWord},        {234, &PSCPF_ScriptUnit},        {246, &PSCPF_TargetingWord},
    COMBAT_OPTION_ROWS,              {252, &PSCPF_TargetingFlag800},  {253, &PSCPF_TargetingOption15},
    {259, &PSCPF_TargetingFlag1000}, {266, &PSCPF_TargetMarkerHold},
    {294, &PSCPF_BaseAnimationOnFalse}, {295, &PSCPF_CameraCommand},
    {296, &PSCPF_CameraRequest},     {301, &PSCPF_PhysicsProxyPreset},
    {323, &PSCPF_EnableStimuli},     {324, &PSCPF_SenseSlots},
    {339, &PSCPF_InventoryRequest},  {340, &PSCPF_TargetingOption3},  {341, &PSCPF_InventoryDraw},
    {344, &PSCPF_InventoryByte},
    {0, &SCPropFunction_Default},
};
#undef COMBAT_OPTION_ROWS

}  // namespace

// Hands out a bare pointer without a row count, so a reader has only the closing id 0 row to stop
// at. A slot other than 0 or 1 gives null, which the caller must check before reading rows.
const SCPropertyRow* PLAYER_GetPropertyTable(int32_t slot) {
    if (slot == 0) return kAgent0Properties;
    if (slot == 1) return kAgent1Properties;
    return nullptr;
}
