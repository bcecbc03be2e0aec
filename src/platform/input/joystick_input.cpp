// Joysticks and game controllers for the input layer: DirectInput-shaped
// joystick devices (objects, ranges, dead zones, the 80-byte state, the
// buffered changes and a constant-force effect over SDL haptic) and the
// XInput-shaped controller state and rumble over SDL game controllers.
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/input/direct_input.h"
#include "platform/input/sdl_joysticks.h"

namespace qel {

namespace {

// While set, SetAxisModeAbsolute answers kDiErrUnsupported and leaves m_absolute as it was. It is
// one switch for the whole process, so it holds for each open joystick.
bool g_refuseAbsolute = false;
// While set, GetCapabilities reports force feedback without asking SDL, and
// CreateConstantForceEffect hands out an effect with a null haptic handle that only records what
// it is told.
bool g_testForceFeedback = false;

// Axes in the order the standard state keeps them; SDL axes past these six
// are sliders.
const DiGuid* const kAxisTypes[6] = {&kDiGuidXAxis,  &kDiGuidYAxis,  &kDiGuidZAxis,
                                     &kDiGuidRxAxis, &kDiGuidRyAxis, &kDiGuidRzAxis};
// Runs parallel to kAxisTypes: EnumJoystickObjects picks the type and the name with the same axis
// index, so a change in order must be made in both.
const char* const kAxisNames[6] = {"X Axis", "Y Axis", "Z Axis", "X Rotation", "Y Rotation", "Z Rotation"};

// The device keeps its SDL handle as a void pointer. The cast is unchecked, so pass only what
// SDL_JoystickOpen returned, or null.
SDL_Joystick* Joy(void* p) { return static_cast<SDL_Joystick*>(p); }

// The state offset of SDL axis i; none past the state.
int32_t AxisOffset(int i) {
    // Axes are 32-bit words from the start of the state, so axis 2 sits at byte 8. Axis 6 is the
    // first slider and lands on kDiJoySliderOffset itself, axis 7 four bytes later.
    if (i < 6) return 4 * i;
    if (i - 6 < static_cast<int>(kDiJoyMaxSliders)) return static_cast<int32_t>(kDiJoySliderOffset) + 4 * (i - 6);
    // ReadJoystick skips an axis with this offset. EnumJoystickObjects still lists it, and its
    // cast to unsigned turns -1 into 0xFFFFFFFF, the same mark it gives hats and buttons past the
    // state.
    return -1;
}

// An SDL hat as hundredths of a degree clockwise from up.
uint32_t HatAngle(Uint8 hat) {
    // SDL hats are bit masks and a diagonal is two bits together, so the eight directions are
    // matched as whole values rather than bit by bit.
    switch (hat) {
        case SDL_HAT_UP: return 0;
        case SDL_HAT_RIGHTUP: return 4500;
        case SDL_HAT_RIGHT: return 9000;
        case SDL_HAT_RIGHTDOWN: return 13500;
        case SDL_HAT_DOWN: return 18000;
        case SDL_HAT_LEFTDOWN: return 22500;
        case SDL_HAT_LEFT: return 27000;
        case SDL_HAT_LEFTUP: return 31500;
        // Takes the hat at rest and combinations that point nowhere, such as up with down. Zero
        // could not serve here because it already means up.
        default: return kDiPovCentred;
    }
}

// Copies bytes instead of writing through a cast pointer, so the buffer needs no alignment.
// Nothing is checked: the offset plus four must lie within the state.
void Put32(uint8_t* state, int32_t offset, uint32_t value) { std::memcpy(state + offset, &value, sizeof value); }

}  // namespace

void DiRefuseAbsoluteAxisMode(bool refuse) { g_refuseAbsolute = refuse; }
void DiSetTestForceFeedback(bool on) { g_testForceFeedback = on; }

// Walks SDL's current list for the entry whose instance GUID matches and returns a device made
// with new, which nothing here keeps hold of. Null means that SDL is not ready, no listed joystick
// matches, or the match would not open.
DiDevice* DirectInput::OpenJoystick(const DiGuid& instance) {
    if (!JoysticksReady()) return nullptr;
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
        if (!JoystickListed(i)) continue;
        const DiDeviceInstance info = JoystickInstance(i);
        if (!(info.instance == instance)) continue;
        // Opened only after the match. An SDL device index can shift when pads come and go, so the
        // device holds on to the handle and not to the index.
        SDL_Joystick* joy = SDL_JoystickOpen(i);
        if (joy == nullptr) return nullptr;
        auto* d = new DiDevice(info.type);
        d->m_joystick = joy;
        d->m_info = info;
        // One entry per SDL axis. This size is later the bound for object ids in SetAxisRange and
        // SetDeadZone and for the axis loop in ReadJoystick. SDL reports failure as a negative
        // count, which would otherwise become an enormous size.
        d->m_ranges.resize(static_cast<size_t>(std::max(0, SDL_JoystickNumAxes(joy))));
        return d;
    }
    return nullptr;
}

// The haptic handle was opened from the joystick, so it is closed first. Both pointers are
// cleared, which lets this run twice and makes the other methods see the device as gone.
void DiDevice::ReleaseJoystick() {
    if (m_haptic != nullptr) SDL_HapticClose(static_cast<SDL_Haptic*>(m_haptic));
    m_haptic = nullptr;
    if (m_joystick != nullptr) SDL_JoystickClose(Joy(m_joystick));
    m_joystick = nullptr;
}

int32_t DiDevice::GetDeviceInfo(DiDeviceInstance* out) {
    // A released device answers kDiErrInvalidParam, even though m_info still holds what
    // OpenJoystick stored.
    if (out == nullptr || m_joystick == nullptr) return kDiErrInvalidParam;
    *out = m_info;
    return kDiOk;
}

int32_t DiDevice::GetCapabilities(DiCaps* out) {
    if (out == nullptr || m_joystick == nullptr) return kDiErrInvalidParam;
    SDL_Joystick* joy = Joy(m_joystick);
    *out = DiCaps{};
    // SDL's -1 for failure would read as 4294967295 once unsigned, so each count is held at zero
    // or above.
    out->axes = static_cast<uint32_t>(std::max(0, SDL_JoystickNumAxes(joy)));
    out->buttons = static_cast<uint32_t>(std::max(0, SDL_JoystickNumButtons(joy)));
    out->povs = static_cast<uint32_t>(std::max(0, SDL_JoystickNumHats(joy)));
    bool force = g_testForceFeedback;
    if (!force && SDL_JoystickIsHaptic(joy) == SDL_TRUE) {
        // Opens the haptic side just for the question. SDL counts opens of the same haptic device,
        // so this close does not take away a handle that m_haptic already holds.
        if (SDL_Haptic* h = SDL_HapticOpenFromJoystick(joy)) {
            force = (SDL_HapticQuery(h) & SDL_HAPTIC_CONSTANT) != 0;
            SDL_HapticClose(h);
        }
    }
    if (force) out->flags |= kDiCapsForceFeedback;
    return kDiOk;
}

int32_t DiDevice::SetAxisModeAbsolute() {
    if (m_joystick == nullptr) return kDiErrInvalidParam;
    if (g_refuseAbsolute) return kDiErrUnsupported;
    m_absolute = true;
    return kDiOk;
}

int32_t DiDevice::SetAxisRange(uint32_t objectId, int32_t min, int32_t max) {
    // The object id is the SDL axis number, the same one EnumJoystickObjects reports as id. An
    // empty or reversed range is refused, so ReadJoystick can rely on min being below max.
    if (objectId >= m_ranges.size() || min >= max) return kDiErrInvalidParam;
    m_ranges[objectId].min = min;
    m_ranges[objectId].max = max;
    return kDiOk;
}

int32_t DiDevice::SetDeadZone(uint32_t objectId, uint32_t deadZone) {
    // Counted in ten-thousandths of the travel from centre: 1000 ignores the inner tenth, and
    // 10000 keeps the axis centred throughout.
    if (objectId >= m_ranges.size() || deadZone > 10000) return kDiErrInvalidParam;
    m_ranges[objectId].deadZone = deadZone;
    return kDiOk;
}

int32_t DiDevice::SetAutoCenter(bool on) {
    if (m_joystick == nullptr) return kDiErrInvalidParam;
    // m_haptic is opened by CreateConstantForceEffect. Without it, or when the hardware has no
    // autocentre, the call changes nothing and still returns kDiOk.
    if (m_haptic != nullptr && (SDL_HapticQuery(static_cast<SDL_Haptic*>(m_haptic)) & SDL_HAPTIC_AUTOCENTER) != 0)
        SDL_HapticSetAutocenter(static_cast<SDL_Haptic*>(m_haptic), on ? 100 : 0);
    return kDiOk;
}

int32_t DiDevice::CreateConstantForceEffect(DiEffect** out) {
    if (out == nullptr || m_joystick == nullptr) return kDiErrInvalidParam;
    *out = nullptr;
    // Comes before any haptic call, so this path works on a joystick without force feedback.
    if (g_testForceFeedback) {
        *out = new DiEffect(nullptr);
        return kDiOk;
    }
    // Opened on first use and shared by later effects of this device. It stays open until
    // ReleaseJoystick, even when constant force turns out to be unsupported.
    if (m_haptic == nullptr) m_haptic = SDL_HapticOpenFromJoystick(Joy(m_joystick));
    auto* h = static_cast<SDL_Haptic*>(m_haptic);
    if (h == nullptr || (SDL_HapticQuery(h) & SDL_HAPTIC_CONSTANT) == 0) return kDiErrUnsupported;
    // With the device gain at full, the strength felt depends only on the level that DiEffect
    // sends.
    if (SDL_HapticQuery(h) & SDL_HAPTIC_GAIN) SDL_HapticSetGain(h, 100);
    *out = new DiEffect(h);
    return kDiOk;
}

// Calls fn for axes, then hats, then buttons, limited to the kinds asked for. When fn returns
// false the listing stops, which still counts as success. Ids start again from 0 in each kind, so
// an id means something only together with its kind.
int32_t DiDevice::EnumJoystickObjects(const std::function<bool(const DiObjectInstance&)>& fn, uint32_t kinds) {
    if (m_joystick == nullptr) return kDiErrFail;
    SDL_Joystick* joy = Joy(m_joystick);
    if ((kinds & kDiObjAxis) != 0) {
        for (int i = 0; i < SDL_JoystickNumAxes(joy); ++i) {
            DiObjectInstance o;
            o.type = i < 6 ? *kAxisTypes[i] : kDiGuidSlider;
            o.kind = kDiObjAxis;
            o.name = i < 6 ? kAxisNames[i] : "Slider " + std::to_string(i - 6);
            o.offset = static_cast<uint32_t>(AxisOffset(i));
            o.id = static_cast<uint32_t>(i);
            if (!fn(o)) return kDiOk;
        }
    }
    if ((kinds & kDiObjPov) != 0) {
        for (int i = 0; i < SDL_JoystickNumHats(joy); ++i) {
            // Hat 1 sits at kDiJoyPovOffset + 4. Hats beyond the state's limit are listed too, but
            // with an offset that marks them as having no place in it.
            const uint32_t offset = i < static_cast<int>(kDiJoyMaxPovs) ? kDiJoyPovOffset + 4u * i : 0xFFFFFFFFu;
            if (!fn(DiObjectInstance{kDiGuidPov, offset, kDiObjPov, "Hat " + std::to_string(i), static_cast<uint32_t>(i)}))
                return kDiOk;
        }
    }
    if ((kinds & kDiObjButton) != 0) {
        for (int i = 0; i < SDL_JoystickNumButtons(joy); ++i) {
            const uint32_t offset = i < static_cast<int>(kDiJoyMaxButtons) ? kDiJoyButtonOffset + i : 0xFFFFFFFFu;
            if (!fn(DiObjectInstance{kDiGuidButton, offset, kDiObjButton, "Button " + std::to_string(i),
                                     static_cast<uint32_t>(i)}))
                return kDiOk;
        }
    }
    return kDiOk;
}

// The joystick's state as the standard format holds it: axes in their range
// after the dead zone, hats as angles, buttons as bytes.
void DiDevice::ReadJoystick(uint8_t* state) const {
    // Zero is the released value for buttons but means up for a hat, so the hats are then set to
    // centred one by one. This happens before the null check, so a device without a joystick still
    // yields centred hats.
    std::memset(state, 0, kDiJoystickStateSize);
    for (uint32_t p = 0; p < kDiJoyMaxPovs; ++p) Put32(state, static_cast<int32_t>(kDiJoyPovOffset + 4 * p), kDiPovCentred);
    SDL_Joystick* joy = Joy(m_joystick);
    if (joy == nullptr) return;
    // The second bound keeps the index inside m_ranges, which was sized when the joystick was
    // opened.
    for (int i = 0; i < SDL_JoystickNumAxes(joy) && static_cast<size_t>(i) < m_ranges.size(); ++i) {
        const int32_t offset = AxisOffset(i);
        if (offset < 0) continue;
        const AxisRange& r = m_ranges[static_cast<size_t>(i)];
        // SDL axes run from -32768 to 32767, so the lowest value divides to slightly below -1 and
        // is clamped.
        double f = std::clamp(SDL_JoystickGetAxis(joy, i) / 32767.0, -1.0, 1.0);
        const double dz = r.deadZone / 10000.0;
        // Past the dead zone the remaining travel is stretched to the full range, so the axis
        // starts from centre without a jump. With a dead zone of 1000, 0.55 becomes (0.55 - 0.1) /
        // 0.9 = 0.5. A dead zone of 10000 always ends in this branch, which keeps the division
        // below from meeting zero.
        if (std::fabs(f) <= dz) f = 0.0;
        else f = (f > 0 ? 1.0 : -1.0) * (std::fabs(f) - dz) / (1.0 - dz);
        // Maps -1..1 onto min..max: for -1000..1000, 0.5 gives -1000 + 1.5 * 0.5 * 2000 = 500. The
        // span is taken in double because max - min can exceed 32 bits.
        const double v = r.min + (f + 1.0) * 0.5 * (static_cast<double>(r.max) - r.min);
        // Going through int32_t keeps the bit pattern of negative positions.
        Put32(state, offset, static_cast<uint32_t>(static_cast<int32_t>(std::lround(v))));
    }
    for (int i = 0; i < SDL_JoystickNumHats(joy) && i < static_cast<int>(kDiJoyMaxPovs); ++i)
        Put32(state, static_cast<int32_t>(kDiJoyPovOffset + 4 * i), HatAngle(SDL_JoystickGetHat(joy, i)));
    for (int i = 0; i < SDL_JoystickNumButtons(joy) && i < static_cast<int>(kDiJoyMaxButtons); ++i)
        state[kDiJoyButtonOffset + i] = SDL_JoystickGetButton(joy, i) != 0 ? 0x80 : 0;
}

void DiDevice::RefreshJoystick() {
    SDL_Joystick* joy = Joy(m_joystick);
    if (joy == nullptr) return;
    // Must come before the attached test and the reads, which report what SDL saw at its last
    // update.
    SDL_JoystickUpdate();
    if (SDL_JoystickGetAttached(joy) != SDL_TRUE) {
        // Unplugged: the device is gone until the pads are found again.
        LoseAcquisition();
        ReleaseJoystick();
        return;
    }
    std::array<uint8_t, kDiJoystickStateSize> now{};
    ReadJoystick(now.data());
    // Taken once, so all changes found in this refresh carry the same time.
    const uint32_t time = SDL_GetTicks();
    // Changes by object, in state order: axes and sliders, hats, buttons.
    for (uint32_t offset = 0; offset < kDiJoyButtonOffset; offset += 4) {
        // Axes, sliders and hats are 32-bit words, so this part is compared four bytes at a time
        // and a moved axis gives one change, not one per byte.
        uint32_t before = 0, after = 0;
        std::memcpy(&before, m_joyState.data() + offset, 4);
        std::memcpy(&after, now.data() + offset, 4);
        if (before != after) PushChange(offset, after, time);
    }
    // Buttons take one byte each, so the offset alone tells which button changed.
    for (uint32_t offset = kDiJoyButtonOffset; offset < kDiJoystickStateSize; ++offset)
        if (m_joyState[offset] != now[offset]) PushChange(offset, now[offset], time);
    // Stored only after both comparisons, since they need the previous state.
    m_joyState = now;
}

// Uploads an endless constant force at level 0, so nothing is felt until SetParameters gives it a
// strength. If the upload fails, m_effect is negative, and Start and SetParameters report that as
// kDiErrFail.
DiEffect::DiEffect(void* haptic) : m_haptic(haptic) {
    if (m_haptic == nullptr) return;
    SDL_HapticEffect e;
    std::memset(&e, 0, sizeof e);
    e.type = SDL_HAPTIC_CONSTANT;
    e.constant.direction.type = SDL_HAPTIC_CARTESIAN;
    e.constant.length = SDL_HAPTIC_INFINITY;
    e.constant.level = 0;
    m_effect = SDL_HapticNewEffect(static_cast<SDL_Haptic*>(m_haptic), &e);
}

DiEffect::~DiEffect() { Unload(); }

int32_t DiEffect::Start(uint32_t iterations) {
    // A null haptic skips the hardware and counts as started. On failure m_playing and m_starts
    // keep their values.
    if (m_haptic != nullptr && (m_effect < 0 || SDL_HapticRunEffect(static_cast<SDL_Haptic*>(m_haptic), m_effect,
                                                                    iterations) != 0))
        return kDiErrFail;
    m_playing = true;
    ++m_starts;
    return kDiOk;
}

int32_t DiEffect::Stop() {
    // The effect stays uploaded, so Start can run it again.
    if (m_haptic != nullptr && m_effect >= 0) SDL_HapticStopEffect(static_cast<SDL_Haptic*>(m_haptic), m_effect);
    m_playing = false;
    return kDiOk;
}

int32_t DiEffect::SetParameters(int32_t dirX, int32_t dirY, int32_t magnitude) {
    // Besides setting the limit, this keeps the scaling below inside 32 bits: 10000 * 32767 is
    // 327670000.
    magnitude = std::clamp(magnitude, -10000, 10000);
    if (m_haptic != nullptr) {
        if (m_effect < 0) return kDiErrFail;
        // SDL replaces the whole effect on an update, so type, direction and length are filled in
        // again each time. A magnitude of 5000 becomes level 16383.
        SDL_HapticEffect e;
        std::memset(&e, 0, sizeof e);
        e.type = SDL_HAPTIC_CONSTANT;
        e.constant.direction.type = SDL_HAPTIC_CARTESIAN;
        e.constant.direction.dir[0] = dirX;
        e.constant.direction.dir[1] = dirY;
        e.constant.length = SDL_HAPTIC_INFINITY;
        e.constant.level = static_cast<Sint16>(magnitude * 32767 / 10000);
        if (SDL_HapticUpdateEffect(static_cast<SDL_Haptic*>(m_haptic), m_effect, &e) != 0) return kDiErrFail;
    }
    // Recorded only once the hardware has taken the values, so a refused update leaves the earlier
    // ones in place.
    m_dirX = dirX;
    m_dirY = dirY;
    m_magnitude = magnitude;
    // An effect already playing is changed in place; only a stopped one is started, so frequent
    // updates do not restart the force.
    if (!m_playing) return Start(1);
    return kDiOk;
}

int32_t DiEffect::Unload() {
    // Also run by the destructor. Setting m_effect to -1 afterwards keeps a second call from
    // destroying the same effect twice.
    if (m_haptic != nullptr && m_effect >= 0) SDL_HapticDestroyEffect(static_cast<SDL_Haptic*>(m_haptic), m_effect);
    m_effect = -1;
    m_playing = false;
    return kDiOk;
}

namespace {

// The controller open for each user index, and its last state.
struct XInputUser {
    SDL_GameController* controller = nullptr;
    // SDL's instance id, which tells whether the pad now in this place is the one that was opened.
    SDL_JoystickID id = -1;
    XInputGamepad last;
    // 0 means that no state has been read since this controller was opened.
    uint32_t packet = 0;
};
XInputUser g_users[4];

// The user's controller, opened when it is attached; null when not.
SDL_GameController* UserController(uint32_t user) {
    if (!JoysticksReady() || user > 3 || SDL_WasInit(SDL_INIT_GAMECONTROLLER) == 0) return nullptr;
    uint32_t seen = 0;
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
        // The count rises only for joysticks that pass the first two tests. If joystick 0 is of
        // another kind and 1 and 2 are Xbox pads, user 1 gets joystick 2.
        if (!JoystickListed(i) || !IsXInputKind(i) || seen++ != user) continue;
        XInputUser& u = g_users[user];
        const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(i);
        if (u.controller != nullptr && u.id == id) return u.controller;
        if (u.controller != nullptr) SDL_GameControllerClose(u.controller);
        // A different pad starts with a fresh packet number and no remembered state. If the open
        // below fails, the controller stays null and the next call tries again.
        u = XInputUser{};
        u.controller = SDL_GameControllerOpen(i);
        u.id = id;
        return u.controller;
    }
    // Fewer pads than this user's index: the handle of one that has gone is closed and its entry
    // reset.
    XInputUser& u = g_users[user];
    if (u.controller != nullptr) SDL_GameControllerClose(u.controller);
    u = XInputUser{};
    return nullptr;
}

// 32768 does not fit 16 bits, so the lowest value is answered with the highest.
int16_t NegateAxis(Sint16 v) { return static_cast<int16_t>(v == -32768 ? 32767 : -v); }

// Scales 0..32767 to 0..255, rounding down: 16384 gives 127. Negative readings count as released.
uint8_t TriggerByte(Sint16 v) { return static_cast<uint8_t>(std::clamp(v, Sint16{0}, Sint16{32767}) * 255 / 32767); }

}  // namespace

uint32_t XInputGetState(uint32_t user, XInputState* out) {
    SDL_GameController* c = UserController(user);
    if (c == nullptr || out == nullptr) return kXInputErrNotConnected;
    SDL_GameControllerUpdate();
    struct Bit {
        SDL_GameControllerButton button;
        uint16_t bit;
    };
    static const Bit kBits[] = {
        {SDL_CONTROLLER_BUTTON_DPAD_UP, 0x0001},     {SDL_CONTROLLER_BUTTON_DPAD_DOWN, 0x0002},
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, 0x0004},   {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 0x0008},
        {SDL_CONTROLLER_BUTTON_START, 0x0010},       {SDL_CONTROLLER_BUTTON_BACK, 0x0020},
        {SDL_CONTROLLER_BUTTON_LEFTSTICK, 0x0040},   {SDL_CONTROLLER_BUTTON_RIGHTSTICK, 0x0080},
        {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 0x0100}, {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, 0x0200},
        {SDL_CONTROLLER_BUTTON_A, 0x1000},           {SDL_CONTROLLER_BUTTON_B, 0x2000},
        {SDL_CONTROLLER_BUTTON_X, 0x4000},           {SDL_CONTROLLER_BUTTON_Y, 0x8000},
    };
    XInputGamepad g;
    for (const Bit& b : kBits)
        if (SDL_GameControllerGetButton(c, b.button) != 0) g.buttons |= b.bit;
    g.leftTrigger = TriggerByte(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERLEFT));
    g.rightTrigger = TriggerByte(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERRIGHT));
    // SDL's sticks grow downwards; these grow upwards.
    g.thumbLX = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX);
    g.thumbLY = NegateAxis(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTY));
    g.thumbRX = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTX);
    g.thumbRY = NegateAxis(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTY));
    XInputUser& u = g_users[user];
    // The number rises only when something changed, so callers can compare it to skip equal
    // states. The first read counts even for a pad at rest, which would otherwise match the
    // default state.
    if (!(g == u.last) || u.packet == 0) ++u.packet;
    u.last = g;
    out->packetNumber = u.packet;
    out->gamepad = g;
    return 0;
}

uint32_t XInputSetState(uint32_t user, uint16_t leftMotor, uint16_t rightMotor) {
    SDL_GameController* c = UserController(user);
    if (c == nullptr) return kXInputErrNotConnected;
    // Rumble lasts until it is changed; SDL's longest duration is renewed on
    // every change the game sends.
    SDL_GameControllerRumble(c, leftMotor, rightMotor, 0xFFFF);
    return 0;
}

bool XInputHasRumble(uint32_t user) {
    // This too opens the controller if it is attached and not yet open.
    SDL_GameController* c = UserController(user);
    return c != nullptr && SDL_GameControllerHasRumble(c) == SDL_TRUE;
}

void XInputCloseControllers() {
    for (XInputUser& u : g_users) {
        if (u.controller != nullptr) SDL_GameControllerClose(u.controller);
        // Clearing the entry lets a later UserController call open the pad anew instead of using a
        // closed handle.
        u = XInputUser{};
    }
}

}  // namespace qel
