// The object-data layouts of the pieced families: the piece records and
// their damage stages, the breakable object's record (family 30) with its
// hit-response rules, and the articulated object's record (family 34) with
// its joint settings; and the save records both answer to query 23. One
// header for the families and the demo-data writer.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/memory/ref32.h"
#include "objects/small/engagement_object.h"
#include "objects/family/object_physics.h"

struct HitResponseRule;

// One damage stage of a piece: below `percentage` of its hit points the
// piece takes `model` and plays `anim`.
struct PieceDamageStage {
    float percentage;    // 0
    int32_t model;       // 4: model index of the object
    uint8_t anim;        // 8: 255 none
    uint8_t pad9[3];
};
static_assert(sizeof(PieceDamageStage) == 12);

inline constexpr uint8_t kPieceNoAnim = 255;

struct PieceRecord {
    qel::Ref32<PhysicsBodyRecord> descriptor;   // 0: the piece's own body
    int16_t fadeDelay;                          // 4: 30ths of a second after the break; 0 never fades
    int16_t fadeDuration;                       // 6: 30ths of a second; 0 or less: gone at once
    int16_t hitPoints;                          // 8
    uint8_t model;                              // 10: model index (and the piece's id for message 257)
    uint8_t deathAnim;                          // 11: 255 none
    uint32_t stageCount;                        // 12
    qel::Ref32<PieceDamageStage> stages;        // 16
    int32_t bodyOption;                         // 20
    uint32_t takesDamage;                       // 24: non-zero: the piece takes damage
    qel::Ref32<HitResponseRule> damageFilter;   // 28: its damage part only
};
static_assert(sizeof(PieceRecord) == 32);
static_assert(offsetof(PieceRecord, stageCount) == 12 && offsetof(PieceRecord, damageFilter) == 28);

// ---- family 30 ----

// Bits of HitResponseRule::flags.
inline constexpr uint32_t kRuleContactKind6 = 0x4;
inline constexpr uint32_t kRuleContactKind0 = 0x8;   // kinds 0-5: 0x8 << kind
inline constexpr uint32_t kRuleContactSpeed = 0x200;   // kind 10 by the speed thresholds
inline constexpr uint32_t kRuleDamage13 = 0x400;
inline constexpr uint32_t kRuleDamagePlayer1 = 0x800;   // types 1-3: 0x800 << (type - 1)
inline constexpr uint32_t kRuleDamageObject1 = 0x8000;  // types 1-3: 0x8000 << (type - 1)

struct HitResponse;
struct HitResponseRule {
    uint32_t flags;                        // 0
    float secondSpeed;                     // 4: threshold on the contact's second vector (kind 10)
    float firstSpeed;                      // 8: on its first vector (kind 10; message 59)
    uint32_t damageTypeCount;              // 12
    qel::Ref32<int32_t> damageTypes;       // 16: types that always match
    uint8_t kind13;                        // 20: bit 0
    uint8_t pad21[3];
    qel::Ref32<HitResponse> response;      // 24
};
static_assert(sizeof(HitResponseRule) == 28);

// Response kinds.
inline constexpr int16_t kResponseBreak = 0;
inline constexpr int16_t kResponseBreakBlast = 1;
inline constexpr int16_t kResponseShakeBreak = 2;
inline constexpr int16_t kResponseShakeBreakBlast = 3;
// Bits of HitResponse::flags.
inline constexpr uint32_t kResponseBlastModeMask = 0x3;
inline constexpr uint32_t kResponseBlastAtHit = 0x4;
inline constexpr uint32_t kResponseRemovePoints = 0x8;
inline constexpr uint32_t kResponseRemoveMarkup = 0x10;
inline constexpr uint32_t kResponseNoCollide = 0x20;
inline constexpr uint32_t kResponseShakeDuration = 0x40;

struct HitResponse {
    int16_t id;                // 0: message 44
    int16_t kind;              // 2
    uint8_t breakAnim;         // 4: 255 none
    uint8_t shakeAnim;         // 5: 255 none
    uint8_t pad6[2];
    uint32_t flags;            // 8
    float blastDamage;         // 12
    float blastStrength;       // 16
    float blastRadius;         // 20: 0 or less: no blast
    int32_t blastMarker;       // 24: 0 or less: the object's position
    int32_t shakeDelay;        // 28: 30ths of a second
    float amplitude[3];        // 32
    float frequency[3];        // 44
    int32_t shakeDuration;     // 56: frame ticks
};
static_assert(sizeof(HitResponse) == 60);
static_assert(offsetof(HitResponse, shakeDelay) == 28 && offsetof(HitResponse, shakeDuration) == 56);

inline constexpr uint8_t kBreakablePinned = 0x1;

struct BreakableObjectRecord {
    uint16_t reserved0;
    uint16_t familyId;                          // 2
    uint16_t tag;                               // 4
    uint16_t reserved6;
    float totalMass;                            // 8: 0 keep
    qel::Ref32<PhysicsBodyRecord> descriptor;   // 12: the intact body
    int16_t hits;                               // 16: matching damage before it breaks
    uint8_t pinFlags;                           // 18: kBreakablePinned
    uint8_t pad19;
    uint8_t obstacle;                           // 20: non-zero: a navigation obstacle while intact
    uint8_t pad21[7];
    int32_t pieceCount;                         // 28: at most 28
    int32_t range258;                           // 32
    int32_t value258;                           // 36
    uint32_t ruleCount;                         // 40
    uint32_t reserved44[2];
    qel::Ref32<HitResponseRule> rules;          // 52
    uint32_t reserved56[2];
    qel::Ref32<PieceRecord> pieces;             // 64
};
static_assert(sizeof(BreakableObjectRecord) == 68);
static_assert(offsetof(BreakableObjectRecord, hits) == 16 && offsetof(BreakableObjectRecord, obstacle) == 20 &&
              offsetof(BreakableObjectRecord, pieceCount) == 28 && offsetof(BreakableObjectRecord, ruleCount) == 40 &&
              offsetof(BreakableObjectRecord, rules) == 52 && offsetof(BreakableObjectRecord, pieces) == 64);

// Save records are byte layouts of fixed width; pointer words are written 0
// and never read back.
struct BreakableSaveHeader {
    uint32_t stateFlags;       // 0: the ObjState flag word
    uint32_t shakeEnd;         // 4: game time in milliseconds
    int32_t response;          // 8: index of the current response among the rules; -1 none
    float kept[3];             // 12: the intro position
    uint32_t pieceEntries;     // 24: pointer word, 0
    int16_t hitsLeft;          // 28
    int16_t pad30;
    uint32_t damageTime;       // 32
    int32_t damageType;        // 36
    int16_t damageValue;       // 40
    int16_t damagePiece;       // 42
    uint32_t familyFlags;      // 44
    float shakeElapsed;        // 48
};
static_assert(sizeof(BreakableSaveHeader) == 52);

// Bits of a saved piece's flags.
inline constexpr int16_t kSavedPieceHidden = 1;
inline constexpr int16_t kSavedPieceGone = 4;
inline constexpr int16_t kSavedPieceAsleep = 2;   // breakable
inline constexpr int16_t kSavedPieceAwake = 2;    // articulated

struct BreakableSavePiece {
    float position[3];   // 0: relative to the intro position
    float rotation[4];   // 12: quaternion x, y, z, w
    int16_t flags;       // 28
    int16_t pad30;
};
static_assert(sizeof(BreakableSavePiece) == 32);

// ---- family 34 ----

// Bits of ArticulatedObjectRecord::flags.
inline constexpr uint16_t kArticPlayAtBirth = 0x1;
inline constexpr uint16_t kArticBrokenJointStops = 0x2;
inline constexpr uint16_t kArticLastJointStops = 0x4;
inline constexpr uint16_t kArticMotorOnStarts = 0x8;
inline constexpr uint16_t kArticMotorOffStops = 0x10;

struct ArticulatedObjectRecord {
    uint16_t reserved0;
    uint16_t familyId;                             // 2
    uint16_t tag;                                  // 4
    uint16_t reserved6;
    uint8_t motionAnim;                            // 8: 255 none
    uint8_t stopAnim;                              // 9: 255 none
    uint16_t flags;                                // 10
    int32_t range258;                              // 12
    int32_t value258;                              // 16
    float totalMass;                               // 20: 0 keep
    qel::Ref32<PhysicsBodyRecord> descriptor;      // 24: query 217
    uint32_t reserved28;
    qel::Ref32<EngagementProperties> engagement;   // 32: the initial properties
    qel::Ref32<PieceRecord> pieces;                // 36
    int32_t pieceCount;                            // 40: 0: one piece per model
    qel::Ref32<struct JointSettings> settings;     // 44
    int32_t settingsCount;                         // 48
    uint8_t obstacle;                              // 52
    uint8_t hullMode;                              // 53
    uint8_t pad54[22];
    qel::Ref32<EngagementProperties> properties;   // 76: ids 1..9999 selectable
    int32_t propertyCount;                         // 80
};
static_assert(sizeof(ArticulatedObjectRecord) == 84);
static_assert(offsetof(ArticulatedObjectRecord, descriptor) == 24 && offsetof(ArticulatedObjectRecord, pieces) == 36 &&
              offsetof(ArticulatedObjectRecord, settings) == 44 && offsetof(ArticulatedObjectRecord, obstacle) == 52 &&
              offsetof(ArticulatedObjectRecord, properties) == 76 && offsetof(ArticulatedObjectRecord, propertyCount) == 80);

// Bits of JointSettings::flags.
inline constexpr uint32_t kJointSettingLimit0 = 0x1;    // bits 0-2
inline constexpr uint32_t kJointSettingMotor0 = 0x8;    // bits 3-5
inline constexpr uint32_t kJointSettingEnabled = 0x40;
inline constexpr uint32_t kJointSettingCoupling = 0x80;
inline constexpr uint32_t kJointSettingFollowSlider = 0x100;
inline constexpr uint32_t kJointSettingIgnored = 0x200;

struct JointSettings {
    uint8_t joint;               // 0
    uint8_t pad1[3];
    float limits[3][2];          // 4: lower, upper per axis
    float motors[3][2];          // 28: velocity, maximum force per axis (force 0 or less: unlimited)
    uint32_t flags;              // 52
    float gearRatio;             // 56
    uint8_t gearJoints[2];       // 60
    uint8_t pad62[2];
    float pathSpeed;             // 64
    float pathForce;             // 68
    float pathLimits[2];         // 72
    uint8_t pathPlayMode;        // 80
    uint8_t pathDirection;       // 81
    uint8_t pad82[2];
    float axisParam1;            // 84
    float axisParam2;            // 88
    float strength;              // 92: 0..1; 0 the default 1
    uint8_t iterations;          // 96: 0 the default 5
    uint8_t breakGroup;          // 97
    uint8_t pad98[2];
    uint32_t breakOwner;         // 100: non-zero: the joint may break (owned by the object itself)
};
static_assert(sizeof(JointSettings) == 104);
static_assert(offsetof(JointSettings, flags) == 52 && offsetof(JointSettings, gearRatio) == 56 &&
              offsetof(JointSettings, axisParam1) == 84 && offsetof(JointSettings, iterations) == 96 &&
              offsetof(JointSettings, breakOwner) == 100);

// Model joint types (ObjectJointMarker::kind of the object's first model).
inline constexpr int32_t kArticJointPath = 10;
inline constexpr int32_t kArticJointGear = 11;

struct ArticulatedSaveHeader {
    uint32_t stateFlags;       // 0
    float pathTime;            // 4
    uint32_t reserved8[2];
    uint32_t pieceEntries;     // 16: pointer word, 0
    uint32_t jointEntries;     // 20: pointer word, 0
    uint32_t flags;            // 24: bit 0 frozen, bit 1 instance flag 0x2000000
    int32_t properties;        // 28: index of the current engagement properties; -1
    uint32_t reserved32[8];
};
static_assert(sizeof(ArticulatedSaveHeader) == 64);

struct ArticulatedSavePiece {
    float rotation[4];   // 0: quaternion x, y, z, w
    float position[3];   // 16: relative to the birth position
    int16_t flags;       // 28
    int16_t pad30;
};
static_assert(sizeof(ArticulatedSavePiece) == 32);

// Bits of a saved joint's flags.
inline constexpr int16_t kSavedJointAbsent = 0x1;
inline constexpr int16_t kSavedJointMotor0 = 0x2;    // 2, 4, 8
inline constexpr int16_t kSavedJointLimit0 = 0x20;   // 0x20, 0x40, 0x80

struct ArticulatedSaveJoint {
    float velocity[3];     // 0
    float force[3];        // 12
    float lower[3];        // 24
    float upper[3];        // 36
    uint32_t pad48[3];
    int16_t flags;         // 60
    int16_t pad62;
    float linkValues[2];   // 64
    uint32_t linkWords[2]; // 72
};
static_assert(sizeof(ArticulatedSaveJoint) == 80);
