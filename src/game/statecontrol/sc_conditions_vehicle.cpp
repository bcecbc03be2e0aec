// The player's conditions on the vehicle it rides. They read the vehicle
// through the reader the vehicle family installs; on foot, on a vehicle of
// another kind or without a reader every test of the vehicle's state is
// false. None of them caches.
#include <cmath>

#include "anim/anim_component.h"
#include "game/player/player_manager.h"
#include "game/player/player_object_data.h"
#include "game/player/player_support.h"
#include "game/player/player_targeting.h"
#include "game/statecontrol/sc_status_conditions.h"
#include "game/player/state_control.h"
#include "game/statecontrol/sc_generic_conditions.h"
#include "instance/record/instance.h"

namespace {

constexpr int32_t kRideableKind = 1;
constexpr uint32_t kFlag20 = 0x20;
constexpr uint32_t kFlagBoost = 0x400000;     // bit 22
constexpr uint32_t kFlagStunt = 0x4000000;    // bit 26
constexpr int16_t kSourceVehicle = 2200;
// Takes effect only together with marker kSourceVehicle: such an item asks
// PSCCF_Vehicle_StuntActive for the fatal fall as well.
constexpr int16_t kOperandFatalStunt = 229;
constexpr int32_t kRiderProcessor = 1;

// Null until PLAYER_SetVehicleReader is called, and shared by all players. Both read functions
// test it before calling, so a null reader simply means no view.
PlayerVehicleReader g_vehicleReader = nullptr;

const Player* PlayerOf(const Agent* agent) { return agent->player; }

// Flips the value when the item is negated. A test that fails for want of a vehicle therefore
// comes out true on a negated item.
bool Negate(const SCCondition* item, bool value) { return value != SCCond_IsNegated(item); }

// The ridden vehicle's view, or false (the view then reads as on foot).
bool Ridden(const Agent* agent, PlayerVehicleView* view) {
    return PLAYER_ReadRiddenVehicle(PlayerOf(agent), view);
}

bool StateIs(const Player* player, int32_t state) {
    PlayerVehicleView view;
    return PLAYER_ReadRiddenVehicle(player, &view) && view.state == state;
}

// The fall prediction keeps its answer in the player (a cache), hence the
// cast.
bool FallIsFatal(const Player* player) {
    // A null player counts as not falling fatally.
    return player != nullptr && const_cast<Player*>(player)->IsFallFatal(0);
}

}  // namespace

void PLAYER_SetVehicleReader(PlayerVehicleReader reader) { g_vehicleReader = reader; }

// Accepts a vehicle of any kind and needs no rider, unlike PLAYER_ReadRiddenVehicle.
bool PLAYER_ReadVehicle(const Instance* vehicle, PlayerVehicleView* out) {
    if (vehicle == nullptr || g_vehicleReader == nullptr || out == nullptr) return false;
    // The reader fills a local view, so the caller's view stays untouched when the read fails.
    PlayerVehicleView view;
    if (!g_vehicleReader(vehicle, &view)) return false;
    *out = view;
    return true;
}

// Success also proves that player is not null, which lets callers use the player afterwards
// without a test of their own.
bool PLAYER_ReadRiddenVehicle(const Player* player, PlayerVehicleView* out) {
    const Instance* vehicle = player != nullptr ? player->vehicle.Get() : nullptr;
    if (vehicle == nullptr || g_vehicleReader == nullptr || out == nullptr) return false;
    PlayerVehicleView view;
    // The kind may be looked at only after the reader has succeeded, hence the order of the two
    // tests.
    if (!g_vehicleReader(vehicle, &view) || view.kind != kRideableKind) return false;
    *out = view;
    return true;
}

// ---- the vehicle tests ----

bool PlayerSC_VehicleValueCInRange(const Player* player) {
    PlayerVehicleView view;
    // Both ends are excluded: with a limit of 10, a c of 0 or 10 fails and 9.9 passes. A limit of
    // 0 or less lets nothing through.
    return PLAYER_ReadRiddenVehicle(player, &view) && view.c > 0.0f && view.c < view.speedLimit;
}

bool PlayerSC_VehicleFlag26(const Player* player) {
    PlayerVehicleView view;
    return PLAYER_ReadRiddenVehicle(player, &view) && (view.flags & kFlagStunt) != 0;
}

bool PlayerSC_VehicleMode2Is(const Player* player, int32_t value) {
    PlayerVehicleView view;
    return PLAYER_ReadRiddenVehicle(player, &view) && view.mode2 == value;
}

bool PlayerSC_VehicleFlag22(const Player* player) {
    PlayerVehicleView view;
    return PLAYER_ReadRiddenVehicle(player, &view) && (view.flags & kFlagBoost) != 0;
}

float PlayerSC_VehicleValueA(const Player* player) {
    PlayerVehicleView view;
    // The result 0 can mean either no readable vehicle or a real value of 0. A caller that must
    // tell them apart has to read the view itself, as PSCCF_Vehicle_ValueA does.
    return PLAYER_ReadRiddenVehicle(player, &view) ? view.a : 0.0f;
}

bool PlayerSC_VehicleStateIs10(const Player* player) { return StateIs(player, 10); }
bool PlayerSC_VehicleStateIs11(const Player* player) { return StateIs(player, 11); }

bool PlayerSC_VehicleReadyState3(const Player* player) {
    PlayerVehicleView view;
    if (!PLAYER_ReadRiddenVehicle(player, &view)) return false;
    // With readyFlag set, the targeting flags decide before state or animation is looked at: flag
    // 9 gives true whatever the state, and flag 10 gives false only when 9 is clear. With neither
    // set, the animation test below decides.
    if (view.readyFlag && player->m_targeting != nullptr) {
        if (player->m_targeting->TestFlag(9)) return true;
        if (player->m_targeting->TestFlag(10)) return false;
    }
    const Instance* instance = player->m_instance;
    const AnimProcessor* processor =
        instance != nullptr && instance->anim != nullptr ? instance->anim->GetProcessor(kRiderProcessor) : nullptr;
    const AnimTrack* track = processor != nullptr ? processor->GetTrack(processor->currentTrack) : nullptr;
    // A track exists only if the processor does, so its instance can be read here once the track
    // test has passed.
    if (track == nullptr || ObjectData_TestFlagBit0(processor->instance) == 0) return false;
    return view.state == 3;
}

// ---- the conditions ----

bool PSCCF_Vehicle_Never(Agent*, ConditionScratch*, const SCCondition* item) { return SCCond_IsNegated(item); }

// d = -(A / B) against the player's two ratio limits. B = 0 has no ratio:
// every comparison fails rather than meet an infinite or undefined one.
bool PSCCF_Vehicle_Ratio(Agent* agent, ConditionScratch*, const SCCondition* item) {
    PlayerVehicleView view;
    const PlayerObjectData* data = agent->objectData;
    // Negation still applies to these early exits, so a negated item holds when there is no ratio.
    if (!Ridden(agent, &view) || data == nullptr || view.b == 0.0f) return Negate(item, false);
    const float d = -(view.a / view.b);
    // A very small B can still overflow the division to infinity, which the test for 0 does not
    // catch.
    if (!std::isfinite(d)) return Negate(item, false);
    const float limit1 = data->vehicleRatioLimits[0], limit2 = data->vehicleRatioLimits[1];
    bool r = false;
    // With A = -6, B = 2 and limit1 = 2, d is 3 and 260 holds; with A = 6, d is -3 and 259 holds.
    // A d equal to a limit satisfies neither. Other comparisons give false without being logged.
    switch (SCCond_GetComparison(item)) {
        case 259: r = d < -limit1; break;
        case 260: r = limit1 < d; break;
        case 263: r = d < -limit2; break;
        case 264: r = limit2 < d; break;
        default: r = false; break;
    }
    return Negate(item, r);
}

bool PSCCF_Vehicle_State(Agent* agent, ConditionScratch*, const SCCondition* item) {
    const Player* player = PlayerOf(agent);
    PlayerVehicleView view;
    const bool known = Ridden(agent, &view);
    // This asks only whether there is a vehicle, not whether it can be read. With one of another
    // kind, onFoot and known are both false: 265 holds and 228 does not.
    const bool onFoot = player == nullptr || player->vehicle.Get() == nullptr;
    const auto is = [&](int32_t state) { return known && view.state == state; };
    const int32_t c = SCCond_GetComparison(item);
    bool r = false;
    switch (c) {
        // State 0 counts the same as being on foot, so while riding in state 0 both 228 and 265
        // hold.
        case 228: r = onFoot || is(0); break;
        case 230: r = is(2); break;
        // Not a plain comparison with state 3: targeting flags and the rider's animation take
        // part.
        case 231: r = PlayerSC_VehicleReadyState3(player); break;
        case 232: r = is(4); break;
        case 233: r = is(5); break;
        case 235: r = is(7); break;
        case 237: r = is(9); break;
        case 238: r = PlayerSC_VehicleStateIs10(player); break;
        case 239: r = PlayerSC_VehicleStateIs11(player); break;
        case 240: r = is(12); break;
        case 241: r = is(13); break;
        case 242: r = is(4) || is(6); break;
        case 243: r = is(7) || is(8); break;
        case 265: r = !onFoot; break;
        default: SCCond_Unhandled("PSCCF_Vehicle_State", c); r = false; break;
    }
    return Negate(item, r);
}

bool PSCCF_Vehicle_Mode(Agent* agent, ConditionScratch*, const SCCondition* item) {
    PlayerVehicleView view;
    // Mode 0 stands in when there is no view and matches neither comparison below.
    const int32_t mode = Ridden(agent, &view) ? view.mode : 0;
    const int32_t c = SCCond_GetComparison(item);
    bool r = false;
    if (c == 244)
        r = mode == 1;
    else if (c == 245)
        r = mode == 2;
    else
        SCCond_Unhandled("PSCCF_Vehicle_Mode", c);
    return Negate(item, r);
}

// Moving: the measured speed lies within (0, the tuning's speed limit).
bool PSCCF_Vehicle_Moving(Agent* agent, ConditionScratch*, const SCCondition*) {
    return PlayerSC_VehicleValueCInRange(PlayerOf(agent));
}

bool PSCCF_Vehicle_StuntActive(Agent* agent, ConditionScratch*, const SCCondition* item) {
    const Player* player = PlayerOf(agent);
    bool r = PlayerSC_VehicleFlag26(player);
    // The fall is predicted only once the stunt flag is set, and its answer then replaces r. Other
    // items stop at the flag.
    if (r && item->marker == kSourceVehicle && item->comparison == kOperandFatalStunt) r = FallIsFatal(player);
    return Negate(item, r);
}

bool PSCCF_Vehicle_Flag20(Agent* agent, ConditionScratch*, const SCCondition* item) {
    PlayerVehicleView view;
    return Negate(item, Ridden(agent, &view) && (view.flags & kFlag20) != 0);
}

// On foot A reads 0, yet no comparison holds: there is no record to test.
bool PSCCF_Vehicle_ValueA(Agent* agent, ConditionScratch*, const SCCondition* item) {
    PlayerVehicleView view;
    const bool known = Ridden(agent, &view);
    const float a = view.a;
    const int32_t c = SCCond_GetComparison(item);
    bool r = false;
    switch (c) {
        case 246: r = known && a > 0.0f; break;
        case 247: r = known && a < 0.0f; break;
        // Without known, the 0 read on foot would satisfy this case.
        case 248: r = known && a == 0.0f; break;
        default: SCCond_Unhandled("PSCCF_Vehicle_ValueA", c); r = false; break;
    }
    return Negate(item, r);
}

// Cases 249-253 name idle poses 0-4, 254 no pose (-1).
bool PSCCF_Vehicle_IdlePose(Agent* agent, ConditionScratch*, const SCCondition* item) {
    const int32_t c = SCCond_GetComparison(item);
    bool r = false;
    if (c >= 249 && c <= 253)
        r = PlayerSC_VehicleMode2Is(PlayerOf(agent), c - 249);
    else if (c == 254)
        r = PlayerSC_VehicleMode2Is(PlayerOf(agent), -1);
    else
        SCCond_Unhandled("PSCCF_Vehicle_IdlePose", c);
    return Negate(item, r);
}

bool PSCCF_Vehicle_Reversing(Agent* agent, ConditionScratch*, const SCCondition*) {
    PlayerVehicleView view;
    // Two separate speeds must agree: groundSpeed below 0 while c is positive and under the limit,
    // such as -3 and 3 with a limit of 10.
    return Ridden(agent, &view) && view.groundSpeed < 0.0f && PlayerSC_VehicleValueCInRange(PlayerOf(agent));
}

bool PSCCF_Vehicle_ValueD(Agent* agent, ConditionScratch*, const SCCondition* item) {
    PlayerVehicleView view;
    return Negate(item, Ridden(agent, &view) && view.d > 0.0f);
}

bool PSCCF_Vehicle_Boosting(Agent* agent, ConditionScratch*, const SCCondition* item) {
    return Negate(item, PlayerSC_VehicleFlag22(PlayerOf(agent)));
}

bool PSCCF_Vehicle_DismountClearance(Agent* agent, ConditionScratch*, const SCCondition* item) {
    PlayerVehicleView view;
    const bool known = Ridden(agent, &view);
    const int32_t c = SCCond_GetComparison(item);
    bool r = false;
    // The range test also keeps the index within 0 to 3: comparison 257 reads entry 2.
    if (c >= 255 && c <= 258)
        r = known && view.dismountClearance[c - 255] != 0;
    else
        SCCond_Unhandled("PSCCF_Vehicle_DismountClearance", c);
    return Negate(item, r);
}
