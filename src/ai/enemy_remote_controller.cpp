#include "ai/enemy_remote_controller.h"

#include <cmath>

#include "ai/enemy_data_block.h"
#include "core/tracker/game_tracker.h"
#include "instance/record/instance.h"
#include "instance/record/instance_pool.h"
#include "physics/physics_proxy.h"

namespace {
constexpr float kTwoPi = 6.28319f;
constexpr float kPi = 3.14159f;
constexpr uint32_t kEnemyStatusRemoteJumping = 0x40;

float HeadingOf(uint8_t heading) { return static_cast<float>(heading) / 255.0f * kTwoPi - kPi; }

float WrapPi(float a) {
    a = std::fmod(a + 3.14159265f, 6.28318531f);
    if (a <= 0.0f) a += 6.28318531f;
    return a - 3.14159265f;
}
}  // namespace

uint32_t ENEMY_RemoteClockMs() { return gGT.gameTimeMs; }

AIRemoteController* AIRemoteController::Of(const Instance* instance) {
    NetworkController* controller = instance != nullptr ? INSTANCE_GetNetController(instance) : nullptr;
    if (controller == nullptr || !(controller->stateBits & kStateAIRemote)) return nullptr;
    return static_cast<AIRemoteController*>(controller);
}

void AIRemoteController::Update() {
    const uint32_t now = ENEMY_RemoteClockMs();
    const uint32_t dt = now - lastUpdateMs;
    lastUpdateMs = now;
    if (!active || owner == nullptr) return;
    ApplyState();
    if (mode == kModeExtrapolate) {
        ExtrapolateHeading(dt);
        ExtrapolatePosition(dt);
    }
}

void AIRemoteController::ApplyState() {
    if (mode != kModeNewState || owner == nullptr) return;
    const uint32_t elapsed = ENEMY_RemoteClockMs() - receivedTimeMs;
    const bool fresh = elapsed < kFreshMs;
    // 1
    const float target = HeadingOf(receivedHeading);
    const float difference = WrapPi(target - owner->rotation.z);
    if (std::fabs(difference) > kSnapTurn || fresh) {
        owner->rotation.z = target;
        angularSpeed = 0.0f;
    } else {
        angularSpeed = difference / static_cast<float>(elapsed);
    }
    // 2
    const qel::Vector3 gap(stateReceivedPosition.x - owner->position.x, stateReceivedPosition.y - owner->position.y,
                           stateReceivedPosition.z - owner->position.z, 0.0f);
    const float distance = std::sqrt(gap.x * gap.x + gap.y * gap.y + gap.z * gap.z);
    if (!(distance <= kSnapDistance) || fresh) {
        // A large base position difference: placed at once.
        owner->position = qel::Vector3(stateReceivedPosition.x, stateReceivedPosition.y, stateReceivedPosition.z,
                                       owner->position.w);
        blendVelocity = qel::Vector3(0.0f, 0.0f, 0.0f, 0.0f);
    } else {
        blendVelocity = gap * (1000.0f / static_cast<float>(elapsed));
        blendVelocity.w = 0.0f;
    }
    blendPosition = owner->position;
    mode = kModeExtrapolate;
}

void AIRemoteController::ExtrapolateHeading(uint32_t dtMs) {
    if (owner == nullptr) return;
    // A clock that went back reads as a very long time.
    float yaw = dtMs > kExtrapolateLimitMs ? HeadingOf(receivedHeading)
                                           : owner->rotation.z + angularSpeed * static_cast<float>(dtMs);
    owner->rotation.z = WrapPi(yaw);
}

void AIRemoteController::ExtrapolatePosition(uint32_t dtMs) {
    if (owner == nullptr) return;
    qel::Vector3 at = owner->position;
    if (dtMs > kExtrapolateLimitMs) {
        at = stateReceivedPosition;
    } else {
        const qel::Vector3 step = blendVelocity * (static_cast<float>(dtMs) / 1000.0f);
        const qel::Vector3 left(stateReceivedPosition.x - at.x, stateReceivedPosition.y - at.y,
                                stateReceivedPosition.z - at.z, 0.0f);
        const float remaining = std::sqrt(left.x * left.x + left.y * left.y + left.z * left.z);
        const float stepLength = std::sqrt(step.x * step.x + step.y * step.y + step.z * step.z);
        if (remaining > kSnapDistance || stepLength >= remaining) at = stateReceivedPosition;
        else at = qel::Vector3(at.x + step.x, at.y + step.y, at.z + step.z, 0.0f);
    }
    owner->position = qel::Vector3(at.x, at.y, at.z, owner->position.w);
    blendPosition = owner->position;
    PhysicsProxy* proxy = owner->physicsProxy;
    if (proxy == nullptr) return;
    // The proxy goes with it, passing through nothing on the way.
    const qel::Vector3 offset = proxy->targetOffset;
    const bool collided = proxy->collisionDisabled == 0;
    proxy->DisableGeometry();
    proxy->SetPosition(owner->position);
    proxy->SetTargetOffset(offset);
    proxy->SyncBody();
    if (collided) proxy->EnableCollision();
}

void AIRemoteController::Snap() {
    const bool wasHeld = hold != 0;
    hold = 1;
    if (EnemyDataBlock* block = ENEMY_GetData(owner)) block->statusFlags &= ~kEnemyStatusRemoteJumping;
    if (wasHeld || owner == nullptr) return;
    stateReceivedPosition = owner->position;
    blendPosition = owner->position;
    blendVelocity = qel::Vector3(0.0f, 0.0f, 0.0f, 0.0f);
    receivedTimeMs = lastUpdateMs = ENEMY_RemoteClockMs();
    angularSpeed = 0.0f;
}
