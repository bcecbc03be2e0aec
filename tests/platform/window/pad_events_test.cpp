// Pads arriving and leaving reach the game as window events naming a pad
// index; SDL's virtual joysticks stand in for real pads.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <vector>

#include "platform/window/window_system.h"

namespace {

class PadEvents : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("VEMRA_HEADLESS", "1", 1);
        ASSERT_TRUE(qel::InitWindowSystem());
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
        Drain();
    }
    void TearDown() override {
        while (SDL_NumJoysticks() > 0) SDL_JoystickDetachVirtual(0);
        Drain();
        qel::ShutdownWindowSystem();
    }
    // The pad events waiting, as +pad for an arrival and -pad - 1 for a removal.
    static std::vector<int32_t> Drain() {
        std::vector<int32_t> pads;
        qel::WindowEvent e;
        while (qel::PollWindowEvent(e)) {
            if (e.kind == qel::WindowEventKind::PadAdded) pads.push_back(e.pad);
            if (e.kind == qel::WindowEventKind::PadRemoved) pads.push_back(-e.pad - 1);
        }
        return pads;
    }
    static int Attach() { return SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 2, 4, 0); }
    // The device index of the joystick with this instance id.
    static int IndexOf(SDL_JoystickID id) {
        for (int i = 0; i < SDL_NumJoysticks(); ++i) {
            if (SDL_JoystickGetDeviceInstanceID(i) == id) return i;
        }
        return -1;
    }
};

// Each arrival takes the lowest free pad index; a removal names the pad it
// held, and the next arrival takes that index again.
TEST_F(PadEvents, PadsTakeTheLowestFreeIndexAndTheirRemovalNamesIt) {
    ASSERT_GE(Attach(), 0) << SDL_GetError();
    ASSERT_GE(Attach(), 0) << SDL_GetError();
    EXPECT_EQ(Drain(), (std::vector<int32_t>{0, 1}));
    const SDL_JoystickID second = SDL_JoystickGetDeviceInstanceID(1);
    ASSERT_EQ(SDL_JoystickDetachVirtual(0), 0) << SDL_GetError();
    EXPECT_EQ(Drain(), std::vector<int32_t>{-1});
    ASSERT_GE(Attach(), 0);
    EXPECT_EQ(Drain(), std::vector<int32_t>{0});
    ASSERT_EQ(SDL_JoystickDetachVirtual(IndexOf(second)), 0);
    EXPECT_EQ(Drain(), std::vector<int32_t>{-2});
}

}  // namespace
