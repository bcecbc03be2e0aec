#include <gtest/gtest.h>

#include <cstdlib>

#include "app/settings/registry_settings.h"
#include "app/settings/setup_dialog.h"
#include "app/shell/main_window.h"
#include "sound/sound_system.h"
#include "input/input_devices.h"
#include "platform/gfx/null_gfx.h"
#include "render/backend/pc_device_manager.h"
#include "core/fatal/fatal_error.h"
#include "core/tracker/game_flow_state.h"

namespace {

using qel::WindowEvent;
using qel::WindowEventKind;

WindowEvent Event(WindowEventKind kind, int32_t key = 0) {
    WindowEvent e;
    e.kind = kind;
    e.key = key;
    return e;
}

WindowEvent Move(int32_t x, int32_t y) {
    WindowEvent e;
    e.kind = WindowEventKind::MouseMove;
    e.x = x;
    e.y = y;
    return e;
}

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetMessagePumpState();
        SetQuitRequest(false);
        INPUT_Init();
        qel::SetGfxSystemFactory([] { return std::unique_ptr<qel::gfx::IGfxSystem>(new qel::gfx::NullGfxSystem()); });
        manager = qel::AcquireDeviceManager();
        ASSERT_NE(manager, nullptr);
        // One adapter of 1000 x 500 pixels at the origin.
        qel::PCDeviceManager::Adapter adapter;
        adapter.rect = {0, 0, 1000, 500};
        adapter.resolutions = {{1000, 500, {{qel::MakeFullscreenModeId(1000, 500, 60), 60}}}};
        adapter.maxFilterLevel = 18;
        adapter.capabilityFlags = qel::PCDeviceManager::kCapsFullscreenEffects;
        adapter.vertexShaderVersion = adapter.pixelShaderVersion = 0x300;
        manager->SetAdapters({adapter});
        // As after a successful device creation.
        manager->SetState(qel::PCDeviceManager::kStateRunning);
        // Settings the adapter accepts, for the re-creation after a lost device.
        GetRegistrySettings().device = {};
        GetRegistrySettings().device.fullscreenModeId = qel::MakeFullscreenModeId(1000, 500, 60);
    }
    void TearDown() override {
        while (qel::GetDeviceManager()) qel::GetDeviceManager()->Release();
        qel::SetGfxSystemFactory(nullptr);
        INPUT_Shutdown();
        ResetMessagePumpState();
        SetQuitRequest(false);
    }
    qel::PCDeviceManager* manager = nullptr;
};

}  // namespace

TEST_F(MainWindowTest, CharacterRingKeepsOneHundredTwentyEightAndDropsTheRest) {
    for (int i = 0; i < 130; ++i) {
        WindowEvent e = Event(WindowEventKind::Char);
        e.character = static_cast<uint16_t>('a' + i % 26);
        MainWindowProc(e);
    }
    EXPECT_EQ(GetCharacterRing().count, kCharacterRingSize);
    EXPECT_FALSE(PushCharacter('z'));
    uint16_t code = 0;
    ASSERT_TRUE(PopCharacter(code));
    EXPECT_EQ(code, 'a');
    EXPECT_TRUE(PushCharacter('!'));  // one slot freed, wrapping past the end
    for (int i = 0; i < kCharacterRingSize; ++i) ASSERT_TRUE(PopCharacter(code));
    EXPECT_EQ(code, '!');
    EXPECT_FALSE(PopCharacter(code));
}

TEST_F(MainWindowTest, EscapeIsTypedOnKeyUpOnly) {
    MainWindowProc(Event(WindowEventKind::KeyDown, qel::kKeyEscape));
    EXPECT_EQ(GetCharacterRing().count, 0);
    MainWindowProc(Event(WindowEventKind::KeyUp, qel::kKeyEscape));
    uint16_t code = 0;
    ASSERT_TRUE(PopCharacter(code));
    EXPECT_EQ(code, 27);
}

TEST_F(MainWindowTest, AltKeysAreConsumedAndAltF4OrCloseRequestsQuit) {
    for (int32_t key : {qel::kKeyReturn, qel::kKeyTab, int32_t{'x'}}) {
        EXPECT_TRUE(MainWindowProc(Event(WindowEventKind::SysKeyDown, key)));
        EXPECT_FALSE(IsQuitRequested());
    }
    EXPECT_TRUE(MainWindowProc(Event(WindowEventKind::SysKeyDown, qel::kKeyF4)));
    EXPECT_TRUE(IsQuitRequested());
    SetQuitRequest(false);
    EXPECT_TRUE(MainWindowProc(Event(WindowEventKind::Close)));
    EXPECT_TRUE(IsQuitRequested());
}

TEST_F(MainWindowTest, FirstMoveAfterRecentringIsIgnoredAndPositionsAreClamped) {
    MouseState& mouse = GetMouseState();
    MainWindowProc(Move(500, 250));
    EXPECT_EQ(mouse.x, 0.0f);  // ignored: it only arms the re-centring
    MainWindowProc(Move(500, 250));
    EXPECT_FLOAT_EQ(mouse.x, 0.5f);
    EXPECT_FLOAT_EQ(mouse.y, 0.5f);
    MainWindowProc(Move(2000, -40));
    EXPECT_FLOAT_EQ(mouse.x, 0.98f);
    EXPECT_FLOAT_EQ(mouse.y, 0.0f);
}

TEST_F(MainWindowTest, RelativeMouseFeedsScaledMotionAndIgnoresTheRecentringMove) {
    InputGetPlayerDevice(false)->relativeMouse = 1;
    MouseState& mouse = GetMouseState();
    mouse.sensitivity = 2.0f;
    mouse.x = mouse.y = 0.5f;
    MainWindowProc(Move(0, 0));  // arms
    MainWindowProc(Move(500 + 50, 250));
    EXPECT_FLOAT_EQ(mouse.x, 0.5f + 2.0f * 50.0f / 1000.0f);
    EXPECT_FLOAT_EQ(mouse.y, 0.5f);
    EXPECT_EQ(mouse.moved, 1);
    // The warp back to the centre comes in as a move: ignored.
    MainWindowProc(Move(900, 400));
    EXPECT_FLOAT_EQ(mouse.x, 0.6f);
}

TEST_F(MainWindowTest, SmallRelativeMotionDoesNotCountAsMoved) {
    MouseRelativeMotion(0.004f, 0.0f);
    EXPECT_EQ(GetMouseState().moved, 0);
    MouseRelativeMotion(0.0f, -0.02f);
    EXPECT_EQ(GetMouseState().moved, 1);
    EXPECT_EQ(GetMouseState().y, 0.0f);
}

TEST_F(MainWindowTest, ButtonsAndWheel) {
    WindowEvent down = Event(WindowEventKind::ButtonDown);
    down.button = 1;
    MainWindowProc(down);
    EXPECT_EQ(GetMouseState().buttons[1], 10);
    // A clearing read keeps the down bit and drops the click bit.
    EXPECT_EQ(GetMouseButtonState(1, true), 10);
    EXPECT_EQ(GetMouseButtonState(1, false), 8);
    EXPECT_EQ(GetMouseButtonState(2, false), 0);
    WindowEvent up = down;
    up.kind = WindowEventKind::ButtonUp;
    MainWindowProc(up);
    EXPECT_EQ(GetMouseState().buttons[1], 0);

    WindowEvent wheel = Event(WindowEventKind::Wheel);
    wheel.wheel = 2.5f;
    MainWindowProc(wheel);
    EXPECT_FLOAT_EQ(GetMouseState().wheelTotal, 2.5f);
    // The next frame's pump clears the total and keeps the fraction.
    EXPECT_TRUE(PumpFrameMessages(1.0f));
    EXPECT_FLOAT_EQ(GetMouseState().wheelTotal, 0.0f);
    EXPECT_FLOAT_EQ(GetMouseState().wheelAccumulator, 0.5f);
}

TEST_F(MainWindowTest, FocusLossSuspendsTheDeviceUntilFocusReturns) {
    qel::QueueWindowEvent(Event(WindowEventKind::FocusLost));
    EXPECT_EQ(PumpMessages(), 0);
    EXPECT_TRUE(IsRenderDeviceSuspended());
    qel::QueueWindowEvent(Event(WindowEventKind::FocusGained));
    EXPECT_EQ(PumpMessages(), 0);
    EXPECT_FALSE(IsRenderDeviceSuspended());
}

TEST_F(MainWindowTest, QuitMessageEndsThePumpForGood) {
    qel::QueueWindowEvent(Event(WindowEventKind::Close));
    qel::PostQuitEvent();
    qel::QueueWindowEvent(Event(WindowEventKind::Close));
    EXPECT_FALSE(PumpFrameMessages(1.0f));
    EXPECT_TRUE(IsQuitRequested());  // the close before the quit was handled
    EXPECT_FALSE(PumpFrameMessages(1.0f));
    // The event behind the quit message stays queued for no one.
    WindowEvent rest;
    EXPECT_TRUE(qel::PollWindowEvent(rest));
}

namespace {
bool g_pausedDuringDialog = false;
int g_dialogs = 0;
}  // namespace

TEST_F(MainWindowTest, LostDeviceHoldsTheFrameWithSoundPausedAndOffersTheDialog) {
    SetSetupDialogRunner([](qel::PCDeviceManager::Settings&, qel::WindowHandle, bool) {
        ++g_dialogs;
        g_pausedDuringDialog = SOUND_IsAllPaused();
        qel::QueueWindowEvent(Event(WindowEventKind::FocusGained));
        return true;
    });
    g_dialogs = 0;
    manager->SetState(qel::PCDeviceManager::kStateLostNotRestorable);
    EXPECT_EQ(PumpMessages(), 0);  // notices the inactive window
    EXPECT_EQ(g_dialogs, 0);
    EXPECT_EQ(PumpMessages(), 0);  // holds until focus returns
    EXPECT_EQ(g_dialogs, 1);
    EXPECT_TRUE(g_pausedDuringDialog);
    EXPECT_FALSE(SOUND_IsAllPaused());
    EXPECT_EQ(manager->State(), qel::PCDeviceManager::kStateRunning);
    SetSetupDialogRunner(nullptr);
}

// The settings the dialog gave were tried and the device is still lost: it is
// not offered again every 100 ms, the game ends naming what failed. Without
// a display (and no dialog to ask) it ends at once.
TEST_F(MainWindowTest, ADeviceTheChosenSettingsCannotRestoreEndsTheGame) {
    SetSetupDialogRunner([](qel::PCDeviceManager::Settings&, qel::WindowHandle, bool) { return true; });
    static_cast<qel::gfx::NullGfxSystem*>(manager->System())->Faults().refuseCreate = true;
    manager->SetState(qel::PCDeviceManager::kStateLostNotResettable);
    EXPECT_EQ(PumpMessages(), 0);
    EXPECT_EXIT(PumpMessages(), ::testing::ExitedWithCode(kFatalExitCodeMainThread),
                "The graphics device could not be restored: the device cannot be created, reset or validated");
    SetSetupDialogRunner(nullptr);
    EXPECT_EXIT(
        {
            setenv("VEMRA_HEADLESS", "1", 1);
            PumpMessages();
            PumpMessages();
        },
        ::testing::ExitedWithCode(kFatalExitCodeMainThread), "The graphics device could not be restored");
}

// A quit request (the window closed, SIGTERM) ends the hold of a device that
// stays lost; the pump does not wait for it to come back.
TEST_F(MainWindowTest, AQuitRequestEndsTheHoldOfALostDevice) {
    manager->SetState(qel::PCDeviceManager::kStateLost);
    EXPECT_EQ(PumpMessages(), 0);  // notices the inactive window
    qel::QueueWindowEvent(Event(WindowEventKind::Close));
    EXPECT_EQ(PumpMessages(), 0);  // would hold for ever without the request
    EXPECT_TRUE(IsQuitRequested());
    EXPECT_FALSE(SOUND_IsAllPaused());
}

TEST_F(MainWindowTest, CancellingTheLostDeviceDialogQuits) {
    SetSetupDialogRunner([](qel::PCDeviceManager::Settings&, qel::WindowHandle, bool) { return false; });
    manager->SetState(qel::PCDeviceManager::kStateLostNotResettable);
    EXPECT_EQ(PumpMessages(), 0);
    EXPECT_EQ(PumpMessages(), 1);
    EXPECT_FALSE(SOUND_IsAllPaused());
    SetSetupDialogRunner(nullptr);
}
