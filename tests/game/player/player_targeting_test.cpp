// The player's targeting on one player with the demo player's aim tuning:
// when it aims, what it targets, where the aim point lands, the screen
// mapping, the timed aim mode and the hit volumes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "anim/anim_component.h"
#include "camera/camera_manager.h"
#include "camera/camera_view.h"
#include "core/containers/weak_ref.h"
#include "core/math/projection.h"
#include "core/memory/allocator.h"
#include "core/tracker/frame_timer.h"
#include "data/save/profile_record.h"
#include "data/save/save_buffer.h"
#include "data/stream/level_record.h"
#include "data/stream/stream_unit.h"
#include "game/player/inventory.h"
#include "game/player/player_components.h"
#include "game/player/player_progress.h"
#include "game/player/item_record.h"
#include "game/player/player_anim_events.h"
#include "game/player/player_object_check.h"
#include "game/player/player_point_lists.h"
#include "game/player/player_targeting.h"
#include "input/input_action_map.h"
#include "input/input_controller.h"
#include "input/input_mode.h"
#include "input/mouse_state.h"
#include "data/objects/object_definition.h"
#include "instance/messages/instance_attach.h"
#include "instance/birth/instance_birth.h"
#include "instance/messages/instance_query.h"
#include "net/network_manager.h"
#include "net/packets.h"
#include "physics/geometry.h"
#include "physics/multibody_system.h"
#include "ui/hud_flags.h"
#include "ui/ui_managers.h"
#include "player_motion_fixture.h"
#include "support/fake_input_device.h"
#include "support/net_controllers.h"

namespace {

using qel::Vector3;
using namespace targeting_flag;

// The ray query the aim point sees: hits `g_hitDistance` along the ray (a
// negative distance misses) with kind g_hitKind on g_hitOwner.
float g_hitDistance = -1.0f;
// A hit box names its owner as the aimed-at instance, while a static face does not, so tests
// change this to get either result.
int32_t g_hitKind = CollisionRayRecord::kHitBox;
Instance* g_hitOwner = nullptr;
// A miss returns before the record is touched. A hit moves the ray's end to the hit point: from
// (10, 0, 0) along x with distance 25 the end becomes (35, 0, 0).
bool StubRay(uint32_t, CollisionRayRecord& r, Instance*) {
    if (g_hitDistance < 0.0f) return false;
    Vector3 d(r.end.x - r.start.x, r.end.y - r.start.y, r.end.z - r.start.z);
    qel::Vector3Normalize(d);
    r.end = Vector3(r.start.x + d.x * g_hitDistance, r.start.y + d.y * g_hitDistance, r.start.z + d.z * g_hitDistance);
    r.hitKind = g_hitKind;
    r.owner = g_hitOwner;
    return true;
}

// A direction normalised from zero length shows up here as NaN or infinity, whichever component it
// lands in.
bool Finite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Builds on the motion fixture's player and instance and gives them a controller, the demo aim
// tuning and a fresh targeting component. Tests set input or flags, call one step of the component
// and read the result from it, the player or the recorded messages and events. The camera, the ray
// query, the input slots and the mouse are globals, so SetUp brings them to a known state and
// TearDown restores them before the base fixture takes the player down.
class Targeting : public PlayerMotionTest {
protected:
    void SetUp() override {
        PlayerMotionTest::SetUp();
        m_savedEnabled = gInputEnabled;
        m_savedPadMode = INPUT_GetModeFlags().gamepadMode;
        // A mouse left over from another test would take the aim away from the stick.
        INPUT_ResetMouseState();
        m_savedController = gInputControllers[0];
        m_controller = new InputController(nullptr);
        m_controller->SetBindingTable(nullptr, 0);
        gInputControllers[0] = m_controller;
        gInputEnabled = true;
        spec = datagen::DemoPlayerData();
        Rebuild();
        g_hitDistance = -1.0f;
        g_hitKind = CollisionRayRecord::kHitBox;
        g_hitOwner = nullptr;
        SetCollisionRayQueryStub(&StubRay);
        // With an identity camera the screen's x is the world's x, so a stick push to the right
        // aims along +x.
        SetDefaultCameraTransform(qel::kMatrix4Identity);
        // Each is its own owner, so looking up the owner of either leads back to the same
        // instance.
        for (Instance* i : {&m_a, &m_b}) i->attachment.ownerInstance = i;
        // A handle remembers the serial it was set with. Tests change the serial to 0 to make an
        // instance die while handles still point at it.
        m_a.serial = 11;
        m_b.serial = 12;
    }
    void TearDown() override {
        INPUT_ResetMouseState();
        INPUT_GetModeFlags().gamepadMode = m_savedPadMode;
        SetCollisionRayQueryStub(nullptr);
        SetDefaultCameraTransform(qel::kMatrix4Identity);
        // Some tests leave an animation component on the instance. It is destroyed here and the
        // pointer cleared before the base fixture runs.
        if (instance->anim != nullptr) AnimComponent::Destroy(instance->anim);
        instance->anim = nullptr;
        gInputControllers[0] = m_savedController;
        gInputEnabled = m_savedEnabled;
        // Deleted after the global slot has its old controller back, so the slot does not point at
        // freed memory.
        delete m_controller;
        PlayerMotionTest::TearDown();
    }
    // The data from `spec` and a targeting made on it, as the player's own.
    void Rebuild() {
        // The data goes in first because the new component reads it while it is built; aim assist,
        // for one, is decided then. Changes to `spec` have no effect until this runs.
        UseData(spec);
        delete player->m_targeting;
        player->m_targeting = new PlayerTargeting(player, instance);
        // The old component is gone by now, so `t` must follow, and any pointer taken from the old
        // one is no longer valid.
        t = player->m_targeting;
    }
    // Gives write access to the loaded data, so a tuning can change under a running component
    // whose flags Rebuild would lose.
    PlayerObjectData* Data() { return const_cast<PlayerObjectData*>(PLAYER_GetObjectData(instance)); }
    // The two parts go to different places: x into the controller's axis 2, y straight into the
    // player's stored vertical aim.
    void Stick(float x, float y = 0.0f) {
        m_controller->axes[2].value = x;
        player->aimAxisY = y;
    }
    void Action(int32_t action, uint32_t state) { m_controller->actionMap->actions[action].state = state; }
    // A keyboard-and-mouse player's mouse with its cursor (0..1) and buttons.
    void Mouse(float x, float y, uint32_t buttons = 0) {
        // Switches pad mode off as a side effect. A test that wants pad mode must set it after
        // this call.
        INPUT_GetModeFlags().gamepadMode = 0;
        MouseState& m = INPUT_GetMouseState();
        m.present = true;
        m.cursorX = x;
        m.cursorY = y;
        m.buttons = buttons;
    }
    void AxisY(float v) { m_controller->axes[3].value = v; }
    void AxisX(float v) { m_controller->axes[2].value = v; }
    // Counts the events recorded since the list was last cleared, so a test that repeats a step
    // can tell one event from two.
    int32_t Events(int32_t event) const {
        int32_t n = 0;
        for (const Player::AnimEvent& e : player->animEvents) n += e.event == event ? 1 : 0;
        return n;
    }

    datagen::PlayerDataSpec spec;
    // Owned by the player and the same object as player->m_targeting; Rebuild replaces it.
    PlayerTargeting* t = nullptr;
    Instance m_a, m_b;

    InputController* m_controller = nullptr;

private:
    InputController* m_savedController = nullptr;
    bool m_savedEnabled = false;
    uint8_t m_savedPadMode = 0;
};

// The push must be above 0.25, in either direction: 0.25 itself does nothing, 0.26 and -0.8 aim.
// Starting sets both aim timers to 1000 and records event 58. Letting go sets the first timer to
// -1 and records event 59.
TEST_F(Targeting, TheAimStickStartsAimingOnlyAboveAQuarterAndItsReleaseStopsIt) {
    struct Case {
        float x;
        bool aims;
    } cases[] = {{0.0f, false}, {0.25f, false}, {0.26f, true}, {-0.8f, true}};
    for (const Case& c : cases) {
        // A new component for each case, so an aim started by one case does not count for the
        // next.
        Rebuild();
        player->animEvents.Clear();
        Stick(c.x);
        t->UpdateAimModeMouse();
        EXPECT_EQ(t->TestFlag(kAiming), c.aims) << c.x;
        EXPECT_EQ(t->TestFlag(kAimModeStarted), c.aims) << c.x;
        EXPECT_EQ(Events(58), c.aims ? 1 : 0) << c.x;
        if (!c.aims) continue;
        EXPECT_EQ(player->aimTimers[0], 1000.0f);
        EXPECT_EQ(player->aimTimers[1], 1000.0f);
        EXPECT_EQ(player->m_aimMode, 3);
        EXPECT_EQ(t->stickHeld, 1);
        EXPECT_EQ(t->lastStickX, c.x);
        // Held: no second start event. Released: it stops once.
        t->UpdateAimModeMouse();
        EXPECT_EQ(Events(58), 1);
        Stick(0.0f);
        t->UpdateAimModeMouse();
        EXPECT_FALSE(t->TestFlag(kAiming));
        EXPECT_EQ(Events(59), 1);
        EXPECT_EQ(player->aimTimers[0], -1.0f);
    }
    // Flag 33 aims without the stick; a paired move does not aim at all.
    Rebuild();
    t->SetFlag(kNoPointTargeting);
    t->UpdateAimModeMouse();
    EXPECT_TRUE(t->TestFlag(kAiming));
    Rebuild();
    t->SetFlag(kPairedMove);
    Stick(0.9f);
    t->UpdateAimModeMouse();
    EXPECT_FALSE(t->TestFlag(kAiming));
}

// A keyboard-and-mouse player with a mouse aims while either aim button is
// down (in movement mode 3) or the use action is held; the stick and flag 33
// no longer decide. In pad mode, or without a mouse, the stick does again.
TEST_F(Targeting, TheMouseAimsWhileAnAimButtonIsDownAndTheStickDecidesOnlyWithoutIt) {
    // Integer division: 1152 / 12 makes action 96.
    const int32_t use = 1152 / 12;
    struct Case {
        const char* name;
        bool mouse;
        uint8_t padMode;
        uint32_t buttons;
        float stick;
        bool useHeld, flag33;
        bool aims;
    } cases[] = {
        {"mouse, stick only", true, 0, 0, 0.9f, false, false, false},
        {"left button", true, 0, 0x1, 0.0f, false, false, true},
        {"right button", true, 0, 0x2, 0.0f, false, false, true},
        {"middle button", true, 0, 0x4, 0.0f, false, false, false},
        {"use action", true, 0, 0, 0.0f, true, false, true},
        {"mouse, flag 33", true, 0, 0, 0.0f, false, true, false},
        {"pad mode, stick", true, 1, 0x1, 0.9f, false, false, true},
        {"pad mode, aim button only", true, 1, 0x1, 0.0f, false, false, false},
        {"no mouse, stick", false, 0, 0, 0.9f, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rebuild();
        INPUT_ResetMouseState();
        if (c.mouse) Mouse(0.5f, 0.5f, c.buttons);
        // Set after Mouse, which has just turned pad mode off.
        INPUT_GetModeFlags().gamepadMode = c.padMode;
        Stick(c.stick);
        Action(use, c.useHeld ? kActionDown : 0u);
        if (c.flag33) t->SetFlag(kNoPointTargeting);
        // Reset so that a mode of 3 below must come from this case's aim button.
        player->m_aimMode = 0;
        t->UpdateAimModeMouse();
        EXPECT_EQ(t->TestFlag(kAiming), c.aims);
        if (c.aims && c.buttons != 0 && c.padMode == 0) {
            EXPECT_EQ(player->m_aimMode, 3);
        }
    }
    // The player with an input slot of its own (the second pad) never aims
    // by the mouse.
    Rebuild();
    Mouse(0.5f, 0.5f, 0);
    Stick(0.9f);
    Action(use, 0u);
    // The mouse is present and pad mode is off, so the slot number alone turns the mouse away. It
    // is set back to 0 for TearDown.
    player->m_inputSlot = 1;
    EXPECT_FALSE(t->UsesMouse());
    player->m_inputSlot = 0;
}

// The cursor, measured from the aim origin's place on screen, gives the aim
// direction at full magnitude: a camera looking straight down on the origin
// puts the aim point right of it for a cursor right of centre, and ahead (+y,
// the screen's up) for a cursor above it. The hold time counts only with an
// aim button down.
TEST_F(Targeting, TheCursorAimsFromTheOriginsPlaceOnScreen) {
    // Both values are read from the loaded data, so Rebuild has to follow before they count.
    spec.aimModeBone = 0;
    spec.aimModePick = 1;
    Rebuild();
    qel::Matrix4 down;
    // The rows are right, up, forward and position: the camera hangs 800 above the origin and
    // looks along -z. Screen right is then world +x and screen up is world +y.
    qel::Matrix4FromAxesAndPosition(down, Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, -1), Vector3(0, 0, 800));
    SetDefaultCameraTransform(down);
    Stick(0.0f);
    // The distance of the cursor from the centre does not matter, just its direction: 0.75 and 0.1
    // on x both put the point 3000 away, on opposite sides.
    struct Case {
        float x, y;
        float pointX, pointY;
    } cases[] = {{0.75f, 0.5f, 3000.0f, 0.0f}, {0.5f, 0.25f, 0.0f, 3000.0f}, {0.5f, 0.75f, 0.0f, -3000.0f},
                 {0.1f, 0.5f, -3000.0f, 0.0f}};
    for (const Case& c : cases) {
        Mouse(c.x, c.y, 0x1);
        player->aimHoldTime = 2.0f;
        t->UpdateAimPoint(true);
        ASSERT_TRUE(Finite(player->aimPoint));
        EXPECT_NEAR(player->aimPoint.x, c.pointX, 1e-1f) << c.x << " " << c.y;
        EXPECT_NEAR(player->aimPoint.y, c.pointY, 1e-1f) << c.x << " " << c.y;
        // The time starts at 2 so that growth can be told from a restart; one frame adds frameTime
        // x 0.033.
        EXPECT_FLOAT_EQ(player->aimHoldTime, 2.0f + gGT.frameTime * 0.033f) << "held: it grows";
        EXPECT_EQ(t->stickHeld, 1);
        // The aim frame of the mouse aim (mode 3) looks along the cast.
        const qel::Vector4& d = player->aim.storedVector;
        EXPECT_NEAR(std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z), 1.0f, 1e-5f);
        // The cross product of the two directions on the ground, which is 0 when they are
        // parallel. The expected point is 3000 long, so the tolerance is scaled by the same
        // number.
        EXPECT_NEAR(d.x * c.pointY - d.y * c.pointX, 0.0f, 1e-3f * 3000.0f) << c.x << " " << c.y;
        // Parallel could still mean opposite; a positive dot product rules that out.
        EXPECT_GT(d.x * c.pointX + d.y * c.pointY, 0.0f) << c.x << " " << c.y;
        player->m_aimMode = 3;
        // The matrix is asked for on a new gameplay frame, so one kept from the previous case
        // cannot answer for this one.
        ++gGT.gameplayFrameCounter;
        qel::Matrix4 frame;
        player->ComputeAimMatrix(frame);
        // Row 2 of the aim matrix is its forward axis and must equal the stored direction.
        EXPECT_NEAR(frame.m[2][0], d.x, 1e-5f);
        EXPECT_NEAR(frame.m[2][1], d.y, 1e-5f);
        EXPECT_NEAR(frame.m[2][2], d.z, 1e-5f);
        player->m_aimMode = 0;
    }
    // No aim button: the hold time starts again.
    Mouse(0.75f, 0.5f, 0);
    player->aimHoldTime = 2.0f;
    t->UpdateAimPoint(true);
    // The restart happens before the frame's time is added, so the result is one frame's worth and
    // not 0.
    EXPECT_FLOAT_EQ(player->aimHoldTime, gGT.frameTime * 0.033f);
    // The cursor exactly on the origin's place: no direction on screen, the
    // stored facing, never a NaN.
    Mouse(0.5f, 0.5f, 0x1);
    t->facing = Vector3(0.0f, -1.0f, 0.0f);
    t->facingStored = 1;
    t->UpdateAimPoint(true);
    EXPECT_TRUE(Finite(player->aimPoint));
}

// Aiming with the mouse, the vertical aim value is how far the cursor stands
// above (positive) or below the aim origin's place on screen, held to -1..1;
// without an aim button it is the pad's axis 3 again.
TEST_F(Targeting, TheVerticalAimFollowsTheCursorWhileAnAimButtonIsDown) {
    qel::Matrix4 down;
    qel::Matrix4FromAxesAndPosition(down, Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, -1), Vector3(0, 0, 800));
    SetDefaultCameraTransform(down);
    // A pad value unlike any of the cursor results, so it is clear which source answered.
    AxisY(0.3f);
    // Screen y grows downwards and the origin stands at 0.5, so the value is (0.5 - y) x 2: 0.75
    // gives -0.5, 0.25 gives 0.5 and 0 gives 1. Without a button the pad's 0.3 comes through.
    struct Case {
        float y;
        uint32_t buttons;
        float value;
    } cases[] = {{0.75f, 0x1, -0.5f}, {0.25f, 0x2, 0.5f}, {0.0f, 0x1, 1.0f}, {0.75f, 0, 0.3f}};
    for (const Case& c : cases) {
        Mouse(0.5f, c.y, c.buttons);
        EXPECT_NEAR(player->ReadAimAxisY(), c.value, 1e-5f) << c.y << " " << c.buttons;
        // Reading also stores the value in the player, and GetAimAxisY returns that stored value,
        // so the read has to come first.
        EXPECT_EQ(player->GetAimAxisY(), player->aimAxisY);
    }
    INPUT_GetModeFlags().gamepadMode = 1;
    Mouse(0.5f, 0.75f, 0x1);
    // Needed a second time because Mouse has just cleared pad mode.
    INPUT_GetModeFlags().gamepadMode = 1;
    EXPECT_NEAR(player->ReadAimAxisY(), 0.3f, 1e-6f) << "pad mode: the pad's axis";
}

// Unlike the vertical value, the horizontal one is the x of a normalised direction. A cursor level
// with the origin gives a full 1 in size, however far across the screen it stands.
TEST_F(Targeting, TheHorizontalAimFollowsTheCursorsDirectionWhileAnAimButtonIsDown) {
    qel::Matrix4 down;
    qel::Matrix4FromAxesAndPosition(down, Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, -1), Vector3(0, 0, 800));
    SetDefaultCameraTransform(down);
    AxisX(0.4f);
    // Straight across from the aim origin's place the direction is all x.
    float x = 0.0f, y = 0.0f;
    Mouse(0.9f, 0.5f, 0x1);
    ASSERT_TRUE(player->UsesMouseAim());
    // Fetches the direction itself for comparison, so the check does not depend on where exactly
    // the origin lands on screen.
    ASSERT_TRUE(t->MouseScreenDirection(x, y, true));
    EXPECT_NEAR(player->GetAimAxisX(), x, 1e-6f) << "the normalised direction's x";
    EXPECT_NEAR(std::fabs(player->GetAimAxisX()), 1.0f, 1e-4f) << "straight across: all of it";
    Mouse(0.9f, 0.5f, 0);
    EXPECT_NEAR(player->GetAimAxisX(), 0.4f, 1e-6f) << "no aim button: the pad's axis 2";
    INPUT_GetModeFlags().gamepadMode = 1;
    Mouse(0.9f, 0.5f, 0x1);
    INPUT_GetModeFlags().gamepadMode = 1;
    EXPECT_FALSE(player->UsesMouseAim());
    EXPECT_NEAR(player->GetAimAxisX(), 0.4f, 1e-6f) << "pad mode: the pad's axis";
    AxisX(0.0f);
}

// Flags, targets and the lock word are set by hand without starting an aim. StopAiming must not
// return early because kAiming is clear, or this leftover state would stay behind.
TEST_F(Targeting, StoppingWhenNotAimingStillClearsTheTargetAndTheAimMode) {
    m_a.serial = 11;
    t->SetFlag(kAimModeStarted);
    t->SetFlag(kLockOn);
    t->SetFlag(kLockOnList0);
    t->SetFlag(kForcedTarget);
    t->forcedTarget.Set(&m_a);
    // List 0's choice is what lock-on targets, so it has to go together with the lock flags.
    player->m_pointLists->ChosenTarget(0)->Set(&m_b);
    player->lockOnWord = 5;
    t->linkedObject.Set(&m_b);
    t->SetFlag(21);   // a paired move with m_b runs
    t->stickHeld = 1;
    ASSERT_FALSE(t->TestFlag(kAiming));
    t->StopAiming();
    EXPECT_FALSE(t->TestFlag(kAimModeStarted));
    EXPECT_FALSE(t->TestFlag(kLockOn) || t->TestFlag(kLockOnList0) || t->TestFlag(kForcedTarget));
    EXPECT_EQ(t->GetForcedTarget(), nullptr);
    EXPECT_EQ(player->m_pointLists->PickTarget(), nullptr) << "point list 0's choice is cleared";
    EXPECT_EQ(player->lockOnWord, 0);
    EXPECT_EQ(t->linkedObject.Get(), nullptr);
    EXPECT_EQ(t->stickHeld, 0);
    EXPECT_EQ(t->facingStored, 0);
}

// Sources are added from the weakest to the strongest, switching between the two instances, so
// each step changes the answer when the new source wins. The order from the top is forced target,
// direct target, list 0 under lock-on, then the named list.
TEST_F(Targeting, TheCurrentTargetFollowsForcedDirectLockOnAndListInThatOrderAndFlag11HidesAll) {
    PlayerPointLists& lists = *player->m_pointLists;
    lists.ChosenTarget(0)->Set(&m_a);
    lists.ChosenTarget(4)->Set(&m_b);
    EXPECT_EQ(t->GetCurrentTarget(4), &m_b);
    EXPECT_EQ(t->GetCurrentTarget(-1), nullptr) << "no list named";
    t->SetFlag(kLockOnList0);
    EXPECT_EQ(t->GetCurrentTarget(4), &m_a) << "lock-on goes through list 0";
    player->directTarget.Set(&m_b);
    // A timer at 0 still lets the direct target count.
    player->directTargetTimer = 0.0f;
    EXPECT_EQ(t->GetCurrentTarget(4), &m_b);
    t->SetFlag(kForcedTarget);
    t->forcedTarget.Set(&m_a);
    EXPECT_EQ(t->GetCurrentTarget(4), &m_a);
    t->SetFlag(kAimRequested);
    // Flag 11 (kAimRequested) is tested with a target in every source. The reference itself is
    // null, for a good list number as well as for -1 and 99.
    EXPECT_EQ(t->GetCurrentTargetRef(4), nullptr);
    EXPECT_EQ(t->GetCurrentTargetRef(-1), nullptr);
    EXPECT_EQ(t->GetCurrentTargetRef(99), nullptr);
    t->ClearFlag(kAimRequested);
    EXPECT_EQ(lists.ChosenTarget(14), nullptr) << "only 14 lists";
}

// The override wins while it lives, then the current target. Asking is also what cleans up: a dead
// reference is released by the call that finds it.
TEST_F(Targeting, ADeadOverrideIsDroppedAndTheCurrentTargetIsPreferredThen) {
    t->SetOverrideTarget(&m_a, 2);
    t->currentTarget.Set(&m_b);
    EXPECT_EQ(t->GetPreferredTarget(), &m_a);
    EXPECT_EQ(t->overrideKind, 2);
    m_a.serial = 0;   // the override dies
    EXPECT_EQ(t->GetPreferredTarget(), &m_b);
    // Reads the raw pointer, since Get would give null for a dead instance even if the handle
    // still held it.
    EXPECT_EQ(t->overrideTarget.instance, nullptr) << "the dead override reference is released";
    m_b.serial = 0;
    EXPECT_EQ(t->GetPreferredTarget(), nullptr);
    EXPECT_EQ(t->currentTarget.instance, nullptr);
}

// Capturing takes the choice of list 7. Bit 30 (kBusy) is set in each case, so it says that a
// capture ran, not that something was caught.
TEST_F(Targeting, CaptureSetsBit30WithOrWithoutATargetAndSkipsAStandIn) {
    t->CaptureTarget();
    EXPECT_TRUE(t->TestFlag(kBusy));
    EXPECT_EQ(t->capturedTarget.Get(), nullptr);
    m_a.flags = kInstanceFlagMini;
    player->m_pointLists->ChosenTarget(7)->Set(&m_a);
    t->CaptureTarget();
    EXPECT_EQ(t->capturedTarget.Get(), nullptr) << "an instance standing in for another is not captured";
    m_a.flags = 0;
    t->CaptureTarget();
    EXPECT_EQ(t->capturedTarget.Get(), &m_a);
    t->heldObject.Set(&m_b);
    // The word is cleared together with the held object. A call naming another instance leaves
    // both alone.
    t->frameWords[0] = 3;
    t->ClearHeldIfMatches(&m_a);
    EXPECT_EQ(t->heldObject.Get(), &m_b);
    t->ClearHeldIfMatches(&m_b);
    EXPECT_EQ(t->heldObject.Get(), nullptr);
    EXPECT_EQ(t->frameWords[0], 0);
}

// The origin is at x = 10 and the reach is 3000, so a miss gives 3010. A wall at 25 is nearer than
// the least distance of 50, which puts the point at 60. A wall at 400 gives 410.
TEST_F(Targeting, TheAimPointStopsAtTheWallButNeverNearerThanTheLeastDistance) {
    // Mode 1: from bone 1 along the camera's axes (identity: the stick's x is
    // world x).
    instance->boneMatrices[1].m[3][0] = 10.0f;
    Stick(0.8f);
    struct Case {
        float hit;           // < 0: nothing hit
        float expectedX;     // of the aim point
        float distance;
    } cases[] = {{-1.0f, 3010.0f, 3000.0f}, {25.0f, 60.0f, 50.0f}, {400.0f, 410.0f, 400.0f}};
    for (const Case& c : cases) {
        g_hitDistance = c.hit;
        g_hitOwner = &m_a;
        t->UpdateAimPoint(false);
        EXPECT_FALSE(t->hasAimPoint) << "without flag 11 or force nothing is computed";
        t->UpdateAimPoint(true);
        EXPECT_NEAR(player->aimPoint.x, c.expectedX, 1e-3f) << c.hit;
        EXPECT_NEAR(player->aimPoint.y, 0.0f, 1e-3f);
        EXPECT_EQ(player->aimPointCopy.x, player->aimPoint.x);
        EXPECT_NEAR(player->aimDistance, c.distance, 1e-3f);
        // A miss must also clear the instance, not keep one from an earlier frame.
        EXPECT_EQ(player->aimedAtInstance.Get(), c.hit >= 0.0f ? &m_a : nullptr);
        // Cleared so that the next case can show again that the call without force computes
        // nothing.
        t->hasAimPoint = false;
    }
    // A face hit names no aimed-at instance.
    g_hitDistance = 400.0f;
    g_hitKind = CollisionRayRecord::kHitStaticFace;
    t->UpdateAimPoint(true);
    EXPECT_EQ(player->aimedAtInstance.Get(), nullptr);
}

TEST_F(Targeting, AimingAtATargetStandingOnTheOriginKeepsTheStoredFacing) {
    spec.aimModeBone = 0;
    spec.aimModePick = 1;
    Rebuild();
    // The aim origin is bone 1 (at the player's feet here) and the target
    // stands exactly there: no direction to normalise.
    m_a.position = instance->position;
    // List 0 holds the target's point and has chosen it (the target answers
    // its health, so the choice holds).
    m_a.queryHandler = [](Instance*, int32_t query) -> uintptr_t { return query == 30 ? 100 : 0; };
    // A list can choose an instance that has a node in it, so the node is added before
    // ChooseInstance.
    ASSERT_NE(player->m_pointLists->lists[0].AddNode(player, &m_a, 1u, 0), nullptr);
    player->m_pointLists->ChooseInstance(0, &m_a);
    Stick(0.9f);
    t->facing = Vector3(0.0f, -1.0f, 0.0f);
    t->UpdateAimPoint(true);
    EXPECT_TRUE(Finite(player->aimPoint));
    // The stick pushes along +x, so a point at -3000 on y can come from the stored facing alone.
    EXPECT_NEAR(player->aimPoint.y, -3000.0f, 1e-2f) << "along the stored facing";
    EXPECT_EQ(t->currentTarget.Get(), &m_a);
    // Farther than the assist reach (200 x 3.1605) the target is let go.
    m_a.position = Vector3(1000.0f, 0.0f, 0.0f);
    // The reach is 200 x 3.1605 = 632.1 and the target now stands 1000 away.
    t->UpdateAimPoint(true);
    EXPECT_EQ(t->currentTarget.Get(), nullptr);
}

TEST_F(Targeting, ScreenToWorldWithTheCameraRayLevelWithTheOriginGivesTheFacing) {
    // Camera axes: x right, y up, z forward, at the origin's height looking
    // along world y: the stick's step sideways keeps the ray level.
    qel::Matrix4 level;
    qel::Matrix4FromAxesAndPosition(level, Vector3(1, 0, 0), Vector3(0, 0, 1), Vector3(0, 1, 0), Vector3(0, -500, 0));
    SetDefaultCameraTransform(level);
    t->facing = Vector3(0.0f, 1.0f, 0.0f);
    t->facingStored = 1;
    // The point is found where the camera ray meets the height of the aim origin. A level ray at
    // that height has no single meeting point, so the stored facing is returned unchanged.
    const Vector3 flat = t->ScreenToWorld(1.0f, 0.0f);
    EXPECT_TRUE(Finite(flat));
    EXPECT_EQ(flat.x, 0.0f);
    EXPECT_EQ(flat.y, 1.0f);
    // Looking down from above, the step right lands right of the origin.
    qel::Matrix4 down;
    qel::Matrix4FromAxesAndPosition(down, Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, -1), Vector3(0, 0, 800));
    SetDefaultCameraTransform(down);
    const Vector3 right = t->ScreenToWorld(1.0f, 0.0f);
    ASSERT_TRUE(Finite(right));
    EXPECT_GT(right.x, 0.0f);
    EXPECT_NEAR(right.y, 0.0f, 1e-3f);
    // The result is a direction on the ground, without a vertical part, although the camera looks
    // straight down.
    EXPECT_EQ(right.z, 0.0f);
}

TEST_F(Targeting, TheAimEffectStartsOnceWhileArmed) {
    spec.aimTimeScale = 0.25f;
    spec.aimEffectFrames = 9.7f;
    Rebuild();
    // A local camera manager stands in for the player's own, so the effect flag can be read
    // without touching shared state.
    CameraManager camera;
    CameraManager* savedCamera = player->m_cameraManager;
    player->m_cameraManager = &camera;
    EXPECT_FALSE(t->StartAimEffect()) << "not armed (bit 21 clear)";
    EXPECT_FALSE(camera.IsAimEffectFlag());
    t->SetFlag(kPairedMove);
    player->animEvents.Clear();
    ASSERT_TRUE(t->StartAimEffect());
    EXPECT_TRUE(camera.IsAimEffectFlag()) << "the player's camera manager hears of it";
    // Put back before the local camera goes out of scope, since the player outlives it.
    player->m_cameraManager = savedCamera;
    EXPECT_TRUE(t->TestFlag(kSecondaryLink));
    EXPECT_EQ(Events(51), 1);
    EXPECT_NE(t->secondaryCharge.flags & PlayerChargeAction::kAimEffect, 0u);
    const SpeedInterpolator& change = FrameTimer_GetSpeedInterpolator(0);
    EXPECT_EQ(change.target, 0.25f);
    // 9.7 frames are cut to 9, and 9 x 33.333 = 299.997 is cut to 299.
    EXPECT_EQ(change.duration, 299.0f) << "9 whole frames of 33.333 ms, truncated";
    // Bit 29 is kSecondaryLink, set by the first start. While it is set, a further start returns
    // false and records no second event 51.
    EXPECT_FALSE(t->StartAimEffect()) << "bit 29 already set";
    EXPECT_EQ(Events(51), 1);
    // The interpolator is global; a duration of -1 ends the slow-down so that later tests are not
    // affected by it.
    FrameTimer_GetSpeedInterpolator(0).duration = -1.0f;
}

// The mode is active while the move is armed and the primary action is spent. It records event 53
// when it becomes active and 54 when it ends, and each step is called twice to show that a steady
// state records nothing.
TEST_F(Targeting, TheTimedAimModeFiresItsEdgesOnceAndAttachesTheEngagedTargetOnce) {
    spec.aimAttachDelay = 1.0f;
    Rebuild();
    EXPECT_FALSE(t->UpdateAimMode()) << "not armed";
    // The attach delay is measured on an animation track's time, so the instance needs a component
    // with a processor.
    instance->anim = AnimComponent::Create(1, instance);
    AnimProcessor* p = instance->anim->GetProcessor(0);
    p->GetTrack(p->currentTrack)->time = 50.0f;   // below the delay x 100
    t->SetFlag(kPairedMove);
    t->primaryCharge.flags |= PlayerChargeAction::kSpent;
    t->engagedTarget.Set(&m_a);
    player->animEvents.Clear();
    EXPECT_TRUE(t->UpdateAimMode());
    EXPECT_TRUE(t->UpdateAimMode());
    EXPECT_EQ(Events(53), 1) << "one rising edge";
    EXPECT_EQ(g_playerAimActive, 1);
    EXPECT_FALSE(t->TestFlag(kEngagedAttached)) << "the attach delay has not passed";
    // The delay of 1.0 stands for 100 on the track: 50 was too early and 150 is past it.
    p->GetTrack(p->currentTrack)->time = 150.0f;
    t->UpdateAimMode();
    EXPECT_TRUE(t->TestFlag(kEngagedAttached));
    EXPECT_EQ(m_a.attachment.parentInstance, instance);
    // Undone by hand while kEngagedAttached stays set, so the next update has a chance to attach
    // again and must not take it.
    INSTANCE_Detach(&m_a.attachment);
    t->UpdateAimMode();
    EXPECT_EQ(m_a.attachment.parentInstance, nullptr) << "bit 31 blocks a second attach";
    t->primaryCharge.flags &= ~PlayerChargeAction::kSpent;
    EXPECT_FALSE(t->UpdateAimMode());
    EXPECT_FALSE(t->UpdateAimMode());
    EXPECT_EQ(Events(54), 1) << "one falling edge";
    EXPECT_EQ(g_playerAimActive, 0);
}

// The message count is not cleared between the steps, so it stays at 1 when a later call posts
// nothing. Each blocked call differs from the passing one by a single condition.
TEST_F(Targeting, UseIsPostedOnlyWhileItsActionIsDownWithInputOpenAndFlag33Clear) {
    const int32_t use = 1152 / 12;
    Action(use, kActionDown);
    t->CheckUseInput();
    EXPECT_EQ(Count(476), 1);
    t->SetFlag(kNoPointTargeting);
    t->CheckUseInput();
    EXPECT_EQ(Count(476), 1) << "flag 33 ignores the use button";
    gInputEnabled = false;
    t->ClearFlag(kNoPointTargeting);
    t->CheckUseInput();
    EXPECT_EQ(Count(476), 1) << "input is closed";
}

// A weapon in the inventory's weapon list whose record and use data the
// targeting reads through queries 51 and 55.
ItemRecord g_weaponRecord;
ItemUseData g_weaponUse;
// Both answers are addresses of globals cast to integers; tests change those globals to change
// what the weapon reports.
uintptr_t WeaponAnswer(Instance*, int32_t query) {
    if (query == kItemQueryRecord) return reinterpret_cast<uintptr_t>(&g_weaponRecord);
    if (query == kItemQueryUseData) return reinterpret_cast<uintptr_t>(&g_weaponUse);
    return 0;
}

// The weapon has 2 of 6 rounds. A press or a tap asks for a reload, while an action that is merely
// down does not. The request flag is set with the first message and blocks further ones until the
// weapon is full.
TEST_F(Targeting, ReloadIsAskedOnceWhileTheWeaponIsShortAndForgottenWhenItIsFull) {
    m_a.queryHandler = &WeaponAnswer;
    Inventory& inventory = *player->m_inventory;
    inventory.weaponList = 1;
    ItemEntry entry;
    entry.first.Set(&m_a);
    inventory.lists[1].entries.Append(entry);
    // Points the list at the entry just appended, which makes this weapon the current one whatever
    // was in the list before.
    inventory.lists[1].current = inventory.lists[1].entries.Count() - 1;
    g_weaponUse.cap = 6;
    g_weaponRecord.available = 2;
    const int32_t reload = 480 / 12;
    struct Case {
        uint32_t state;
        bool asks;
    } cases[] = {{0, false}, {kActionDown, false}, {kActionPressed, true}, {kActionTapped, true}};
    for (const Case& c : cases) {
        s_messages.clear();
        t->ClearFlag(kReloadRequested);
        Action(reload, c.state);
        t->CheckReloadInput();
        // The second call has the same input and must not post message 477 again.
        t->CheckReloadInput();
        EXPECT_EQ(Count(477), c.asks ? 1 : 0) << c.state;
        EXPECT_EQ(t->TestFlag(kReloadRequested), c.asks) << c.state;
    }
    g_weaponRecord.available = 6;
    t->CheckReloadInput();
    EXPECT_FALSE(t->TestFlag(kReloadRequested)) << "a full weapon clears the request";
    m_a.queryHandler = nullptr;
    // The entry refers to m_a, a member of this fixture, so it is taken out again.
    inventory.lists[1].entries.Resize(inventory.lists[1].entries.Count() - 1);
}

// Without kAimModeStarted the step clears the target at once. With it, holding action 35 (420 /
// 12) sets the timers from the object data, and the target stays until they have run out.
TEST_F(Targeting, TheStickModeKeepsItsTargetWhileAnAimTimerRuns) {
    player->aimTimers[0] = player->aimTimers[1] = -1.0f;
    t->SetFlag(kLockOn);
    t->UpdateAimModeStick();
    EXPECT_FALSE(t->TestFlag(kLockOn)) << "without the aim mode only the target is cleared";
    t->SetFlag(kAimModeStarted);
    t->SetFlag(kLockOn);
    Action(420 / 12, kActionDown);
    t->UpdateAimModeStick();
    EXPECT_EQ(player->aimTimers[0], 30.0f) << "the object data's aim timer tunings";
    EXPECT_TRUE(t->TestFlag(kLockOn)) << "a running timer keeps the target";
    Action(420 / 12, 0);
    // Both timers are set to 0, because either one still running would keep the target.
    player->aimTimers[0] = player->aimTimers[1] = 0.0f;
    t->UpdateAimModeStick();
    EXPECT_FALSE(t->TestFlag(kLockOn));
}

// The partner must be nearer than 150: at 100 it is revived, at 150 it is not. Reviving posts
// message 519 to the partner and marks it with kFlagBeingRevived.
TEST_F(Targeting, TheReviveButtonRevivesOnlyPartnersWithinRange) {
    test_players::SetPlayers(2);
    Player* other = PlayerManager::GetPlayer(1);
    ASSERT_NE(other, nullptr);
    Instance* partner = other->m_instance;
    // Sends the partner's messages to the recorder as well, so that Count sees them.
    partner->messageHandler = &Record;
    const int32_t revive = 1608 / 12;
    struct Case {
        float distance;
        bool revived;
    } cases[] = {{100.0f, true}, {150.0f, false}, {400.0f, false}};
    for (const Case& c : cases) {
        s_messages.clear();
        // The mark would stay from the case before, so it is cleared to show what this case does.
        other->m_flags = 0;
        partner->position = Vector3(c.distance, 0.0f, 0.0f);
        Action(revive, kActionDown);
        t->TryRevivePartner();
        EXPECT_EQ(Count(519), c.revived ? 1 : 0) << c.distance;
        EXPECT_EQ((other->m_flags & Player::kFlagBeingRevived) != 0, c.revived) << c.distance;
    }
    s_messages.clear();
    partner->position = Vector3(10.0f, 0.0f, 0.0f);
    Action(revive, 0);
    t->TryRevivePartner();
    EXPECT_EQ(Count(519), 0) << "the button is up";

    // A partner with a network controller is told on the other machine too,
    // which marks it and posts 519 there.
    NetworkManagerPC* net = CreateNetworkManager();
    net->SetSession(true, true, 1);
    test_net::FollowPartnerPlayer(net, partner, 0x0321);
    Action(revive, kActionDown);
    t->TryRevivePartner();
    auto sent = net->TakeSentPackets();
    ASSERT_EQ(sent.size(), 1u);
    const auto* revival = dynamic_cast<const RevivalPacket*>(sent[0].get());
    ASSERT_NE(revival, nullptr);
    EXPECT_EQ(revival->NetworkId(), 0x0321);
    // The handler is a static member shared by all revival packets, so the old one is kept and put
    // back below.
    RevivalPacket::ReceiveHandler saved = RevivalPacket::s_receiveHandler;
    RevivalPacket::s_receiveHandler = &PLAYER_ReceiveRevival;
    s_messages.clear();
    other->m_flags = 0;
    // Plays the receiving machine in the same process. The messages and the mark were cleared
    // before, so both must come from the packet this time.
    RevivalPacket(*revival).Receive(nullptr);
    EXPECT_EQ(Count(519), 1);
    EXPECT_NE(other->m_flags & Player::kFlagBeingRevived, 0u);
    const int32_t ignored = RevivalPacket::s_ignored;
    RevivalPacket(0x0999).Receive(nullptr);
    EXPECT_EQ(RevivalPacket::s_ignored, ignored + 1) << "no instance has that id";
    RevivalPacket::s_receiveHandler = saved;
    // The partner leaves the network manager before the manager is destroyed, while both still
    // exist.
    net->RemoveInstance(partner, false);
    partner->messageHandler = nullptr;
    DestroyNetworkManager();
}

// What message 412 told the owner, per post.
std::vector<uintptr_t> g_aimModeItem;
// Keeps the data of message 412 and drops other messages, so the list's length is the number of
// posts.
uintptr_t RecordAimModeItem(Instance*, int32_t message, uintptr_t data) {
    if (message == 412) g_aimModeItem.push_back(data);
    return 0;
}
bool g_blocksAim = false;
// Query 87 answers 1 to refuse the aim mode; the other query hands out the use data whose flags
// the test changes.
uintptr_t AimItemAnswer(Instance*, int32_t query) {
    if (query == kItemQueryUseData) return reinterpret_cast<uintptr_t>(&g_weaponUse);
    return query == 87 && g_blocksAim ? 1 : 0;
}

// The owner is told nothing until the reticle is shown and the controller has a device with
// analogue sticks. These conditions are met one at a time, so each silent step has a single cause.
// From then on the message is posted on each update.
TEST_F(Targeting, TheTimedAimModeTellsTheOwnerWhetherTheSelectedItemTakesIt) {
    instance->messageHandler = &RecordAimModeItem;
    g_aimModeItem.clear();
    m_a.queryHandler = &AimItemAnswer;
    Inventory& inventory = *player->m_inventory;
    ItemEntry entry;
    entry.first.Set(&m_a);
    inventory.lists[2].entries.Append(entry);
    inventory.lists[2].current = inventory.lists[2].entries.Count() - 1;
    inventory.selectedList = 2;
    t->SetFlag(kPairedMove);
    t->UpdateAimMode();
    EXPECT_TRUE(g_aimModeItem.empty()) << "the primary action shows no reticle";
    t->primaryCharge.flags |= PlayerChargeAction::kReticleShown;
    g_weaponUse.flags = 0x40;
    t->UpdateAimMode();
    EXPECT_TRUE(g_aimModeItem.empty()) << "a controller without a device has no analogue sticks";
    testsupport::FakeInputDevice device;
    InputDevice* savedDevice = m_controller->device;
    m_controller->device = &device;
    t->UpdateAimMode();
    EXPECT_TRUE(g_aimModeItem.empty()) << "a device without analogue sticks";
    device.capabilities = kInputCapabilityAnalogSticks;
    struct Case {
        uint32_t useFlags;
        bool blocks;
        uintptr_t told;
    } cases[] = {{0x40, false, 1}, {0x40, true, 0}, {0x0, false, 0}};
    for (const Case& c : cases) {
        g_aimModeItem.clear();
        g_weaponUse.flags = c.useFlags;
        g_blocksAim = c.blocks;
        t->UpdateAimMode();
        ASSERT_EQ(g_aimModeItem.size(), 1u);
        EXPECT_EQ(g_aimModeItem[0], c.told) << c.useFlags << " " << c.blocks;
    }
    g_aimModeItem.clear();
    gInputEnabled = false;
    t->UpdateAimMode();
    EXPECT_TRUE(g_aimModeItem.empty()) << "input is closed";
    // The fake device is a local, so the controller gets its old device back before the test ends.
    m_controller->device = savedDevice;
    g_weaponUse.flags = 0;
    m_a.queryHandler = nullptr;
    inventory.lists[2].entries.Resize(inventory.lists[2].entries.Count() - 1);
    instance->messageHandler = &Record;
}

TEST_F(Targeting, HitVolumeIndicesOutsideTheGeometryListAreSkipped) {
    GeometryOwner owners[2];
    Geometry geometries[2];
    t->hitVolumes.Resize(2);
    for (int32_t i = 0; i < 2; ++i) {
        geometries[i].SetUserData(&owners[i]);
        // Volumes point at geometry, and geometry points at its owner as user data; switching a
        // volume changes the owner's primitive flag through that chain.
        t->hitVolumes[i].geometry = &geometries[i];
    }
    // With two volumes, index 1 is the one usable entry. The number 2 is just past the end, and -1
    // and 1000 would read outside the list.
    for (int32_t index : {1, 2, -1, 1000}) t->hitVolumeIndices.Append(index);
    t->SetHitVolumesEnabled(true);
    EXPECT_EQ(owners[0].primitiveFlags[0], 0u) << "not listed";
    EXPECT_EQ(owners[1].primitiveFlags[0], 1u);
    t->SetHitVolumesEnabled(false);
    EXPECT_EQ(owners[1].primitiveFlags[0], 0u);
    // The geometries are locals while the component lives on until TearDown, so the list is
    // emptied first.
    t->hitVolumes.Clear();
}

// The option alone does not turn aim assist on, because no level allows it here; the forced byte
// does so by itself. A new component counts one refresh request when it starts with the assist on
// and none otherwise.
TEST_F(Targeting, AimAssistIsForcedOrNeedsTheLevelAndEachChangeAsksForARefresh) {
    struct Case {
        uint8_t option, forced;
        bool on;
    } cases[] = {{0, 0, false}, {1, 0, false}, {0, 1, true}, {1, 1, true}};
    for (const Case& c : cases) {
        spec.aimAssistOption = c.option;
        spec.aimAssistForced = c.forced;
        Rebuild();
        EXPECT_EQ(t->TestFlag(kAimAssist), c.on) << int(c.option) << int(c.forced);
        EXPECT_EQ(t->refreshRequests, c.on ? 1 : 0);
    }
    // The last case left the assist on with one request. Setting it to the same value keeps the
    // count at 1, and turning it off makes it 2.
    t->SetAimAssistFlag(true);
    EXPECT_EQ(t->refreshRequests, 1) << "no change, no refresh";
    t->SetAimAssistFlag(false);
    EXPECT_EQ(t->refreshRequests, 2);
    EXPECT_EQ(t->modeWordA, 2);
    EXPECT_EQ(t->modeWordB, 3);
    EXPECT_EQ(t->facingStored, 1);
}

// The secondary marker is given out when a choice flag is set, the focus target is alive and the
// argument equals the data's switch byte. If any of these fails, the primary marker is the answer.
TEST_F(Targeting, TheMarkerChoiceNeedsAChoiceFlagAFocusTargetAndTheSwitchByte) {
    EXPECT_EQ(t->GetMarker(true), &t->primaryMarker) << "no choice flag";
    t->SetFlag(kMarkerChoiceB);
    EXPECT_EQ(t->GetMarker(false), &t->primaryMarker) << "no focus target";
    t->focusTarget.Set(&m_a);
    EXPECT_EQ(t->GetMarker(false), &t->secondaryMarker) << "switch byte 0 matches false";
    EXPECT_EQ(t->GetMarker(true), &t->primaryMarker);
    // Changed in the loaded data directly, since Rebuild would make a new component without the
    // flag and the focus target.
    Data()->markerSwitch = 1;
    EXPECT_EQ(t->GetMarker(true), &t->secondaryMarker);
    EXPECT_EQ(t->GetMarker(false), &t->primaryMarker);
    m_a.serial = 0;
    EXPECT_EQ(t->GetMarker(true), &t->primaryMarker) << "a dead focus target";
}

// Lists 2 and 3 count as combat by themselves, while 7 and 12 do not even with a flag set. For -1
// the lock-on, busy, paired and grab flags decide. Aiming counts for list 0 but not for -1.
TEST_F(Targeting, CombatMovesByInUseListFlagsAndDriving) {
    struct Case {
        int32_t list;
        int32_t flag;   // -1 none
        bool combat;
    } cases[] = {{2, -1, true},       {3, -1, true},       {7, kLockOn, false}, {12, kBusy, false},
                 {-1, -1, false},     {-1, kLockOn, true}, {-1, kLockOnList0, true}, {-1, kBusy, true},
                 {-1, kPairedMove, true}, {-1, kFinishingGrab, true}, {-1, kAiming, false}, {0, kAiming, true}};
    for (const Case& c : cases) {
        // All flags are cleared at once, so each case sees at most the one it names.
        t->flags = 0;
        if (c.flag >= 0) t->SetFlag(c.flag);
        EXPECT_EQ(t->IsInCombatMove(c.list), c.combat) << c.list << " " << c.flag;
    }
    t->flags = 0;
    EXPECT_FALSE(t->IsLocked());
    t->SetFlag(kLockOnList0);
    EXPECT_TRUE(t->IsLocked());
}

// Releasing hands the forced target over to list 0 and locks the list on it, so the lock does not
// jump elsewhere. A forced target that has died cannot be handed over, and list 0 ends without a
// choice.
TEST_F(Targeting, ReleasingTheForcedTargetReaimsALockedListAtIt) {
    player->lockModeByte = 1;
    player->forcedLockWord = 4;
    t->SetFlag(kLockOnList0);
    t->SetFlag(kForcedTarget);
    t->forcedTarget.Set(&m_a);
    // List 0 holds a point of the forced target, which answers its health.
    m_a.queryHandler = [](Instance*, int32_t query) -> uintptr_t { return query == 30 ? 100 : 0; };
    // List 0 can take the target because it already holds a point of it.
    ASSERT_NE(player->m_pointLists->lists[0].AddNode(player, &m_a, 1u, 0), nullptr);
    t->ReleaseForcedTarget();
    EXPECT_FALSE(t->TestFlag(kForcedTarget));
    EXPECT_EQ(player->m_pointLists->PickTarget(), &m_a) << "list 0 takes the forced target";
    EXPECT_NE(player->m_pointLists->lists[0].flags & PlayerPointLists::kLocked, 0u);
    EXPECT_EQ(player->forcedLockWord, 0);
    EXPECT_EQ(t->forcedTarget.Get(), nullptr);
    // A forced target that died leaves list 0 without a choice.
    t->SetFlag(kForcedTarget);
    t->forcedTarget.Set(&m_b);
    m_b.serial = 0;
    t->ReleaseForcedTarget();
    EXPECT_EQ(player->m_pointLists->PickTarget(), nullptr);
}

// The mouse-aim byte picks which aim step runs each frame. With it set, a push of the stick starts
// an aim; with it clear, the same push does nothing, because the stick mode needs an aim that is
// already under way.
TEST_F(Targeting, TheFrameStepAimsByTheStickOnlyWithTheMouseAimByte) {
    Stick(0.9f);
    t->UpdateFrame(1.0f);
    EXPECT_TRUE(t->TestFlag(kAiming)) << "the demo data sets the mouse-aim byte";
    spec.mouseAim = 0;
    Rebuild();
    t->UpdateFrame(1.0f);
    EXPECT_FALSE(t->TestFlag(kAiming)) << "the stick-aim mode only keeps an aim that was started";
    // The point lists run first: a lock with a time-out ends (list 0 has a
    // definition in the demo data; a list without one is never updated).
    PlayerPointList& choice = player->m_pointLists->lists[0];
    choice.flags = PlayerPointLists::kLocked;
    choice.lockTime = 0.5f;
    t->UpdateFrame(1.0f);
    EXPECT_EQ(choice.flags & PlayerPointLists::kLocked, 0u);
    // The step of 1.0 is longer than the 0.5 left. The time is held at 0 and does not go negative.
    EXPECT_EQ(choice.lockTime, 0.0f);
}

// Release lets go of the targets, the charge and the owner. The owner is then null, and this is
// what turns a second release and any later update into calls without effect.
TEST_F(Targeting, ReleaseDropsEveryReferenceAndCanRunTwice) {
    EXPECT_TRUE(qel::WeakRef::IsSlotTableReady()) << "made with the component";
    for (qel::InstanceHandle* h : {&t->currentTarget, &t->focusTarget, &t->aimTargetA, &t->aimTargetB, &t->spareReference,
                                   &t->lastAimTarget, &t->forcedTarget})
        h->Set(&m_a);
    t->primaryCharge.flags = PlayerChargeAction::kCharging;
    // The charge refers to another instance than the handles do, so its release is seen
    // separately.
    t->primaryCharge.target.Set(&m_b);
    t->Release();
    for (qel::InstanceHandle* h : {&t->currentTarget, &t->focusTarget, &t->aimTargetA, &t->aimTargetB, &t->spareReference,
                                   &t->lastAimTarget, &t->forcedTarget})
        EXPECT_EQ(h->Get(), nullptr);
    EXPECT_EQ(t->owner, nullptr);
    EXPECT_EQ(t->primaryCharge.flags & PlayerChargeAction::kCharging, 0u);
    EXPECT_EQ(t->primaryCharge.chargeTime, -1.0f);
    EXPECT_EQ(t->primaryCharge.target.Get(), nullptr);
    t->Release();
    t->UpdateFrame(1.0f);   // a released component does nothing
    t->UpdateAimPoint(true);
    EXPECT_FALSE(t->hasAimPoint);
}

// The timer counts down in both directions. Fading in shows 1 - timer / fadeInTime, so 4 of 10
// left is 0.6. Fading out shows timer / fadeOutTime, so it goes on at 0.6 x 20 = 12. At 5 of 20
// the value is 0.25, and turning back gives (1 - 0.25) x 10 = 7.5.
TEST(TargetMarkerFade, FadesInAndOutFromWhereTheOtherLeftOff) {
    TargetMarker m;
    m.fadeInTime = 10.0f;
    m.fadeOutTime = 20.0f;
    m.StartFadeIn();
    EXPECT_EQ(m.timer, 10.0f);
    EXPECT_EQ(m.GetDisplayValue(false), 0.0f);
    m.timer = 4.0f;   // 60 % in
    EXPECT_FLOAT_EQ(m.GetDisplayValue(false), 0.6f);
    m.StartFadeOut();
    EXPECT_FLOAT_EQ(m.timer, 12.0f) << "continues from 0.6 of the fade-out time";
    EXPECT_EQ(m.flags & TargetMarker::kFadingIn, 0u);
    EXPECT_EQ(m.GetDisplayValue(true), 1.0f) << "held by lock-on";
    m.timer = 5.0f;   // 0.25 left
    m.StartFadeIn();
    EXPECT_FLOAT_EQ(m.timer, 7.5f);
    EXPECT_NE(m.flags & TargetMarker::kFadingIn, 0u);
    m.StartFadeIn();
    EXPECT_EQ(m.timer, 0.0f) << "a marker fading in restarts at 0";
    TargetMarker off;
    // An inactive marker does not start to fade, so its timer stays at 0 although it has a fade-in
    // time.
    off.active = 0;
    off.fadeInTime = 10.0f;
    off.StartFadeIn();
    EXPECT_EQ(off.timer, 0.0f);
}

TEST(PerspectiveFov, BuildsTheLeftHandedProjection) {
    qel::Matrix4 m;
    qel::Matrix4PerspectiveFovLH(m, 1.5707964f, 2.0f, 10.0f, 1000.0f);
    // e = tan(pi / 4) x 10 = 10.
    EXPECT_NEAR(m.m[0][0], 0.5f, 1e-6f);
    // The vertical scale is near / e = 10 / 10 = 1; the horizontal one is divided by the aspect of
    // 2 as well and gives 0.5.
    EXPECT_NEAR(m.m[1][1], 1.0f, 1e-6f);
    EXPECT_NEAR(m.m[2][2], 1000.0f / 990.0f, 1e-6f);
    // Copies the view depth into w, with a positive sign because z grows away from the viewer in a
    // left-handed view.
    EXPECT_EQ(m.m[2][3], 1.0f);
    // Together with the z scale this maps depth to 0..1: at z = 10 the two terms cancel to 0, and
    // at z = 1000 they give 1000, which divided by w is 1.
    EXPECT_NEAR(m.m[3][2], -10000.0f / 990.0f, 1e-4f);
    EXPECT_EQ(m.m[3][3], 0.0f);
    EXPECT_EQ(m.m[0][1], 0.0f);
    EXPECT_EQ(m.m[3][0], 0.0f);
}

}  // namespace

namespace {

// A sphere is switched when its kind is 9 and its id matches; the other primitives differ from
// that in one respect each, so each one shows a single rule. The model's records are locals, and
// everything borrowed from the instance and the definition is put back at the end.
TEST_F(Targeting, TheModelsAttackSpheresOfOneIdSwitchTogether) {
    // The demo player's definition lists no models of its own: give it one
    // for the test (the records are the test's).
    auto* definition = const_cast<ObjectDefinition*>(INSTANCE_GetDefinition(instance));
    ASSERT_NE(definition, nullptr);
    const int16_t savedModels = definition->modelCount;
    const uint8_t savedIndex = instance->modelIndex;
    definition->modelCount = 1;
    instance->modelIndex = 0;
    // Three spheres (kind 9 id 4, kind 9 id 5, kind 2 id 4) and a box of id 4.
    ObjectBoneSphereRecord spheres[3] = {};
    const struct {
        uint8_t kind;
        uint16_t id;
    } made[3] = {{9, 4}, {9, 5}, {2, 4}};
    for (int32_t i = 0; i < 3; ++i) {
        // The kind sits in the high byte of the flags: kind 9 is stored as 0x0900.
        spheres[i].flags = static_cast<int16_t>(made[i].kind << 8);
        spheres[i].subId = made[i].id;
    }
    ObjectBoxRecord box = {};
    box.subId = 4;
    InstancePrimitive primitives[4] = {
        {3, 0, kPrimitiveSphere, 0, reinterpret_cast<const uint8_t*>(&spheres[0])},
        {3, 0, kPrimitiveSphere, 0, reinterpret_cast<const uint8_t*>(&spheres[1])},
        {3, 0, kPrimitiveSphere, 0, reinterpret_cast<const uint8_t*>(&spheres[2])},
        {3, 0, kPrimitiveBox, 0, reinterpret_cast<const uint8_t*>(&box)},
    };
    // All start switched off, so a primitive found on afterwards was switched by the call.
    for (InstancePrimitive& p : primitives) p.disabled = true;
    InstanceModelState states[1];
    states[0].primitives = primitives;
    states[0].primitiveCount = 4;
    InstanceModelState* saved = instance->modelState;
    instance->modelState = states;
    ASSERT_EQ(t->owner, instance);
    // Without this the component would look at other records than the ones built here, and the
    // checks for "still off" would pass for no reason.
    ASSERT_EQ(INSTANCE_GetModelRecord(instance), &states[0]);
    t->SetModelHitVolumesEnabled(4, true);
    EXPECT_FALSE(primitives[0].disabled);
    EXPECT_TRUE(primitives[1].disabled) << "another id";
    EXPECT_TRUE(primitives[2].disabled) << "not an attack sphere";
    EXPECT_TRUE(primitives[3].disabled) << "not a sphere";
    t->SetModelHitVolumesEnabled(4, false);
    EXPECT_TRUE(primitives[0].disabled);

    // An animation-set event of the body processor turns off the attack
    // spheres of keys 7 to 10 and leaves the others.
    spheres[0].subId = 7;
    spheres[1].subId = 11;
    // The third sphere becomes an attack sphere too, so that keys 7 and 10 test both ends of the
    // range and 11 lies just outside it.
    spheres[2].flags = static_cast<int16_t>(9 << 8);
    spheres[2].subId = 10;
    for (InstancePrimitive& p : primitives) p.disabled = false;
    AnimComponent* savedAnim = instance->anim;
    instance->anim = AnimComponent::Create(1, instance);
    ASSERT_NE(instance->anim, nullptr);
    PLAYER_AnimEvent0(instance->anim->GetProcessor(0), 0, nullptr, 0, 9, 0, 0, 0);
    EXPECT_TRUE(primitives[0].disabled) << "key 7";
    EXPECT_FALSE(primitives[1].disabled) << "key 11";
    EXPECT_TRUE(primitives[2].disabled) << "key 10";
    EXPECT_FALSE(primitives[3].disabled) << "not a sphere";
    t->SetModelPartFlag(7, 1);
    EXPECT_FALSE(primitives[0].disabled) << "any other value turns it on";
    // The test's component is destroyed before the saved pointer overwrites the last reference to
    // it.
    AnimComponent::Destroy(instance->anim);
    instance->anim = savedAnim;
    instance->modelState = saved;
    instance->modelIndex = savedIndex;
    definition->modelCount = savedModels;
}

TEST_F(Targeting, ThePlayersTargetingHoldsTheHitVolumeRegistrationUntilReleased) {
    EXPECT_TRUE(t->contactFilter.Registered());
    // Other components may hold registrations as well, so the checks compare with this count
    // instead of a fixed number.
    const int32_t held = PlayerContactTable::ActiveCount();
    EXPECT_GE(held, 1);
    t->Release();
    EXPECT_FALSE(t->contactFilter.Registered());
    EXPECT_EQ(PlayerContactTable::ActiveCount(), held - 1);
    t->Release();
    EXPECT_EQ(PlayerContactTable::ActiveCount(), held - 1) << "a second release does nothing";
}

}  // namespace

namespace {

// The constructor itself is under test, through Rebuild. It marks aim assist as available but not
// active, and empties the targets shared between players. The HUD flag is raised when the UI
// managers exist and the assist is not forced.
TEST_F(Targeting, ANewTargetingOffersAimAssistAndEmptiesTheSharedTargets) {
    struct Case {
        uint8_t forced;
        bool hud;
        bool hudFlag;
    } cases[] = {{0, true, true}, {1, true, false}, {0, false, false}};
    for (const Case& c : cases) {
        if (c.hud) ASSERT_GT(InitUiManagers(), 0);
        HUD_ResetFlags();
        g_aimAssistAvailable = 0;
        g_aimAssistActive = 1;
        // The shared record is filled with leftovers first, so that finding it empty afterwards
        // proves the reset.
        g_coopTargetShare.entries[2].Set(&m_a);
        g_coopTargetShare.words[20] = 7;
        g_coopTargetShare.extra[1] = 3;
        spec.aimAssistForced = c.forced;
        Rebuild();
        EXPECT_EQ(g_aimAssistAvailable, 1);
        EXPECT_EQ(g_aimAssistActive, 0);
        EXPECT_EQ(HUD_TestFlag(1), c.hudFlag) << int(c.forced) << c.hud;
        EXPECT_EQ(g_coopTargetShare.entries[2].Get(), nullptr);
        EXPECT_EQ(g_coopTargetShare.words[20], 0);
        EXPECT_EQ(g_coopTargetShare.extra[1], 0);
        // Released in each case, so the last one really runs without the UI managers.
        ReleaseUiManagerSingletons();
    }
    HUD_ResetFlags();
}

// Query 346 moves the aim point 10 up (or answers NaN).
bool g_focusAnswerNaN = false;
uintptr_t FocusQuery(Instance*, int32_t query) {
    if (query != kQueryFocusAimPoint) return 0;
    // The query data is both input and output: it arrives holding the aim point and is changed in
    // place. Returning 1 tells the caller that it was answered.
    auto* point = reinterpret_cast<Vector3*>(INSTANCE_GetQueryData());
    point->z = g_focusAnswerNaN ? std::nanf("") : point->z + 10.0f;
    return 1;
}

// The target is asked while the marker has its focus flag: 7 becomes 17. Without the flag the
// position is used as it is, and an answer of NaN is thrown away, which leaves 7.
TEST_F(Targeting, AFocusedMarkerLetsTheTargetRefineItsAimPoint) {
    m_a.position = Vector3(5.0f, 6.0f, 7.0f);
    m_a.queryHandler = &FocusQuery;
    struct Case {
        bool focus, nan;
        float z;
    } cases[] = {{false, false, 7.0f}, {true, false, 17.0f}, {true, true, 7.0f}};
    for (const Case& c : cases) {
        g_focusAnswerNaN = c.nan;
        t->primaryMarker.flags = c.focus ? TargetMarker::kFocus : 0u;
        Vector3 out;
        ASSERT_TRUE(GetTargetAimPoint(player, out, &m_a, -1));
        EXPECT_EQ(out.z, c.z) << c.focus << c.nan;
        EXPECT_EQ(out.x, 5.0f);
    }
    t->primaryMarker.flags = 0;
    m_a.queryHandler = nullptr;
    g_focusAnswerNaN = false;
}

// Changing the target tells the HUD to end the old target's display and passes on how far it had
// faded, here 1 / 4. No end is sent when there was no old target, when the target stays the same,
// or when the old one is the forced target.
TEST_F(Targeting, AMarkerThatChangesTargetEndsTheOldOnesDisplayUnlessItIsTheForcedOne) {
    HUD_ResetFlags();
    TargetMarker& marker = t->primaryMarker;
    marker.fadeInTime = 4.0f;
    marker.fadeOutTime = 4.0f;
    marker.SetTarget(&m_a);
    EXPECT_EQ(HUD_GetMarkerEnds().count, 0) << "no old target";
    marker.timer = 1.0f;   // fading out: display 1 / 4
    marker.SetTarget(&m_b);
    EXPECT_EQ(HUD_GetMarkerEnds().count, 1);
    EXPECT_EQ(HUD_GetMarkerEnds().lastTarget, &m_a);
    EXPECT_FLOAT_EQ(HUD_GetMarkerEnds().lastFade, 0.25f);
    marker.SetTarget(&m_b);
    EXPECT_EQ(HUD_GetMarkerEnds().count, 1) << "the same target is no change";
    t->SetFlag(kForcedTarget);
    t->forcedTarget.Set(&m_b);
    marker.SetTarget(nullptr);
    EXPECT_EQ(HUD_GetMarkerEnds().count, 1) << "the forced target's display stays";
    EXPECT_EQ(marker.target.Get(), nullptr);
    t->ClearFlag(kForcedTarget);
    t->forcedTarget = qel::InstanceHandle{};
    HUD_ResetFlags();
}

// The expected place on screen is computed by the player's own projection from the point that
// should have been chosen. What is tested is therefore the choice of the point, not the
// projection.
TEST_F(Targeting, TheAimEffectPlacesThePrimaryActionsReticleOnItsTargetElseOnTheAimPoint) {
    player->aimPoint = Vector3(10.0f, 20.0f, 300.0f);
    m_a.position = Vector3(-40.0f, 5.0f, 200.0f);
    struct Case {
        Instance* target;
        Vector3 point;
    } cases[] = {{nullptr, player->aimPoint}, {&m_a, m_a.position}};
    for (const Case& c : cases) {
        // Clears kSecondaryLink, which the previous start left set and which would make the next
        // StartAimEffect return false.
        t->flags = 0;
        t->SetFlag(kPairedMove);
        t->primaryCharge.target.Set(c.target);
        // A place that no case expects, so a reticle that was not updated is noticed.
        t->primaryCharge.reticle = Vector3(999.0f, 999.0f, 999.0f);
        ASSERT_TRUE(t->StartAimEffect());
        Vector3 expected;
        bool on = false, front = false;
        player->GetReticleScreenPosition(expected, &on, &front, c.point);
        EXPECT_FLOAT_EQ(t->primaryCharge.reticle.x, expected.x) << (c.target != nullptr);
        EXPECT_FLOAT_EQ(t->primaryCharge.reticle.y, expected.y) << (c.target != nullptr);
        EXPECT_EQ(t->primaryCharge.reticleOnScreen, on ? 1 : 0);
        EXPECT_EQ(t->primaryCharge.reticleInFront, front ? 1 : 0);
    }
    // An explicit point wins over the target.
    const Vector3 point(0.0f, 0.0f, 500.0f);
    t->primaryCharge.UpdateReticle(&point);
    Vector3 expected;
    player->GetReticleScreenPosition(expected, nullptr, nullptr, point);
    EXPECT_FLOAT_EQ(t->primaryCharge.reticle.x, expected.x);
    t->primaryCharge.target = qel::InstanceHandle{};
    // Ends the time change in the global interpolator that the starts above began.
    FrameTimer_GetSpeedInterpolator(0).duration = -1.0f;
}

// UpdateLockOn drops the lock when its target is gone. UpdateFreeAim drops it even with a live
// target, and runs here when the data turns lock-on off. The lock word keeps its 3 as long as the
// lock holds and goes to 0 with it.
TEST_F(Targeting, ALockOnEndsWithItsTargetAndFreeAimEndsAnyLock) {
    PlayerPointLists& lists = *player->m_pointLists;
    struct Case {
        uint8_t lockOnEnabled;
        bool targetAlive;
        bool locked;   // after the frame
    } cases[] = {{1, true, true}, {1, false, false}, {0, true, false}, {0, false, false}};
    for (const Case& c : cases) {
        spec.lockOnEnabled = c.lockOnEnabled;
        Rebuild();
        m_a.serial = 11;
        lists.ChosenTarget(0)->Set(&m_a);
        // The target dies after the list has stored it, so the list holds a handle that no longer
        // resolves instead of an empty one.
        if (!c.targetAlive) m_a.serial = 0;
        t->SetFlag(kLockOn);
        t->SetFlag(kLockOnList0);
        player->lockOnWord = 3;
        t->primaryMarker.timer = 0.0f;
        t->UpdateLockOn();
        if (c.lockOnEnabled == 0) t->UpdateFreeAim();
        EXPECT_EQ(t->IsLocked(), c.locked) << int(c.lockOnEnabled) << c.targetAlive;
        EXPECT_EQ(player->lockOnWord, c.locked ? 3 : 0) << int(c.lockOnEnabled) << c.targetAlive;
        lists.ChosenTarget(0)->Set(nullptr);
    }
    m_a.serial = 11;
    // The frame step takes the object data's choice.
    spec.lockOnEnabled = 0;
    Rebuild();
    t->SetFlag(kLockOn);
    t->UpdateFrame(1.0f);
    EXPECT_FALSE(t->IsLocked()) << "free aim holds no lock";
}

// Two references to m_b are left dangling in meaning while m_a is a live choice of list 0. One
// frame must release the first two, keep the lock and move the primary marker to m_a.
TEST_F(Targeting, TheFrameDropsDeadReferencesAndThePrimaryMarkerFollowsListZerosTarget) {
    t->overrideTarget.Set(&m_b);
    t->aimTargetA.Set(&m_b);
    m_b.serial = 0;   // gone
    m_a.queryHandler = [](Instance*, int32_t query) -> uintptr_t { return query == 30 ? 100 : 0; };
    ASSERT_NE(player->m_pointLists->lists[0].AddNode(player, &m_a, 1u, 0), nullptr);
    player->m_pointLists->ChooseInstance(0, &m_a);
    t->SetFlag(kLockOnList0);   // the current target is list 0's
    // Set in the loaded data because Rebuild would discard the flag and the references prepared
    // above.
    Data()->lockOnEnabled = 1;
    t->UpdateFrame(1.0f);
    EXPECT_TRUE(t->IsLocked()) << "the lock-on keeps its live target";
    EXPECT_EQ(t->overrideTarget.instance, nullptr) << "released, not only unresolved";
    EXPECT_EQ(t->aimTargetA.instance, nullptr);
    EXPECT_EQ(t->primaryMarker.target.Get(), &m_a);
    t->ClearFlag(kLockOnList0);
    t->ChooseTarget(-1);
    EXPECT_EQ(t->primaryMarker.target.Get(), nullptr) << "no list: no current target";
    // The node refers to m_a and would stay in the player's list, so it is removed before the test
    // ends.
    player->m_pointLists->lists[0].RemoveInstance(player, &m_a, -1);
    m_a.queryHandler = nullptr;
    m_b.serial = 12;
}

// Entry 0 belongs to the first player and entry 1 to the partner. The partner's exchange is run
// before and after it has a target, to show that it fills its own entry and leaves the other one
// alone.
TEST_F(Targeting, WithTwoPlayersEachSharesItsCurrentTargetInItsOwnEntry) {
    test_players::SetPlayers(2);   // the partner's new targeting starts the share empty
    Player* other = PlayerManager::GetPlayer(1);
    ASSERT_NE(other, nullptr);
    ASSERT_NE(other->m_targeting, nullptr);
    player->m_pointLists->ChosenTarget(0)->Set(&m_a);
    t->SetFlag(kLockOnList0);
    other->m_targeting->ExchangeCoopTargets();
    EXPECT_EQ(g_coopTargetShare.entries[1].Get(), nullptr) << "the partner has no target";
    t->ExchangeCoopTargets();
    EXPECT_EQ(g_coopTargetShare.entries[0].Get(), &m_a);
    other->m_pointLists->ChosenTarget(0)->Set(&m_b);
    other->m_targeting->SetFlag(kLockOnList0);
    other->m_targeting->ExchangeCoopTargets();
    EXPECT_EQ(g_coopTargetShare.entries[1].Get(), &m_b);
    EXPECT_EQ(g_coopTargetShare.entries[0].Get(), &m_a) << "each player writes only its own entry";
    // A component without a player has no entry to write to, and the call must return without
    // using one.
    PlayerTargeting loose;
    loose.ExchangeCoopTargets();   // no player: nothing
    player->m_pointLists->ChosenTarget(0)->Set(nullptr);
    other->m_pointLists->ChosenTarget(0)->Set(nullptr);
    // The share is global and still refers to this fixture's instances, so it is emptied.
    g_coopTargetShare.Reset();
}

TEST(PlayerAnchor, TheAnchorFollowsTheAimOriginElseThePosition) {
    // Static because the handler below is a plain function pointer: its lambda cannot capture, and
    // the address it returns must stay valid after the call.
    static Vector3 origin(1.0f, 2.0f, 3.0f);
    Instance instance;
    instance.position = Vector3(7.0f, 8.0f, 9.0f);
    PlayerPartRanges ranges;
    ranges.Update(&instance);
    EXPECT_EQ(ranges.anchor.x, 7.0f) << "no answer: the position";
    instance.queryHandler = [](Instance*, int32_t query) -> uintptr_t {
        return query == 370 ? reinterpret_cast<uintptr_t>(&origin) : 0;
    };
    ranges.Update(&instance);
    EXPECT_EQ(ranges.anchor.x, 1.0f);
    EXPECT_EQ(ranges.anchor.z, 3.0f);
    ranges.Update(nullptr);
    EXPECT_EQ(ranges.anchor.x, 1.0f) << "no instance: unchanged";
}

// The selector byte picks which of two result words counts: 0 the first, any case with 1 the
// second. A picked word other than 0 turns the option off, so (5, 0) is refused with selector 0
// and allowed with 1.
TEST(LevelAllowsAimAssist, TheActiveLevelResultWordKeepsTheOptionOffEvenWhereTheLevelAllowsIt) {
    CreateSaveBuffers();
    auto* level = static_cast<LevelRecord*>(qel::GetDefaultAllocator()->Alloc(sizeof(LevelRecord), qel::kMemTagMisc));
    std::memset(static_cast<void*>(level), 0, sizeof(LevelRecord));
    StreamUnit* unit = STREAM_GetUnitSlot(0);
    // The whole slot is copied, since the test changes its id, load state, level and settings.
    const StreamUnit saved = *unit;
    const int32_t savedUnitId = gGT.currentUnitId;
    unit->unitId = 77;
    unit->loadState = kStreamUnitLoaded;
    unit->level = level;
    gGT.currentUnitId = 77;
    uint8_t settings[sizeof unit->settings] = {};
    // Byte 11 is the one by which the level allows the option. The settings are built as raw bytes
    // and copied over the structure.
    settings[11] = 1;
    std::memcpy(&unit->settings, settings, sizeof settings);
    uint8_t* profile = SAVE_GetFirstLiveProfile();
    ASSERT_NE(profile, nullptr);
    struct Case {
        uint32_t first, second;
        uint8_t selector;
        bool allowed;
    } cases[] = {{0, 0, 0, true}, {5, 0, 0, false}, {0, 5, 0, true}, {0, 5, 1, false}, {5, 0, 1, true}};
    for (const Case& c : cases) {
        ProfileStoreU32(profile, profile::kLevelResultFirst, c.first);
        ProfileStoreU32(profile, profile::kLevelResultSecond, c.second);
        ProfileStoreU8(profile, profile::kLevelResultByte0, c.selector);
        EXPECT_EQ(PlayerTargeting_LevelAllowsOption(), c.allowed) << c.first << " " << c.second << " " << int(c.selector);
    }
    // With the picked word back at 0 the profile no longer stands in the way, so the refusal below
    // comes from the level's byte.
    ProfileStoreU32(profile, profile::kLevelResultFirst, 0);
    ProfileStoreU8(profile, profile::kLevelResultByte0, 0);
    settings[11] = 0;
    std::memcpy(&unit->settings, settings, sizeof settings);
    EXPECT_FALSE(PlayerTargeting_LevelAllowsOption()) << "the level's byte is clear";
    *unit = saved;
    gGT.currentUnitId = savedUnitId;
    EXPECT_FALSE(PlayerTargeting_LevelAllowsOption()) << "no unit loaded";
    // The stream slot has its old contents back by now, so nothing there still points at the level
    // being freed.
    qel::GetDefaultAllocator()->Free(level);
    DestroySaveBuffers();
    EXPECT_EQ(PlayerProgressData::GetActiveLevelResult(), 0u) << "no profile";
}

}  // namespace
