// The jump toward a chosen markup target: the launch is re-aimed so that the
// ballistic arc lands exactly on the target point. Two closed-form solvers
// share the work; each keeps as much of the current launch as it can (the
// flat one its horizontal speed, the steep one its vertical speed), so a
// re-aimed jump changes little.
#include <cmath>

#include "core/debug/trace.h"
#include "core/tracker/game_tracker.h"
#include "game/player/jump_arc.h"
#include "game/player/player_manager.h"
#include "game/player/player_object_check.h"
#include "game/player/player_object_data.h"
#include "instance/markup/markup_item.h"
#include "game/player/player_markup_tuning.h"

using qel::Vector3;

namespace {

// Below this horizontal launch speed the flat solver would stretch the jump
// into a long lob: the steep solver keeps the vertical speed instead.
constexpr float kTrajectoryFlatMinSpeed = 5.0f;
// The least rise of a level jump, so it leaves the ground at all.
constexpr float kTrajectoryLevelRise = 0.1f;

float TrajectoryRun(const Vector3& v) { return std::sqrt(v.x * v.x + v.y * v.y); }

void TrajectoryTrace(const Player* player, const Vector3& target, const JumpArc& arc) {
    if (!qel::TraceEnabled("jump-plan")) return;
    qel::TracePrint("jump-plan", "pass %u player %d target %.9g %.9g %.9g v %.9g %.9g %.9g time %.9g", gMainLoopPass,
                    PlayerManager::IndexOf(player), static_cast<double>(target.x), static_cast<double>(target.y),
                    static_cast<double>(target.z), static_cast<double>(arc.velocity.x),
                    static_cast<double>(arc.velocity.y), static_cast<double>(arc.velocity.z),
                    static_cast<double>(arc.timeLimit));
}

}  // namespace

const PlayerMarkupTuning* Player::FindMarkupTuningEntry(int32_t kind) const {
    const PlayerObjectData* data = PLAYER_GetObjectData(m_instance);
    if (data == nullptr || data->markupTuningCount == 0 || data->markupTunings.IsNull()) return nullptr;
    const PlayerMarkupTuningPair* pairs = data->markupTunings.Get();
    for (uint32_t i = 0; i < data->markupTuningCount; ++i)
        if (pairs[i].kind == kind) return pairs[i].entry.Get();
    return nullptr;
}

const PlayerMarkupTuning* Player::FindMarkupTuning(int32_t kind) const { return FindMarkupTuningEntry(kind); }

bool Player::WantsRisingArrival(int32_t kind, const Vector3& d, const MarkupItem* item) const {
    const PlayerObjectData* data = PLAYER_GetObjectData(m_instance);
    if (data == nullptr) return false;
    const int32_t landing = GetLandingValue(item);
    if (landing == data->landingValues[0] || landing == data->landingValues[2] || landing == data->landingValues[3])
        return false;
    const PlayerMarkupTuning* tuning = FindMarkupTuningEntry(kind);
    const float reach = tuning != nullptr && tuning->risingArrivalDistance > 0.0f ? tuning->risingArrivalDistance
                                                                                   : data->risingArrivalDefault;
    return TrajectoryRun(d) < reach;
}

bool Player::SolveFlatTrajectory(Vector3& V, float& T, const Vector3& v, const Vector3& d, float g, bool rising,
                                 float minT) {
    const float s = TrajectoryRun(v);
    const float r = TrajectoryRun(d);
    // A target straight above or at the start has no horizontal run to
    // spread the speed over: only the steep solver can reach it.
    if (s < kTrajectoryFlatMinSpeed || !(r > 0.0f)) return SolveSteepTrajectory(V, T, v, d, g, rising, minT);
    const float t = r / s;
    const float vz = d.z / t - t * (g * 0.5f);
    if (vz < 0.0f) return SolveSteepTrajectory(V, T, v, d, g, rising, minT);
    const float k = s / r;
    V = Vector3(d.x * k, d.y * k, 0.0f, d.w * k);
    V.z = vz;
    T = t;
    return true;
}

bool Player::SolveSteepTrajectory(Vector3& V, float& T, const Vector3& v, const Vector3& d, float g, bool rising,
                                  float minT) {
    float u = v.z;
    if (d.z == 0.0f) {
        rising = false;
        if (u <= kTrajectoryLevelRise) u = kTrajectoryLevelRise;
    }
    const float a = u * u;
    const float b = 4.0f * (g * 0.5f) * -d.z;
    float w;
    if (b > a) {
        // Too slow to climb that high: the speed whose apex is the target.
        u = std::sqrt(b);
        w = 0.0f;
    } else {
        w = std::sqrt(a - b);
    }
    const float x = rising && w < u ? w - u : -u - w;
    float t = x / g;
    if (!(t > 0.0f)) return false;
    if (t <= minT) {
        t = minT;
        u = d.z / minT - minT * (g * 0.5f);
    }
    V = Vector3(d.x / t, d.y / t, d.z / t, d.w / t);
    V.z = u;
    T = t;
    return true;
}

float Player::MinimumAirTime(int32_t kind) const {
    const PlayerObjectData* data = PLAYER_GetObjectData(m_instance);
    const PlayerMarkupTuning* tuning = FindMarkupTuningEntry(kind);
    if (tuning != nullptr && tuning->minimumAirTime > 0.0f) return tuning->minimumAirTime;
    return data != nullptr ? data->minimumAirTimeDefault : 0.0f;
}

bool Player::SolveTrajectoryByKind(Vector3& V, float& T, int32_t kind, const MarkupItem* item, const Vector3& v,
                                   const Vector3& d, float g, float minT) const {
    const PlayerMarkupTuning* tuning = FindMarkupTuningEntry(kind);
    // A kind without its own entry is never steep by its factor: the steep
    // solver takes every jump that rises or drops, the flat one level ones.
    const float steepness = tuning != nullptr ? tuning->steepnessFactor : 0.0f;
    const bool rising = WantsRisingArrival(kind, d, item);
    if (steepness * TrajectoryRun(d) < std::fabs(d.z)) return SolveSteepTrajectory(V, T, v, d, g, rising, minT);
    return SolveFlatTrajectory(V, T, v, d, g, rising, minT);
}

void Player::PlanTrajectoryToTarget(const MarkupAttachRecord& record, const Vector3& target, JumpArc& arc) const {
    const Vector3 current = arc.velocity;
    SolveTrajectoryByKind(arc.velocity, arc.timeLimit, record.kind, record.item, current, target - arc.start,
                          kJumpGravity, MinimumAirTime(record.kind));
    TrajectoryTrace(this, target, arc);
}

void JUMP_RefreshAlongRecord(Player* player, const Vector3& velocity, float time) {
    if (player == nullptr || player->m_instance == nullptr) return;
    MarkupAttachRecord& record = player->m_jumpTarget;
    const float limit = time > 1.0f ? time : 1.0f;
    const JumpArc arc = JUMP_MakeArc(player->m_instance->position, velocity, limit);
    float times[kJumpPointHitsMax];
    Vector3 points[kJumpPointHitsMax];
    const int32_t n = JUMP_ArcClosestToPoint(times, points, arc, Vector3(record.point.x, record.point.y, record.point.z), true);
    record.arc = arc;
    if (n > 0) record.timeToTarget = times[0];
}
