// Views over the object-data records the airborne, landing and regenerate
// states read: the fall data (EnemyFallComponent, read by byte offset) and
// the object data of the enemy's linked instance. Both read in place; the
// fall data lies inside its enemy's checked object data, the linked data is
// bounded by its own object's section at every read.
#pragma once
#include <cstdint>
#include <cstring>

#include "ai/enemy_object_data.h"

struct Instance;

// The fall data component is the fall record of the object data.
using EnemyFallDataComponent = EnemyFallComponent;

// A grapple tug reaction in the fall data (which is also the grapple data):
// the tug animation, the bone the grapple end stays on (negative: none) and
// the knock-down a blow during the tug takes.
struct EnemyTugRecord {
    AnimRef anim;                // 0
    uint16_t reserved4;
    int16_t bone;                // 6
    int16_t knockDownSpeed;      // 8
    int16_t knockDownAngle;      // 10
};
static_assert(sizeof(EnemyTugRecord) == 12 && offsetof(EnemyTugRecord, bone) == 6);

// The fall data. Animation references are {16-bit set, 16-bit id}, id
// 0xFFFF none; the variant (the fall variant flag, 0 or 1) picks one of two.
class EnemyFallDataView {
public:
    static constexpr uint32_t kStandFall1 = 72;
    static constexpr uint32_t kStandFall0 = 76;
    static constexpr uint32_t kStandLand1 = 80;
    static constexpr uint32_t kStandLand0 = 84;
    static constexpr uint32_t kMovingFall1 = 88;
    static constexpr uint32_t kMovingFall0 = 92;
    static constexpr uint32_t kMovingLand1 = 96;
    static constexpr uint32_t kMovingLand0 = 100;
    static constexpr uint32_t kSplat = 104;
    static constexpr uint32_t kGetup1 = 108;
    static constexpr uint32_t kGetup0 = 112;
    static constexpr uint32_t kFallProxy = 116;
    static constexpr uint32_t kYawOffset1 = 124;
    static constexpr uint32_t kYawOffset0 = 126;
    static constexpr uint32_t kSplatYawOffset = 128;
    static constexpr uint32_t kSafeHeight = 130;
    static constexpr uint32_t kKnockDownSpeed = 132;
    static constexpr uint32_t kKnockDownAngle = 134;

    // The grapple tugs: the records by the side the pull comes from, and
    // the component set the enemy switches to when the tug ends (flag
    // non-zero: switch to the key).
    static constexpr uint32_t kTugFrontBack = 12;
    static constexpr uint32_t kTugRight = 24;
    static constexpr uint32_t kTugLeft = 36;
    static constexpr uint32_t kTugSetFlag = 48;
    static constexpr uint32_t kTugSetKey = 52;

    explicit EnemyFallDataView(const EnemyFallComponent* component) : m_c(component) {}
    const EnemyFallComponent* Component() const { return m_c; }

    // The reference kept at `offset` (one of the k... above).
    const AnimRef* Anim(uint32_t offset) const {
        return reinterpret_cast<const AnimRef*>(m_c->stateData + offset);
    }
    int16_t Int16(uint32_t offset) const {
        int16_t v;
        std::memcpy(&v, m_c->stateData + offset, sizeof v);
        return v;
    }
    // The proxy the enemy takes while it falls, or null.
    const EnemyProxyData* FallProxy() const {
        qel::Ref32<EnemyProxyData> ref;
        std::memcpy(&ref, m_c->stateData + kFallProxy, sizeof ref);
        return ref.Get();
    }
    uint32_t FallProxyOffset() const {
        uint32_t v;
        std::memcpy(&v, m_c->stateData + kFallProxy, sizeof v);
        return v;
    }
    int16_t YawOffsetDegrees(int32_t variant) const { return Int16(variant == 1 ? kYawOffset1 : kYawOffset0); }
    int16_t SplatYawOffsetDegrees() const { return Int16(kSplatYawOffset); }
    int16_t SafeHeight() const { return Int16(kSafeHeight); }
    int16_t KnockDownSpeed() const { return Int16(kKnockDownSpeed); }
    int16_t KnockDownAngle() const { return Int16(kKnockDownAngle); }
    const EnemyTugRecord* Tug(uint32_t offset) const {
        return reinterpret_cast<const EnemyTugRecord*>(m_c->stateData + offset);
    }
    uint32_t Word(uint32_t offset) const {
        uint32_t v;
        std::memcpy(&v, m_c->stateData + offset, sizeof v);
        return v;
    }
    float DamageFactor() const { return m_c->damageFactor; }
    float Gravity() const { return m_c->gravity; }

private:
    const EnemyFallComponent* m_c;
};
static_assert(EnemyFallDataView::kKnockDownAngle + 2 <= sizeof(EnemyFallComponent::stateData));
static_assert(EnemyFallDataView::kTugSetKey + 4 <= EnemyFallDataView::kStandFall1);

// The fall data of the enemy's current component set, or null.
const EnemyFallComponent* ENEMY_GetFallData(const Instance* instance);
// The stun data of the enemy's current component set, or null.
const EnemyStunComponent* ENEMY_GetStunData(const Instance* instance);

// The object data of the enemy's linked instance: a landing event byte, a
// splat variant, animation overrides and regeneration entries. A view whose
// bytes all lie inside the linked object's loaded section; empty otherwise.
class EnemyLinkedObjectData {
public:
    static constexpr uint32_t kSplatVariant = 12;
    static constexpr uint32_t kRegenerateDeathAnim0 = 16;
    static constexpr uint32_t kRegenerateDeathAnim1 = 20;
    static constexpr uint32_t kLandingEvent = 28;
    static constexpr uint32_t kRegenerationCount = 32;
    static constexpr uint32_t kRegenerations = 36;
    static constexpr uint32_t kReactionCount = 40;   // the reaction table: count and arena offset
    static constexpr uint32_t kReactions = 44;
    static constexpr uint32_t kVariantOverride = 56;
    static constexpr uint32_t kRegenerateAnim = 58;
    static constexpr uint32_t kBytes = 62;

    EnemyLinkedObjectData() = default;
    // The view over `data`, which must hold kBytes inside [begin, begin + size).
    EnemyLinkedObjectData(const uint8_t* data, const uint8_t* begin, uint32_t size);
    explicit operator bool() const { return m_data != nullptr; }

    uint8_t Byte(uint32_t offset) const { return m_data[offset]; }
    AnimRef Anim(uint32_t offset) const {
        AnimRef a;
        std::memcpy(&a, m_data + offset, sizeof a);
        return a;
    }
    // The regeneration entries; none when the list does not lie inside the
    // linked object's section (or its count is not positive).
    int32_t RegenerationCount() const { return m_entryCount; }
    const EnemyRegenerationEntry* Regenerations() const { return m_entries; }
    // The reaction table (EnemyLinkedReaction records); none when it does
    // not lie inside the linked object's section.
    int32_t ReactionCount() const { return m_reactionCount; }
    const EnemyLinkedReaction* Reactions() const { return m_reactions; }

private:
    const uint8_t* m_data = nullptr;
    const EnemyRegenerationEntry* m_entries = nullptr;
    int32_t m_entryCount = 0;
    const EnemyLinkedReaction* m_reactions = nullptr;
    int32_t m_reactionCount = 0;
};

// The linked instance's object data while that instance is alive; an empty
// view otherwise.
EnemyLinkedObjectData ENEMY_GetLinkedObjectData(const Instance* instance);
