/*
 * Hands out melee positions around one owner to the enemies that ask for them: directions are
 * sectors, distances are rings. Enemies enter through RequestPosition; Update turns their list
 * into a sorted queue at each rebuild, works out which sectors are blocked or unreachable, and
 * lets ProcessQueue serve the queue from its head. Claims live in sectorOwners and the ringMasks
 * bits, the outcome in the enemy's MeleePositionRecord. Hooks from GetEnemyMeleeServices replace
 * the built-in choices where they are set. The order inside Update matters, because a rebuild
 * wipes masks that the refresh must fill before anyone is served.
 */
#include "game/player/combat_slots.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "ai/target_slot_manager.h"
#include "game/player/player_manager.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_query.h"

namespace {

constexpr float kTwoPi = 6.28318530717959f;
constexpr float kCosQuarterTurnHalf = 0.70710678f;   // cos(pi/4): a probe direction's cone

qel::Vector3 Horizontal(const qel::Vector3& a, const qel::Vector3& b) {
    return qel::Vector3(b.x - a.x, b.y - a.y, 0.0f);
}

float Length(const qel::Vector3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// Radius answered by query 333 (four floats, the radius second); 0 without an answer.
float QueryRadius(const Instance* instance) {
    if (instance == nullptr) return 0.0f;
    float record[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // The query gets the address of `record` as an integer and answers by writing into it, so the
    // array must hold all four floats. A radius that is negative or not finite counts as 0.
    if (INSTANCE_QueryWithData(const_cast<Instance*>(instance), kQueryAttachRadius,
                               reinterpret_cast<uintptr_t>(record)) == 0)
        return 0.0f;
    return std::isfinite(record[1]) && record[1] > 0.0f ? record[1] : 0.0f;
}

MeleePositionRecord* RecordOf(Instance* enemy) {
    const EnemyMeleeServices& s = GetEnemyMeleeServices();
    if (enemy == nullptr || s.positionRecord == nullptr) return nullptr;
    return s.positionRecord(enemy);
}

// Requests are served nearest ring first, then by slot choice; equal ones
// keep the order in which the enemies asked.
bool RequestBefore(const CombatSlots::Request& a, const CombatSlots::Request& b) {
    if (a.ring != b.ring) return a.ring < b.ring;
    return a.slot < b.slot;
}

}  // namespace

CombatSlots::CombatSlots(Instance* ownerInstance) {
    owner.Set(ownerInstance);
    // Stamps of zero lie in the past: the first update rebuilds and refreshes.
}

int32_t CombatSlots::SectorOfAngle(float angle) {
    if (!std::isfinite(angle)) return 0;
    // Rounding to the nearest sector centres sector 0 on angle 0: an angle of -0.4 sectors gives
    // 0, one of -0.6 gives -1, which wraps to the last sector. The fmod keeps huge angles within
    // the range of the cast.
    const float turns = std::fmod(angle, kTwoPi);
    const int32_t s = static_cast<int32_t>(std::floor(turns / kSectorAngle + 0.5f));
    return ((s % kSectors) + kSectors) % kSectors;
}

void CombatSlots::BlockSectors(uint32_t& mask, int32_t sector, int32_t width) {
    if (width <= 0) return;
    width = std::min(width, kSectors);
    sector = ((sector % kSectors) + kSectors) % kSectors;
    // An even width leans to the lower side: around sector 5 a width of 3 covers 4 to 6 and a
    // width of 4 covers 3 to 6. Sectors are bits of a 32-bit mask, so kSectors may not exceed 32.
    for (int32_t i = sector - width / 2; i <= sector + (width - 1) / 2; ++i) {
        const int32_t s = ((i % kSectors) + kSectors) % kSectors;
        mask |= 1u << s;
    }
}

float CombatSlots::RingDistance(int32_t ring) const {
    const CombatSlotTuning* t = FindRingTuning(ring);
    if (t != nullptr && std::isfinite(t->distance) && t->distance > 0.0f) return t->distance;
    return kDefaultRingDistance + kDefaultRingStep * static_cast<float>(std::max(ring, 0));
}

const CombatSlotTuning* CombatSlots::FindRingTuning(int32_t ring) const {
    for (int32_t i = 0; i < m_tuningCount; ++i)
        if (m_tuning[i].ring == ring) return &m_tuning[i];
    return nullptr;
}

const CombatSlots::Attacker* CombatSlots::FindOwner(const void* key) const {
    for (const Attacker& a : attackers)
        if (a.key == key) return &a;
    return nullptr;
}

void CombatSlots::RequestPosition(Instance* enemy) {
    // An enemy is listed once until the next rebuild clears the list. The key serves for
    // comparing, while RebuildRequests reaches the enemy through the handle, which can come back
    // null.
    if (enemy == nullptr || FindOwner(enemy) != nullptr) return;
    Attacker a;
    a.handle.Set(enemy);
    a.key = enemy;
    attackers.Append(a);
}

float CombatSlots::OwnerRadius() const { return QueryRadius(owner.Get()); }

int32_t CombatSlots::SectorsForRadius(const Instance* instance, float extra) const {
    float radius = -1.0f;
    const EnemyMeleeServices& s = GetEnemyMeleeServices();
    if (instance != nullptr && s.navigationRadius != nullptr) radius = s.navigationRadius(instance);
    // Written as a negation so that a NaN from the hook falls back to the query too, like the -1
    // left by an unset hook.
    if (!(radius >= 0.0f)) radius = QueryRadius(instance);
    float r = radius + (std::isfinite(extra) ? extra : 0.0f);
    if (!(r > 0.0f)) return 1;
    // The width is measured at the default ring distance, not the tuned one: r equal to
    // kDefaultRingDistance spans a quarter turn. A sector covered in part counts in full.
    const float arc = 2.0f * std::atan(r / kDefaultRingDistance);
    const int32_t n = static_cast<int32_t>(std::ceil(arc / kSectorAngle));
    return std::clamp(n, 1, kSectors);
}

bool CombatSlots::MarkSectors(int32_t first, int32_t count, const Instance* attacker, int32_t ring) {
    if (ring < 0 || ring >= kRings || count < 1 || count > kSectors) return false;
    // Checks the whole run before writing, so a refusal leaves no half-made claim. Sectors the
    // same attacker already holds are accepted. The run may wrap: from the last sector a count of
    // 2 takes that one and sector 0. Blocked or unreachable sectors are not tested here; that is
    // the caller's part.
    for (int32_t i = 0; i < count; ++i) {
        const int32_t s = (((first + i) % kSectors) + kSectors) % kSectors;
        const void* holder = sectorOwners[ring][s];
        if (holder != nullptr && holder != attacker) return false;
    }
    for (int32_t i = 0; i < count; ++i) {
        const int32_t s = (((first + i) % kSectors) + kSectors) % kSectors;
        sectorOwners[ring][s] = attacker;
        ringMasks[ring] |= 1u << s;
    }
    return true;
}

float CombatSlots::EvaluateSlot(const CombatSlotTuning*, const void*, const qel::Vector3& from,
                                const qel::Vector3& to, qel::Vector3& out, int32_t) const {
    out = from;
    if (from.x == to.x && from.y == to.y && from.z == to.z) return 0.0f;
    const EnemyMeleeServices& s = GetEnemyMeleeServices();
    if (s.navigationReach != nullptr) {
        const float reach = s.navigationReach(from, to, out);
        return std::isfinite(reach) && reach > 0.0f ? reach : 0.0f;
    }
    out = to;
    return Length(qel::Vector3(to.x - from.x, to.y - from.y, to.z - from.z));
}

bool CombatSlots::TakeFreeSector(Instance* enemy, MeleePositionRecord& record) {
    const int32_t ring = record.ring;
    if (ring < 0 || ring >= kRings) return false;
    // Searches upward from the wanted slot and wraps: with 5 wanted and 5 and 6 used it takes 7.
    const uint32_t used = ringMasks[ring] | blocked;
    const int32_t start = record.slot >= 0 && record.slot < kSectors ? record.slot : 0;
    for (int32_t i = 0; i < kSectors; ++i) {
        const int32_t s = (start + i) % kSectors;
        if ((used & (1u << s)) != 0) continue;
        if (!MarkSectors(s, 1, enemy, ring)) continue;
        record.slot = s;
        return true;
    }
    return false;
}

void CombatSlots::RebuildRequests() {
    ++rebuilds;
    const EnemyMeleeServices& s = GetEnemyMeleeServices();
    Instance* player = owner.Get();
    const GameTime now = GetCurrentGameTime();
    for (const Attacker& a : attackers) {
        Instance* enemy = a.handle.Get();
        MeleePositionRecord* record = RecordOf(enemy);
        if (record == nullptr) continue;
        const bool mayFight = s.mayFight == nullptr || s.mayFight(enemy);
        const bool validTarget = player != nullptr && (s.isValidMeleeTarget == nullptr || s.isValidMeleeTarget(enemy, player));
        if (!mayFight || !validTarget) {
            // A refused enemy gets no request, and the list is cleared below, so it has to ask
            // again.
            record->Reset(kMeleePositionNew);
            continue;
        }
        Request r;
        r.attacker = a.handle;
        r.target.Set(player);
        // Ring, slot and flags are copied before the record is reset, so the request keeps what
        // the enemy wanted whatever the reset does to the record.
        r.ring = record->ring;
        r.slot = record->slot;
        r.flags[0] = record->flags[0];
        r.flags[1] = record->flags[1];
        record->Reset(kMeleePositionWaiting);
        r.state = record->state;
        // With a cooldown above 0 at most one request per rebuild takes the delay flag, since the
        // timer then lies ahead of `now`; with a cooldown of 0 each request takes it.
        if (!now.Less(cooldownTimer)) {
            r.flags[0] |= kRequestDelay;
            cooldownTimer = now;
            cooldownTimer.Add(cooldown);
        }
        queue.Append(r);
    }
    // Requests still unserved from earlier updates are in the queue as well and are sorted in with
    // the new ones.
    std::stable_sort(queue.begin(), queue.end(), RequestBefore);
    // Drops the claims of placed enemies together with the unreachable bits. MarkSectors and
    // RefreshSlotMap just add bits, so without this step a sector once taken would stay taken.
    for (int32_t ring = 0; ring < kRings; ++ring) {
        ringMasks[ring] = 0;
        for (int32_t i = 0; i < kSectors; ++i) sectorOwners[ring][i] = nullptr;
    }
    attackers.Clear();
}

void CombatSlots::UpdateBlockedSectors() {
    blocked = 0;
    const Instance* self = owner.Get();
    if (self == nullptr) return;
    const int32_t count = PlayerManager::GetPlayerCount();
    for (int32_t i = 0; i < count; ++i) {
        Player* other = PlayerManager::GetPlayer(i);
        const Instance* inst = other != nullptr ? other->m_instance : nullptr;
        if (inst == nullptr || inst == self) continue;
        const qel::Vector3 d = Horizontal(self->position, inst->position);
        const float dz = inst->position.z - self->position.z;
        if (d.x * d.x + d.y * d.y + dz * dz >= kBlockDistanceSq) continue;
        const float angle = std::atan2(d.y, d.x);   // may be negative: SectorOfAngle wraps it
        BlockSectors(blocked, SectorOfAngle(angle), SectorsForRadius(inst, 0.0f));
    }
}

void CombatSlots::RefreshSlotMap() {
    const Instance* self = owner.Get();
    if (self == nullptr) return;
    const EnemyMeleeServices& s = GetEnemyMeleeServices();
    const qel::Vector3 origin = self->position;
    const float probeDistance = RingDistance(kRings - 1);
    nearestDirection = -1;
    nearestDistance = 0.0f;
    for (int32_t k = 0; k < kProbeDirections; ++k) {
        Direction& dir = directions[k];
        dir.marked = 1;
        const float a = static_cast<float>(k) * (kTwoPi / kProbeDirections);
        const qel::Vector3 to(origin.x + std::cos(a) * probeDistance, origin.y + std::sin(a) * probeDistance, origin.z);
        dir.distance = EvaluateSlot(nullptr, nullptr, origin, to, dir.nearestPoint, kRings - 1);
        // Standing room is tested at the point actually reached, not at the probe's goal.
        // nearestDirection stays -1 when no direction is free.
        dir.free = (s.canStand == nullptr || s.canStand(dir.nearestPoint)) ? 1 : 0;
        if (dir.free != 0 && (nearestDirection < 0 || dir.distance < nearestDistance)) {
            nearestDirection = k;
            nearestDistance = dir.distance;
        }
    }
    const float radius = OwnerRadius();
    for (int32_t ring = 0; ring < kRings; ++ring) {
        const CombatSlotTuning* tuning = FindRingTuning(ring);
        const float distance = RingDistance(ring);
        const float margin = tuning != nullptr && std::isfinite(tuning->margin) ? tuning->margin : kDefaultMargin;
        for (int32_t sector = 0; sector < kSectors; ++sector) {
            const float a = static_cast<float>(sector) * kSectorAngle;
            const qel::Vector3 unit(std::cos(a), std::sin(a), 0.0f);
            const qel::Vector3 to(origin.x + unit.x * distance, origin.y + unit.y * distance, origin.z);
            qel::Vector3 reached;
            const float reach = EvaluateSlot(tuning, nullptr, origin, to, reached, ring);
            // The probe direction nearest the slot's own: its cone and its floor decide.
            const int32_t k = ((sector + 2) / 4) % kProbeDirections;
            // The index above counts four sectors to a probe direction: sectors 2 to 5 use
            // direction 1.
            const float pa = static_cast<float>(k) * (kTwoPi / kProbeDirections);
            const float cosToProbe = unit.x * std::cos(pa) + unit.y * std::sin(pa);
            // The way has to reach past the owner's radius plus the margin, not as far as the
            // slot: 0.5 and 0.2 ask for 0.7. The small tolerance lets a direction at exactly 45
            // degrees pass despite rounding.
            const bool free = reach >= radius + margin && cosToProbe >= kCosQuarterTurnHalf - 1e-6f &&
                              directions[k].free != 0;
            if (!free) ringMasks[ring] |= 1u << sector;
        }
    }
}

void CombatSlots::ProcessQueue() {
    const EnemyMeleeServices& s = GetEnemyMeleeServices();
    while (!queue.IsEmpty()) {
        Request& r = queue[0];
        Instance* enemy = r.attacker.Get();
        MeleePositionRecord* record = RecordOf(enemy);
        if (record == nullptr) {
            // A request without a record is dropped, or it would hold up those behind it. `r`
            // refers into the queue and must not be used after an Erase.
            queue.Erase(queue.begin());
            continue;
        }
        switch (record->state) {
        case kMeleePositionNew:
            record->Reset(kMeleePositionNew);
            break;
        case kMeleePositionWaiting: {
            const bool served = s.trySlotChoice != nullptr ? s.trySlotChoice(enemy, *record, *this)
                                                           : TakeFreeSector(enemy, *record);
            if (!served) return;   // the first request waits; the rest wait behind it
            record->state = kMeleePositionPlaced;
            ++granted;
            break;
        }
        // An enemy placed through an earlier request can have another one in the queue; that one
        // is dropped without a second claim.
        case kMeleePositionPlaced:
            break;
        default:
            std::snprintf(lastDiagnostic, sizeof lastDiagnostic, "unhandled melee position state %d in queue",
                          record->state);
            break;
        }
        queue.Erase(queue.begin());
    }
}

void CombatSlots::Finish() { ++m_waitingFrames; }

void CombatSlots::Update() {
    const GameTime now = GetCurrentGameTime();
    bool refresh = false;
    if (!now.Less(rebuildTimer)) {
        RebuildRequests();
        rebuildTimer = now;
        rebuildTimer.Add(kRebuildInterval);
        // The rebuild has emptied the masks, so without a refresh in the same update ProcessQueue
        // could hand out unreachable sectors.
        refresh = true;
    } else if (!now.Less(refreshTimer)) {
        refresh = true;
    }
    if (refresh) {
        UpdateBlockedSectors();
        RefreshSlotMap();
        refreshTimer = now;
        refreshTimer.Add(kRefreshInterval);
    }
    ProcessQueue();
    if (!IsComplete()) Finish();
}

void CombatSlots::ApplyTuning(const PlayerCombatSlotTuning* tuning) {
    cooldown = tuning != nullptr && tuning->cooldown > 0.0f ? tuning->cooldown : 0.0f;
    if (tuning == nullptr || tuning->ringCount == 0) {
        SetTuning(nullptr, 0);
        return;
    }
    const uint32_t count = tuning->ringCount < 0x7FFFFFFFu ? tuning->ringCount : 0x7FFFFFFFu;
    SetTuning(tuning->rings.Get(), static_cast<int32_t>(count));
}

bool CombatSlots::TryGrant(CombatSlotReservation& out, const CombatSlotRequest& request) const {
    TargetSlotManager* manager = GetTargetSlotManager(owner.Get());
    // The answer comes from the owner's TargetSlotManager, not from the rings kept here; without a
    // manager nothing is granted and `out` is left as it was.
    return manager != nullptr && manager->CombatSlots().TryGrant(out, request);
}

float CombatSlots::GetKindCooldown(int32_t kind) const {
    TargetSlotManager* manager = GetTargetSlotManager(owner.Get());
    return manager != nullptr ? manager->CombatSlots().GetKindCooldown(kind) : 0.0f;
}
