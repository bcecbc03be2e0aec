// Components a player owns beside its state control and gear, in their least
// forms: the effect channels with the slow-motion meter, the part ranges and
// the engagement helper with its sense. Their own steps fill them in.
#pragma once
#include <cstdint>

#include "core/math/quat.h"
#include "core/math/vector.h"
#include "instance/instance_handle.h"

class AnimProcessor;
class Body;
class Sense;
struct Instance;
struct PlayerObjectData;

// The slow-motion meter and the seven {game speed, time scale} channels.
class PlayerEffectChannels {
public:
    static constexpr int32_t kChannels = 7;
    static constexpr float kDefaultMeter = 0.0f;
    // Meter and mirror to the default, counters cleared.
    void Reset();
    void Update(float) {}
    float meter = kDefaultMeter;
    float mirror = kDefaultMeter;
    int32_t counters[2] = {};
    struct Channel {
        float gameSpeed = 1.0f;
        float timeScale = 1.0f;
    } channels[kChannels];

    // ---- The meter's fill and spend ----
    static constexpr uint32_t kFlagActive = 0x1;
    static constexpr uint32_t kFlagReady = 0x2;
    // The maximum of the tuning (0 without object data, or for one that is
    // not a positive number).
    float Maximum() const;
    // meter = clamp(meter + amount, 0, maximum); the HUD's fill fraction
    // follows. Returns the meter.
    float Add(float amount);
    // meter = clamp(meter - amount, 0, maximum); the HUD's fill fraction
    // follows, below the ready level the ready flag drops, and crossing the
    // low level down or the percentage mark fires the player's events.
    void Spend(float amount);
    // Spends `fraction` of the maximum; the meter's new fill fraction (0
    // with a maximum of 0, which spends nothing).
    float SpendFraction(float fraction);
    // The bonus-fill timer starts from the tuning's bonus time.
    void StartBonusFill();

    Instance* instance = nullptr;               // the player's
    const PlayerObjectData* data = nullptr;     // its object data: the meter's tuning
    uint32_t flags = 0;                         // kFlag...
    float bonusTimer = 0.0f;
};

// Ranges of the body parts the targeting measures.
class PlayerPartRanges {
public:
    void Update() {}
    // The processor whose blend weights were asked for last.
    void SetProcessor(AnimProcessor* p) { processor = p; }
    AnimProcessor* processor = nullptr;
};

// The engagement helper: the player's sense (one stimulus per stimulus
// definition of the object data, six callbacks), three handles, counters.
class PlayerEngagement {
public:
    PlayerEngagement(Instance* instance, const PlayerObjectData* data);
    ~PlayerEngagement();
    PlayerEngagement(const PlayerEngagement&) = delete;
    PlayerEngagement& operator=(const PlayerEngagement&) = delete;
    Sense* GetSense() const { return m_sense; }
    // The frame's steps (least bodies).
    void UpdateStimulusTransforms() {}
    void ExpireStimuli() {}
    void UpdateVisibility() {}
    void Update() {}
    void UpdateLocal() {}
    void FinalUpdate() {}

    Instance* instance = nullptr;
    qel::InstanceHandle handles[3];
    int32_t counters[2] = {};
    qel::InstanceHandle heldObject;   // what the engagement holds for the player
    // The engagement record's kind (1 push-pull, 2 ball roll) and mode
    // word, and the grip vector with the copy a use state puts back.
    int32_t recordKind = 0;
    int32_t recordMode = 0;
    qel::Vector4 gripVector, savedGripVector;
    // Where the player lines up to use the object: the world engagement
    // point, the engagement orientation and the record's animation time
    // offset (negative: line up at the animation's end).
    qel::Vector4 worldPoint;
    qel::Quat orientation = qel::kQuatIdentity;
    float animTimeOffset = 0.0f;
    // The engaged movable object's body (null: the object's own rigid
    // body); gripVector is the contact point in that body's frame.
    Body* engagedBody = nullptr;
    // The record's approach limit: while the attached byte is clear the
    // player must face the record's orientation (the second one for record
    // kinds 2 and 3) within the angle limit (degrees) to engage.
    uint8_t recordAttached = 0;
    qel::Quat secondOrientation = qel::kQuatIdentity;
    float angleLimit = 0.0f;
    // The object the engagement finds interesting: what the head looks at
    // when no look-at point holds it (empty: nothing).
    qel::InstanceHandle interest;
    Instance* InterestedObject() const { return interest.Get(); }

private:
    Sense* m_sense = nullptr;
};
