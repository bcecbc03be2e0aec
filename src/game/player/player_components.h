// Components a player owns beside its state control and gear, in their least
// forms: the effect channels with the slow-motion meter, the part ranges and
// the engagement helper with its sense. Their own steps fill them in.
#pragma once
#include <cstdint>

#include "core/math/quat.h"
#include "core/math/vector.h"
#include "instance/record/instance_handle.h"

class AnimProcessor;
class Body;
class Sense;
struct Instance;
struct PlayerObjectData;

// The ability's screen effect: an effect of the object data's slow-motion
// resource, placed at the player and given three values each frame while the
// ability runs.
class PlayerEffect {
public:
    // Re-acquires the effect by its id when the one held is gone, then places
    // it at `position` with the values a, b and c.
    void Update(float a, float b, float c, const qel::Vector3& position);
    // The effect ends (the ability stopped).
    void Stop();
    int32_t effectId = 0;          // 0: none to acquire
    void* effect = nullptr;        // the held effect instance (FXInstance)
    qel::Vector3 position;
    float values[3] = {};
    bool running = false;
};

// The slow-motion meter and the seven {game speed, time scale} channels. The
// meter fills over real play time, drains while the ability is active, fires
// the player's animation events at its levels and shows its fraction on the
// HUD; the highest set channel gives the two global time scales their targets.
class PlayerEffectChannels {
public:
    static constexpr int32_t kChannels = 7;
    static constexpr float kDefaultMeter = 0.0f;
    // Meter and mirror to the default, counters cleared, the loaded effect
    // made afresh for the object data's slow-motion effect object, and the
    // HUD fraction the meter over the maximum (0 without one).
    void Reset();
    // Once a frame with the raw frame time (frame units before any time
    // scaling): stops the ability in a cinematic, follows the suppress
    // property, runs the effect, the speed events, the fill or drain and the
    // channel timer.
    void Update(float rawFrameTime);
    float meter = kDefaultMeter;
    float mirror = kDefaultMeter;
    int32_t counters[2] = {};
    // A channel's values are 0 while it is not set.
    struct Channel {
        float gameSpeed = 0.0f;
        float timeScale = 0.0f;
    } channels[kChannels];

    // ---- The meter's fill and spend ----
    static constexpr uint32_t kFlagActive = 0x1;
    static constexpr uint32_t kFlagReady = 0x2;
    static constexpr uint32_t kFlagSuppressed = 0x4;
    static constexpr uint32_t kFlagSuppressedByState = 0x8;   // follows the state control's property
    static constexpr uint32_t kFlagRanEmpty = 0x10;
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
    // Fills by the rate of the moment (hanging, bonus, base) over the raw
    // frame time; nothing while suppressed.
    void Fill(float rawFrameTime);
    // Spends the drain rate over the raw frame time while the meter holds
    // something and is not suppressed.
    void Drain(float rawFrameTime);
    // Ends an active ability: the channel durations clear, the time scales
    // are aimed again, events 52 and 132 (128 when it ran empty), cooldown
    // 1000, message 512 to every instance that answers query 372.
    void Stop();
    // The stillness events of an active ability from the player's speed.
    void CheckSpeedEvents();
    // Aims the two global time scales at the highest channel with a positive
    // value (each on its own), else at 1, over 33 frames from now (the game
    // time in ms; the tracker's without one).
    void ApplyTimeChannels();
    void ApplyTimeChannels(uint32_t nowMs);

    Instance* instance = nullptr;               // the player's
    const PlayerObjectData* data = nullptr;     // its object data: the meter's tuning
    uint32_t flags = 0;                         // kFlag...
    float bonusTimer = 0.0f;
    PlayerEffect* effect = nullptr;             // the ability's screen effect (may be null; not owned)
    float cooldown = 0.0f;                      // 1000 after a stop
    float lastSpeed = 0.0f;
    int32_t stillSince = -1;                    // game time (ms) the player came to rest; -1: none
    float channelTimer = 0.0f;                  // frame units; at its end the channels are aimed again
    uint32_t stopTime = 0;                      // game time (ms) of the last stop
    float durations[2] = {};                    // -1 once the channel timer ran out or a stop
    // The screen effect the set-up loads for the object data's slow-motion
    // effect object; `effect` points at it while it has one.
    PlayerEffect loadedEffect;
};

// Ranges of the body parts the targeting measures.
class PlayerPartRanges {
public:
    // The aim anchor follows the instance's aim origin (query 370), or its
    // position when it names none.
    void Update(Instance* instance);
    qel::Vector3 anchor;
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
    // The record's ready flag (the player may use the object from anywhere)
    // and the marker its engaged point sits on (-1: the object's position).
    uint8_t ready = 0;
    int32_t markerId = -1;
    // The instance the engagement links the player to (empty: none).
    qel::InstanceHandle linkInstance;
    // Lets go of what the engagement holds for the player, keeping why (4:
    // the player was knocked down).
    void ReleaseHold(int32_t reason) {
        heldObject.Set(nullptr);
        releaseReason = reason;
    }
    int32_t releaseReason = 0;
    void SetLinkInstance(Instance* instance) { linkInstance.Set(instance); }

private:
    Sense* m_sense = nullptr;
};

// The meter the HUD shows: the fraction of its maximum the player's meter
// record holds and the HUD flags (kMeterHudChanged when it moved).
struct MeterDisplay {
    float fraction = 0.0f;
    uint32_t hudFlags = 0;
};
inline constexpr uint32_t kMeterHudChanged = 0x1;
MeterDisplay& Meter_Display();
