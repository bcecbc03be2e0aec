/*
 * Moves objects in a straight line toward a goal, one time step per update, and turns them about z
 * to face their travel. Creation reads the tuning values as float bits from the settings words and
 * enters the mover in a shared list, which destruction clears of it before freeing. GotoPos ends
 * the idle state, Update restores it on arrival, and Place makes the current spot the goal. The
 * step length is shared too, so changing it affects the next Update of every mover.
 */
#include "platform/nav/nav_mover.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

std::vector<Mover3D*> s_movers;
float s_step = 1.0f / 30.0f;

float FloatOf(uint32_t word) {
    float f;
    std::memcpy(&f, &word, sizeof f);
    return f;
}
uint32_t WordOf(float f) {
    uint32_t w;
    std::memcpy(&w, &f, sizeof w);
    return w;
}

constexpr float kPi = 3.14159265358979f;

// Brings an angle into -pi to pi so that a turn takes the short way round: 3.5 becomes about
// -2.78.
float Wrap(float a) {
    while (a > kPi) a -= 2.0f * kPi;
    while (a < -kPi) a += 2.0f * kPi;
    return a;
}

}  // namespace

NavMoverSettings NAVKIT_DefaultMoverSettings() {
    NavMoverSettings s{};
    s.words[0] = WordOf(kNavMoverDefaultSpeed);
    s.words[1] = WordOf(kNavMoverDefaultTurnRate);
    s.words[2] = WordOf(kNavMoverDefaultArrival);
    return s;
}

Mover3D* NAVKIT_CreateMover3D(const float position[3], const float orientationWXYZ[4], const float*, uint32_t,
                                 const NavMoverSettings& settings, uint32_t) {
    const float speed = FloatOf(settings.words[0]);
    const float turn = FloatOf(settings.words[1]);
    const float arrival = FloatOf(settings.words[2]);
    // Refused before anything is allocated or listed. Zero speed is accepted.
    if (!std::isfinite(speed) || speed < 0.0f) return nullptr;
    auto* mover = new Mover3D();
    mover->speed = speed;
    // A turn rate that is negative or not finite becomes 0, which Update takes as turning at once.
    mover->turnRate = std::isfinite(turn) && turn > 0.0f ? turn : 0.0f;
    mover->arrival = std::isfinite(arrival) && arrival > 0.0f ? arrival : kNavMoverDefaultArrival;
    if (position != nullptr) std::memcpy(mover->m_position, position, sizeof mover->m_position);
    std::memcpy(mover->m_goal, mover->m_position, sizeof mover->m_goal);
    if (orientationWXYZ != nullptr) std::memcpy(mover->m_orientation, orientationWXYZ, sizeof mover->m_orientation);
    s_movers.push_back(mover);
    return mover;
}

void NAVKIT_DestroyMover3D(Mover3D* mover) {
    if (mover == nullptr) return;
    s_movers.erase(std::remove(s_movers.begin(), s_movers.end(), mover), s_movers.end());
    delete mover;
}

int32_t NAVKIT_MoverCount() { return static_cast<int32_t>(s_movers.size()); }
void NAVKIT_SetFrameStep(float seconds) { s_step = std::isfinite(seconds) && seconds > 0.0f ? seconds : 1.0f / 30.0f; }
float NAVKIT_FrameStep() { return s_step; }

void Mover3D::GotoPos(const float goal[3]) {
    if (goal == nullptr) return;
    std::memcpy(m_goal, goal, sizeof m_goal);
    m_idle = false;
}

void Mover3D::GetPosition(float out[3]) const { std::memcpy(out, m_position, sizeof m_position); }
void Mover3D::GetOrientation(float outWXYZ[4]) const { std::memcpy(outWXYZ, m_orientation, sizeof m_orientation); }

void Mover3D::GetVelocity(float out[3]) const {
    out[0] = out[1] = out[2] = 0.0f;
    if (m_idle) return;
    const float d[3] = {m_goal[0] - m_position[0], m_goal[1] - m_position[1], m_goal[2] - m_position[2]};
    const float distance = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    // Written negated so that a NaN distance also leaves the velocity at zero.
    if (!(distance > 0.0f)) return;
    for (int i = 0; i < 3; ++i) out[i] = d[i] / distance * speed;
}

void Mover3D::Place(const float position[3], const float orientationWXYZ[4]) {
    if (position != nullptr) std::memcpy(m_position, position, sizeof m_position);
    if (orientationWXYZ != nullptr) std::memcpy(m_orientation, orientationWXYZ, sizeof m_orientation);
    std::memcpy(m_goal, m_position, sizeof m_goal);
    m_idle = true;
}

void Mover3D::Update(uint32_t) {
    if (m_idle) return;
    // Taken before the move, because the facing below still needs the travel direction after the
    // position has snapped to the goal.
    const float d[3] = {m_goal[0] - m_position[0], m_goal[1] - m_position[1], m_goal[2] - m_position[2]};
    const float distance = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    const float reach = speed * s_step;
    // Taking the larger radius prevents overshoot: at speed 150 and a 1/30 step, reach is about 5,
    // so a goal 4 away is snapped to even with arrival 1.
    if (distance <= std::max(reach, arrival)) {
        std::memcpy(m_position, m_goal, sizeof m_position);
        m_idle = true;
    } else {
        for (int i = 0; i < 3; ++i) m_position[i] += d[i] / distance * reach;
    }
    // It faces its horizontal travel: a turn about z (x forward at yaw 0).
    if (d[0] == 0.0f && d[1] == 0.0f) return;
    const float want = std::atan2(d[1], d[0]);
    float yaw = want;
    if (turnRate > 0.0f) {
        const float have = 2.0f * std::atan2(m_orientation[3], m_orientation[0]);
        const float most = turnRate * s_step;
        // From yaw 3.0 to -3.0 the difference -6.0 wraps to about 0.28, so a limit of 0.1 gives
        // 3.1.
        yaw = have + std::clamp(Wrap(want - have), -most, most);
    }
    // Rebuilt from yaw alone, so any pitch or roll is dropped.
    m_orientation[0] = std::cos(yaw * 0.5f);
    m_orientation[1] = m_orientation[2] = 0.0f;
    m_orientation[3] = std::sin(yaw * 0.5f);
}
