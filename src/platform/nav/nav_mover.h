// The path-finding kit's 3D movers: an object that travels by itself through
// the navigation space toward a goal. Least form until the kit's path
// finding exists: a mover flies straight at its goal at its speed, turning
// to face where it goes, and is idle once it is there. The kit keeps a list
// of its movers; a mover is the kit's until NAVKIT_DestroyMover3D. Positions
// are (x, y, z), orientations quaternions in (w, x, y, z) order, z up. Main
// thread only.
#pragma once
#include <cstdint>

// Sixteen words the kit defines. Word 0: speed (float, units per second);
// word 1: turn rate (float, radians per second; 0 turns at once); word 2:
// arrival radius (float); the others are kept for the kit and read by nothing
// yet.
struct NavMoverSettings {
    uint32_t words[16];
};
inline constexpr int32_t kNavMoverSettingWords = 16;
inline constexpr float kNavMoverDefaultSpeed = 150.0f;
inline constexpr float kNavMoverDefaultTurnRate = 0.0f;
inline constexpr float kNavMoverDefaultArrival = 1.0f;

NavMoverSettings NAVKIT_DefaultMoverSettings();

class Mover3D {
public:
    // The goal it travels to from now on; it is no longer idle.
    void GotoPos(const float goal[3]);
    void GetPosition(float out[3]) const;
    void GetOrientation(float outWXYZ[4]) const;
    // Where it goes now: the heading times its speed, zero while idle.
    void GetVelocity(float out[3]) const;
    // Set down at a pose (its owner placed it); its goal becomes that point
    // and it is idle.
    void Place(const float position[3], const float orientationWXYZ[4]);
    // It has reached its goal (or never had one).
    bool IsIdle() const { return m_idle; }
    // One step of the kit's frame (NAVKIT_SetFrameStep); `flags` is kept for
    // the kit and must be 0.
    void Update(uint32_t flags);

    float speed = kNavMoverDefaultSpeed;
    float turnRate = kNavMoverDefaultTurnRate;
    float arrival = kNavMoverDefaultArrival;

private:
    friend Mover3D* NAVKIT_CreateMover3D(const float*, const float*, const float*, uint32_t,
                                            const NavMoverSettings&, uint32_t);
    float m_position[3] = {0.0f, 0.0f, 0.0f};
    float m_orientation[4] = {1.0f, 0.0f, 0.0f, 0.0f};   // w, x, y, z
    float m_goal[3] = {0.0f, 0.0f, 0.0f};
    bool m_idle = true;
};

// A mover at `position` facing `orientationWXYZ`, entered in the kit's list.
// `velocity` (three floats, may be null), `word` and `flags` are kept for the
// kit. Null for settings the kit refuses (a speed that is not a finite
// non-negative float).
Mover3D* NAVKIT_CreateMover3D(const float position[3], const float orientationWXYZ[4], const float velocity[3],
                                 uint32_t word, const NavMoverSettings& settings, uint32_t flags);
// Takes the mover out of the kit's list and frees it (null does nothing).
void NAVKIT_DestroyMover3D(Mover3D* mover);
// Movers in the kit's list.
int32_t NAVKIT_MoverCount();
// The seconds one mover step covers (1/30 by default).
void NAVKIT_SetFrameStep(float seconds);
float NAVKIT_FrameStep();
