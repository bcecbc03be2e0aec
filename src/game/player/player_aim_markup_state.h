// What a player keeps of its aim and water probe, and of markup: the jump
// targets, the support, the edge pass and the attach state. `Player` derives
// from it; its members are the player's own.
#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "game/player/markup_attach_state.h"
#include "game/player/player_edge_records.h"
#include "game/player/player_records.h"
#include "instance/record/instance_handle.h"

struct Instance;
struct MarkupItem;
struct EdgeRule;

struct PlayerAimMarkupState {
    // ---- Aim ----
    qel::Vector3 aimPoint;   // where the player aims, in the world
    uint32_t m_flags2 = 0;
    float aimFloats[10] = {-1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, 4.0f, 4.0f};
    int32_t aimWords[2] = {-1, -1};
    uint8_t aimBytes[3] = {1, 0, 0};
    // Set while the player aims two weapons at once (0: one aims).
    uint8_t dualAimBytes[2] = {};
    uint8_t m_actionByte = 0;
    float pendingAim = 0.0f;   // taken (and cleared) by the next aimed item use
    Instance* linkedInstancePtr = nullptr;
    MarkupItem* waterItem = nullptr;
    Instance* waterVolume = nullptr;
    // The level's default surface height at construction (its unit's water
    // reflection base height), then what the water update finds.
    float waterSurface = 0.0f;
    // The water probe's heights the depth conditions measure from: the
    // reference height the depth is taken against, the second height, and
    // its flag word (kWaterOutOfWater).
    static constexpr uint32_t kWaterOutOfWater = 0x400;
    float waterReferenceHeight = 0.0f;
    float waterSecondHeight = 0.0f;
    uint32_t waterFlags = 0;
    int32_t m_aimMode = 0;
    uint32_t m_markupMode = 0;
    float m_breath = 0.0f;
    // What the targeting computes and reads: the three aim timers, the copy
    // of the aim point, the aim distance, the instance the aim ray met, the
    // direct target and its timer (-1: none), the lock-on word, the co-op
    // lock mode byte and the forced-lock word.
    float aimTimers[3] = {-1.0f, -1.0f, 0.0f};
    qel::Vector3 aimPointCopy;
    float aimDistance = 0.0f;
    qel::Vector3 lastShotHit;   // where the last hitscan pellet of its weapon stopped
    qel::InstanceHandle aimedAtInstance;
    qel::InstanceHandle directTarget;
    float directTargetTimer = -1.0f;
    int32_t lockOnWord = 0;
    uint8_t lockModeByte = 0;
    int32_t forcedLockWord = 0;
    static constexpr uint32_t kFlagBeingRevived = 0x80;   // m_flags: a partner revives this player

    // ---- Markup: the jump targets, the attach state and the copy taken at
    // attach time. Items are pool items, never freed while the markup
    // manager lives; it forgets the references into a unit's records before
    // that unit's markup goes.
    MarkupAttachRecord m_jumpTarget, m_jumpTarget2;
    int32_t m_jumpTargetId = 0, m_jumpTarget2Id = 0;   // the descriptor each record's search uses
    float launchVelocityScale = 1.0f;   // how much of its own velocity a jump launched from it carries
    MarkupItem* m_support = nullptr;
    float supportPosition = 0.0f;
    // The item the support moves onto next (a snap along the support takes
    // it), and the support's frame there: its normal, its side and the
    // heading from the side to the normal's back.
    MarkupItem* pendingSupport = nullptr;
    float pendingSupportPosition = 0.0f;   // where along it the player goes on
    // The support the player last let go of and where along it.
    MarkupItem* previousSupport = nullptr;
    float previousSupportPosition = 0.0f;
    int32_t beamSide = 0;   // on a balance beam: 1 along its segment, 2 against it
    // The edge probe's rule (kept while not valid), whether markup holds the
    // player near, and the two markup timers.
    const EdgeRule* m_edgeRule = nullptr;
    uint8_t m_edgeRuleValid = 0;
    uint8_t m_markupHold = 0;
    // The rest of the edge pass's block (PLAYER_ProbeEdges): where the feet
    // stood without a push and the push itself, whether markup was gathered,
    // the largest approach, the reference point behind the edge and the edge
    // direction (both kept across frames), a word for the state control, the
    // wall of the best wall-side rule, the last contact normal, the ground
    // point of the last rule on a 0x2000 surface and the two gathered records.
    // m_edgeAltResponse makes the pass read a situation's third response.
    qel::Vector4 m_edgeAnchor, m_edgePush;
    uint8_t m_markupFound = 0;
    float m_edgeApproach = 0.0f;
    qel::Vector4 m_edgeReference, m_edgeNormal;
    uint32_t m_edgeRuleAux = 0;
    EdgeWallContact m_wallContact;
    qel::Vector4 m_contactNormal, m_ruleGroundPoint;
    GatheredMarkup m_gatheredMarkup[2];
    uint8_t m_edgeAltResponse = 0;
    PlayerMarkupTimer m_markupTimers[2];
    qel::Vector4 supportNormal, supportSide;
    float supportHeadingDifference = 0.0f;
    float hangOffset = 0.0f;   // how far below the item the player hangs
    qel::Vector4 attachPoint, segmentDirection, attachDirection;
    float m_attachSideOffset = 0.0f;
    qel::Vector4 attachOffset;
    qel::Vector4 attachVector;   // cleared by a segment attach
    // A point attach keeps the segment it lies on, that segment's first
    // point, the item's normal turned toward the player and the side (up x
    // that normal).
    int32_t attachSegment = 0;
    qel::Vector4 attachSegmentPoint, attachNormal, attachSide;
    // On a planar support the parameter along the quad frame's edge W (the
    // support position runs along edge U), and the hand offset in the
    // model's frame a sliding follow lays on the attach point.
    float supportOffset = 0.0f;
    qel::Vector4 handOffset;
    MarkupAttachRecord m_attachRecord;
};
