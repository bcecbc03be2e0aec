// The player reference's natives by index: health and damage, messages, the
// ammunition levels and the pool, limbo, unit moves and the HUD position.
#include <cmath>
#include <cstring>

#include "core/debug/debug_channels.h"
#include "core/math/vector.h"
#include "data/objects/object_tracker.h"
#include "data/stream/stream_unit.h"
#include "data/stream/stream_unit_move.h"
#include "game/combat/health_component.h"
#include "game/player/inventory.h"
#include "game/player/player_ammo.h"
#include "game/player/player_list.h"
#include "game/player/player_manager.h"
#include "game/player/player_object_check.h"
#include "game/player/player_object_data.h"
#include "game/player/player_ref_script.h"
#include "instance/messages/anchor.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance.h"
#include "instance/values/instance_values.h"
#include "net/network_manager.h"
#include "net/packets.h"
#include "render/layer/view_queries.h"
#include "script/core_base.h"
#include "script/native_args.h"
#include "script/script_values.h"

namespace qel {

namespace {

constexpr int32_t kMessageRelease = 269;
constexpr int32_t kMessageRelease262 = 262;
// Both release messages, 269 and 262, carry this same value.
constexpr uintptr_t kReleaseValue = 11;
constexpr int32_t kMessage520 = 520;
constexpr int32_t kQueryDriverSlot = 382;
constexpr int32_t kQueryDriverInstance = 383;
constexpr int32_t kAnimEventPoolChanged = 148;
constexpr int32_t kAnimEventFire = 144;
constexpr int32_t kAnimEventPoison = 145;
// The health row of the ammunition table. GetUpgradedHealthMaximum reads its param and value to
// find how far upgrades raise the maximum.
constexpr int32_t kHealthType = 0;
// The HUD's screen: 640 x 480 from the top left; the view queries answer a
// 512 x 448 screen from its centre.
constexpr float kHudScaleX = 640.0f / 512.0f, kHudScaleY = 480.0f / 448.0f;
// Added to a centre-based point to move the origin to the top left, before the HUD scale is
// applied.
constexpr float kScreenHalfWidth = 256.0f, kScreenHalfHeight = 224.0f;

// Null for a null object and for one of another class, since dynamic_cast answers null for both,
// and also for an object whose instance is not set. Callers must be ready for null.
Instance* Bound(ScriptObject* self) {
    const auto* object = dynamic_cast<const NsInstance*>(self);
    return object != nullptr ? object->m_instance : nullptr;
}
Player* BoundPlayer(ScriptObject* self) { return INSTANCE_GetPlayer(Bound(self)); }
// Needs a player as well as an instance: health on an instance that is not a player's is not
// reported. A player's instance may itself have no health component, so callers still test the
// result.
HealthComponent* BoundHealth(ScriptObject* self) {
    Instance* instance = Bound(self);
    return instance != nullptr && INSTANCE_GetPlayer(instance) != nullptr ? instance->health : nullptr;
}
// Driven from the partner's machine: what it does there reaches this one.
bool Replica(const Instance* instance) { return instance != nullptr && instance->netController != nullptr; }

void ResultVector(Ref32<void> result, float x, float y, float z) {
    // The whole ScriptVector is written, so the fourth component is set to zero here rather than
    // left undefined in the script's result.
    const ScriptVector v{x, y, z, 0.0f};
    ResultWords(result, &v, sizeof v);
}

// ---- 0-6 health and damage ----------------------------------------------------------

void GetHealth(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    const HealthComponent* health = BoundHealth(self);
    ResultI(result, health != nullptr ? health->m_health : 0);
}

void GetHealthPercent(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    const HealthComponent* health = BoundHealth(self);
    // The zero maximum is caught here because the quotient below could not be turned into an
    // integer.
    if (health == nullptr || health->m_maximum == 0) {
        ResultI(result, 0);
        return;
    }
    const double fraction = static_cast<double>(health->m_health) / static_cast<double>(health->m_maximum);
    // The cast drops the fraction instead of rounding: 2 of 3 gives 66. Nothing clamps the answer,
    // so 3 of 2 gives 150.
    ResultI(result, static_cast<int32_t>(fraction * 100.0));
}

// Shared body of natives 2 and 3, which take the same first three arguments: the source object,
// the amount and the damage type. The source may end up null, when the object is missing or has no
// instance; the damage is still dealt.
void Damage(ScriptObject* self, int32_t argc, const uint32_t* args, int32_t mode, int32_t repeatDelay) {
    HealthComponent* health = BoundHealth(self);
    if (health == nullptr) return;
    DamageInfo damage;
    damage.amount = ArgI(argc, args, 1);
    damage.damageType = ArgI(argc, args, 2);
    damage.source = Bound(ArgRef<ScriptObject>(argc, args, 0));
    damage.mode = mode;
    // In other modes the delay keeps the default that DamageInfo gives it.
    if (mode == kDamageModeOverTime) damage.repeatDelay = repeatDelay;
    health->TakeDamage(damage, nullptr);
}

void TakeDamage(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    Damage(self, argc, args, 1, DamageInfo{}.repeatDelay);
}

void TakeDamageOverTime(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    const double ms = static_cast<double>(ArgF(argc, args, 3)) * 1000.0;
    // The range is tested before the cast because converting a float that does not fit an int32_t
    // is undefined. 0.5 seconds becomes 500; 3000000 seconds would be 3e9, so it becomes -1, as do
    // infinity and NaN. Negative times within the range pass through.
    const int32_t delay = std::isfinite(ms) && std::fabs(ms) < 2.0e9 ? static_cast<int32_t>(ms) : -1;
    Damage(self, argc, args, kDamageModeOverTime, delay);
}

// The key is the damage type a record was given with.
void RemoveDamage(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    HealthComponent* health = BoundHealth(self);
    if (health == nullptr) return;
    // A null source is not refused: it matches a record whose own source handle answers null,
    // provided that the damage type agrees.
    const Instance* source = Bound(ArgRef<ScriptObject>(argc, args, 0));
    const int32_t key = ArgI(argc, args, 1);
    DynArray<DamageRecord>& list = health->m_damages;
    for (DamageRecord& record : list) {
        if (record.source.Get() != source || record.damageType != key) continue;
        // Erasing changes the list being walked, so the loop must end here. One call thus removes
        // one record, the first match; two equal records take two calls.
        list.Erase(&record);
        return;
    }
}

// The base maximum from the health data plus param times value of the health row: a base of 100
// with param 25 and value 3 gives 175. When a part is missing the answer is 1, not 0.
void GetUpgradedHealthMaximum(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    const Player* player = BoundPlayer(self);
    const HealthComponent* health = BoundHealth(self);
    if (player == nullptr || health == nullptr || health->m_healthData == nullptr) {
        ResultI(result, 1);
        return;
    }
    // Worked in double so that neither the product nor the sum can overflow an int32_t before the
    // limits are applied.
    const double most = static_cast<double>(health->m_healthData->maximum) +
                        static_cast<double>(player->m_ammo.GetEntryParam(kHealthType)) *
                            static_cast<double>(player->m_ammo.GetEntryValue(kHealthType));
    // Limits come before the cast, since casting a double outside the int32_t range is undefined.
    ResultI(result, most > 2147483647.0 ? 2147483647 : most < -2147483648.0 ? INT32_MIN : static_cast<int32_t>(most));
}

// ---- 7-10 messages -------------------------------------------------------------------

void PostRelease(ScriptObject* self, int32_t, const uint32_t*, Ref32<void>) {
    // Posts without regard to any vehicle; ReleaseFromVehicle sends the same message but tests the
    // driver first.
    if (Instance* instance = Bound(self); INSTANCE_GetPlayer(instance) != nullptr)
        INSTANCE_PostMessage(instance, kMessageRelease, kReleaseValue);
}

void PostRelease262(ScriptObject* self, int32_t, const uint32_t*, Ref32<void>) {
    if (Instance* instance = Bound(self); INSTANCE_GetPlayer(instance) != nullptr)
        INSTANCE_PostMessage(instance, kMessageRelease262, kReleaseValue);
}

// Only while the instance sits in the driver slot of the vehicle the player drives.
void ReleaseFromVehicle(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    Instance* instance = Bound(self);
    const Player* player = INSTANCE_GetPlayer(instance);
    if (player == nullptr) return;
    Instance* vehicle = player->vehicle.Get();
    const Instance* driver = Bound(ArgRef<ScriptObject>(argc, args, 0));
    // The null test on the driver also protects the comparison below: a vehicle that answers 0 for
    // its driver would otherwise match an object with no instance.
    if (vehicle == nullptr || driver == nullptr || INSTANCE_Query(vehicle, kQueryDriverSlot) == 0) return;
    // The query answers the driver's instance as an integer, so the two are compared by address.
    if (INSTANCE_Query(vehicle, kQueryDriverInstance) != reinterpret_cast<uintptr_t>(driver)) return;
    // The message goes to the player's own instance, not to the vehicle or the driver.
    INSTANCE_PostMessage(instance, kMessageRelease, kReleaseValue);
}

// ---- 15 unit moves -------------------------------------------------------------------

void MoveIntoUnit(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    // An argument that is absent or is not an NsUnit comes out null and the move is dropped.
    const auto* unitObject = dynamic_cast<const NsUnit*>(ArgRef<ScriptObject>(argc, args, 0));
    if (unitObject == nullptr || BoundPlayer(self) == nullptr) return;
    // The script object is asked only for its unit's id; the stream unit is looked up by that id
    // at the time of the call.
    STREAM_MoveIntoNewStreamUnit(Bound(self), STREAM_GetStreamUnitWithID(unitObject->GetUnitId()));
}

// ---- 16-29 ammunition and the pool ---------------------------------------------------

template <int32_t kType>
void RaiseLevel(ScriptObject* self, int32_t, const uint32_t*, Ref32<void>) {
    // The type is a template parameter because a native has a fixed signature: each type used in
    // the table gets a function of its own. The script passes no amount, the step is one.
    if (Player* player = BoundPlayer(self)) player->m_ammo.AddLoaded(kType, 1);
}

// As with RaiseLevel, one function for each type listed in the table. Type 2 is not among them:
// its total is worked out from the instance by GetTotalOfType2.
template <int32_t kType>
void GetTotalLevel(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    const Player* player = BoundPlayer(self);
    ResultI(result, player != nullptr ? player->m_ammo.GetTotalAmmo(kType) : 0);
}

void GetTotalOfType2(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    ResultI(result, PlayerAmmo::GetTotalOfType2(Bound(self)));
}

void AddPool(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    // A null player is passed on as it is; PlayerRef_AddPool makes the test.
    PlayerRef_AddPool(BoundPlayer(self), ArgI(argc, args, 0));
}

void GetPoolFraction(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    ResultF(result, PlayerRef_GetPoolFraction(BoundPlayer(self)));
}

void GetPoolMaximum(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    const Player* player = BoundPlayer(self);
    // Without a player the answer is 1, like the two health maximums, where most of the other
    // number natives answer 0.
    ResultI(result, player != nullptr ? player->GetPoolUnits(0) : 1);
}

void GetUpgradedPoolMaximum(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    ResultI(result, Player::GetAmmoScaledValue(Bound(self)));
}

// ---- 31-40 limbo and the player's state ----------------------------------------------

void LimboNone(ScriptObject* self, int32_t, const uint32_t*, Ref32<void>) {
    // Stricter than Bound: the object must be an NsPlayerRef. A plain NsInstance does nothing here
    // even when it is bound to a player's instance.
    if (auto* object = dynamic_cast<NsPlayerRef*>(self)) object->SendToLimboNone();
}
void LimboFire(ScriptObject* self, int32_t, const uint32_t*, Ref32<void>) {
    if (auto* object = dynamic_cast<NsPlayerRef*>(self)) object->SendToLimboFire();
}
void LimboPoison(ScriptObject* self, int32_t, const uint32_t*, Ref32<void>) {
    if (auto* object = dynamic_cast<NsPlayerRef*>(self)) object->SendToLimboPoison();
}

void IsOutOfPlay(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    const Player* player = BoundPlayer(self);
    // One set bit of the mask is enough for true.
    ResultB(result, player != nullptr && (player->m_flags & Player::kFlagsNotTargetable) != 0);
}

void SetTuningFloat(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (Player* player = BoundPlayer(self)) player->tuningFloat = ArgF(argc, args, 0);
}

void GetByteFlag(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    const Player* player = BoundPlayer(self);
    ResultB(result, player != nullptr && player->byteFlag != 0);
}

// The head (the position raised by the object data's eye height) on the
// HUD's screen; (0, 0, 0) without a player.
void GetHeadOnHud(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    Instance* instance = Bound(self);
    // The object data is fetched only for a player's instance; a missing player and missing data
    // then share the one null test below.
    const PlayerObjectData* data = INSTANCE_GetPlayer(instance) != nullptr ? PLAYER_GetObjectData(instance) : nullptr;
    if (data == nullptr) {
        ResultVector(result, 0.0f, 0.0f, 0.0f);
        return;
    }
    // A copy, so that raising it by the eye height leaves the instance where it stands.
    Vector3 head = instance->position;
    head.z += data->pointEyeHeight;
    const ViewScreenPoint p = ProjectWorldPointToScreen(instance, head);
    // A point that cannot be projected gives the same zero vector as no player, so scripts cannot
    // tell the two apart.
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) {
        ResultVector(result, 0.0f, 0.0f, 0.0f);
        return;
    }
    // Shifts the origin to the corner, then stretches: the centre (0, 0) becomes (320, 240), and
    // (256, 224) becomes (640, 480). Points off the screen are not clamped and can give negative
    // values or values beyond 640 and 480.
    ResultVector(result, (p.x + kScreenHalfWidth) * kHudScaleX, (p.y + kScreenHalfHeight) * kHudScaleY, 0.0f);
}

void GetAimMode(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    const Player* player = BoundPlayer(self);
    ResultI(result, player != nullptr ? player->m_aimMode : 0);
}

// Common path of the three limbo methods: kill the player here, raise the animation event if there
// is one, then tell the partner. The type name serves only the debug line.
void SendToLimbo(NsPlayerRef* object, uint8_t type, int32_t animEvent, const char* typeName) {
    Instance* instance = object->m_instance;
    Player* player = INSTANCE_GetPlayer(instance);
    // A replica is left alone entirely, with no kill, event or packet: its own machine decides its
    // death and reports it.
    if (player == nullptr || Replica(instance)) return;
    player->Kill(type);
    // A negative event means none, as SendToLimboNone asks with -1.
    if (animEvent >= 0) player->TriggerAnimEvent(animEvent, 255, 0);
    const InstanceNetworkController* local = instance->localController;
    NetworkManagerPC* network = GetNetworkManager();
    // By now the kill has taken effect. Without a local controller or a network manager only the
    // packet and the debug line are skipped.
    if (local == nullptr || network == nullptr) return;
    network->BroadcastPacket(LimboPacket(local->networkId, type));
    // The fallback keeps a null pointer from reaching the %s below.
    const char* name = instance->object != nullptr && instance->object->name != nullptr ? instance->object->name : "?";
    QEL_DPRINTF(g_dcOnlineMP, "NsPlayerRef::SendToLimbo - Sent limbo packet of type %s to %s\n", typeName, name);
}

}  // namespace

void NsPlayerRef::SendToLimboNone() { SendToLimbo(this, LimboPacket::kTypeNone, -1, "None"); }
void NsPlayerRef::SendToLimboFire() { SendToLimbo(this, LimboPacket::kTypeFire, kAnimEventFire, "Fire"); }
void NsPlayerRef::SendToLimboPoison() { SendToLimbo(this, LimboPacket::kTypePoison, kAnimEventPoison, "Poison"); }

// Needs only an instance, not a player, unlike most natives here.
uintptr_t NsInstanceNatives::PostMessage520(ScriptObject* self) {
    Instance* instance = Bound(self);
    return instance != nullptr ? INSTANCE_PostMessage(instance, kMessage520, 0) : 0;
}

void PlayerRef_GetMaxHealth(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    const HealthComponent* health = BoundHealth(self);
    ResultI(result, health != nullptr ? health->m_maximum : 1);
}

void PlayerRef_Post520(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    // The answer is pointer-sized; the script gets its low 32 bits.
    ResultI(result, static_cast<int32_t>(NsInstanceNatives::PostMessage520(self)));
}

void PlayerRef_SetAnchorTarget(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    Player* player = BoundPlayer(self);
    const auto* anchor = ArgRef<const NtAnchor>(argc, args, 0);
    // Both a missing argument and an anchor object that holds nothing lead to null; the native
    // then returns with the player's earlier target unchanged.
    const AnchorRef* held = anchor != nullptr ? anchor->Get() : nullptr;
    if (player == nullptr || held == nullptr) return;
    held->GetPosition(player->anchorTarget);
}

void PlayerRef_AddPool(Player* player, int32_t amount) {
    if (player == nullptr || player->m_inventory == nullptr) return;
    player->m_inventory->AddCounterClamped(0, amount);
    // Raised on each call that reaches the inventory, even when the amount is 0 or the clamp
    // leaves the counter as it was.
    player->TriggerAnimEvent(kAnimEventPoolChanged, 255, 0);
}

float PlayerRef_GetPoolFraction(const Player* player) {
    return player != nullptr && player->m_inventory != nullptr ? player->m_inventory->PoolFraction() : 0.0f;
}

void PlayerRef_GetPlayerIndex(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    const Player* player = BoundPlayer(self);
    ResultI(result, player != nullptr ? PlayerManager::IndexOf(player) : -1);
}

// The table that NsPlayerRef_ScriptType::Bind hands to BindNatives. It is built on the first call
// and lives until the program ends, so the reference stays valid. The number in a row is what ties
// a script function to its code: changing one redirects the script call. Rows 9 and 10 share a
// function, as do 19 and 20.
const NativeRowList& PlayerRefNatives() {
    static const NativeRowList rows = MakeNativeRows({
        {0, GetHealth},
        {1, GetHealthPercent},
        {2, TakeDamage},
        {3, TakeDamageOverTime},
        {4, RemoveDamage},
        {5, PlayerRef_GetMaxHealth},
        {6, GetUpgradedHealthMaximum},
        {7, PostRelease},
        {8, PostRelease262},
        {9, ReleaseFromVehicle},
        {10, ReleaseFromVehicle},
        {11, PlayerRef_Post520},
        {12, PlayerRef_SetAnchorTarget},
        {13, NsPlayerRef_AddReward},
        {14, NsPlayerRef_AddScoreEvent},
        {15, MoveIntoUnit},
        {16, RaiseLevel<2>},
        {17, RaiseLevel<0>},
        {18, RaiseLevel<1>},
        {19, RaiseLevel<4>},
        {20, RaiseLevel<4>},
        {21, GetTotalOfType2},
        {22, GetTotalLevel<0>},
        {23, GetTotalLevel<1>},
        {24, GetTotalLevel<4>},
        {25, GetTotalLevel<7>},
        {26, AddPool},
        {27, GetPoolFraction},
        {28, GetPoolMaximum},
        {29, GetUpgradedPoolMaximum},
        {30, PlayerRef_GetPlayerIndex},
        {31, LimboNone},
        {32, LimboFire},
        {33, LimboPoison},
        {34, IsOutOfPlay},
        {35, SetTuningFloat},
        {38, GetByteFlag},
        {39, GetHeadOnHud},
        {40, GetAimMode},
    });
    return rows;
}

}  // namespace qel
