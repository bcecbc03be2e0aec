// Components a player owns beside its state control and gear, in their least
// forms: the effect channels with the slow-motion meter, the part ranges and
// the engagement helper with its sense. Their own steps fill them in.
#pragma once
#include <cstdint>

#include "core/math/quat.h"
#include "core/math/vector.h"
#include "game/player/effect_handle.h"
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

struct EngagementPointRecord;
class Geometry;
class Player;

// The engagement helper: the player's own Sense (one stimulus per stimulus
// definition of the object data, six callbacks), the engagement candidate
// it chooses each frame (object, engagement point, required item) with the
// marker effect shown on it, and the interest instance the head looks at.
class PlayerEngagement {
public:
    // What the use actions work on: the engaged instance and the point
    // chosen on it, the geometry and body touched there and where the player
    // must stand and face (the grip frame).
    struct EngagementRecord {
        qel::InstanceHandle engaged;
        Body* body = nullptr;
        Geometry* geometry = nullptr;
        const EngagementPointRecord* point = nullptr;
        int32_t pointIndex = 0;
        qel::Vector4 position;          // the engagement point, world
        // The grip frame: the contact point and normal in the touched body's
        // (or static geometry's) frame, the target position, the two facings
        // and the horizontal distance between target and contact point.
        qel::Vector4 contactPoint, contactNormal;
        qel::Vector4 target;
        qel::Quat facing = qel::kQuatIdentity;
        qel::Quat secondFacing = qel::kQuatIdentity;
        float distance = 0.0f;
        int32_t counter = 0;
        qel::InstanceHandle item;       // the required item the player holds
        void Clear();
    };

    PlayerEngagement(Instance* instance, const PlayerObjectData* data);
    ~PlayerEngagement();
    PlayerEngagement(const PlayerEngagement&) = delete;
    PlayerEngagement& operator=(const PlayerEngagement&) = delete;
    Sense* GetSense() const { return m_sense; }

    // ---- The frame's steps, in this order ----
    void UpdateStimulusTransforms();
    // The sensed entries whose expiry is at or before the game time go.
    void ExpireStimuli();
    void UpdateVisibility();
    // Chooses the engagement candidate (nothing for the partner's player or
    // while a link instance is set).
    void Update();
    // The marker effect on the engaged point (skipped for a partner's player
    // in a session).
    void UpdateLocal() { UpdateMarkerEffect(); }
    void FinalUpdate() { PickInterest(); }
    void UpdateMarkerEffect();
    void PickInterest();

    // {start, step, count} of the probe heights the enabled kind-3 stimulus
    // gives (the last one wins); count 0 without one.
    struct ProbeHeights {
        float start = 0.0f, step = 0.0f;
        int32_t count = 0;
    };
    ProbeHeights GetProbeHeights();
    // Whether candidate c (at point cp) beats best b (at bp): the lower
    // weighted sum of relative distance and facing angle.
    bool IsBetterCandidate(const Instance* c, const qel::Vector4& cp, const Instance* b, const qel::Vector4& bp) const;
    // Stores the choice and derives its contact geometry, body and grip
    // frame; a kind 1 or 2 point without a geometry, or whose approach is not
    // clear, leaves the record cleared.
    void SetEngaged(Instance* engaged, const qel::Vector4& point, const EngagementPointRecord* record,
                    int32_t pointIndex, Instance* item);
    // The record cleared with the grip-frame copies below.
    void ClearRecord();
    // The partner's engagement (the co-op engage packet's step): the
    // object, its engage position and point record, the held item; the
    // point's index comes from the object's own list (ObjectEngage_Apply).
    bool Engage(Instance* engaged, const qel::Vector4& point, const EngagementPointRecord* record, Instance* item);
    void ClearEngagement() { ClearRecord(); }
    void SetHeldObject(Instance* held) { heldObject.Set(held); }

    // ---- The player's sense callbacks (kind 1: interest; kind 3: engageable) ----
    static bool FilterEngageable(Instance* owner, Instance* other);
    static bool FilterInterest(Instance* owner, Instance* other);
    static int32_t GetEngagementPoints(Instance* other, int32_t capacity, qel::Vector3* out);
    static int32_t GetInterestPoint(Instance* other, int32_t capacity, qel::Vector3* out);
    static bool HasAlwaysSensedPoint(Instance* other);
    static bool NeedsSightRay(Instance* other);
    static bool IsStandingOn(Instance* player, const Instance* candidate, const EngagementPointRecord* point);

    // The packet sender the candidate change goes through (tests replace it).
    struct EngagePacketFields {
        int32_t owner, engaged, engagedSection, item, itemSection, index;
        qel::Vector3 point;
    };
    using PacketSender = void (*)(const EngagePacketFields& fields);
    static void SetPacketSender(PacketSender sender);

    Instance* instance = nullptr;
    const PlayerObjectData* data = nullptr;
    EngagementRecord record;
    qel::InstanceHandle handles[3];
    EffectHandle markerEffect;        // shown at the engaged point
    int32_t counters[2] = {};
    qel::InstanceHandle heldObject;   // what the engagement holds for the player
    // The engaged point's kind (1 push-pull, 2 ball roll) and mode word, and
    // the grip vector (the contact point in the engaged body's frame) with
    // the copy a use state puts back.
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
    // The instance the engagement links the player to (empty: none); while
    // it is set the record is frozen.
    qel::InstanceHandle linkInstance;
    // Lets go of what the engagement holds for the player, keeping why (4:
    // the player was knocked down).
    void ReleaseHold(int32_t reason) {
        heldObject.Set(nullptr);
        releaseReason = reason;
    }
    int32_t releaseReason = 0;
    Instance* SetLinkInstance(Instance* link) {
        linkInstance.Set(link);
        return link;
    }
    // Packets sent for candidate changes (a tally the trace and tests read).
    int32_t packetsSent = 0;

private:
    Sense* m_sense = nullptr;
};
// A player's engagement as the co-op packets call it.
using EngagementHelper = PlayerEngagement;

// The meter the HUD shows: the fraction of its maximum the player's meter
// record holds and the HUD flags (kMeterHudChanged when it moved).
struct MeterDisplay {
    float fraction = 0.0f;
    uint32_t hudFlags = 0;
};
inline constexpr uint32_t kMeterHudChanged = 0x1;
MeterDisplay& Meter_Display();
