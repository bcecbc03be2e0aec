// The player's engagement helper: its sense's set-up and frame, the choice
// of the engagement candidate, the marker effect on it, the packet that tells
// the partner, and the interest instance the head looks at.
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <new>

#include "ai/sense.h"
#include "core/debug/trace.h"
#include "core/math/matrix.h"
#include "core/math/scalar.h"
#include "core/tracker/game_tracker.h"
#include "game/player/engage_interaction.h"
#include "game/player/player_components.h"
#include "game/player/player_manager.h"
#include "game/player/player_object_check.h"
#include "game/player/player_object_data.h"
#include "instance/messages/instance_message.h"
#include "instance/messages/instance_query.h"
#include "instance/record/instance.h"
#include "instance/record/instance_pool.h"
#include "net/network_manager.h"
#include "net/packet_kinds.h"
#include "net/packets.h"
#include "objects/family/network_identity.h"
#include "physics/body.h"
#include "physics/collision_ray.h"
#include "physics/geometry.h"

namespace {

constexpr float kPi = static_cast<float>(qel::kPi);
constexpr int32_t kKindInterest = 1;
constexpr int32_t kKindEngage = 3;
constexpr uint32_t kFlagsHidden = 0x80000200u;        // first flag word: hidden from pickup
// The bits of kFlagsHidden plus 0x20. The filters test for any of the bits, so a hidden object is
// not engageable either.
constexpr uint32_t kFlagsNotEngageable = 0x80000220u;
constexpr uint32_t kFlag2Interesting = 0x8000u;       // second flag word
constexpr uint8_t kModeKeepHeights = 0x30;
constexpr int32_t kQueryInterestMatrix = 11;
// Squared, so the point has to move more than 0.1 units to count as moved.
constexpr float kSamePointSquared = 0.01f;
constexpr float kStandProbe = 50.0f;
constexpr uint32_t kReleaseUnlist = 1;

qel::Vector3 V3(const qel::Vector4& v) { return qel::Vector3(v.x, v.y, v.z); }

// Gives the controller only if the asked bit is set. A null instance, no controller and a clear
// bit all return null, so callers need a single test.
InstanceNetworkController* Controller(const Instance* instance, uint32_t bit) {
    InstanceNetworkController* c = instance != nullptr ? INSTANCE_GetNetController(instance) : nullptr;
    return c != nullptr && (c->flags & bit) != 0 ? c : nullptr;
}

// The narrowing turns a section of -1, which Update uses for no object, into 255 in the packet.
// Without a network manager nothing is sent.
void BroadcastEngagePacket(const PlayerEngagement::EngagePacketFields& f) {
    NetworkManagerPC* net = GetNetworkManager();
    if (net == nullptr) return;
    net->BroadcastPacket(ObjectEngagePacket(static_cast<uint16_t>(f.owner), static_cast<uint16_t>(f.engaged),
                                            static_cast<uint8_t>(f.engagedSection), static_cast<uint16_t>(f.item),
                                            static_cast<uint8_t>(f.itemSection), static_cast<uint16_t>(f.index), f.point));
}

// Never null, since SetPacketSender puts the broadcast back when handed null; Update therefore
// calls it without a check.
PlayerEngagement::PacketSender g_packetSender = &BroadcastEngagePacket;

// The player an owner instance belongs to.
Player* PlayerOf(const Instance* owner) { return owner != nullptr ? INSTANCE_GetPlayer(owner) : nullptr; }

// The point the engageable bodies are measured from.
qel::Vector3 ReferencePoint(const Instance* owner) {
    // Uses the translation row of bone 1 once the matrices exist and the instance has more than
    // one bone; otherwise the instance's own position.
    if (owner->boneMatrices != nullptr && INSTANCE_GetBoneCount(owner) > 1)
        return qel::Vector3(owner->boneMatrices[1].m[3][0], owner->boneMatrices[1].m[3][1], owner->boneMatrices[1].m[3][2]);
    return owner->position;
}

void TraceEngagement(const PlayerEngagement& e) {
    if (!qel::TraceEnabled("engage") || e.instance == nullptr) return;
    const Player* player = PlayerOf(e.instance);
    Sense* sense = e.GetSense();
    const int32_t sensed = sense != nullptr ? sense->sensed.Count() : 0;
    char engaged[16] = "-";
    if (const Instance* i = e.record.engaged.Get()) std::snprintf(engaged, sizeof engaged, "%u", i->introUniqueID);
    char water[16] = "-";
    float surface = -16384000.0f;
    if (player != nullptr) {
        if (player->waterVolume != nullptr) std::snprintf(water, sizeof water, "%u", player->waterVolume->introUniqueID);
        surface = player->waterSurface;
    }
    const qel::Vector4& p = e.record.position;
    qel::TracePrint("engage", "pass %u player %d sensed %d engaged %s point %.2f %.2f %.2f water %s surface %.2f",
                    gMainLoopPass, PlayerManager::IndexOf(player), sensed, engaged, p.x, p.y, p.z, water, surface);
}

}  // namespace

// Empties the record alone. The copies that PlayerEngagement and the player hold are reset by
// ClearRecord, which calls this.
void PlayerEngagement::EngagementRecord::Clear() {
    engaged.Set(nullptr);
    item.Set(nullptr);
    body = nullptr;
    geometry = nullptr;
    point = nullptr;
    pointIndex = 0;
    counter = 0;
    position = contactPoint = contactNormal = target = qel::Vector4();
    // Identity rather than zero, so that both remain valid rotations while nothing is engaged.
    facing = secondFacing = qel::kQuatIdentity;
    distance = 0.0f;
}

void PlayerEngagement::SetPacketSender(PacketSender sender) { g_packetSender = sender != nullptr ? sender : &BroadcastEngagePacket; }

PlayerEngagement::PlayerEngagement(Instance* owner, const PlayerObjectData* objectData) : instance(owner), data(objectData) {
    record.Clear();
    // The allocation may fail without an exception. m_sense then stays null for the object's whole
    // life, which is why the methods below test it before use.
    m_sense = new (std::nothrow) Sense();
    if (m_sense == nullptr) return;
    m_sense->owner.Set(owner);
    // Without object data the sense has no stimuli from here, but its callbacks are still
    // installed.
    if (data != nullptr) {
        const PlayerStimulusDefinition* defs = data->body.stimuli.Get();
        for (uint32_t i = 0; defs != nullptr && i < data->body.stimulusCount; ++i)
            m_sense->AddStimulus(defs[i].kind, 0.0f, 1, 0.0f, &defs[i]);
        m_sense->ownRange = data->senseRange;
        m_sense->senseBone = data->senseBone;
    }
    // The stimuli start disabled: the state control's properties switch them on.
    for (int32_t i = 0; i < m_sense->StimulusCount(); ++i) m_sense->GetStimulus(i).active = 0;
    // The sense calls back into the static functions below, which receive instances and not this
    // object. Both kinds get a filter and a point getter; only the engage kind also gets the
    // always-inside and sight-ray tests.
    m_sense->SetFilter(kKindInterest, &FilterInterest);
    m_sense->SetPointGetter(kKindInterest, &GetInterestPoint);
    m_sense->SetFilter(kKindEngage, &FilterEngageable);
    m_sense->SetPointGetter(kKindEngage, &GetEngagementPoints);
    m_sense->SetAlwaysInsideTest(kKindEngage, &HasAlwaysSensedPoint);
    m_sense->SetSightRayTest(kKindEngage, &NeedsSightRay);
}

PlayerEngagement::~PlayerEngagement() {
    for (qel::InstanceHandle& h : handles) h = qel::InstanceHandle{};
    // The constructor allocated the sense and this object owns it.
    delete m_sense;
}

// Resets the record together with everything SetEngaged copies out of it, including the player's
// engagedObject. Clearing only the record would leave the use actions reading an old choice.
void PlayerEngagement::ClearRecord() {
    record.Clear();
    gripVector = worldPoint = qel::Vector4();
    orientation = secondOrientation = qel::kQuatIdentity;
    engagedBody = nullptr;
    recordKind = 0;
    markerId = -1;
    if (Player* player = PlayerOf(instance)) player->engagedObject = nullptr;
}

void PlayerEngagement::UpdateStimulusTransforms() {
    if (m_sense != nullptr) m_sense->UpdateStimulusTransforms();
}

void PlayerEngagement::ExpireStimuli() {
    if (m_sense != nullptr) m_sense->ExpireSensed(gGT.gameTimeMs);
}

void PlayerEngagement::UpdateVisibility() {
    if (m_sense != nullptr) m_sense->UpdateVisibility();
}

// ---- The sense callbacks ----

bool PlayerEngagement::FilterEngageable(Instance* owner, Instance* other) {
    // A null instance, a flagged one or one without engagement points is refused before the
    // player's state matters.
    if (other == nullptr || (other->flags & kFlagsNotEngageable) != 0) return false;
    const EngagementPointList list = ENGAGE_GetPointList(other);
    if (list.count == 0) return false;
    const Player* player = PlayerOf(owner);
    // With something in hand only objects offering a point of kind 3, 5 or 7 pass, and they pass
    // without the reach test below.
    if (player != nullptr && player->held.Get() != nullptr) {
        for (uint32_t i = 0; i < list.count; ++i)
            if (list.points[i].kind == 3 || list.points[i].kind == 5 || list.points[i].kind == 7) return true;
        return false;
    }
    // Only objects with a rigid body are limited by distance. With a reach of 100, a body offset
    // by 60, 80 and 0 gives 3600 + 6400 = 10000 and just passes. An owner without object data has
    // a reach of 0.
    if (other->rigidBody != nullptr && owner != nullptr) {
        const float reach = PLAYER_GetObjectData(owner) != nullptr ? PLAYER_GetObjectData(owner)->engageReach : 0.0f;
        const qel::Vector3 at = static_cast<const Body*>(other->rigidBody)->GetPosition();
        const qel::Vector3 ref = ReferencePoint(owner);
        const float dx = at.x - ref.x, dy = at.y - ref.y, dz = at.z - ref.z;
        return dx * dx + dy * dy + dz * dz <= reach * reach;
    }
    return true;
}

// The object in the player's hand is refused even if it is flagged as interesting.
bool PlayerEngagement::FilterInterest(Instance* owner, Instance* other) {
    if (other == nullptr || (other->flags & kFlagsHidden) != 0) return false;
    const Player* player = PlayerOf(owner);
    if (player != nullptr && player->held.Get() == other) return false;
    return (other->flags2 & kFlag2Interesting) != 0;
}

// Writes at most capacity world points and returns how many; entries of out past that number are
// left as they were.
int32_t PlayerEngagement::GetEngagementPoints(Instance* other, int32_t capacity, qel::Vector3* out) {
    if (other == nullptr || out == nullptr || capacity <= 0 || (other->flags & kFlagsHidden) != 0) return 0;
    const EngagementPointList list = ENGAGE_GetPointList(other);
    const int32_t n = static_cast<int32_t>(list.count) < capacity ? static_cast<int32_t>(list.count) : capacity;
    for (int32_t i = 0; i < n; ++i) {
        qel::Matrix4 frame;
        ENGAGE_PointFrame(other, list.points[i].marker, frame);
        // The centre is stored relative to the point's marker, so it is scaled to world units
        // first and then carried through the marker's frame.
        qel::Matrix4TransformPoint(out[i], frame, V3(ENGAGE_ScaleToWorld(list.points[i].centre)));
    }
    return n;
}

int32_t PlayerEngagement::GetInterestPoint(Instance* other, int32_t capacity, qel::Vector3* out) {
    if (other == nullptr || out == nullptr || capacity <= 0 || (other->flags & kFlagsHidden) != 0 ||
        (other->flags2 & kFlag2Interesting) == 0)
        return 0;
    // The query's answer is the address of a matrix passed as an integer; 0 means that the object
    // offers no interest point.
    const auto* m = reinterpret_cast<const qel::Matrix4*>(INSTANCE_Query(other, kQueryInterestMatrix));
    if (m == nullptr) return 0;
    out[0] = qel::Vector3(m->m[3][0], m->m[3][1], m->m[3][2]);
    return 1;
}

// One such point is enough for the whole object.
bool PlayerEngagement::HasAlwaysSensedPoint(Instance* other) {
    const EngagementPointList list = ENGAGE_GetPointList(other);
    for (uint32_t i = 0; i < list.count; ++i)
        if (list.points[i].alwaysSensed != 0) return true;
    return false;
}

// One point with noRay set exempts the whole object from the ray, including its other points. An
// object that answers the points query with 0 needs no ray either.
bool PlayerEngagement::NeedsSightRay(Instance* other) {
    if (other == nullptr || INSTANCE_Query(other, kQueryEngagementPoints) == 0) return false;
    const EngagementPointList list = ENGAGE_GetPointList(other);
    for (uint32_t i = 0; i < list.count; ++i)
        if (list.points[i].noRay != 0) return false;
    return true;
}

// Keeps the player from engaging the object underfoot. Points of kind 5 and 8 are exempt and may
// be engaged while standing on their object.
bool PlayerEngagement::IsStandingOn(Instance* player, const Instance* candidate, const EngagementPointRecord* point) {
    if (candidate == nullptr || player == nullptr || point == nullptr || point->kind == 5 || point->kind == 8) return false;
    const qel::Vector3 p = player->position;
    CollisionHit hit;
    // A vertical ray from 50 units above the player's position to 50 below, so it finds the floor
    // even if the position lies slightly inside or above it.
    if (!CollisionRayCast(kEngageRayFlags, qel::Vector3(p.x, p.y, p.z + kStandProbe),
                          qel::Vector3(p.x, p.y, p.z - kStandProbe), hit, player))
        return false;
    // Only a hit on collision geometry can be traced back to an instance; any other hit counts as
    // not standing on the candidate.
    if (hit.kind != CollisionHit::kGeometry || hit.geometry == nullptr) return false;
    const auto* owner = static_cast<const GeometryOwner*>(hit.geometry->GetOwnerData());
    return owner != nullptr && owner->owner == candidate;
}

// ---- The candidate ----

PlayerEngagement::ProbeHeights PlayerEngagement::GetProbeHeights() {
    ProbeHeights h;
    if (m_sense == nullptr) return h;
    const Sense::StimulusArray& touch = m_sense->GetStimuliOfKind(kKindEngage);
    // Each active stimulus with a definition overwrites the values of the one before, so the last
    // one in the array decides. If there is none, the defaults of ProbeHeights are returned.
    for (const Sense::Stimulus& s : touch) {
        const StimulusDefinition* def = s.Definition();
        if (s.active == 0 || def == nullptr) continue;
        h.start = def->offset[2] * kEngageScale;
        if (def->shape == kStimulusShapeBox) {
            // A box is probed at its start, its middle and its top: with a scaled height of 100
            // the step is 50 and the probes lie 0, 50 and 100 above the start. Other shapes get a
            // single probe.
            h.step = def->height * kEngageScale * 0.5f;
            h.count = 3;
        } else {
            h.step = 0.0f;
            h.count = 1;
        }
    }
    return h;
}

// The lower score wins: distance and angle off the facing direction each add up to 1 before the
// weight. With a weight of 1, a candidate 50 away and 90 degrees off scores 0.25 + 0.5 = 0.75 and
// beats one 100 away straight ahead, which scores 1 + 0. On a tie the current best b stays.
bool PlayerEngagement::IsBetterCandidate(const Instance* c, const qel::Vector4& cp, const Instance* b,
                                         const qel::Vector4& bp) const {
    if (c == nullptr) return false;
    if (b == nullptr) return true;
    if (instance == nullptr) return false;
    const Player* player = PlayerOf(instance);
    const bool keepHeights = player != nullptr && (player->EngagementModeByte() & kModeKeepHeights) != 0;
    const qel::Vector3 o = instance->position;
    float a[2], d2[2];
    const qel::Vector4* points[2] = {&cp, &bp};
    for (int32_t i = 0; i < 2; ++i) {
        qel::Vector3 v(points[i]->x - o.x, points[i]->y - o.y, keepHeights ? points[i]->z - o.z : 0.0f);
        a[i] = std::fabs(qel::AngleDifference(instance->rotation.z, qel::Vector3ToYaw(v)));
        d2[i] = v.x * v.x + v.y * v.y;
    }
    // Squared distances are taken relative to the farther of the two, so a score means something
    // only within this one comparison and must not be kept or compared with another call's.
    const float m = d2[0] > d2[1] ? d2[0] : d2[1];
    const float w = data != nullptr ? data->engageScoreWeight : 1.0f;
    float score[2];
    for (int32_t i = 0; i < 2; ++i) {
        // Both points on the owner's spot: the distance terms count nothing.
        const float rel = m > 0.0f ? d2[i] / m : 0.0f;
        score[i] = w * (qel::FloatClamp(rel, 0.0f, 1.0f) + qel::FloatClamp(a[i] / kPi, 0.0f, 1.0f));
    }
    return score[0] < score[1];
}

// The point arrives by reference and ClearRecord runs first, so a caller must not pass
// record.position itself: it would be zeroed before being read. Update passes a local copy. After
// a null candidate or a failed test the record is empty, not the previous one.
void PlayerEngagement::SetEngaged(Instance* engaged, const qel::Vector4& point, const EngagementPointRecord* pointRecord,
                                  int32_t pointIndex, Instance* item) {
    ClearRecord();
    if (engaged == nullptr || pointRecord == nullptr) return;
    record.engaged.Set(engaged);
    record.position = point;
    record.point = pointRecord;
    record.pointIndex = pointIndex;
    record.item.Set(item);
    record.counter = 0;
    // The upward normal is the starting value handed to ENGAGE_FindContact and used for the
    // approach.
    qel::Vector3 contact(point.x, point.y, point.z), normal(0.0f, 0.0f, 1.0f);
    record.geometry = ENGAGE_FindContact(engaged, contact, instance, *pointRecord, normal);
    record.body = ENGAGE_BodyOfGeometry(record.geometry);
    if (record.geometry == nullptr) {
        // Kinds 1 and 2 need real geometry to take hold of; the other kinds carry on from the
        // point alone.
        if (pointRecord->kind == 1 || pointRecord->kind == 2) {
            ClearRecord();
            return;
        }
        // Goes back to the point itself, whatever the failed search left in contact.
        contact = qel::Vector3(point.x, point.y, point.z);
    }
    const Player* player = PlayerOf(instance);
    // Has to come before the clearance test, which is handed the same record, and before the
    // copies below, which take the contact point and the facings from it.
    ENGAGE_ComputeApproach(contact, engaged, player, record, normal);
    if (!ENGAGE_ClearanceTest(player, *pointRecord, engaged, record)) {
        ClearRecord();
        return;
    }
    // The use actions read the choice through these.
    worldPoint = point;
    // From here on nothing can fail, so these copies and the player's engagedObject never describe
    // a rejected candidate.
    gripVector = record.contactPoint;
    orientation = record.facing;
    secondOrientation = record.secondFacing;
    engagedBody = record.body;
    recordKind = static_cast<int32_t>(pointRecord->kind);
    markerId = pointRecord->marker;
    // The object the use and push-pull activities operate: the chosen
    // candidate, held while the engagement is frozen (a link instance set).
    if (Player* owner = PlayerOf(instance)) owner->engagedObject = engaged;
}

void PlayerEngagement::Update() {
    if (instance == nullptr || m_sense == nullptr) return;
    // A remotely controlled player, or one with a link instance set, keeps the current record
    // untouched: no new choice is made and no packet is sent.
    if (Controller(instance, InstanceNetworkController::kStateRemoteControlled) != nullptr || linkInstance.Get() != nullptr) {
        TraceEngagement(*this);
        return;
    }
    // The previous choice and its point must be read before ClearRecord wipes them; the change
    // test at the end depends on both.
    Instance* previous = record.engaged.Get();
    const qel::Vector4 q = record.position;
    ClearRecord();
    Instance* best = nullptr;
    // Starting from the old point makes the distance moved 0 when no candidate is found.
    qel::Vector4 bestPoint = q;
    const EngagementPointRecord* bestRecord = nullptr;
    Instance* bestItem = nullptr;
    int32_t bestIndex = 0;
    const ProbeHeights heights = GetProbeHeights();
    const Player* player = PlayerOf(instance);
    const qel::DynArray<Sense::SensedEntry>& entries = m_sense->GetSensedOfKind(kKindEngage);
    for (int32_t e = 0; e < entries.Count(); ++e) {
        Instance* d = entries[e].instance.Get();
        if (d == nullptr) continue;
        const EngagementPointList list = ENGAGE_GetPointList(d);
        if (list.count == 0) continue;
        for (uint32_t i = 0; i < list.count; ++i) {
            const EngagementPointRecord& p = list.points[i];
            if (p.kind == 0) continue;
            qel::Matrix4 frame, inverse;
            ENGAGE_PointFrame(d, p.marker, frame);
            // The inverse brings the probe into the marker's space, where ENGAGE_TestInteraction
            // judges it. One inverse serves all the probe heights.
            qel::Matrix4InvertRigid(inverse, frame);
            Instance* item = nullptr;
            bool accepted = false;
            // The heights are tried from the start upwards and the first accepted one ends the
            // search.
            for (int32_t k = 0; k < heights.count && !accepted; ++k) {
                const qel::Vector3 probe(instance->position.x, instance->position.y,
                                         instance->position.z + heights.start + static_cast<float>(k) * heights.step);
                qel::Vector3 local;
                qel::Matrix4TransformPoint(local, inverse, probe);
                // The ray cast in IsStandingOn runs only for a probe that has already passed the
                // interaction test.
                accepted = ENGAGE_TestInteraction(p, player, local, &item) && !IsStandingOn(instance, d, &p);
            }
            if (!accepted) continue;
            // The candidate's position is the origin of the marker's frame, not the point's scaled
            // centre that the sense is given.
            const qel::Vector4 at(frame.m[3][0], frame.m[3][1], frame.m[3][2], 0.0f);
            if (IsBetterCandidate(d, at, best, bestPoint)) {
                best = d;
                bestPoint = at;
                bestRecord = &p;
                bestItem = item;
                bestIndex = static_cast<int16_t>(i);
            }
            // Only the first accepted point of an object competes with the other objects, so the
            // order of its point list is a priority order.
            break;
        }
        // A repeated call begins with ClearRecord, so nothing from an earlier best is mixed into
        // the record.
        if (best != nullptr) SetEngaged(best, bestPoint, bestRecord, bestIndex, bestItem);
    }
    TraceEngagement(*this);
    const float dx = bestPoint.x - q.x, dy = bestPoint.y - q.y, dz = bestPoint.z - q.z;
    // The partner is told only of a change. The same object with its point moved by 0.05 gives
    // 0.0025 and stays quiet; moved by 0.2 it gives 0.04 and a packet goes out.
    if (best == previous && dx * dx + dy * dy + dz * dz <= kSamePointSquared) return;
    if (best == nullptr && previous == nullptr) return;
    // Only the machine that controls this player locally announces the choice.
    if (Controller(instance, InstanceNetworkController::kStateLocallyControlled) == nullptr) return;
    EngagePacketFields f{};
    f.owner = INSTANCE_GetNetworkIdentity(instance).id;
    const NetworkIdentity engagedId = INSTANCE_GetNetworkIdentity(best);
    const NetworkIdentity itemId = INSTANCE_GetNetworkIdentity(bestItem);
    // Losing the candidate is announced too: engaged and index are 0, the section is -1 and the
    // point is the last one known.
    f.engaged = best != nullptr ? engagedId.id : 0;
    f.engagedSection = best != nullptr ? engagedId.subPart : -1;
    f.item = bestItem != nullptr ? itemId.id : 0;
    f.itemSection = bestItem != nullptr ? itemId.subPart : -1;
    f.index = best != nullptr ? bestIndex : 0;
    f.point = best != nullptr ? V3(bestPoint) : V3(q);
    ++packetsSent;
    g_packetSender(f);
}

void PlayerEngagement::UpdateMarkerEffect() {
    Instance* e = record.engaged.Get();
    // No marker is shown without an engaged object, or on the one the player is already linked to.
    if (e == nullptr || e == linkInstance.Get()) {
        if (markerEffect.Get() != nullptr) markerEffect.Release(kReleaseUnlist != 0);
        return;
    }
    const EngagementPointRecord* p = record.point;
    if (p == nullptr || p->effectObject == 0) return;
    qel::Vector3 offset(p->effectOffset[0] * kEngageScale, p->effectOffset[1] * kEngageScale, p->effectOffset[2] * kEngageScale);
    // A local offset turns with the object; otherwise it is applied along the world axes, so that
    // for instance an upward offset stays upward when the object is tilted.
    if (p->effectLocal != 0) {
        qel::Matrix4 world;
        qel::Matrix4BuildRotationZYX(world, e->rotation);
        qel::Vector3 turned;
        qel::Matrix4TransformVector(turned, world, offset);
        offset = turned;
    }
    const qel::Vector3 place(record.position.x + offset.x, record.position.y + offset.y, record.position.z + offset.z);
    // An effect attached to another object is released and this call ends, so its replacement is
    // spawned by a later call. One that is still on this object, or has no parent, is only moved.
    if (Instance* m = markerEffect.Get()) {
        if (m->attachment.parentInstance != nullptr && m->attachment.parentInstance != e)
            markerEffect.Release(kReleaseUnlist != 0);
        else
            m->position = place;
        return;
    }
    EffectSpawnArgs args;
    args.objectId = p->effectObject;
    args.position = place;
    args.attach = e;
    args.marker = -1;
    args.delay = 0.0f;
    args.owner = instance;
    markerEffect.Spawn(args);
}

void PlayerEngagement::PickInterest() {
    // Cleared first, so each early return leaves the head with nothing to look at.
    interest.Set(nullptr);
    if (m_sense == nullptr || !m_sense->SlotEnabled(kKindInterest) || instance == nullptr) return;
    Instance* engaged = record.engaged.Get();
    // The engaged object takes precedence over nearer ones, and it need not be in the sensed list.
    if (engaged != nullptr && FilterInterest(instance, engaged)) {
        interest.Set(engaged);
        return;
    }
    float best = FLT_MAX;
    const qel::DynArray<Sense::SensedEntry>& entries = m_sense->GetSensedOfKind(kKindInterest);
    for (int32_t i = 0; i < entries.Count(); ++i) {
        Instance* x = entries[i].instance.Get();
        if (x == nullptr) continue;
        // Reached only when the engaged object failed the filter above; being in the sensed list
        // is enough for it to win here.
        if (x == engaged) {
            interest.Set(x);
            return;
        }
        // Nearness is horizontal, so height differences do not count. Offsets of 3 and 4 give 25,
        // and an equal distance later in the list does not replace the earlier one.
        const float dx = x->position.x - instance->position.x, dy = x->position.y - instance->position.y;
        const float d2 = dx * dx + dy * dy;
        if (d2 < best) {
            best = d2;
            interest.Set(x);
        }
    }
}

// Reads the helper's heldObject, which is a different handle from the player's held that the
// filters above test. A player without a helper carries nothing.
Instance* Player::GetCarriedObject() const { return m_engagement != nullptr ? m_engagement->heldObject.Get() : nullptr; }
