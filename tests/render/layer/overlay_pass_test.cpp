// What the render layer draws over the world: fades and their alpha, the 2D
// placement and text, the primitive queue, number labels, pad hints,
// subtitles, the UI layers and the cursor. No render device unless a test
// makes one: the results are read from the queues and states they fill.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/fade/fade_channel.h"
#include "core/fatal/fatal_error.h"
#include "core/tracker/game_tracker.h"
#include "input/mouse_cursor.h"
#include "platform/gfx/null_gfx.h"
#include "render/backend/pc_device_manager.h"
#include "render/layer/overlay_pass.h"
#include "render/layer/view_steps.h"
#include "ui/text/screen_text.h"
#include "ui/text/test_font.h"
#include "ui/text/text_renderer.h"
#include "ui/widgets/widget_tree.h"

namespace {

// The layer keeps its fades, text, labels, hints and cursor in globals, so one test's leftovers
// would show up in the next. SetUp therefore starts from known values and TearDown puts them back,
// including the hooks that a test installs.
class OverlayPassTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::memset(&gGT, 0, sizeof gGT);
        // One frame unit a draw keeps the sums in the tests simple: a fade over 10 units moves by
        // a tenth of its way, and a countdown of 2 runs out on the second draw.
        gGT.frameTime = 1.0f;
        for (int32_t i = 0; i < kFadeChannelCount; ++i) *FadeChannel_Get(i) = FadeChannel{};
        FadeChannel_SetCustomDrawer(nullptr);
        // Drawing is what empties the text queue, so this call throws away text queued before the
        // test. Without it the size checks on ScreenText_Queued() would count strangers.
        DrawScreenText();
        SCREENTEXT_ResetForView();
        ScreenText_SetOffset(0.0f, 0.0f);
        SetTextLayer(16);
        RENDER_ResetStepCounts();
    }
    void TearDown() override {
        FadeChannel_SetCustomDrawer(nullptr);
        for (int32_t i = 0; i < kFadeChannelCount; ++i) *FadeChannel_Get(i) = FadeChannel{};
        RENDER_SetSubtitleSource(nullptr);
        RENDER_SetCursorImageLoader(nullptr);
        ResetCursorImages();
        GetMouseCursorState() = MouseCursorState{};
        // A test may link labels that are its own locals, and these are gone by now. Resetting the
        // lists drops the pointers before a later draw can follow them.
        GetNumberLabels() = NumberLabelLists{};
        GetPadHints() = PadHints{};
        // The test font is a member of the fixture, so it is still installed here and is destroyed
        // only after TearDown has returned.
        DrawScreenText();
        std::memset(&gGT, 0, sizeof gGT);
    }
    // The demo font: the 2D text is measured and queued with it.
    InstalledTestFont font;
};

// The custom drawer is a lambda without captures, so it reports what it was given through these
// two globals. The count keeps its value between runs, which is why the test sets it to 0 first.
uint8_t g_drawnAlpha = 0;
int g_customDraws = 0;

TEST_F(OverlayPassTest, FadeAlphaIsTheValueTimes128Over100RoundedAndAtMost128) {
    const struct {
        float value;
        uint8_t alpha;
    } cases[] = {{0.0f, 0}, {1.0f, 1}, {50.0f, 64}, {99.0f, 127}, {100.0f, 128}, {150.0f, 128}, {-5.0f, 0}};
    for (const auto& c : cases) EXPECT_EQ(FadeChannelAlpha(c.value), c.alpha) << c.value;
}

TEST_F(OverlayPassTest, ChannelTwoGoesToTheCustomDrawerWithItsAlpha) {
    FadeChannel_SetCustomDrawer([](uint8_t alpha) {
        g_drawnAlpha = alpha;
        ++g_customDraws;
    });
    g_customDraws = 0;
    // The arguments are the channel, the value to reach, the time it takes and the mode. With a
    // time of 0 the channel is at its value on the next draw, here 50 and so alpha 64.
    FadeChannel_Start(2, 50, 0, 0);
    DrawFadeChannels();
    EXPECT_EQ(g_customDraws, 1);
    EXPECT_EQ(g_drawnAlpha, 64);
    FadeChannel_Start(2, 100, 0, 0);
    DrawFadeChannels();
    EXPECT_EQ(g_drawnAlpha, 128);
    FadeChannel_Start(2, 0, 0, 0);
    DrawFadeChannels();
    EXPECT_EQ(g_customDraws, 2) << "a channel at 0 draws nothing";
    // The step count goes up once a DrawFadeChannels call, whether or not a channel drew: three
    // calls, but only two of them reached the drawer.
    EXPECT_EQ(RENDER_GetStepCounts().fades, 3);
}

TEST_F(OverlayPassTest, InThePauseMenuChannelThreeKeepsFadingAndTheOthersStandStill) {
    gGT.gameMode = kGameModePausedMenu;
    // With 100 to reach in 10 units and a frame of 1, a channel that runs is at 10 after one draw.
    // Channels 1 and 3 differ only in number, and 1 and 4 differ only in number and mode, so the
    // table of results shows both exceptions to the freeze.
    FadeChannel_Start(1, 100, 10, 0);
    FadeChannel_Start(3, 100, 10, 0);
    FadeChannel_Start(4, 100, 10, 1);
    DrawFadeChannels();
    EXPECT_FLOAT_EQ(GetFadeChannelValue(1), 0.0f) << "mode 0 freezes";
    EXPECT_FLOAT_EQ(GetFadeChannelValue(3), 10.0f) << "channel 3 never freezes";
    EXPECT_FLOAT_EQ(GetFadeChannelValue(4), 10.0f) << "a set mode keeps going";
}

TEST_F(OverlayPassTest, TheLetterboxChannelsSetTheTrackersLetterboxFlag) {
    for (int32_t channel : {5, 6, 7}) {
        // Clearing the channels and the flags on each turn makes the flag the work of one channel
        // alone. Otherwise the 40 left in an earlier channel would still be there for the next
        // one.
        for (int32_t i = 0; i < kFadeChannelCount; ++i) *FadeChannel_Get(i) = FadeChannel{};
        gGT.stateFlags = 0;
        FadeChannel_Start(channel, 40, 0, 0);
        DrawFadeChannels();
        // Channel 5 is the counterexample: at the same value of 40 it leaves the flag clear, while
        // 6 and 7 set it.
        EXPECT_EQ((gGT.stateFlags & kStateFlagLetterbox) != 0, channel != 5) << channel;
    }
}

TEST_F(OverlayPassTest, TheDelayedStartRunsWhenItsCountdownRunsOut) {
    // The delay is 2, then come the channel, the value and the fade time. The first draw takes the
    // delay to 1 and leaves the start pending; the second takes it to 0, starts channel 1 and, as
    // the fade time is 0, has it at 80 within the same draw.
    FadeChannel_SetDelayedStart(2, 1, 80, 0);
    DrawFadeChannels();
    EXPECT_FLOAT_EQ(GetFadeChannelValue(1), 0.0f);
    EXPECT_TRUE(FadeChannel_GetDelayedStart().pending);
    DrawFadeChannels();
    EXPECT_FLOAT_EQ(GetFadeChannelValue(1), 80.0f);
    EXPECT_FALSE(FadeChannel_GetDelayedStart().pending);
}

TEST_F(OverlayPassTest, Draw2DMovesTheBoxByItsJustification) {
    const struct {
        uint32_t flags;
        float x, y;
    } cases[] = {
        {0, 100.0f, 50.0f},
        {kJustifyRight, 60.0f, 50.0f},
        {kJustifyCentreX, 80.0f, 50.0f},
        {kJustifyBottom, 100.0f, 40.0f},
        {kJustifyCentreY | kJustifyCentreX, 80.0f, 45.0f},
    };
    for (const auto& c : cases) {
        float x = 100.0f, y = 50.0f;
        // The box is 40 by 10, so right moves x by 40, centre by 20, bottom moves y by 10 and
        // centre by 5. The return value holds just the two horizontal bits, whatever the vertical
        // ones were.
        EXPECT_EQ(draw2D(c.flags, &x, &y, 40.0f, 10.0f), c.flags & 3u) << c.flags;
        EXPECT_FLOAT_EQ(x, c.x) << c.flags;
        EXPECT_FLOAT_EQ(y, c.y) << c.flags;
    }
}

TEST(OverlayPassDeathTest, BothJustificationBitsOfAnAxisEndTheProgramWithItsMessage) {
    const struct {
        uint32_t flags;
        const char* message;
    } cases[] = {
        {3, "draw2D: more than one horizontal justification"},
        {3u << 2, "draw2D: more than one vertical justification"},
    };
    for (const auto& c : cases) {
        float x = 0.0f, y = 0.0f;
        // EXPECT_EXIT runs the call in a child process, so the fatal exit ends that process and
        // the loop goes on. Both the exit code and the message on stderr have to match.
        EXPECT_EXIT(draw2D(c.flags, &x, &y, 1.0f, 1.0f), ::testing::ExitedWithCode(kFatalExitCodeMainThread),
                    c.message);
    }
}

TEST_F(OverlayPassTest, Text2DIsPlacedOnTheVirtualScreenQueuedOnLayerOneAndTheStateRestored) {
    // The colour, offset and layer get values unlike the defaults, so the checks at the end can
    // tell a restored state from one that was merely reset.
    ScreenText_SetColor(0x11223344u);
    ScreenText_SetOffset(5.0f, 6.0f);
    SetTextLayer(7);
    DrawText2D(0.5f, 0.25f, 0x40FF8000u, kJustifyCentreX | kJustifyBottom, "%s %d", "ab", 12);
    ASSERT_EQ(ScreenText_Queued().size(), 1u);
    const ScreenTextEntry& e = ScreenText_Queued()[0];
    EXPECT_EQ(e.text, "ab 12");
    const float width = TextRenderer::MeasureStringWidth("ab 12"), height = TextRenderer::GetLineHeight();
    // The virtual screen is 512 by 448: 0.5 x 512 is 256 and 0.25 x 448 is 112. Centring then
    // takes off half the measured width, and bottom justification takes off the full line height.
    EXPECT_FLOAT_EQ(e.offsetX, 256.0f - width * 0.5f);
    EXPECT_FLOAT_EQ(e.offsetY, 112.0f - height);
    EXPECT_EQ(e.colour, 0x40FF8000u);
    EXPECT_EQ(e.layer, 1);
    EXPECT_EQ(GetTextColor(), 0x11223344u);
    float x = 0.0f, y = 0.0f;
    ScreenText_GetOffset(&x, &y);
    EXPECT_FLOAT_EQ(x, 5.0f);
    EXPECT_FLOAT_EQ(y, 6.0f);
    // SetTextLayer returns the layer it replaces, which is how the test reads the 7 back while it
    // restores 16.
    EXPECT_EQ(SetTextLayer(16), 7);
}

TEST_F(OverlayPassTest, LongText2DIsCutAt1023Characters) {
    const std::string longText(3000, 'w');
    // The format itself is two characters long, so the limit applies to the text after its
    // arguments are filled in. What is over the limit is dropped without an error, and the entry
    // is still queued.
    DrawText2D(0.0f, 0.0f, 0x80808080u, 0, "%s", longText.c_str());
    ASSERT_EQ(ScreenText_Queued().size(), 1u);
    EXPECT_EQ(ScreenText_Queued()[0].text, std::string(1023, 'w'));
}

TEST_F(OverlayPassTest, TextAlphaReplacesOnlyTheTopByteAndTheOriginIsCarried) {
    ScreenText_SetColor(0x80A0B0C0u);
    SetTextAlpha(0x20);
    EXPECT_EQ(GetTextColor(), 0x20A0B0C0u);
    ScreenText_SetOrigin(3.0f, 4.0f);
    float x = 0.0f;
    ScreenText_GetOrigin(&x, nullptr);
    EXPECT_FLOAT_EQ(x, 3.0f);
    // The origin is copied into the entry when the text is queued, so the reset below changes
    // later text and not this one. Either output pointer of ScreenText_GetOrigin may be null when
    // only one axis is wanted.
    QueueScreenText("t", false);
    EXPECT_FLOAT_EQ(ScreenText_Queued().back().originY, 4.0f);
    SCREENTEXT_ResetForView();
    // Starting at 1 proves that the 0 was written by the call and was not simply left over.
    float oy = 1.0f;
    ScreenText_GetOrigin(nullptr, &oy);
    EXPECT_FLOAT_EQ(oy, 0.0f);
    EXPECT_EQ(GetTextColor(), 0x80808080u);
}

TEST_F(OverlayPassTest, AFullPrimitiveQueueDrawsTheNewPrimitiveAtOnceAndTheOverlayPassEmptiesIt) {
    qel::PrimitiveVertex tri[3] = {};
    QueuedPrimitive record;
    record.kind = kQueuedWorldTriangles;
    record.count = 1;
    record.vertices = tri;
    record.vertexCount = 3;
    PrimitiveQueue& queue = GetPrimitiveQueue();
    // Filling every slot must succeed first, as only a full queue takes the path that draws at
    // once. From then on a true result means that the primitive was accepted, not that it was
    // stored, and count stays at its limit.
    for (int32_t i = 0; i < kPrimitiveQueueSize; ++i) ASSERT_TRUE(RENDER_QueuePrimitive(record));
    EXPECT_EQ(queue.count, kPrimitiveQueueSize);
    EXPECT_NE(queue.records[0].vertices, tri) << "the queue keeps its own copy";
    EXPECT_TRUE(RENDER_QueuePrimitive(record)) << "drawn at once, not dropped";
    EXPECT_EQ(queue.count, kPrimitiveQueueSize);
    QueuedPrimitive empty = record;
    empty.vertices = nullptr;
    // The record still claims 3 vertices but points at none, so it is refused with false and
    // neither queued nor drawn.
    EXPECT_FALSE(RENDER_QueuePrimitive(empty));
    DrawOverlayPass();
    EXPECT_EQ(queue.count, 0);
    // The pass clears the records' vertex pointers along with the count, so a later reader finds
    // no pointer to copies that have been dropped.
    EXPECT_EQ(queue.records[0].vertices, nullptr);
    EXPECT_EQ(RENDER_GetStepCounts().overlayPasses, 1);
}

TEST_F(OverlayPassTest, NumberLabelsCountUpInStepsHoldAndFadeOut) {
    NumberLabel label;
    label.perStep = 5;
    label.stepCount = 3;
    label.lifetime = 4.0f;
    label.style.stepTime = 1.0f;
    label.style.fadeTime = 1.0f;
    label.style.textScale[0] = 1.0f;
    label.style.textScale[1] = 2.0f;
    // Counting time C = 0.5 + 2 x 1 = 2.5, fade 1, hold 0.5.
    const struct {
        float age;
        int32_t value;
        float alpha;
    } cases[] = {
        {0.25f, 5, 0.70710677f}, {1.5f, 10, 1.0f}, {2.6f, 15, 1.0f}, {3.5f, 15, 0.5f}, {4.0f, 15, 0.0f},
    };
    for (const auto& c : cases) {
        label.age = c.age;
        const NumberLabelLook look = NumberLabelLookAt(label);
        EXPECT_EQ(look.value, c.value) << c.age;
        EXPECT_NEAR(look.alpha, c.alpha, 1e-5f) << c.age;
    }
    label.age = 1.5f;
    EXPECT_NEAR(NumberLabelLookAt(label).textScale, 2.0f, 1e-5f) << "the pulse at its peak";
}

TEST_F(OverlayPassTest, ANumberLabelPastItsLifetimeGoesToTheFreeList) {
    NumberLabel a, b;
    a.lifetime = 10.0f;
    b.lifetime = 0.01f;
    a.next = &b;
    NumberLabelLists& lists = GetNumberLabels();
    lists.live = &a;
    gGT.frameTime = 1.0f;  // 0.033 seconds a step
    // One draw ages both labels by 0.033 seconds. That is past b's lifetime of 0.01 but far from
    // a's 10, so b is unlinked from behind a and moved to the free list, where it can be used
    // again.
    DrawNumberLabels();
    EXPECT_EQ(lists.live, &a);
    EXPECT_EQ(a.next, nullptr);
    EXPECT_EQ(lists.free, &b);
    EXPECT_FLOAT_EQ(a.age, 0.033f);
}

TEST_F(OverlayPassTest, APadHintSetOnceIsDrawnOnEveryLaterFrameAtItsBoxEdge) {
    PadHints& hints = GetPadHints();
    std::strcpy(hints.labels[0].text, "Jump");
    hints.labels[0].set = true;
    std::strcpy(hints.labels[5].text, "Use");
    hints.labels[5].set = true;
    for (int frame = 0; frame < 3; ++frame) {
        // This clears the pictures of the last frame but leaves the labels set, which is why the
        // same two texts come back without being given again.
        ClearPadHintPictures();
        DrawPadHints();
        ASSERT_EQ(ScreenText_Queued().size(), 2u) << frame;
        EXPECT_EQ(ScreenText_Queued()[0].text, "Jump");
        EXPECT_EQ(ScreenText_Queued()[1].text, "Use");
        // Labels 0 and 5 were set, yet it is drawn[0] and drawn[1] that become true. The two
        // arrays are not indexed alike, so a label's number must not be used to look up drawn.
        EXPECT_TRUE(hints.drawn[0] && hints.drawn[1]);
        // The top label sits above the box, centred on it.
        const float boxCentre = (0.15f + 0.2f * 0.75f * 0.5f) * 512.0f;
        // The box starts at 0.15 and is 0.2 x 0.75 = 0.15 wide, so its centre is at 0.225 x 512 =
        // 115.2. Half the text's width comes off that.
        EXPECT_FLOAT_EQ(ScreenText_Queued()[0].offsetX, boxCentre - TextRenderer::MeasureStringWidth("Jump") * 0.5f);
        EXPECT_FLOAT_EQ(ScreenText_Queued()[0].offsetY, 0.8f * 448.0f - TextRenderer::GetLineHeight());
        // This empties the queue, so the next frame is again checked for exactly two entries.
        DrawScreenText();
    }
}

// The storage behind the subtitle source. DrawSubtitles gets pointers into it and changes the
// lines, the timer and the count in place, so it has to outlive the draws; the source lambda
// captures nothing and reaches it as a global.
struct Subtitles {
    char lines[2][256] = {};
    float timer = 0.0f;
    int32_t lineCount = 0;
};
Subtitles g_subtitles;

TEST_F(OverlayPassTest, SubtitlesStayWhileFrozenAndMoveUpWhenTheirTimeRunsOut) {
    g_subtitles = Subtitles{};
    std::strcpy(g_subtitles.lines[0], "first");
    std::strcpy(g_subtitles.lines[1], "second");
    g_subtitles.timer = 1.5f;
    g_subtitles.lineCount = 2;
    RENDER_SetSubtitleSource([] { return SubtitleLines{g_subtitles.lines, &g_subtitles.timer, &g_subtitles.lineCount}; });
    DrawSubtitles(true);
    EXPECT_FLOAT_EQ(g_subtitles.timer, 1.5f) << "frozen";
    ASSERT_EQ(ScreenText_Queued().size(), 2u);
    EXPECT_FLOAT_EQ(ScreenText_Queued()[0].originY, 352.0f);
    EXPECT_FLOAT_EQ(ScreenText_Queued()[1].offsetY, 26.0f);
    EXPECT_FLOAT_EQ(ScreenText_Queued()[1].scaleX, 0.6f);
    float scale = 0.0f;
    ScreenText_GetScale(&scale, nullptr);
    EXPECT_FLOAT_EQ(scale, 1.0f) << "restored";
    DrawScreenText();
    DrawSubtitles(false);
    EXPECT_FLOAT_EQ(g_subtitles.timer, 0.5f);
    // The timer goes from 1.5 to 0.5 in the draw before and runs out in this one. The second line
    // then moves into the first slot, its old slot becomes empty, the count drops to 1 and the
    // timer starts again at 90.
    DrawSubtitles(false);
    EXPECT_STREQ(g_subtitles.lines[0], "second");
    EXPECT_STREQ(g_subtitles.lines[1], "");
    EXPECT_EQ(g_subtitles.lineCount, 1);
    EXPECT_FLOAT_EQ(g_subtitles.timer, 90.0f);
}

int g_loads = 0;

TEST_F(OverlayPassTest, TheCursorFadesWithTheUnscaledFrameTimeAndItsImageLoadsOnce) {
    static const char* loaded = nullptr;
    g_loads = 0;
    // The loader returns null on purpose. The seven draws below still call it just once, so a
    // failed load is remembered and not tried again each frame.
    RENDER_SetCursorImageLoader([](const char* file) -> const qel::PCTexture* {
        loaded = file;
        ++g_loads;
        return nullptr;
    });
    MouseCursorState& cursor = GetMouseCursorState();
    cursor.shown = true;
    cursor.kind = kCursorKindCombat;
    // A step of 2 raises the alpha by 0.4, which is 0.2 a unit. Five more draws would reach 2.4
    // but stop at 1, and the first draw after hiding takes the same 0.4 off and leaves 0.6.
    gGT.unscaledFrameStep = 2.0f;
    DrawMouseCursor();
    EXPECT_FLOAT_EQ(cursor.alpha, 0.4f);
    for (int i = 0; i < 5; ++i) DrawMouseCursor();
    EXPECT_FLOAT_EQ(cursor.alpha, 1.0f);
    cursor.shown = false;
    DrawMouseCursor();
    EXPECT_FLOAT_EQ(cursor.alpha, 0.6f);
    EXPECT_EQ(g_loads, 1) << "tried once, on first use";
    EXPECT_STREQ(loaded, kCursorImageNames[kCursorKindCombat]);
    EXPECT_EQ(GetCursorImage(7), nullptr);
}

TEST(OverlayWideScreen, AboveRatio13333IsWideForTheOverlayAndTheUi) {
    // The factory has to be in place before the device manager is acquired, so that the manager is
    // made over the null graphics system and needs no real adapter.
    qel::SetGfxSystemFactory([]() -> std::unique_ptr<qel::gfx::IGfxSystem> {
        return std::make_unique<qel::gfx::NullGfxSystem>(std::vector<qel::gfx::NullAdapter>{qel::gfx::DefaultNullAdapter()});
    });
    qel::PCDeviceManager* dm = qel::AcquireDeviceManager();
    ASSERT_NE(dm, nullptr);
    const int32_t saved = dm->CurrentSettings().aspectRatio;
    const struct {
        int32_t setting;
        bool wide;
        float aspect;
    } cases[] = {{13333, false, 4.0f / 3.0f}, {13334, true, 16.0f / 9.0f}};
    for (const auto& c : cases) {
        dm->CurrentSettings().aspectRatio = c.setting;
        EXPECT_EQ(IsWideScreen(), c.wide) << c.setting;
        DrawOverlayPass();
        EXPECT_FLOAT_EQ(GetOverlayView().aspect, c.aspect) << c.setting;
    }
    // The setting is put back while dm still points at a live manager. The loop below then drops
    // references until there is no manager left, so a later test does not inherit one built on the
    // null system.
    dm->CurrentSettings().aspectRatio = saved;
    while (qel::GetDeviceManager()) qel::GetDeviceManager()->Release();
    qel::SetGfxSystemFactory(nullptr);
}

}  // namespace
