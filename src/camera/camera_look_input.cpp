/*
 * Turns controller axes into signed turning or moving speeds, one axis at a time, and blends the
 * tuning values that shape them. A stick pair is first mapped to the square. Each axis then goes
 * through its response curve, a hold timer that raises the rate at full tilt, and a limit on how
 * fast the speed may change. Speeds and holds carry over from frame to frame, so the caller keeps
 * one state object and steps it once a frame. Pointer input takes a separate path through
 * accumulators and comes out as a per-frame turn instead of a speed.
 */
#include "camera/camera_look_input.h"

#include <cmath>

#include "camera/camera_curves.h"
#include "data/objects/general_bank.h"
#include "data/objects/global_banks.h"
#include "data/res/dtp_data_section.h"
#include "game/player/player_manager.h"
#include "input/input_controller.h"

namespace {

constexpr uint32_t kLookAxisX = 2, kLookAxisY = 3;
constexpr uint32_t kPointerAxisX = 16, kPointerAxisY = 17;
constexpr uint32_t kMoveAxisX = 0, kMoveAxisY = 1;

// Axis i of the player's controller; 0 for an axis it does not have. Null
// without an input slot or controller.
const InputController* ControllerOf(Player* player) {
    if (player == nullptr || player->m_inputSlot < 0) return nullptr;
    return player->GetInputController();
}
// A missing axis or a non-finite reading counts as 0. A NaN let through would stay in the pointer
// accumulators, which are added to across frames.
float Axis(const InputController& controller, uint32_t i) {
    if (i >= controller.axisCount || controller.axes == nullptr) return 0.0f;
    const float v = controller.GetAxisValue(i);
    return std::isfinite(v) ? v : 0.0f;
}

// The response curve table the general bank names: its curve n, or null when
// there is no table, the number lies outside it or the curves leave the item.
const ByteCurve* ResponseCurve(int32_t n) {
    // The checks run from the outside in: the bank must reach the id field before it is read, the
    // item must hold the table header before its count is read, and the span test covers the whole
    // curve array before one curve is handed out.
    if (n < 0) return nullptr;
    const GlobalBank& bank = GetGlobalBanks().general;
    if (bank.data == nullptr || bank.entry == nullptr ||
        bank.entry->dataSize < offsetof(GeneralBankRecord, cameraCurveTableId) + sizeof(int32_t))
        return nullptr;
    const int32_t id = static_cast<const GeneralBankRecord*>(bank.data)->cameraCurveTableId;
    if (id <= 0) return nullptr;
    const void* item = DTP_GetLoadedData(static_cast<uint32_t>(id));
    const uint32_t size = DTP_GetLoadedDataSize(static_cast<uint32_t>(id));
    if (item == nullptr || size < sizeof(CameraResponseCurveTable)) return nullptr;
    const auto* table = static_cast<const CameraResponseCurveTable*>(item);
    if (static_cast<uint32_t>(n) >= table->count) return nullptr;
    const CameraDataSpan span(item, size);
    if (!span.Holds(table->curves.Offset(), table->count, sizeof(ByteCurve))) return nullptr;
    return &table->curves.Get()[n];
}

float Lerp(float a, float b, float f) { return a + f * (b - a); }
// The rates move; the curve number stays.
void BlendAxis(const AxisTuning& from, const AxisTuning& to, float f, AxisTuning& out) {
    // The curve number is left out because it is an index, and a value between two indices would
    // name an unrelated curve.
    out.base = Lerp(from.base, to.base, f);
    out.accel = Lerp(from.accel, to.accel, f);
    out.decel = Lerp(from.decel, to.decel, f);
    out.fullTilt = Lerp(from.fullTilt, to.fullTilt, f);
    out.rampDelay = Lerp(from.rampDelay, to.rampDelay, f);
    out.rampTime = Lerp(from.rampTime, to.rampTime, f);
}

}  // namespace

void CameraStickToSquare(float& x, float& y) {
    const float lengthSquared = x * x + y * y;
    // Inputs of length 0.1 or less are left as they are, not zeroed. The negated test also returns
    // on NaN.
    if (!(lengthSquared > 0.01f)) return;
    const float a = std::atan2(y, x);
    // The first factor stretches the circle to the square and the second divides out a length
    // beyond 1. For (0.707, 0.707) k is 1 / 0.707, giving (1, 1); for (1, 1) it is 1 / (0.707 x
    // 1.414) = 1, so a corner stays where it is.
    const float k = 1.0f / (std::fmax(std::fabs(std::sin(a)), std::fabs(std::cos(a))) *
                            std::fmax(std::sqrt(lengthSquared), 1.0f));
    x *= k;
    y *= k;
}

float ApplyStickResponseCurve(int32_t curve, float x) {
    const ByteCurve* c = ResponseCurve(curve);
    if (c == nullptr) return x;
    // The curve is read at |x| and the sign put back, so both directions respond alike.
    return CameraSign(x) * EvaluateByteCurve(*c, std::fabs(x));
}

void UpdateAxisHold(float shaped, float dt, float& hold) {
    if (std::fabs(std::fabs(shaped) - 1.0f) < 0.001f)
        hold += dt;
    else
        hold = 0.0f;
}

float AxisRate(const AxisTuning& tuning, float hold) {
    if (hold <= tuning.rampDelay) return tuning.base;
    // The floor of 0.01 s keeps a zero ramp time from dividing by zero. With base 60, fullTilt
    // 180, rampDelay 0.5 and rampTime 1, a hold of 1.0 s gives 60 + 120 x 0.5 = 120.
    const float ramp = std::fmax(tuning.rampTime, 0.01f);
    return tuning.base + (tuning.fullTilt - tuning.base) * std::fmin((hold - tuning.rampDelay) / ramp, 1.0f);
}

void UpdateAxisSpeed(const AxisTuning& tuning, float stick, float dt, float& speed, float& hold, float factor) {
    const float c = ApplyStickResponseCurve(tuning.curve, stick);
    UpdateAxisHold(c, dt, hold);
    const float g = AxisRate(tuning, hold) * factor * c;
    const float f = speed;
    if (CameraSign(f) == CameraSign(g) || f == 0.0f || g == 0.0f) {
        // The 0.01 margin lets a speed just above its target take the other branch, where the
        // minimum sets it to the target at once.
        if (std::fabs(f) - 0.01f >= std::fabs(g))
            speed = CameraSign(f) * std::fmax(std::fabs(f) - tuning.decel * factor * dt, std::fabs(g));
        else
            speed = CameraSign(g) * std::fmin(std::fabs(g), std::fabs(f) + tuning.accel * factor * dt);
    } else {
        // A reversal first brakes to exactly 0 and picks up the new direction on a later call.
        // With a step of 0.5, a speed of 2 against a negative target goes 1.5, 1, 0.5, 0.
        const float q = std::fabs(f) - tuning.decel * factor * dt;
        speed = q > 0.0f ? CameraSign(f) * q : 0.0f;
    }
}

namespace {

// Axes ax and ay of the controller, mapped to the square.
void SquareStick(const InputController& controller, uint32_t ax, uint32_t ay, float& x, float& y) {
    x = Axis(controller, ax);
    y = Axis(controller, ay);
    CameraStickToSquare(x, y);
}

}  // namespace

void CameraLookInput::Update(Player* player, const LookTuning& tuning, float dt) {
    const InputController* controller = ControllerOf(player);
    if (controller == nullptr) return;
    float x, y;
    SquareStick(*controller, kLookAxisX, kLookAxisY, x, y);
    UpdateAxisSpeed(tuning.horizontal, x, dt, horizontalSpeed, horizontalHold, kLookRadians);
    UpdateAxisSpeed(tuning.vertical, y, dt, verticalSpeed, verticalHold, kLookRadians);
    magnitude = std::sqrt(x * x + y * y);

    const float px = Axis(*controller, kPointerAxisX);
    const float py = Axis(*controller, kPointerAxisY);
    if (px != 0.0f || py != 0.0f) {
        pointerAccumX += px;
        pointerAccumY += py;
        // New movement restarts the spreading time for everything still in the accumulators.
        pointerSpread = kPointerSpreadTime;
    }
    // A step of 0.03333 s or more makes f equal 1 and spends the whole accumulator in one frame; a
    // zero or negative dt spends nothing.
    const float s = std::fmin(pointerSpread, dt > 0.0f ? dt : 0.0f);
    pointerSpread -= s;
    const float f = s / kPointerSpreadTime;
    const float dx = f * pointerAccumX;
    const float dy = f * pointerAccumY;
    pointerAccumX -= dx;
    pointerAccumY -= dy;
    pointerDeltaX = dx * 0.25f;
    pointerDeltaY = dy * 0.25f;
    magnitude = std::fmax(magnitude, std::sqrt(pointerDeltaX * pointerDeltaX + pointerDeltaY * pointerDeltaY));
}

void CameraLookInput::UpdateMove(Player* player, const AxisTuning& tuning, float dt) {
    const InputController* controller = ControllerOf(player);
    if (controller == nullptr) return;
    float x, y;
    SquareStick(*controller, kMoveAxisX, kMoveAxisY, x, y);
    UpdateAxisSpeed(tuning, x, dt, horizontalSpeed, horizontalHold, kMoveUnits);
    UpdateAxisSpeed(tuning, y, dt, verticalSpeed, verticalHold, kMoveUnits);
}

void LookTuningBlend::Init() {
    target = LookTuning{};
    previous = current;
    Snap();
}

void LookTuningBlend::Set(const LookTuning* tuning) {
    // Starting from the current mix, not the old target, keeps the values from jumping when a new
    // tuning arrives in the middle of a blend.
    previous = current;
    target = tuning != nullptr ? *tuning : LookTuning{};
    blendTime = 0.0f;
}

void LookTuningBlend::Update(float dt) {
    const float t = blendTime + dt;
    if (t < kCameraBlendTime) {
        // Multiplying by 4 maps the 0.25 s blend to 0..1, so t = 0.1 gives 0.4.
        const float f = t * 4.0f;
        BlendAxis(previous.horizontal, target.horizontal, f, current.horizontal);
        BlendAxis(previous.vertical, target.vertical, f, current.vertical);
        current.maxAbove = Lerp(previous.maxAbove, target.maxAbove, f);
        current.maxBelow = Lerp(previous.maxBelow, target.maxBelow, f);
        blendTime = t;
    } else if (blendTime < kCameraBlendTime) {
        // Runs once per blend: the whole target is copied, curve numbers included, and later calls
        // find the time already full.
        blendTime = kCameraBlendTime;
        current = target;
    }
}

void LookTuningBlend::Snap() {
    blendTime = kCameraBlendTime;
    current = target;
}
