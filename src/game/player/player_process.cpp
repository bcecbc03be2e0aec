// The player's frame: input, the stick filter, the state control, the
// movement and the other steps in their order, ending with the dispatch of
// the frame's events.
#include <cmath>
#include <cstdio>

#include "camera/camera_manager.h"
#include "camera/camera_view.h"
#include "core/debug/trace.h"
#include "core/math/scalar.h"
#include "core/tracker/game_tracker.h"
#include "core/util/global_byte_vars.h"
#include "data/stream/stream_unit.h"
#include "game/player/move_stick_filter.h"
#include "game/player/player_components.h"
#include "game/player/player_frame_steps.h"
#include "game/player/player_limb_locks.h"
#include "game/player/player_manager.h"
#include "game/player/water_depth.h"
#include "game/player/player_message.h"
#include "game/player/player_object_check.h"
#include "game/player/player_object_data.h"
#include "game/player/player_setup.h"
#include "game/player/state_control.h"
#include "input/input_action_map.h"
#include "input/input_controller.h"
#include "input/input_device.h"
#include "input/input_remap_device.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance_pool.h"
#include "instance/record/instance_push.h"
#include "instance/markup/markup_item.h"
#include "instance/markup/markup_manager.h"
#include "net/network_manager.h"
#include "net/packets.h"
#include "objects/family/object_anim.h"
#include "render/backend/render_model_instance.h"
#include "render/layer/instance_drawable.h"

namespace {

// Runs one frame of a player. PLAYER_Process sets the global frame time to the player's own time,
// ticks the timers, turns buttons and sticks into queued events and filter input, and lets the
// state control choose the move that the movement step carries out. Animation, water, targeting,
// engagement and camera steps follow and read what earlier steps left in the player, so their
// order matters. Events pushed to m_messageEvents wait there until DispatchFrameEvents hands them
// to Player::DispatchEvent. A remotely controlled player takes replicated stick values instead of
// the device's.
constexpr uint32_t kInstanceFlagNoInput = 0x10;   // the instance takes no input
constexpr int32_t kMessageAttachTimeout = 187;
constexpr int32_t kMessageOutsidePush = 453;
constexpr int32_t kEvent456 = 456;
constexpr float kEngagedKeyboardStickMode = 30.0f;
constexpr int32_t kMoveModeNone = 1;
constexpr float kPi = static_cast<float>(qel::kPi);
// One degree in radians. UpdateDeadFreeMove adds it whole on each call, while the two speeds below
// are multiplied by the frame time first.
constexpr float kDeadYawRate = kPi / 180.0f;
// Negative, so the step built as (-sin, cos) times the length comes out as (sin, -cos) of the
// combined stick and camera angle.
constexpr float kDeadMoveSpeed = -128.0f;
constexpr float kDeadVerticalSpeed = 50.0f;
// Actions the dead free move reads.
constexpr int32_t kActionTurnLeft = 7, kActionTurnRight = 8, kActionDown16 = 16, kActionUp18 = 18;
constexpr int32_t kActionSlow = 19, kActionFast = 21, kActionHoldMove = 23, kActionNoVertical = 24;
constexpr int32_t kActionMoveGate = 42;

bool InSession() {
    const NetworkManagerPC* network = GetNetworkManager();
    return network != nullptr && network->IsInOnlineSession();
}

PlayerRemoteController* RemoteController(const Instance* instance) { return PlayerRemoteController::Of(instance); }

PlayerLocalController* LocalController(const Instance* instance) { return PlayerLocalController::Of(instance); }

// A missing controller or map, or an action out of range, reads as 0, which has no state bit set.
// Callers can therefore test bits without checking the controller first.
uint32_t ActionState(const InputController* controller, int32_t action) {
    if (controller == nullptr || controller->actionMap == nullptr || controller->actionMap->actions == nullptr ||
        action < 0 || action >= kInputActionRecords)
        return 0;
    return controller->actionMap->actions[action].state;
}

float Finite(float v) { return std::isfinite(v) ? v : 0.0f; }

void TraceEvent(const Player* player, const PlayerEvent& e) {
    if (!qel::TraceEnabled("player-event")) return;
    qel::TracePrint("player-event", "pass %u player %d id %x data %llx", gMainLoopPass, PlayerManager::IndexOf(player),
                    static_cast<uint32_t>(e.id), static_cast<unsigned long long>(static_cast<uintptr_t>(e.data)));
}

// The frame's dispatch (at its end, or early out of play): the queue until
// it is empty, events pushed meanwhile included, at most kMaxEventsPerFrame
// a frame.
void DispatchFrameEvents(Player* player) {
    int32_t dispatched = 0;
    while (!player->m_messageEvents.Empty()) {
        // The cap is tested before the pop, so the event that would exceed it stays queued.
        // Without a cap, handlers that keep pushing events could hold this loop forever.
        if (dispatched == Player::kMaxEventsPerFrame) {
            // The flag is not cleared here, so a player that reaches the cap frame after frame
            // prints one line and not one a frame.
            if (!player->dispatchCapReported) {
                std::fprintf(stderr, "Player %d: more than %d events in one frame; the rest wait for the next\n",
                             PlayerManager::IndexOf(player), Player::kMaxEventsPerFrame);
                player->dispatchCapReported = true;
            }
            return;
        }
        // Taken by value because the handlers may push to the same queue while the event is still
        // in use, and Pop only gives a pointer.
        const PlayerEvent event = *player->m_messageEvents.Pop();
        ++dispatched;
        TraceEvent(player, event);
        player->DispatchEvent(event);
    }
}

void AppendHistory(qel::VectorHistory& history, const qel::Vector4& value) {
    // A capacity of zero, below zero or above the array's size falls back to the full array, which
    // keeps the modulo and the index valid. The samples form a ring: with capacity 8 and count 10
    // the value goes to slot 2.
    const int32_t capacity = history.capacity > 0 && history.capacity <= qel::VectorHistory::kMaxSamples
                                 ? history.capacity
                                 : qel::VectorHistory::kMaxSamples;
    history.samples[history.count % capacity] = value;
    history.ComputeAverage();
    ++history.count;
}

float RenderModelValue(const Player* player) {
    // The tests run by precedence: force wins over suppress, and suppress wins over the support. A
    // support gives the negated value when it has no shape record or its record has flag 0x2; a
    // player without a support gets 0.
    if (player->modelValueForce != 0) return -player->modelValue;
    if (player->modelValueSuppress != 0) return 0.0f;
    if (player->m_support != nullptr) {
        const MarkupItem* item = player->m_support;
        const MarkupRecord* record = MarkupItem::GetShapeRecord(item);
        const bool plain = record == nullptr || (record->flags & 0x2) != 0;
        return plain ? -player->modelValue : 0.0f;
    }
    return 0.0f;
}

}  // namespace

// Gives the value to the instance and its direct children, so parts attached to it match. Children
// of children are not reached, and an instance without a render model is passed over.
void PLAYER_HandOverModelValue(Instance* instance, float value) {
    if (instance == nullptr) return;
    if (qel::CommonRenderModelInstance* render = qel::GetInstanceRenderModel(instance)) render->SetInstanceValue(value);
    for (Instance* child = instance->attachment.firstChild; child != nullptr; child = child->attachment.nextSibling)
        if (qel::CommonRenderModelInstance* render = qel::GetInstanceRenderModel(child)) render->SetInstanceValue(value);
}

namespace {

qel::Vector3 WorldTranslation(const qel::Matrix4* m) {
    return m != nullptr ? qel::Vector3(m->m[3][0], m->m[3][1], m->m[3][2]) : qel::Vector3(0.0f, 0.0f, 0.0f);
}

void TracePlayerFrame(const Player* player) {
    if (!qel::TraceEnabled("player")) return;
    const int32_t index = PlayerManager::IndexOf(player);
    const Instance* instance = player->m_instance;
    // One line a player and main-loop pass, however many frames the pass ran.
    static uint32_t s_tracedPass[PlayerManager::kMaxPlayers] = {};
    if (instance == nullptr || index < 0 || index >= PlayerManager::kMaxPlayers || s_tracedPass[index] == gMainLoopPass)
        return;
    s_tracedPass[index] = gMainLoopPass;
    const AnimProcessor* p0 = instance->anim != nullptr ? instance->anim->GetProcessor(0) : nullptr;
    const AnimProcessor* p1 = instance->anim != nullptr ? instance->anim->GetProcessor(1) : nullptr;
    const MoveStickFilter* f = player->MoveInput();
    // A camera index out of range, or no filter at all, falls back to slot 0, so the read of
    // headingSlots below stays inside the array.
    const int32_t slot = f != nullptr && f->cameraIndex >= 0 && f->cameraIndex < kMoveStickCameraSlots ? f->cameraIndex : 0;
    qel::TracePrint("player",
                    "pass %u player %d pos %.9g %.9g %.9g yaw %.9g flags %x flags3 %x tracks %d/%d stick %.9g %.9g mag "
                    "%.9g ref %.9g heading %.9g",
                    gMainLoopPass, index, instance->position.x, instance->position.y, instance->position.z,
                    instance->rotation.z, player->m_flags, player->m_flags3, p0 != nullptr ? p0->TrackCount() : 0,
                    p1 != nullptr ? p1->TrackCount() : 0, f != nullptr ? f->x : 0.0f, f != nullptr ? f->y : 0.0f,
                    f != nullptr ? f->magnitude : 0.0f, f != nullptr ? f->headingSlots[slot][0] : 0.0f,
                    f != nullptr ? f->wantedHeading : 0.0f);
}

// The instance's update moves the section clocks only; the tracks of the two
// state-control processors carry the timed instructions of what they play
// (the animation commands), so their time moves on with the frame too.
void AdvanceTrackTimes(Instance* instance) {
    AnimComponent* anim = instance->anim;
    // The component can have fewer than two processors, so both limits are tested. Processors from
    // the third on are left alone.
    for (int32_t p = 0; anim != nullptr && p < 2 && p < anim->processorCount; ++p) {
        AnimProcessor& processor = anim->processors[p];
        for (int32_t i = 0; i < processor.TrackCount(); ++i) {
            AnimTrack* t = processor.GetTrack(i);
            if (t->animation == nullptr || (t->flags & kAnimTrackHold)) continue;
            // Track time counts in hundredths of the frame time's unit: a frame of 0.05 adds 5.
            // AdvanceTime then works from what is pending.
            t->pendingTime += gGT.frameTime * 100.0f;
            t->AdvanceTime();
            // A command may have torn the component down.
            if (instance->anim != anim) return;
        }
    }
}

// What the state control left for the movement step, after every update.
void TraceMove(const Player* player) {
    if (!qel::TraceEnabled("move")) return;
    qel::TracePrint("move", "pass %u player %d mode %d speed %.3f heading %.3f facing %d", gMainLoopPass,
                    PlayerManager::IndexOf(player), player->moveMode, player->targetSpeed, player->desiredHeading,
                    player->facingMode);
}

}  // namespace

// The stick direction against the facing, wrapped into [-pi, pi].
int32_t PLAYER_StickDirectionCode(float angle) {
    // Wrapped only when outside, so an angle of exactly -pi/4 stays it.
    const float a = angle >= -kPi && angle <= kPi ? angle : qel::AngleWrapPi(angle);
    // Each code covers a quarter turn, and the bounds belong to the turns on the near side and to
    // behind on the far side: exactly pi/4 is a positive turn, exactly 3pi/4 is behind. An angle
    // of 1.0 lies between 0.785 and 2.356, so it is a positive turn; 3.0 is behind.
    const float quarter = kPi / 4.0f;
    if (a > -quarter && a < quarter) return kPlayerEventStickAhead;
    if (a >= quarter && a < 3.0f * quarter) return kPlayerEventStickTurnPositive;
    if (a > -3.0f * quarter && a <= -quarter) return kPlayerEventStickTurnNegative;
    return kPlayerEventStickBehind;
}

// Gives timers that live in separate fields one index range, so TickTimers can walk them in a
// single loop. Indices from 4 map to movementTimers, the last index to the after-death timer, and
// an index that fits none gives null.
float* Player::Timer(int32_t index) {
    if (index == 0) return &m_jumpTarget.timer;
    if (index == 1) return &m_jumpTarget2.timer;
    if (index == 2) return &weaponReleaseTimer;
    if (index == 3) return &m_invulnerableTime;
    if (index >= 4 && index < 4 + kMovementTimers) return &movementTimers[index - 4];
    if (index == kTimerCount - 1) return &afterDeathEffectTimer;
    return nullptr;
}

void Player::TickTimers() {
    const float step = gGT.frameTime;
    for (int32_t i = 0; i < kTimerCount; ++i) {
        float* t = Timer(i);
        // Only a timer above zero runs. One that has ended at 0 or -1 is skipped here, so its
        // expiry step happens once until something sets it again. The negated comparison also
        // skips a NaN.
        if (t == nullptr || !(*t > 0.0f)) continue;
        *t -= step;
        // These two only stop at zero and never reach the expiry step below.
        const bool strict = t == &movementTimers[0] || t == &afterDeathEffectTimer;
        if (strict) {
            if (*t < 0.0f) *t = 0.0f;
            continue;
        }
        if (*t > 0.0f) continue;
        // Expiry depends on the timer: index 0 also posts the timeout message, the weapon release
        // timer is left at -1, and the others go to 0. With a step of 0.05, a timer at 0.02 falls
        // to -0.03 and is then set to its end value in the same call.
        if (i == 0) {
            *t = 0.0f;
            if (m_instance != nullptr) INSTANCE_PostMessage(m_instance, kMessageAttachTimeout, 0);
        } else if (t == &weaponReleaseTimer) {
            *t = -1.0f;
        } else {
            *t = 0.0f;
        }
    }
}

void Player::QueueButtonEvents() {
    // In a session the buttons of this machine must not drive another machine's player, so nothing
    // is queued for a remotely controlled one.
    if (InSession() && RemoteController(m_instance) != nullptr) return;
    if (m_inputSlot < 0) return;
    const InputController* controller = GetInputController();
    for (int32_t a = kPlayerEventActionFirst; a <= kPlayerEventActionLast; ++a) {
        const uint32_t state = ActionState(controller, a);
        // A tap is queued on its own under the bare action number, so one action can give both a
        // tap and a press in the same frame. Press and release exclude each other, and the press
        // wins when both bits are set. Input is tested again before every push.
        if (IsInputEnabled() && (state & kActionTapped) != 0) m_inputEvents.Push(a, 0);
        if (IsInputEnabled() && (state & kActionPressed) != 0)
            m_inputEvents.Push(a + kPlayerEventPressedBit, 0);
        else if (IsInputEnabled() && (state & kActionReleased) != 0)
            m_inputEvents.Push(a + kPlayerEventReleasedBit, 0);
    }
}

int8_t PLAYER_QuantiseStick(float value) { return PlayerLocalController::Quantise(Finite(value)); }

namespace {
float MoveAxis(Player* player, int32_t axis) {
    const bool blocked = !gInputEnabled || (player->m_flags & Player::kFlagInputLocked) != 0 ||
                         gGT.gameMode == Player::kGameModeNoInput;
    // A remote player never reads the device. The received value may be anything, so it is made
    // finite and clamped to [-1, 1] before use.
    if (const PlayerRemoteController* remote = RemoteController(player->m_instance))
        return blocked ? 0.0f : std::fmax(-1.0f, std::fmin(Finite(remote->replicatedMove[axis]), 1.0f));
    float value = 0.0f;
    const InputController* controller = player->GetInputController();
    if (player->m_inputSlot >= 0 && !blocked && controller != nullptr && static_cast<uint32_t>(axis) < controller->axisCount)
        value = Finite(controller->GetAxisValue(static_cast<uint32_t>(axis)));
    // The controller's own dead zone of the stick axes (set from the player
    // data when above 0; 0 leaves the device's).
    if (controller != nullptr) {
        const float zone = controller->GetAxisDeadZone(static_cast<uint32_t>(axis));
        // The zone cuts off without rescaling: with a zone of 0.2, a value of 0.15 becomes 0 but
        // 0.25 stays 0.25.
        if (zone > 0.0f && std::fabs(value) < zone) value = 0.0f;
    }
    value = std::fmax(-1.0f, std::fmin(value, 1.0f));
    // Reading the axis also records what the local controller will send, so this getter has a side
    // effect. It stores the value after dead zone and clamp, and stores 0 while input is blocked.
    // The caller still gets the unquantised value.
    if (PlayerLocalController* local = LocalController(player->m_instance)) local->sentMove[axis] = PLAYER_QuantiseStick(value);
    return value;
}
}  // namespace

float Player::GetMoveAxisX() { return MoveAxis(this, 0); }

float Player::GetAnalogTrigger() {
    const bool allowed = gInputEnabled && (m_flags & kFlagInputLocked) == 0 && gGT.gameMode != kGameModeNoInput;
    // Replicated input comes first, before the input slot is looked at, so a remote player needs
    // no slot on this machine.
    if (const PlayerRemoteController* remote = RemoteController(m_instance))
        return allowed ? Finite(remote->replicatedTrigger) : 0.0f;
    if (m_inputSlot < 0 || !allowed) return 0.0f;
    const InputController* controller = GetInputController();
    const float value = controller != nullptr && controller->axisCount > 0 ? Finite(controller->GetAxisValue(0)) : 0.0f;
    if (PlayerLocalController* local = LocalController(m_instance)) local->sentTrigger = value;
    return value;
}
float Player::GetMoveAxisY() { return MoveAxis(this, 1); }

void Player::UpdateMarkupQueryBoxes() {
    const PlayerObjectData* data = PLAYER_GetObjectData(m_instance);
    if (data != nullptr) UpdateMarkupQueryBoxes(data->body.queryBox);
}

// The six numbers describe two boxes of three each: half width for x and y, half height, and
// height of the centre above the instance. With 30, 90, 90 and the instance at z 100, the inner
// box is centred at z 190 and spans z 100 to 280.
void Player::UpdateMarkupQueryBoxes(const int16_t q[6]) {
    VQMarkupManager* markup = GetMarkupManager();
    if (markup == nullptr || m_instance == nullptr) return;
    // Boxes of a manager that has gone are not ours to move.
    if (queryBoxOwner != markup) m_queryBoxes[0] = m_queryBoxes[1] = nullptr;
    queryBoxOwner = markup;
    const qel::Vector3& at = m_instance->position;
    const qel::Vector3 innerCentre(at.x, at.y, at.z + q[2]), innerHalf(q[0], q[0], q[1]);
    const qel::Vector3 outerCentre(at.x, at.y, at.z + q[5]), outerHalf(q[3], q[3], q[4]);
    // A box is created on the first call and only moved and queried after that, so the handle must
    // be kept between frames.
    if (m_queryBoxes[0] == nullptr)
        m_queryBoxes[0] = markup->CreateQueryBox(innerCentre, innerHalf);
    else
        markup->QueryOverlaps(m_queryBoxes[0], innerCentre, innerHalf);
    if (m_queryBoxes[1] == nullptr) {
        m_queryBoxes[1] = markup->CreateQueryBox(outerCentre, outerHalf);
    } else if (markup->QueryOverlaps(m_queryBoxes[1], outerCentre, outerHalf)) {
        // Only the outer box leads to a new pick, and only when its query reports true. The call
        // that creates the box makes no pick.
        PLAYER_PickInteractionMarkup(this);
    }
}

void Player::UpdateDeadFreeMove() {
    Instance* instance = m_instance;
    const InputController* controller = GetInputController();
    if (instance == nullptr) return;
    auto held = [&](int32_t a) { return (ActionState(controller, a) & kActionDown) != 0; };
    auto pressed = [&](int32_t a) { return (ActionState(controller, a) & kActionPressed) != 0; };
    const float step = gGT.frameTime;
    // Turning right wins when both turn actions are held.
    float yawRate = held(kActionTurnRight) ? -kDeadYawRate : (held(kActionTurnLeft) ? kDeadYawRate : 0.0f);
    qel::Vector3 move(0.0f, 0.0f, 0.0f);
    // The stick is ignored only in a frame where action 42 is newly pressed while action 23 is
    // held; either one alone has no effect.
    if (!(pressed(kActionMoveGate) && held(kActionHoldMove)) && controller != nullptr && controller->axisCount >= 2) {
        const float ax = Finite(controller->GetAxisValue(0)), ay = Finite(controller->GetAxisValue(1));
        const float m = std::sqrt(ax * ax + ay * ay);
        if (m > 0.0f) {
            // Asin covers only half a turn, so a stick pulled to negative y is mirrored by pi - a.
            // The angle counts from +y towards +x: (1, 0) gives pi/2 and (0, -1) gives pi. The
            // test for m above zero keeps a centred stick from dividing by zero.
            float a = std::asin(std::fmax(-1.0f, std::fmin(ax / m, 1.0f)));
            if (ay < 0.0f) a = kPi - a;
            const qel::Matrix4 camera = CAMERA_GetPlayerCameraTransform(this);
            const float angle = a + qel::Vector3ToYaw(qel::Vector3(camera.m[1][0], camera.m[1][1], camera.m[1][2]));
            const float length = kDeadMoveSpeed * step * m;
            move = qel::Vector3(-std::sin(angle) * length, std::cos(angle) * length, 0.0f);
        }
    }
    // This test guards the whole step and not just the height: with input disabled or action 24
    // held, neither the stick move nor the yaw is applied.
    if (gInputEnabled && !held(kActionNoVertical)) {
        if (held(kActionUp18))
            move.z = kDeadVerticalSpeed * step;
        else if (held(kActionDown16))
            move.z = -kDeadVerticalSpeed * step;
        const bool slow = held(kActionSlow), fast = held(kActionFast);
        // The two speed actions together are not their product but a third, faster setting: slow
        // alone gives 1/6, fast alone 3, both 6. The factor applies to turning, stick move and
        // height alike, so a full stick with both held moves at 128 x 6 = 768.
        const float k = slow && fast ? 6.0f : (slow ? 1.0f / 6.0f : (fast ? 3.0f : 1.0f));
        yawRate *= k;
        move = qel::Vector3(move.x * k, move.y * k, move.z * k);
        const Player* first = PlayerManager::GetPlayer(0);
        // While player 0 is also dead and waiting, another dead player is put at its position and
        // its own move is dropped. The yaw below still turns freely.
        if (first != nullptr && first != this && (first->m_flags & kFlagDeadWaiting) != 0 && first->m_instance != nullptr)
            instance->position = first->m_instance->position;
        else
            instance->position = instance->position + move;
        instance->rotation.z += yawRate;
    }
    // Set even when input is disabled, so a move mode from before death does not carry over into
    // the state control's update.
    moveMode = kMoveModeNone;
}

// The event passes through a chain in which each handler receives what the one before returned,
// and null ends it. Without a state control the pre-handler's result goes straight to the last
// step. Event 456 skips the chain unless its flag is set. PLAYER_HandleEventAlways runs in every
// case and gets the original event, not the changed one.
const PlayerEvent* Player::DispatchEvent(const PlayerEvent& event) {
    const PlayerEvent* result = nullptr;
    if (!(event.id == kEvent456 && (m_flags3 & kFlags3Event456) == 0)) {
        result = PLAYER_PreHandleEvent(this, &event);
        if (result != nullptr && m_stateControl != nullptr) result = m_stateControl->HandleMessage(this, result);
        if (result != nullptr) result = PLAYER_HandleStateControlEvent(this, result);
    }
    PLAYER_HandleEventAlways(this, &event);
    return result;
}

void PLAYER_Process(Instance* instance) {
    Player* player = INSTANCE_GetPlayer(instance);
    if (player == nullptr) return;
    // 1: the player's own time, steps 2-25.
    const float savedFrameTime = gGT.frameTime;
    const float scale = gGT.timeMultiplier;
    // Dividing undoes the world's time scale: at a multiplier of 0.5 a frame of 0.01 becomes 0.02
    // for the player. A multiplier that is zero, negative or not finite leaves the frame time as
    // it is.
    if (scale > 0.0f && std::isfinite(scale)) gGT.frameTime = savedFrameTime / scale;
    // 3-6
    // The keyboard's stick ramps linearly while an engaged object is worked.
    if (gInputControllers[0] != nullptr)
        if (auto* remap = dynamic_cast<InputRemapDevice*>(gInputControllers[0]->device))
            remap->keyboardStickMode = player->engagedObject != nullptr ? kEngagedKeyboardStickMode : 1.0f;
    // Runs before the movement step, so the boxes stand where the instance is at the start of this
    // frame's update.
    player->UpdateMarkupQueryBoxes();
    MoveStickFilter* filter = player->MoveInput();
    // In this mode the stick is read against the root bone, whose first two axes are passed
    // negated. The matrix is read before this frame's animation update below.
    if (filter != nullptr && filter->mode == kMoveStickModeFramed && instance->boneMatrices != nullptr) {
        const qel::Matrix4& w = instance->boneMatrices[0];
        filter->SetFrame(qel::Vector3(-w.m[0][0], -w.m[0][1], -w.m[0][2]), qel::Vector3(-w.m[1][0], -w.m[1][1], -w.m[1][2]),
                         qel::Vector3(w.m[2][0], w.m[2][1], w.m[2][2]), qel::Vector3(w.m[3][0], w.m[3][1], w.m[3][2]));
    }
    // Must follow the change of frame time above, because the timers count in the player's own
    // time.
    player->TickTimers();
    if (player->m_flags & Player::kFlagDeadWaiting) player->UpdateDeadFreeMove();
    // 7: input.
    const bool takesInput = (instance->flags & kInstanceFlagNoInput) == 0;
    const bool noInputEvents = (player->m_flags3 & Player::kFlags3NoInputEvents) != 0;
    if (takesInput) {
        // Event 0 stands in for the input: the buttons are not read, queued input events are not
        // moved over, and the filter gets no new stick.
        if (noInputEvents) {
            player->m_messageEvents.Push(0, 0);
        } else {
            // Button events go through m_inputEvents first and are then moved to the message
            // queue, along with anything already waiting there. Only the id is carried over; the
            // data becomes 0.
            player->QueueButtonEvents();
            while (const PlayerEvent* e = player->m_inputEvents.Pop()) player->m_messageEvents.Push(e->id, 0);
            const float x = player->GetMoveAxisX();
            const float y = player->GetMoveAxisY();
            player->ReadAimAxisY();
            if (filter != nullptr) {
                filter->SetHeadingReference(instance->rotation.z, false);
                filter->SetStick(x, y);
            }
            PLAYER_UpdateRopeStick(player);
        }
    }
    // 8-10
    PLAYER_UpdateAmmoRegeneration(player, gGT.frameTime);
    PLAYER_DrainAmmunition(player);
    if (player->m_stateControl != nullptr) {
        // Placed after the stick has reached the filter and before PLAYER_MoveByMode, so the state
        // control sees this frame's input and its choice of move takes effect in the same frame.
        player->m_stateControl->Update(player);
        TraceMove(player);
    }
    // 11: facing and the stick event.
    if (takesInput && !noInputEvents) {
        // A code of 0 means there is no stick event this frame. Otherwise the event is queued
        // behind the button events and is dispatched after them.
        const int32_t code = PLAYER_UpdateFacing(player);
        if (code != 0) player->m_messageEvents.Push(kPlayerEventStick, code);
    }
    // 12: out of play.
    if (player->m_flags & Player::kFlagsHiddenOrOut) {
        INSTANCE_UpdateAnimation(instance);
        DispatchFrameEvents(player);
        TracePlayerFrame(player);
        PLAYER_TraceLimbLocks(player);
        return;
    }
    // 13-17
    AppendHistory(player->velocityHistory,
                  qel::Vector4(instance->motion[kInstanceMotionVelocity], instance->motion[kInstanceMotionVelocity + 1],
                               instance->motion[kInstanceMotionVelocity + 2], 0.0f));
    // A copy is kept because the push is needed again below, once the movement has run, to tell
    // the player's own displacement from it.
    const qel::Vector3 push = INSTANCE_GetPushVector(instance);
    if (push.x != 0.0f || push.y != 0.0f || push.z != 0.0f) {
        INSTANCE_PostMessage(instance, kMessageOutsidePush, 0);
        PLAYER_ApplyOutsidePush(player);
    }
    PLAYER_UpdateTimedForces(player);
    PLAYER_MoveByMode(player, player->moveMode);
    // Takes the outside push back out of the total displacement: a move from x 10 to x 13 with a
    // push of 2 leaves 1 as the player's own.
    player->ownDisplacement = qel::Vector4(instance->position.x - instance->prevPosition.x - push.x,
                                           instance->position.y - instance->prevPosition.y - push.y,
                                           instance->position.z - instance->prevPosition.z - push.z, 0.0f);
    // 18-25
    PLAYER_UpdateHeadLookAt(player);
    // Both global bytes keep their values when the level of the instance's stream unit is not
    // found.
    if (STREAM_GetLevelWithID(instance->streamUnitID) != nullptr) {
        SetGlobalByteVar(1, static_cast<uint8_t>(player->m_flags & Player::kFlagGlobalMode));
        SetGlobalByteVar(0, 0);
    }
    if (player->m_flags2 != 0) PLAYER_ApproachModelOffset(player);
    INSTANCE_UpdateAnimation(instance);
    AdvanceTrackTimes(instance);
    player->renderModelValue = RenderModelValue(player);
    PLAYER_HandOverModelValue(instance, player->renderModelValue);
    // Cleared once the push has been applied and subtracted, so the same push does not count again
    // in the next frame.
    INSTANCE_ClearPushVector(instance);
    player->moveRecordFlags &= ~0x40u;
    PLAYER_UpdateLinkedMove(player);
    PLAYER_SelectWaterVolume(player);
    PLAYER_UpdateWaterDepth(player);
    player->UpdateBlockedViewPrompt();
    player->UpdateAimLayer();
    if (player->carried.Get() != nullptr) player->CheckCarriedRelease();
    PLAYER_UpdateSupportAndSurfaces(player);
    // 26: the world's time again.
    gGT.frameTime = savedFrameTime;
    PLAYER_SamplePosition30Hz(player);
    // The frame time is the world's again here, so the player's own time is worked out anew and
    // passed as an argument, under the same test of the multiplier as at the start.
    PLAYER_UpdateTargetingAndHelpers(player, scale > 0.0f && std::isfinite(scale) ? gGT.frameTime / scale : gGT.frameTime);
    PLAYER_UpdateUpperBodyBlend(player);
    if (PlayerEngagement* e = player->m_engagement) {
        e->UpdateStimulusTransforms();
        e->ExpireStimuli();
        e->UpdateVisibility();
        e->Update();
        // Skipped only in a session when the instance has no local controller. Outside a session
        // it runs whatever the controller.
        if (!(InSession() && LocalController(instance) == nullptr)) e->UpdateLocal();
        e->FinalUpdate();
    }
    if (player->variantRequested != player->variantCurrent) {
        // Stored before the animation is chosen, so the choice is made once for each change and
        // the callee already finds the new variant as the current one.
        player->variantCurrent = player->variantRequested;
        PLAYER_ChooseVariantAnimation(player);
    }
    // 32: the displacement per frame.
    const qel::Vector3 now = instance->boneMatrices != nullptr ? WorldTranslation(&instance->boneMatrices[0]) : instance->position;
    const qel::Vector3 before = instance->prevBoneMatrices != nullptr ? WorldTranslation(&instance->prevBoneMatrices[0])
                                                                      : instance->prevPosition;
    // The displacement is divided by the world's frame time, so the history holds a rate: 2 units
    // in a frame of 0.05 give 40. A frame time of zero gives a zero sample and not a division by
    // zero.
    const float k = gGT.frameTime > 0.0f ? 1.0f / gGT.frameTime : 0.0f;
    AppendHistory(player->secondHistory,
                  qel::Vector4((now.x - before.x) * k, (now.y - before.y) * k, (now.z - before.z) * k, 0.0f));
    PLAYER_CheckEngagedTargetProperties(player);
    CAMERA_UpdatePlayerCamera(player);
    PLAYER_UpdateOccludedMarker(player);
    PLAYER_UpdateGlobalBlock(gGT.frameTime, instance);
    // 36
    DispatchFrameEvents(player);
    // Traced after the dispatch, so the line shows the flags and position as the event handlers
    // left them.
    TracePlayerFrame(player);
    PLAYER_TraceLimbLocks(player);
    PLAYER_TraceSwim(player);
}
