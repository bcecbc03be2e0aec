/*
 * Moves the local copy of an enemy that a network peer controls. Update turns a newly received
 * state into a turn rate and a velocity, then carries the copy toward that state on this and later
 * calls. Jump packets take another route: they launch the copy, clear hold and set the jumping
 * status, and SnapWhenDue ends the flight once the enemy clock reaches the due time.
 * ENEMY_InstallNetworkJump has to run before packets can reach these handlers.
 */
#include "ai/enemy_remote_controller.h"

#include <cmath>

#include "ai/enemy_channel.h"
#include "ai/enemy_data_block.h"
#include "ai/state/enemy_hit_services.h"
#include "ai/state/enemy_launch.h"
#include "core/tracker/game_tracker.h"
#include "instance/record/instance.h"
#include "instance/record/instance_pool.h"
#include "net/jump_packets.h"
#include "physics/physics_proxy.h"

namespace {
constexpr float kTwoPi = 6.28319f;
constexpr float kPi = 3.14159f;
constexpr float kRemoteFallFrames = 60.0f;
constexpr float kRemoteLaunchGravity = -3.0f;

// Spreads the byte over a full turn: 0 gives -pi, 255 gives pi and 128 about 0.012, so no byte
// gives exactly 0.
float HeadingOf(uint8_t heading) { return static_cast<float>(heading) / 255.0f * kTwoPi - kPi; }

// The result lies above -pi and up to pi, which makes a difference of headings take the short way
// round: from 3.0 to -3.0 the raw -6.0 becomes about 0.28. The added turn is needed because fmod
// keeps the sign of its input.
float WrapPi(float a) {
    a = std::fmod(a + 3.14159265f, 6.28318531f);
    if (a <= 0.0f) a += 6.28318531f;
    return a - 3.14159265f;
}
}  // namespace

uint32_t ENEMY_RemoteClockMs() { return gGT.gameTimeMs; }

AIRemoteController* AIRemoteController::Of(const Instance* instance) {
    return Cast(instance != nullptr ? INSTANCE_GetNetController(instance) : nullptr);
}

AIRemoteController* AIRemoteController::Cast(InstanceNetworkController* controller) {
    // The flag has to be tested first, since static_cast checks nothing and would accept a
    // controller of another type.
    if (controller == nullptr || !(controller->flags & kStateAIRemote)) return nullptr;
    return static_cast<AIRemoteController*>(controller);
}

void ENEMY_SetRemoteJumping(Instance* instance, bool on) {
    // The block exists only for an instance whose object is of the enemy class.
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return;
    if (on) block->statusFlags |= kEnemyStatusRemoteJumping;
    else block->statusFlags &= ~kEnemyStatusRemoteJumping;
}

void AIRemoteController::Update() {
    const uint32_t now = ENEMY_RemoteClockMs();
    const uint32_t dt = now - lastUpdateMs;
    // Stored before the early return, so time spent inactive doesn't come back as one long step.
    lastUpdateMs = now;
    if (!active || instance == nullptr) return;
    // A new state leaves the mode at extrapolate, so its first step is taken in this same call.
    ApplyState();
    if (mode == kModeExtrapolate) {
        ExtrapolateHeading(dt);
        ExtrapolatePosition(dt);
    }
}

void AIRemoteController::ApplyState() {
    if (mode != kModeNewState || instance == nullptr) return;
    const uint32_t elapsed = ENEMY_RemoteClockMs() - receivedTimeMs;
    const bool fresh = elapsed < kFreshMs;
    // 1
    const float target = HeadingOf(receivedHeading);
    const float difference = WrapPi(target - instance->rotation.z);
    // A large turn is made at once. So is the turn of a fresh state, whose short elapsed time
    // would make the division below give an extreme speed.
    if (std::fabs(difference) > kSnapTurn || fresh) {
        instance->rotation.z = target;
        angularSpeed = 0.0f;
    } else {
        // Radians per millisecond, set to close the difference in as much time as the state has
        // aged: 0.5 over 100 ms gives 0.005, or 0.08 for a step of 16 ms.
        angularSpeed = difference / static_cast<float>(elapsed);
    }
    // 2
    const qel::Vector3 gap(stateReceivedPosition.x - instance->position.x, stateReceivedPosition.y - instance->position.y,
                           stateReceivedPosition.z - instance->position.z, 0.0f);
    const float distance = std::sqrt(gap.x * gap.x + gap.y * gap.y + gap.z * gap.z);
    // Written as a negated comparison so that a NaN distance also places the copy at once.
    if (!(distance <= kSnapDistance) || fresh) {
        // A large base position difference: placed at once.
        instance->position = qel::Vector3(stateReceivedPosition.x, stateReceivedPosition.y, stateReceivedPosition.z,
                                       instance->position.w);
        blendVelocity = qel::Vector3(0.0f, 0.0f, 0.0f, 0.0f);
    } else {
        // Units per second, unlike the turn rate: a gap of 50 with 200 ms elapsed gives 250, which
        // moves the copy 4 units in a step of 16 ms.
        blendVelocity = gap * (1000.0f / static_cast<float>(elapsed));
        blendVelocity.w = 0.0f;
    }
    blendPosition = instance->position;
    mode = kModeExtrapolate;
}

void AIRemoteController::ExtrapolateHeading(uint32_t dtMs) {
    if (instance == nullptr) return;
    // A clock that went back reads as a very long time.
    float yaw = dtMs > kExtrapolateLimitMs ? HeadingOf(receivedHeading)
                                           : instance->rotation.z + angularSpeed * static_cast<float>(dtMs);
    instance->rotation.z = WrapPi(yaw);
}

void AIRemoteController::ExtrapolatePosition(uint32_t dtMs) {
    if (instance == nullptr) return;
    qel::Vector3 at = instance->position;
    if (dtMs > kExtrapolateLimitMs) {
        at = stateReceivedPosition;
    } else {
        const qel::Vector3 step = blendVelocity * (static_cast<float>(dtMs) / 1000.0f);
        const qel::Vector3 left(stateReceivedPosition.x - at.x, stateReceivedPosition.y - at.y,
                                stateReceivedPosition.z - at.z, 0.0f);
        const float remaining = std::sqrt(left.x * left.x + left.y * left.y + left.z * left.z);
        const float stepLength = std::sqrt(step.x * step.x + step.y * step.y + step.z * step.z);
        // A step that would reach or pass the received position ends on it exactly. The velocity
        // is not cleared there, but with nothing remaining this test holds the copy in place on
        // later calls.
        if (remaining > kSnapDistance || stepLength >= remaining) at = stateReceivedPosition;
        else at = qel::Vector3(at.x + step.x, at.y + step.y, at.z + step.z, 0.0f);
    }
    instance->position = qel::Vector3(at.x, at.y, at.z, instance->position.w);
    blendPosition = instance->position;
    PhysicsProxy* proxy = instance->physicsProxy;
    if (proxy == nullptr) return;
    // The proxy goes with it, passing through nothing on the way.
    const qel::Vector3 offset = proxy->targetOffset;
    // Remembered so that a proxy whose collision was already disabled is not given it back after
    // the move.
    const bool collided = proxy->collisionDisabled == 0;
    proxy->DisableGeometry();
    proxy->SetPosition(instance->position);
    proxy->SetTargetOffset(offset);
    proxy->SyncBody();
    if (collided) proxy->EnableCollision();
}

void AIRemoteController::Snap() {
    const bool wasHeld = hold != 0;
    hold = 1;
    ENEMY_SetRemoteJumping(instance, false);
    if (EnemyDataBlock* block = ENEMY_GetData(instance)) block->snapped = 1;
    // Only the change from flight to held takes over the pose. A repeated call would otherwise
    // overwrite a position received since then with the copy's own.
    if (wasHeld || instance == nullptr) return;
    // The landing spot becomes the received position, so extrapolation doesn't pull the copy back
    // to where it stood before the jump.
    stateReceivedPosition = instance->position;
    blendPosition = instance->position;
    blendVelocity = qel::Vector3(0.0f, 0.0f, 0.0f, 0.0f);
    receivedTimeMs = lastUpdateMs = ENEMY_RemoteClockMs();
    angularSpeed = 0.0f;
}

void AIRemoteController::SnapWhenDue() {
    if (hold != 0) return;
    GameTime due;
    due.whole = dueWhole;
    due.fraction = dueFraction;
    // Ends the flight on the due time itself as well as after it.
    if (!g_enemyTime.Less(due)) Snap();
}

namespace {
bool Finite(const qel::Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The grounding lets go of the copy for the flight: no fall handling.
void LeaveGround(Instance* instance) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return;
    block->grounding.Reset();
    // Set after the reset so that the reset can't undo it.
    block->grounding.flags |= EnemyGrounding::kFlagNoGroundTest;
}
}  // namespace

// Launches with a ready velocity and leaves the due time alone; a caller that starts a new flight
// has to write it afterwards, or SnapWhenDue works with the old one.
void AIRemoteController::OnJumpPacketC(const qel::Vector3& velocity) {
    // The packet comes from the peer: a velocity that is not finite would
    // carry NaN into the pose.
    if (instance == nullptr || !Finite(velocity)) return;
    Instance* self = instance;
    LeaveGround(self);
    ENEMY_Launch(self, velocity, 0, true, kRemoteLaunchGravity);
    hold = 0;
    ENEMY_SetRemoteJumping(self, true);
}

void AIRemoteController::OnJumpPacketAI(const qel::Vector3& target, float apexHeight, float gravity) {
    if (instance == nullptr || !Finite(target) || !std::isfinite(apexHeight) || !std::isfinite(gravity)) return;
    Instance* self = instance;
    qel::Vector3 velocity(0.0f, 0.0f, 0.0f, 0.0f);
    float airTime = kRemoteFallFrames;
    // An apex height of 0 or less is a plain fall: no start velocity, and an air time of 60
    // frames.
    if (apexHeight > 0.0f) {
        // Without gravity there is no flight to solve: the copy stays held.
        const qel::Vector3 offset(target.x - self->position.x, target.y - self->position.y,
                                  target.z - self->position.z, 0.0f);
        // Solved before anything is changed, so a jump without a solution leaves pose, hold and
        // due time as they were. The solver gets the size of the gravity, while the launch below
        // gets it with its sign.
        if (!ENEMY_SolveBallistic(offset, apexHeight, std::fabs(gravity), velocity, airTime)) return;
    }
    ENEMY_Launch(self, velocity, 0, false, gravity);
    GameTime due = g_enemyTime;
    due.Add(airTime);
    dueWhole = due.whole;
    dueFraction = due.fraction;
    LeaveGround(self);
    if (EnemyDataBlock* block = ENEMY_GetData(self)) block->snapped = 0;
    keptGravity = gravity;
    hold = 0;
    ENEMY_SetRemoteJumping(self, true);
}

void ENEMY_SetNetworkInAirTarget(Instance* instance, const qel::Vector3& target) {
    AIRemoteController* remote = AIRemoteController::Of(instance);
    if (remote == nullptr || !Finite(target)) return;
    // A flight in progress keeps its landing time and turns toward the new
    // target; otherwise a flight of the fall's length starts. Either flies
    // under the launch gravity of the partner's launches.
    float frames = kRemoteFallFrames;
    bool flying = false;
    if (remote->hold == 0) {
        // The fraction comes first in this initializer, the whole part second.
        const GameTime due{remote->dueFraction, remote->dueWhole};
        const float left = due.Subtract(g_enemyTime);
        if (left > 0.0f && std::isfinite(left)) {
            frames = left;
            flying = true;
        }
    }
    const float g = kRemoteLaunchGravity;
    // Solves for the velocity that covers the offset in the given frames. For a target 120 away in
    // x at equal height and 60 frames, x is 2 and z is 90: 90 * 60 rises 5400, and gravity takes
    // back 0.5 * 3 * 60 * 60 = 5400.
    const qel::Vector3 velocity((target.x - instance->position.x) / frames, (target.y - instance->position.y) / frames,
                                (target.z - instance->position.z) / frames - 0.5f * g * frames, 0.0f);
    remote->OnJumpPacketC(velocity);
    // A flight under way keeps its due time, because the velocity was solved for exactly the
    // frames it had left.
    if (flying) return;
    GameTime due = g_enemyTime;
    due.Add(frames);
    remote->dueWhole = due.whole;
    remote->dueFraction = due.fraction;
}

void ENEMY_StartNetworkJump(Instance* instance, const qel::Vector3& target, float apexHeight, float gravity) {
    // An instance without an AI remote controller ignores the jump.
    if (AIRemoteController* remote = AIRemoteController::Of(instance)) remote->OnJumpPacketAI(target, apexHeight, gravity);
}

void ENEMY_InstallNetworkJump() {
    JumpPacketAI::s_receiveHandler = &ENEMY_StartNetworkJump;
    // This handler receives a target position, and ENEMY_SetNetworkInAirTarget turns it into the
    // velocity that OnJumpPacketC expects.
    JumpPacketC::s_enemyHandler = &ENEMY_SetNetworkInAirTarget;
    JumpPacketAI::s_dropReporter = [](uint16_t networkId, const char* reason) {
        QEL_DPRINTF(ENEMY_Channel(), "JumpPacketAI for controller %u dropped: %s\n", static_cast<unsigned>(networkId),
                    reason);
    };
}
