// The "player" class's query handler: the numbered questions others ask a
// player instance. Vector answers live in the scratch ring until it wraps.
#include <algorithm>
#include <cmath>

#include "anim/anim_component.h"
#include "anim/bone_controllers.h"
#include "core/containers/scratch.h"
#include "core/math/matrix.h"
#include "core/tracker/game_tracker.h"
#include "game/combat/health_component.h"
#include "game/player/inventory.h"
#include "game/player/player_manager.h"
#include "game/player/player_melee.h"
#include "game/player/player_object_check.h"
#include "game/player/player_object_data.h"
#include "game/player/player_progress.h"
#include "game/player/player_query.h"
#include "game/player/player_targeting.h"
#include "instance/record/instance.h"
#include "instance/birth/instance_birth.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance_pool.h"
#include "instance/messages/instance_query.h"
#include "net/packets.h"
#include "physics/geometry.h"
#include "physics/physics_proxy.h"
#include "script/game_values.h"

namespace {

// Query 0 answers with this one bit set instead of 1. An instance without a health component gets
// it too, because HealthValue reads 0 there.
constexpr uintptr_t kAnswerDead = 0x10000000;
// These four are bit numbers for TestFlag, not masks: 21 stands for 1 << 21 = 0x200000.
// kFlags3LightOn below is a mask and is applied with & directly.
constexpr int32_t kTargetingAimedAtLinked = 21;     // flag 0x200000
constexpr int32_t kTargetingAimedHeavy = 24;        // flag 0x1000000
constexpr int32_t kTargetingItemInHand = 4;         // flag 0x10
constexpr int32_t kTargetingWeaponReady = 11;       // flag 0x800
constexpr uint32_t kFlags3LightOn = 0x1000000;
// Query 315's answer for "no list". Inside the inventory the same state is -1, so the two must not
// be compared with each other.
constexpr int32_t kNoCurrentList = 18;
constexpr int32_t kMoveModeHeldHeading = 11;
constexpr int32_t kGearList = 6;
constexpr int32_t kHeldList = 2;

uintptr_t Address(const void* p) { return reinterpret_cast<uintptr_t>(p); }

// A missing health component reads as 0, so callers here cannot tell it from a player whose health
// ran out.
int32_t HealthValue(const Instance* instance) { return instance->health != nullptr ? instance->health->m_health : 0; }

uintptr_t Vector(const qel::Vector3& v) { return Address(qel::ScratchRing_AllocVector3(v.x, v.y, v.z)); }

// The translation sits in the fourth row of the matrix, not in the fourth column.
qel::Vector3 Translation(const qel::Matrix4& m) { return qel::Vector3(m.m[3][0], m.m[3][1], m.m[3][2]); }

bool HasNetworkIdentity(const Instance* instance) { return INSTANCE_GetNetController(instance) != nullptr; }

// The held object: a held player is asked once (its own held player is
// not followed, so two players holding each other cannot recurse).
uintptr_t HeldObject(const Player* player, bool followPlayers) {
    // Only another player is followed. A held instance that is no player, or the player's own
    // instance, falls through to the item in the player's list 2, which may be null and then
    // answers 0.
    Instance* held = player->heldPlayer.Get();
    if (followPlayers && held != nullptr && INSTANCE_GetPlayer(held) != nullptr && held != player->m_instance)
        return HeldObject(INSTANCE_GetPlayer(held), false);
    return Address(player->m_inventory != nullptr ? player->m_inventory->GetItemInstance(kHeldList) : nullptr);
}

const PlayerAnswersData* Answers(const Instance* instance) {
    const PlayerObjectData* data = PLAYER_GetObjectData(instance);
    return data != nullptr ? &data->answers : nullptr;
}

// The instance's bone `bone` when it has one (its matrices set); else null.
const qel::Matrix4* BoneMatrix(const qel::Matrix4* matrices, const Instance* instance, int32_t bone) {
    // Serves both the current and the previous matrix set; the bone count comes from the instance
    // in either case. The -1 that ChosenBone gives for an unknown choice is refused here.
    if (matrices == nullptr || bone < 0 || bone >= INSTANCE_GetBoneCount(instance)) return nullptr;
    return &matrices[bone];
}

// Queries 11 and 223: a bone's matrix, while the first bone is posed (not
// the identity).
const qel::Matrix4* PosedBone(const Instance* instance, int32_t bone) {
    // The null test has to come first, since the identity test reads matrix 0. Bone 0 decides for
    // the whole skeleton, whichever bone was asked for.
    if (instance->boneMatrices == nullptr || qel::Matrix4IsIdentity(instance->boneMatrices[0])) return nullptr;
    return BoneMatrix(instance->boneMatrices, instance, bone);
}

// Query 223's choice: data 0..4 names entries 4, 3, 7, 5, 6 of the bone table.
int32_t ChosenBone(const PlayerAnswersData& answers, uintptr_t data) {
    // Data 2, for example, picks entry 7, so the answer is the bone number in boneTable[7]. The
    // data is unsigned, so a negative number passed in arrives as a huge one and gives -1.
    constexpr int32_t kEntries[kPlayerAnswerBoneChoices] = {4, 3, 7, 5, 6};
    return data < kPlayerAnswerBoneChoices ? answers.boneTable[kEntries[data]] : -1;
}

// Query 79 without a speed: the value of the kind-38 controller on the
// data's bone of the first processor.
constexpr uint8_t kSpeedMarkerKind = 38;
uint32_t MarkerSpeed(const Instance* instance, const PlayerAnswersData* answers) {
    const AnimProcessor* p = instance->anim != nullptr ? instance->anim->GetProcessor(0) : nullptr;
    // The bone is narrowed to 8 bits for the lookup below. Without the upper limit, bone 256 would
    // wrap to 0 and find the controller of another bone.
    if (p == nullptr || answers == nullptr || answers->speedMarkerBone < 0 || answers->speedMarkerBone > 255) return 0;
    const BoneController* c =
        FindBoneController(static_cast<uint8_t>(answers->speedMarkerBone), kSpeedMarkerKind, p->activeControllers);
    // The value goes through a signed integer first, because converting a negative float straight
    // to an unsigned type is undefined. The fraction is dropped toward zero.
    return c != nullptr ? static_cast<uint32_t>(static_cast<int32_t>(c->value.x)) : 0;
}

// Picks the point by what is in use: nothing gives 0, list 2 the held item's position, and any
// other list the linked instance, or the player when nothing is linked.
uintptr_t AimOrigin(const Player* player) {
    const Inventory* inventory = player->m_inventory;
    Instance* instance = player->m_instance;
    if (inventory == nullptr || inventory->inUseList == -1) return 0;
    if (inventory->inUseList == kHeldList) return Address(inventory->GetItemInstance(kHeldList) != nullptr
                                                                ? &inventory->GetItemInstance(kHeldList)->position
                                                                : nullptr);
    Instance* linked = player->m_linkedInstance.Get();
    if (linked == nullptr) return Address(&instance->position);
    if (linked->boneMatrices == nullptr) return Address(&linked->position);
    // This answer is a copy in the scratch ring, while the other branches hand out the address of
    // a live position that keeps changing with its instance.
    return Vector(Translation(linked->boneMatrices[0]));
}

// Query 250: how deep the proxy's capsule sits in `other` (or in a part
// attached to it), rounded up; 0 when nothing of it touches.
uint32_t PenetrationInto(const Instance* instance, const Instance* other) {
    const PhysicsProxy* proxy = instance->physicsProxy;
    if (proxy == nullptr || other == nullptr) return 0;
    float deepest = 0.0f;
    // The count is capped at the array's size, so a larger count cannot make the loop read past
    // the contacts.
    const int32_t count = std::min(proxy->contactCount, PhysicsProxy::kMaxContacts);
    for (int32_t i = 0; i < count; ++i) {
        const ProxyContact& c = proxy->contacts[i];
        const auto* owner = c.other != nullptr ? static_cast<const GeometryOwner*>(c.other->userData) : nullptr;
        const Instance* touched = owner != nullptr ? owner->owner : nullptr;
        // A contact counts when it touches `other` itself or an instance whose direct parent is
        // `other`; a part attached to such a part is not counted.
        if (touched == nullptr || (touched != other && touched->attachment.parentInstance != other)) continue;
        // Separation is negative while the shapes overlap. Contacts at -2.3 and -0.5 leave 2.3
        // here, which is answered as 3. A positive separation cannot lower the starting 0.
        deepest = std::fmax(deepest, -c.separation);
    }
    return static_cast<uint32_t>(static_cast<int32_t>(std::ceil(deepest)));
}

// -1 means either that there is no inventory or that no list is in use.
int32_t CurrentListIndex(const Player* player) {
    return player->m_inventory != nullptr ? player->m_inventory->inUseList : -1;
}

// Query 23: the player's state into its progress record.
void StoreProgress(Player* player) {
    // The same resolved index selects the progress record, the score slot, the health word and the
    // progression, so the parts of one checkpoint belong to the same player.
    const int32_t resolved = PLAYER_GetResolvedIndex(player);
    PlayerProgressData* progress = PLAYER_GetSlotProgressData(resolved);
    // Without a record the whole store is skipped, including the inventory, the score and the unit
    // list, so no partial checkpoint is written.
    if (progress == nullptr) return;
    if (player->m_inventory != nullptr) player->m_inventory->WriteToProgress();
    ++progress->writes;
    LevelResult::StoreToProgress(player->m_score, resolved);
    // Without a health component the fraction stored earlier stays as it was.
    if (const qel::HealthComponent* health = player->m_instance->health)
        PlayerProgressData::SetPlayerStat1(resolved, health->GetHealthFraction());
    progress->unitId = player->m_instance->streamUnitID;
    PlayerProgressData::RecordLoadedUnits();
    // The current level's pending objectives keep what they hold.
    if (const PlayerProgression* progression = PlayerProgression::Get(resolved)) progression->WriteToSavegame();
}

}  // namespace

uintptr_t PLAYER_Query(Instance* instance, int32_t id) {
    Player* player = INSTANCE_GetPlayer(instance);
    if (player == nullptr) return INSTANCE_DefaultQuery(instance, id);
    // Read once into a local, so the nested queries that ids 53, 315 and 316 make cannot change
    // the data this call works with.
    const uintptr_t data = INSTANCE_GetQueryData();
    const PlayerTargeting* targeting = player->m_targeting;
    // Without a targeting record every flag reads 0, so the cases that use this need no null test
    // of their own.
    auto flag = [&](int32_t n) { return targeting != nullptr && targeting->TestFlag(n) ? 1u : 0u; };
    switch (id) {
    case 0:
        return HealthValue(instance) > 0 ? 0 : kAnswerDead;
    case 1: case 113: case 115: case 332:
        return 1;
    case 2: case 98: case 242: case 329: case 331:
        return 0;
    case 6:
        // The address of the live position: it follows the instance, unlike the copy that query 7
        // makes.
        return Address(&instance->position);
    case 7: {
        // Works on a copy, so replacing z with the held heading in move mode 11 leaves the
        // instance's own rotation unchanged.
        qel::Vector3 r = instance->rotation;
        if (player->moveMode == kMoveModeHeldHeading) r.z = player->heldHeading;
        return Vector(r);
    }
    case 9:
        return static_cast<uint32_t>(player->m_aimMode);
    case 10:
        return player->m_flags;
    case 11: {
        const PlayerAnswersData* answers = Answers(instance);
        const qel::Matrix4* m = answers != nullptr ? PosedBone(instance, answers->matrixBone) : nullptr;
        // The matrix is copied to the scratch ring, whereas query 223 answers with the address of
        // the bone's live matrix.
        return m != nullptr ? Address(qel::ScratchRing_CopyMatrix(&m->m[0][0])) : 0;
    }
    case 14: {
        // One vector for every asker, filled on each call.
        static qel::Vector3 s_head;
        if (instance->prevBoneMatrices == nullptr) return 0;
        const PlayerAnswersData* answers = Answers(instance);
        const qel::Matrix4* m =
            answers != nullptr ? BoneMatrix(instance->prevBoneMatrices, instance, answers->headBone) : nullptr;
        if (m == nullptr) return 0;
        s_head = Translation(*m);
        // The point lies 150 units above the bone along world z. A later call, also one for
        // another player, overwrites the vector an earlier asker was given.
        s_head.z += 150.0f;
        return Address(&s_head);
    }
    case 23:
        StoreProgress(player);
        return 0;
    case 30:
        // This test must stay ahead of the network one: a flagged player answers 0 even when it
        // has a network identity.
        if ((player->m_flags & Player::kFlagsNotTargetable) != 0) return 0;
        // With a network identity, health 0 answers 1 instead of 0, so for such a player a 0 from
        // this query means the flag above is set.
        if (HasNetworkIdentity(instance) && HealthValue(instance) <= 0) return 1;
        return static_cast<uint32_t>(HealthValue(instance));
    case 31:
        return instance->health != nullptr ? static_cast<uint32_t>(instance->health->m_maximum) : 0;
    case 38: {
        const PlayerAnswersData* answers = Answers(instance);
        // The first value fills the low 16 bits and the second starts at bit 16: values 3 and 2
        // give 0x20003.
        return answers != nullptr ? answers->packedValues[0] | (uint32_t{answers->packedValues[1]} << 16) : 0;
    }
    case 42:
        // An exact comparison, so health above the maximum answers 0 as well.
        return instance->health != nullptr && instance->health->m_health == instance->health->m_maximum ? 1 : 0;
    case 43:
        return Address(player->GetCurrentItemInstance(false));
    case 44:
        return static_cast<uint32_t>(static_cast<int32_t>(player->m_invulnerableTime));
    case 46:
        return flag(kTargetingAimedAtLinked);
    case 47:
        return flag(kTargetingAimedHeavy);
    case 53: {
        // An item in the list in use answers for itself. The player's own weapon parameters are
        // reached only when no list is in use or its slot is empty, and then need the weapon-ready
        // flag.
        if (player->m_inventory != nullptr && player->m_inventory->inUseList >= 0)
            if (Instance* item = player->m_inventory->GetItemInstance(player->m_inventory->inUseList))
                return INSTANCE_Query(item, 53);
        const PlayerAnswersData* answers = Answers(instance);
        return flag(kTargetingWeaponReady) != 0 && answers != nullptr ? Address(answers->weaponParameters) : 0;
    }
    case 63:
        return Address(&player->m_ammo);
    case 67:
        // Answers the masked bit itself, 0x1000000 or 0, so test it for non-zero and not for 1.
        return player->m_flags3 & kFlags3LightOn;
    case 69:
        return player->GetCurrentWeaponInstance(false) != nullptr ? 0 : 20;
    case 79: {
        // Just the first two velocity components count, so straight vertical movement has speed 0
        // here and falls back to the marker.
        const float speed = std::hypot(instance->motion[kInstanceMotionVelocity], instance->motion[kInstanceMotionVelocity + 1]);
        // The threshold is tested before the fraction is dropped: a speed of 0.5 answers 0 and
        // does not consult the marker.
        if (std::fabs(speed) > 0.0001f) return static_cast<uint32_t>(static_cast<int32_t>(speed));
        return MarkerSpeed(instance, Answers(instance));
    }
    case 100:
        return Address(&player->m_respawnRecord);
    case 106:
        return player->m_actionByte;
    case 114: {
        const PlayerAnswersData* answers = Answers(instance);
        return answers != nullptr ? static_cast<uint32_t>(static_cast<int32_t>(answers->secondValue)) : 0;
    }
    case 151:
        return (player->lookAt.flags & 0x10) != 0 ? 1 : 0;
    case 211:
        // The cast binds before the multiplication, so the frame time loses its fraction first:
        // 33.3 becomes 33, and 33 * 4096 = 135168.
        return static_cast<uint32_t>(static_cast<int32_t>(gGT.frameTime) * 4096);
    case 214:
        return 632;
    case 215:
        return 2;
    case 218: {
        const PlayerAnswersData* answers = Answers(instance);
        return answers != nullptr ? static_cast<uint32_t>(answers->movementClass) : 0;
    }
    case 221: {
        static qel::Vector3 s_offset;
        qel::Vector3 body;
        if (instance->physicsProxy == nullptr) return 0;
        instance->physicsProxy->GetBodyOffset(body);
        // One static vector serves every player, so an asker that needs the value after the next
        // call must copy it. The instance's position is subtracted here; query 224 hands out the
        // body offset as it is.
        s_offset = qel::Vector3DiffXYZ(body, instance->position);
        return Address(&s_offset);
    }
    case 222: {
        const auto* uv = reinterpret_cast<const float*>(data);
        qel::Vector3 past = qel::Vector3(player->latestPosition.x, player->latestPosition.y, player->latestPosition.z);
        // The data points to two floats. A pair such as (1, 0), or no data, keeps the latest
        // position; other pairs are clamped to 0-1 before the lookup, so (0.5, 1.3) asks for (0.5,
        // 1).
        if (uv != nullptr && !(uv[0] > 0.99f && uv[1] < 0.01f))
            past = player->GetRecordedPosition(std::fmin(std::fmax(uv[0], 0.0f), 1.0f), std::fmin(std::fmax(uv[1], 0.0f), 1.0f));
        // The answer is relative to where the instance is now, not a world position.
        const qel::Vector3 d = qel::Vector3DiffXYZ(past, instance->position);
        const float v[4] = {d.x, d.y, d.z, 0.0f};
        return Address(qel::ScratchRing_CopyVector4(v));
    }
    case 223: {
        const PlayerAnswersData* answers = Answers(instance);
        return answers != nullptr ? Address(PosedBone(instance, ChosenBone(*answers, data))) : 0;
    }
    case 224: case 347: {
        // The offset goes to the asker's record; without one nothing is written.
        auto* out = reinterpret_cast<float*>(data);
        if (out == nullptr) return 0;
        qel::Vector3 body;
        if (instance->physicsProxy != nullptr) instance->physicsProxy->GetBodyOffset(body);
        out[0] = body.x;
        out[1] = body.y;
        out[2] = body.z;
        out[3] = 0.0f;
        return 1;
    }
    case 226: {
        if (instance->boneMatrices == nullptr || instance->prevBoneMatrices == nullptr) return 0;
        const float divisor = gGT.frameTime * gGT.timeMultiplier;
        // Zero would divide by nothing. NaN passes the first test, since it compares unequal to 0,
        // and is stopped by the second.
        if (!(divisor != 0.0f) || !std::isfinite(divisor)) return 0;   // no time passed: no speed
        const float d = qel::Vector3Distance(Translation(instance->boneMatrices[0]), Translation(instance->prevBoneMatrices[0]));
        // The distance bone 0 moved between the two matrix sets over the scaled frame time: 10
        // units in 2 answers 5.
        return static_cast<uint32_t>(static_cast<int32_t>(d / divisor));
    }
    case 250:
        return PenetrationInto(instance, reinterpret_cast<const Instance*>(data));
    case 315: {
        // Asks this handler's own query 316 about the list in use. With none in use, -1 travels
        // through the unsigned data, turns back into -1 there and is refused, so the answer is 18.
        const uintptr_t answer = INSTANCE_QueryWithData(instance, 316, static_cast<uintptr_t>(CurrentListIndex(player)));
        return answer != 0 ? static_cast<uintptr_t>(static_cast<uint32_t>(CurrentListIndex(player))) : kNoCurrentList;
    }
    case 316: {
        const int32_t list = static_cast<int32_t>(data);
        // The range test guards the lookup below, as the list number comes straight from the
        // asker.
        if (player->m_inventory == nullptr || list < 0 || list >= kInventoryListCount) return 0;
        Instance* item = player->m_inventory->GetItemInstance(list);
        if (item == nullptr) return 0;
        // For the gear list, a selected item that is not type 3 decides through its own query 315.
        // Otherwise the list simply has to be the one in use.
        if (list == kGearList && !player->m_inventory->SelectedItemIsType3(kGearList))
            return INSTANCE_Query(item, 315) != 0 ? 1 : 0;
        const int32_t current = CurrentListIndex(player);
        return list == current && current != -1 ? 1 : 0;
    }
    case 326:
        return player->m_grapple != nullptr ? 1 : 0;
    case 327: {
        const InstanceNetworkController* controller = INSTANCE_GetNetController(instance);
        return controller != nullptr ? controller->networkId : 0;
    }
    case 328:
        return Address(player->m_support);
    case 330:
        // The position is sent as whole thousandths: 0.25 answers 250. A player without a support
        // answers 0 as well, so ask query 328 to tell the two apart.
        return player->m_support != nullptr ? static_cast<uint32_t>(static_cast<int32_t>(player->supportPosition * 1000.0f)) : 0;
    case 333: {
        auto* out = reinterpret_cast<float*>(data);
        if (out == nullptr) return 0;
        out[0] = 632.1f;
        out[1] = 158.025f;
        out[2] = 800.0f;
        out[3] = 632.1f;
        return 1;
    }
    case 342: case 343: {
        const PlayerAnswersData* answers = Answers(instance);
        // The id doubles as the index: 342 gives the address of word 0 and 343 that of word 1.
        return answers != nullptr ? Address(&answers->tuningWords[id - 342]) : 0;
    }
    case 348:
        return static_cast<uint32_t>(qel::GetCurrentScriptDifficulty());
    case 350:
        // Either one is enough: the byte answers 1 even after the countdown has run out.
        return player->timedStateByte != 0 || player->timedStateCountdown > 0.0f ? 1 : 0;
    case kQueryCanAcceptContact: {
        // May one more attacker of this kind engage? No question, no.
        const auto* question = reinterpret_cast<const PlayerContactQuery*>(data);
        // The order matters: both null tests must pass before the question is dereferenced.
        return question != nullptr && targeting != nullptr && targeting->CanAcceptContact(*question) ? 1 : 0;
    }
    case 370:
        return AimOrigin(player);
    case 380:
        return player->m_flags & Player::kFlagsNotTargetable;
    case 382:
        return HeldObject(player, true);
    case 393: {
        const PlayerAnswersData* answers = Answers(instance);
        return answers != nullptr ? Address(answers->overrideTuning) : 0;
    }
    default:
        return INSTANCE_DefaultQuery(instance, id);
    }
}
