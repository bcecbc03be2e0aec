/*
 * Draws what lies over the finished 3D view: full-screen fades and letterbox bars, counting number
 * labels, pad hints, subtitles, queued primitives, the UI widget layers and the mouse cursor.
 * Fades, boxes and the cursor end in one screen-quad helper that sizes a quad from the current
 * view, while text is placed on a 512 x 448 virtual screen and queued. Other code queues
 * primitives with copied vertices; the overlay pass draws and frees them inside its own scene,
 * draws the queued text, ends that scene and then lets the UI open its own. Text scale, offset,
 * origin, colour and layer are shared state, so the text functions here save what they change and
 * put it back.
 */
#include "render/layer/overlay_pass.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

#include "core/fade/fade_channel.h"
#include "core/fatal/fatal_error.h"
#include "core/math/vector.h"
#include "core/tracker/game_tracker.h"
#include "input/mouse_cursor.h"
#include "render/backend/pc_device_manager.h"
#include "render/backend/pc_render_device.h"
#include "render/layer/render_layer.h"
#include "render/layer/render_view.h"
#include "render/layer/view_queries.h"
#include "render/layer/view_steps.h"
#include "ui/text/screen_text.h"
#include "ui/text/text_renderer.h"
#include "ui/widgets/widget_tree.h"

namespace {

// Text positions come in as 0..1 and are multiplied by these, so 0.5, 0.5 becomes 256, 224.
constexpr float kVirtualWidth = 512.0f;
constexpr float kVirtualHeight = 448.0f;
constexpr int32_t kDefaultTextLayer = 16;
constexpr int32_t kText2DLayer = 1;
constexpr size_t kTextBufferBytes = 1024;

// The test against this value is strictly greater, so a setting equal to it, which is also the
// fallback without a device manager, counts as not wide.
constexpr int32_t kWideAspectSetting = 13333;
constexpr uint8_t kFadeAlphaFull = 128;
constexpr float kFadeDepth = 16.0001f;
constexpr float kGreyFadeDepth = 18.0001f;
// Slightly past the -1..1 edge, so that rounding leaves no uncovered line at the border of a
// full-screen quad.
constexpr float kScreenEdge = 1.01f;
// Each bar runs from 0.75 to past the edge at 1, a quarter of the half height, so it hides one
// eighth of the screen.
constexpr float kLetterboxEdge = 0.75f;

// Counted in the units of gGT.frameTime, which is subtracted from the subtitle timer.
constexpr float kSubtitleRestart = 90.0f;
constexpr float kSubtitleOriginY = 352.0f;
constexpr float kSubtitleLineGap = 26.0f;
constexpr float kSubtitleScale = 0.6f;

constexpr float kCursorSize = 0.3f;
constexpr float kCursorFadeRate = 0.2f;

// The layer subtitles are queued on. DrawText2D changes it for the length of one call and restores
// it.
int32_t s_textLayer = kDefaultTextLayer;
SubtitleSource s_subtitleSource = nullptr;
CursorImageLoader s_cursorLoader = nullptr;
const qel::PCTexture* s_cursorImages[kCursorKindCount] = {};
// Kept apart from the image pointers so that a load that gave null is remembered and not repeated
// at each draw.
bool s_cursorTried[kCursorKindCount] = {};

// 2D colours keep their alpha on a 0-128 scale, 128 opaque; the device's is
// 0-255.
uint32_t DeviceColour(uint32_t argb) {
    // Doubling takes 128 to 256, which would spill out of the byte, hence the clamp: 64 becomes
    // 128, and 128 or more becomes 255.
    const uint32_t alpha = std::min<uint32_t>((argb >> 24) * 2, 255);
    return (argb & 0x00FFFFFFu) | alpha << 24;
}

// A quad given in screen coordinates (-1..1, y up), drawn into the current
// scene facing its camera and in front of everything; nothing without a
// scene.
void DrawScreenQuad(qel::PCRenderDevice* device, float left, float bottom, float right, float top, uint32_t argb,
                    const qel::PCTexture* texture, float depth) {
    if (device == nullptr) return;
    const qel::RenderViewDesc* view = device->GetViewParams();
    if (view == nullptr) return;
    // The vertices are in view space and the view's camera matrix places them in the world, so the
    // half extents must be those of the view at depth z. An orthographic view has the same extents
    // at any depth, and the middle of its range is used.
    float halfWidth = view->parallelWidth * 0.5f, halfHeight = view->parallelHeight * 0.5f;
    float z = (view->nearPlane + view->farPlane) * 0.5f;
    if (!view->IsOrthographic()) {
        // In perspective the quad sits at twice the near distance, or midway to the far plane if
        // that is closer, which keeps it between the two planes. With near 0.1 and far 1000, z is
        // 0.2; a field of view of 90 degrees then gives a half height of 0.2.
        z = std::min(view->nearPlane * 2.0f, (view->nearPlane + view->farPlane) * 0.5f);
        halfHeight = z * std::tan(view->fieldOfView * 0.5f);
        halfWidth = halfHeight * view->aspect;
    }
    const uint32_t c = DeviceColour(argb);
    const float l = left * halfWidth, r = right * halfWidth, t = top * halfHeight, b = bottom * halfHeight;
    const qel::PrimitiveVertex quad[4] = {{l, t, z, c, 0, 0, 0, 0},
                                          {r, t, z, c, 1, 0, 0, 0},
                                          {r, b, z, c, 1, 1, 0, 0},
                                          {l, b, z, c, 0, 1, 0, 0}};
    constexpr uint32_t kAlphaBlend = 2;
    const uint32_t flags =
        kAlphaBlend | qel::kPrimAlwaysOnTop | qel::kPrimNoCull | (qel::kPrimKindQuads << qel::kPrimKindShift);
    device->DrawPrimitive(view->camera, texture, quad, 1, flags, depth);
}

// A box given on the 0..1 screen (x right, y down) as a screen quad.
void DrawBox01(qel::PCRenderDevice* device, float x, float y, float width, float height, uint32_t argb,
               const qel::PCTexture* texture) {
    // The y axis flips, so the box's lower edge y + height becomes the quad's bottom. A box with y
    // 0.25 and height 0.5 spans 0.5 down to -0.5.
    DrawScreenQuad(device, x * 2.0f - 1.0f, 1.0f - (y + height) * 2.0f, (x + width) * 2.0f - 1.0f, 1.0f - y * 2.0f,
                   argb, texture, 0.0f);
}

// The alpha in argb is on the 0-128 scale, as DrawScreenQuad converts it.
void DrawFullScreenFade(qel::PCRenderDevice* device, uint32_t argb, float depth) {
    DrawScreenQuad(device, -kScreenEdge, -kScreenEdge, kScreenEdge, kScreenEdge, argb, nullptr, depth);
}

void DrawLetterbox(qel::PCRenderDevice* device, uint32_t argb) {
    DrawScreenQuad(device, -kScreenEdge, -kScreenEdge, kScreenEdge, -kLetterboxEdge, argb, nullptr, kFadeDepth);
    DrawScreenQuad(device, -kScreenEdge, kLetterboxEdge, kScreenEdge, kScreenEdge, argb, nullptr, kFadeDepth);
}

int32_t DisplayAspectSetting() {
    const qel::PCDeviceManager* dm = qel::GetDeviceManager();
    return dm != nullptr ? dm->CurrentSettings().aspectRatio : kWideAspectSetting;
}

// Draws one label's "%d" on the virtual screen: a black shadow two units
// right and down, then the text.
void DrawNumberLabel(const NumberLabel& label) {
    // The look is worked out before the label's age is advanced by DrawNumberLabels, so a label's
    // first draw uses its starting age.
    const NumberLabelLook look = NumberLabelLookAt(label);
    const qel::Vector3 world(label.position[0], label.position[1], label.position[2]);
    const ViewScreenPoint p = ProjectWorldPointToScreen(nullptr, world);
    // Written as a negated test so that a NaN depth is rejected along with points that are not in
    // front of the camera.
    if (!(p.depth > 0.0f)) return;
    auto byte = [](float v) { return static_cast<uint32_t>(std::clamp(v, 0.0f, 255.0f)); };
    const uint32_t alpha = byte(look.alpha * 127.0f);
    const uint32_t colour = alpha << 24 | byte(look.colour[0] * 127.0f) << 16 | byte(look.colour[1] * 127.0f) << 8 |
                            byte(look.colour[2] * 127.0f);
    // Half the text's alpha, so the shadow fades with the number and stays fainter than it.
    const uint32_t shadow = byte(look.alpha * 63.5f) << 24;
    char text[16];
    std::snprintf(text, sizeof text, "%d", look.value);
    float scaleX = 1.0f, scaleY = 1.0f;
    // The scale is shared by all text, so the current one is kept and put back after both draws.
    ScreenText_GetScale(&scaleX, &scaleY);
    TextRenderer::SetScale(look.textScale, look.textScale);
    // The projected point is measured from the screen's centre, so half the virtual size is added
    // before scaling to 0..1: p.x of 0 gives 0.5 and -256 gives 0.
    const float x = (p.x + kVirtualWidth * 0.5f) / kVirtualWidth;
    const float y = (p.y + kVirtualHeight * 0.5f) / kVirtualHeight;
    DrawText2D(x + 2.0f / kVirtualWidth, y + 2.0f / kVirtualHeight, shadow, kJustifyCentreX, "%s", text);
    DrawText2D(x, y, colour, kJustifyCentreX, "%s", text);
    TextRenderer::SetScale(scaleX, scaleY);
}

// The queued primitives' matrices: kind 0 the screen matrix, 1 and 2 the
// current view matrix.
constexpr uint32_t kScreenQuadFlags = 0x10600000u;
constexpr uint32_t kWorldTriangleFlags = 0x600000u;

// The member pointer chooses which widget layer is drawn. The ambient probe is set after the scene
// has begun, and the cursor comes last, after the widgets and text blocks, to lie over them. The
// caller must have checked the device.
void DrawUiScene(qel::PCRenderDevice* device, const qel::RenderViewDesc& view, void (qel::UIWidgetBase::*draw)(),
                 bool cursor) {
    WidgetTree& tree = GetWidgetTree();
    device->BeginScene(view, nullptr, nullptr, nullptr);
    device->SetAmbientProbe(kUiAmbientProbe);
    for (qel::UIWidgetBase* widget : tree.roots)
        if (widget != nullptr) (widget->*draw)();
    DrawTextBlocks();
    if (cursor) DrawMouseCursor();
    device->EndScene();
}

}  // namespace

const float kUiAmbientProbe[9][4] = {
    {0.9813109f, 1.362025f, 1.388712f, 0.0f},      {-0.2678819f, -0.2902869f, -0.2800611f, 0.0f},
    {-0.378405f, -0.3578771f, -0.3497945f, 0.0f},  {-0.1124196f, -0.0931673f, -0.0923509f, 0.0f},
    {0.197989f, 0.1884698f, 0.1895495f, 0.0f},     {-0.0540511f, -0.0618831f, -0.058278f, 0.0f},
    {0.27789f, 0.2390556f, 0.2266764f, 0.0f},      {-0.029944f, -0.0350206f, -0.0366918f, 0.0f},
    {-0.1910185f, -0.2238058f, -0.2174086f, 0.0f},
};

// Moves a text's position from its anchor to its top left corner. Bits 0-1 of the flags are
// horizontal and bits 2-3 vertical: 0 leaves the axis alone, 1 subtracts the whole size, 2 half of
// it, and 3 is a fatal error. Flags 6, for example, are 2 and 1: centred in x and sitting above y.
// The return value holds the horizontal bits alone.
uint32_t draw2D(uint32_t flags, float* x, float* y, float width, float height) {
    switch (flags & 3u) {
        case 1: *x -= width; break;
        case 2: *x -= width * 0.5f; break;
        case 3: FatalError("draw2D: more than one horizontal justification");
        default: break;
    }
    switch ((flags >> 2) & 3u) {
        case 1: *y -= height; break;
        case 2: *y -= height * 0.5f; break;
        case 3: FatalError("draw2D: more than one vertical justification");
        default: break;
    }
    return flags & 3u;
}

// Formats, justifies and queues one piece of text at a 0..1 position. Text past 1023 characters is
// cut, and a formatting error returns before any shared state is touched. Text that comes from
// data should be passed through "%s", or its percent signs would be read as format.
void DrawText2D(float x, float y, uint32_t argb, uint32_t flags, const char* format, ...) {
    char text[kTextBufferBytes];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (n < 0) return;
    float px = x * kVirtualWidth, py = y * kVirtualHeight;
    draw2D(flags, &px, &py, TextRenderer::MeasureStringWidth(text), TextRenderer::GetLineHeight());
    float offsetX = 0.0f, offsetY = 0.0f;
    ScreenText_GetOffset(&offsetX, &offsetY);
    const uint32_t colour = GetTextColor();
    ScreenText_SetOffset(px, py);
    // The colour is set first and the alpha second, because SetTextAlpha keeps whatever red, green
    // and blue are current.
    TextRenderer::SetColor(static_cast<uint8_t>(argb >> 16), static_cast<uint8_t>(argb >> 8), static_cast<uint8_t>(argb));
    SetTextAlpha(static_cast<uint8_t>(argb >> 24));
    const int32_t layer = SetTextLayer(kText2DLayer);
    QueueScreenText(text, false, kText2DLayer);
    SetTextLayer(layer);
    ScreenText_SetColor(colour);
    ScreenText_SetOffset(offsetX, offsetY);
}

void SetTextAlpha(uint8_t alpha) { ScreenText_SetColor((GetTextColor() & 0x00FFFFFFu) | uint32_t{alpha} << 24); }

// Returns the old layer so that a caller can restore it afterwards, as DrawText2D does.
int32_t SetTextLayer(int32_t value) {
    const int32_t previous = s_textLayer;
    s_textLayer = value;
    return previous;
}

// Maps a channel value of 0-100 to alpha 0-128: 25 gives 32, 50 gives 64, and 100 or more gives
// 128. Zero, negative and NaN values give 0, so the cast to a byte stays in range.
uint8_t FadeChannelAlpha(float value) {
    if (!(value > 0.0f)) return 0;
    const float alpha = std::round(value * 128.0f / 100.0f);
    return alpha >= kFadeAlphaFull ? kFadeAlphaFull : static_cast<uint8_t>(alpha);
}

// Starts delayed fades and advances the channels before reading them, so this frame's values are
// what is drawn. Channels are drawn in rising order, and several may be drawn in one call.
void DrawFadeChannels() {
    ++RENDER_GetStepCounts().fades;
    FadeChannel_RunDelayedStart();
    FadeChannel_UpdateAll();
    qel::PCRenderDevice* device = qel::GetPCRenderDevice();
    for (int32_t channel = 1; channel <= 7; ++channel) {
        const float value = GetFadeChannelValue(channel);
        if (value == 0.0f) continue;
        const uint8_t alpha = FadeChannelAlpha(value);
        const uint32_t black = uint32_t{alpha} << 24;
        const uint32_t grey = black | 0x808080u;
        switch (channel) {
            case 2:
                // Channel 2 hands its alpha to a custom drawer when one is set; without one it
                // falls through to the plain black fade of channels 1 and 3.
                if (CustomFadeDrawer drawer = FadeChannel_GetCustomDrawer()) {
                    drawer(alpha);
                    break;
                }
                [[fallthrough]];
            case 1:
            case 3: DrawFullScreenFade(device, black, kFadeDepth); break;
            case 4: DrawFullScreenFade(device, grey, kFadeDepth); break;
            case 5: DrawFullScreenFade(device, grey, kGreyFadeDepth); break;
            // Reached by channels 6 and 7. The state flag is raised here whenever a bar channel is
            // not zero and is not cleared in this function.
            default:
                gGT.stateFlags |= kStateFlagLetterbox;
                DrawLetterbox(device, black);
                break;
        }
    }
}

// Splits a label's life into counting, holding and fading, and gives its value, size, colour and
// alpha at its present age. It changes nothing in the label.
NumberLabelLook NumberLabelLookAt(const NumberLabel& label) {
    NumberLabelLook look;
    const float step = label.style.stepTime;
    const float lifetime = label.lifetime;
    // Counting ends in the middle of the last step, where the pulse is at its peak. With 3 steps
    // of 0.2 it lasts 0.1 + 2 x 0.2 = 0.5.
    float counting = step * 0.5f;
    if (label.stepCount >= 2) counting += static_cast<float>(label.stepCount - 1) * step;
    float fade = label.style.fadeTime;
    // A short life cuts the fade first, then the counting. With counting 0.5, fade 0.3 and
    // lifetime 0.6, counting stays 0.5, the fade shrinks to 0.1 and the hold becomes 0.
    if (counting + fade > lifetime) {
        counting = std::min(counting, lifetime);
        fade = std::max(lifetime - counting, 0.0f);
    }
    const float hold = lifetime - counting - fade;
    const float age = label.age;
    look.textScale = label.style.textScale[0];
    look.alpha = label.alpha;
    for (int k = 0; k < 3; ++k) look.colour[k] = label.colour[k];
    if (age < counting && step > 0.0f) {
        // The first step already shows one perStep. With steps of 0.2, age 0.3 gives floor(1.5) +
        // 1 = 2 times perStep. The step > 0 test above guards this division.
        look.value = (static_cast<int32_t>(std::floor(age / step)) + 1) * label.perStep;
        // One hump per step: 0 at the step's start, 1 at its middle and 0 again at its end. The
        // size follows it fully, the colour from half to full brightness.
        const float p = std::fabs(std::sin(age * (3.14159265f / 2.0f) / (step * 0.5f)));
        look.textScale = label.style.textScale[1] * p;
        for (float& c : look.colour) c *= 0.5f + 0.5f * p;
        // Only the first half step fades in; later pulses keep their alpha.
        if (age < step * 0.5f) look.alpha *= p;
    } else {
        look.value = label.stepCount * label.perStep;
    }
    // Counting plus hold equals lifetime minus fade, so the alpha falls in a line from there to 0
    // at the end of the life. The fade > 0 test avoids a division by zero.
    if (age > counting + hold && fade > 0.0f) look.alpha *= std::max(lifetime - age, 0.0f) / fade;
    return look;
}

// Draws the live labels, ages them and moves the expired ones to the free list for reuse; no
// memory is released.
void DrawNumberLabels() {
    ++RENDER_GetStepCounts().worldLabels;
    const float step = gGT.frameTime * 0.033f;
    NumberLabelLists& lists = GetNumberLabels();
    // Points at the link that leads to the current label, so the head and later labels are
    // unlinked alike. After a removal it stays put, since it already leads to the next label.
    NumberLabel** link = &lists.live;
    while (NumberLabel* label = *link) {
        DrawNumberLabel(*label);
        label->age += step;
        if (label->age > label->lifetime) {
            *link = label->next;
            label->next = lists.free;
            lists.free = label;
            continue;
        }
        link = &label->next;
    }
}

// Hints come in groups of four to a picture, one for each side. A picture is drawn when the first
// set hint of its group is met, so a group without hints shows no picture.
void DrawPadHints() {
    ++RENDER_GetStepCounts().edgeLabels;
    PadHints& hints = GetPadHints();
    qel::PCRenderDevice* device = qel::GetPCRenderDevice();
    // These are 9/16 and 3/4, the inverse of the screen's shape, so equal width and height in
    // hints.size look square on either display.
    const float widthScale = IsWideScreen() ? 0.5625f : 0.75f;
    const float width = hints.size[0] * widthScale, height = hints.size[1];
    for (int32_t i = 0; i < kPadHintCount; ++i) {
        PadHint& hint = hints.labels[i];
        if (!hint.set) continue;
        const int32_t picture = i / 4;
        const float x = hints.positions[picture][0], y = hints.positions[picture][1];
        // The flag outlasts this call: the picture is not drawn again until ClearPadHintPictures
        // resets it, while the texts are queued on each call.
        if (!hints.drawn[picture]) {
            hints.drawn[picture] = true;
            DrawBox01(device, x, y, width, height, 0x80808080u, hints.pictures[picture]);
        }
        // Ends the text within its buffer even if whoever filled it left no terminator.
        hint.text[kPadHintTextBytes - 1] = '\0';
        // The sides in order are above, right, below and left. The flags push the text away from
        // the picture: 6 raises it by its height, 8 starts it at the right edge, 2 hangs it under
        // the bottom, and 9 ends it at the left edge.
        switch (i % 4) {
            case 0: DrawText2D(x + width * 0.5f, y, 0x80808080u, 6, "%s", hint.text); break;
            case 1: DrawText2D(x + width, y + height * 0.5f, 0x80808080u, 8, "%s", hint.text); break;
            case 2: DrawText2D(x + width * 0.5f, y + height, 0x80808080u, 2, "%s", hint.text); break;
            default: DrawText2D(x, y + height * 0.5f, 0x80808080u, 9, "%s", hint.text); break;
        }
    }
}

void ClearPadHintPictures() {
    PadHints& hints = GetPadHints();
    hints.drawn[0] = hints.drawn[1] = false;
}

void RENDER_SetSubtitleSource(SubtitleSource source) { s_subtitleSource = source; }

// Queues the two subtitle lines and, unless frozen, runs their timer. A frozen call still shows
// the text but leaves the timer and lines as they are.
void DrawSubtitles(bool frozen) {
    RenderStepCounts& counts = RENDER_GetStepCounts();
    ++counts.subtitles;
    if (frozen) ++counts.frozenSubtitles;
    if (s_subtitleSource == nullptr) return;
    const SubtitleLines display = s_subtitleSource();
    if (display.lines == nullptr) return;
    float originX = 0.0f, originY = 0.0f, offsetX = 0.0f, offsetY = 0.0f, scaleX = 1.0f, scaleY = 1.0f;
    ScreenText_GetOrigin(&originX, &originY);
    ScreenText_GetOffset(&offsetX, &offsetY);
    ScreenText_GetScale(&scaleX, &scaleY);
    ScreenText_SetOrigin(0.0f, kSubtitleOriginY);
    TextRenderer::SetScale(kSubtitleScale, kSubtitleScale);
    for (int32_t line = 0; line < 2; ++line) {
        char* text = display.lines[line];
        // The source's buffers must be writable and hold 256 bytes each, as this write and the
        // copy below both rely on it.
        text[255] = '\0';
        if (text[0] == '\0') continue;
        // The second line keeps its place 26 units down even when the first is empty.
        ScreenText_SetOffset(0.0f, line == 0 ? 0.0f : kSubtitleLineGap);
        QueueScreenText(text, false, s_textLayer);
    }
    ScreenText_SetOrigin(originX, originY);
    ScreenText_SetOffset(offsetX, offsetY);
    TextRenderer::SetScale(scaleX, scaleY);
    if (frozen || display.timer == nullptr) return;
    *display.timer -= gGT.frameTime;
    if (*display.timer > 0.0f) return;
    // When the time is up the second line moves into the first and the second is emptied, so a
    // lone line disappears after one more period. The timer then restarts at the full 90, without
    // carrying over the time it overshot.
    std::memcpy(display.lines[0], display.lines[1], 256);
    display.lines[1][0] = '\0';
    if (display.lineCount != nullptr && *display.lineCount > 0) --*display.lineCount;
    *display.timer = kSubtitleRestart;
}

// Builds a draw state word from debug flags. The low four bits pick a blend when they are 1 to 5;
// for other values bit 0x2000 chooses between 0 and 1. The added parts share no bits, so adding
// acts as a bitwise or. Flags 0 give 1 + 0x40 = 0x41, and 0x4012 gives 4 + 0x40000 = 0x40004, as
// bit 0x10 leaves 0x40 out.
uint32_t DebugDrawStateFromFlags(uint32_t flags) {
    static constexpr uint32_t kBlend[6] = {0, 5, 4, 6, 7, 10};
    const uint32_t low = flags & 0xF;
    uint32_t state = low >= 1 && low <= 5 ? kBlend[low] : ((flags & 0x2000) != 0 ? 0u : 1u);
    if ((flags & 0x4000) != 0) state += 0x40000;
    if ((flags & 0x800) != 0) state += 0x8000;
    if ((flags & 0x10) == 0) state += 0x40;
    if ((flags & 0x400) != 0) state += 0x600;
    return state;
}

// Stores a primitive for the next overlay pass. False means that it was empty or that no memory
// could be had, and the queue is then unchanged.
bool RENDER_QueuePrimitive(const QueuedPrimitive& record) {
    PrimitiveQueue& queue = GetPrimitiveQueue();
    if (record.vertices == nullptr || record.vertexCount <= 0 || record.count <= 0) return false;
    // With a full queue the primitive is drawn at once from the caller's vertices, so it comes
    // ahead of those already queued and goes into whatever scene is current.
    if (queue.count >= kPrimitiveQueueSize) {
        DrawQueuedPrimitive(record);
        return true;
    }
    // The queue owns this copy, so the caller may reuse its vertices after the call. The texture
    // is not duplicated and must last until the queue is drawn.
    auto* copy = new (std::nothrow) qel::PrimitiveVertex[static_cast<size_t>(record.vertexCount)];
    if (copy == nullptr) return false;
    std::memcpy(copy, record.vertices, sizeof(qel::PrimitiveVertex) * static_cast<size_t>(record.vertexCount));
    QueuedPrimitive& slot = queue.records[queue.count++];
    slot = record;
    slot.vertices = copy;
    return true;
}

// Draws one record with the matrix its kind calls for. It does not free the vertices, because a
// record drawn straight from RENDER_QueuePrimitive still belongs to the caller.
void DrawQueuedPrimitive(const QueuedPrimitive& record) {
    qel::PCRenderDevice* device = qel::GetPCRenderDevice();
    if (device == nullptr || record.vertices == nullptr || record.count <= 0) return;
    const qel::Matrix4& view = RENDER_GetViewState().currentViewMatrix;
    switch (record.kind) {
        case kQueuedScreenQuads:
            device->DrawPrimitive(qelRenderLayer::GetInstance()->ScreenMatrix(), record.texture, record.vertices,
                                  record.count, record.flags | kScreenQuadFlags, record.depth);
            break;
        case kQueuedWorldTriangles:
            device->DrawPrimitive(view, record.texture, record.vertices, record.count,
                                  record.flags | kWorldTriangleFlags, record.depth);
            break;
        case kQueuedWorldLines: {
            // Each line takes two vertices, so the count is held to what the array has: 5 lines
            // asked with 8 vertices draws 4.
            const int32_t lines = std::min(record.count, record.vertexCount / 2);
            if (lines <= 0) break;
            auto points = std::make_unique<qel::LinePoint[]>(static_cast<size_t>(lines) * 2);
            for (int32_t i = 0; i < lines * 2; ++i) {
                const qel::PrimitiveVertex& v = record.vertices[i];
                points[i] = qel::LinePoint{v.x, v.y, v.z, v.color};
            }
            device->DrawLines(view, points.get(), lines, record.flags | kWorldTriangleFlags);
            break;
        }
        default: break;
    }
}

// Draws the records in queue order and frees their vertices, which must come from new[]. They are
// freed even when there is no device to draw with. The caller resets the queue's count.
void DrawQueuedPrimitives(int32_t count, QueuedPrimitive* records) {
    for (int32_t i = 0; i < count; ++i) {
        DrawQueuedPrimitive(records[i]);
        delete[] records[i].vertices;
        records[i].vertices = nullptr;
    }
}

// The queued primitives and the text share one scene. DrawUiLayers comes after EndScene because it
// begins scenes of its own.
void DrawOverlayPass() {
    ++RENDER_GetStepCounts().overlayPasses;
    qel::RenderViewDesc& view = GetOverlayView();
    view.clearMode = 0;
    view.aspect = IsWideScreen() ? 16.0f / 9.0f : 4.0f / 3.0f;
    qel::PCRenderDevice* device = qel::GetPCRenderDevice();
    PrimitiveQueue& queue = GetPrimitiveQueue();
    if (device != nullptr) device->BeginScene(view, nullptr, nullptr, nullptr);
    if (queue.count > 0) {
        DrawQueuedPrimitives(queue.count, queue.records);
        // The records' vertices are gone by now, so the count must return to 0 before anything is
        // queued again.
        queue.count = 0;
    }
    DrawScreenText();
    if (device != nullptr) device->EndScene();
    DrawUiLayers();
}

// Draws layer 1, then layer 0, then layer 2, each if active. Layer 2 gets no scene from this
// function.
void DrawUiLayers() {
    WidgetTree& tree = GetWidgetTree();
    qel::PCRenderDevice* device = qel::GetPCRenderDevice();
    if (tree.uiHidden || device == nullptr || tree.roots.IsEmpty()) return;
    UI_SetScreenAspect(IsWideScreen());
    const bool layer1 = tree.layerActive[1];
    if (layer1) DrawUiScene(device, tree.views[0], &qel::UIWidgetBase::DrawLayer1, true);
    if (tree.layerActive[0]) {
        qel::RenderViewDesc& second = tree.views[1];
        float colour[4];
        std::memcpy(colour, second.clearColor, sizeof colour);
        // Without layer 1, layer 0 is the first UI scene, so its view is given clear mode 2 with a
        // zero colour. Mode and colour are put back afterwards because the view is kept in the
        // tree.
        if (!layer1) {
            second.clearMode = 2;
            for (float& c : second.clearColor) c = 0.0f;
        }
        // The cursor goes with layer 1 when that is active and with this layer otherwise, so it is
        // drawn, and its fade advanced, once per call.
        DrawUiScene(device, second, &qel::UIWidgetBase::DrawLayer0, !layer1);
        if (!layer1) {
            second.clearMode = 0;
            std::memcpy(second.clearColor, colour, sizeof colour);
        }
    }
    if (tree.layerActive[2])
        for (qel::UIWidgetBase* widget : tree.roots)
            if (widget != nullptr) widget->DrawLayer2();
}

// Also advances the cursor's fade, so calling it twice in a frame would double the fade's speed.
// With a step of 1 the alpha changes by 0.2, taking five calls from hidden to full.
void DrawMouseCursor() {
    MouseCursorState& cursor = GetMouseCursorState();
    const float change = gGT.unscaledFrameStep * kCursorFadeRate;
    cursor.alpha = cursor.shown ? std::min(cursor.alpha + change, 1.0f) : std::max(cursor.alpha - change, 0.0f);
    if (!(cursor.alpha > 0.0f)) return;
    const qel::PCTexture* image = GetCursorImage(cursor.kind);
    if (image == nullptr) return;
    float x = cursor.x, y = cursor.y;
    // For this kind the pointing spot is not the picture's corner, so the picture is shifted to
    // bring that spot onto the cursor's position.
    if (cursor.kind == kCursorKindCombat) {
        x -= kCombatCursorHotSpot[0];
        y -= kCombatCursorHotSpot[1];
    }
    const uint32_t alpha = static_cast<uint32_t>(std::lround(cursor.alpha * kFadeAlphaFull));
    // The cursor's y grows downward and the quad's upward, hence the negated values and the
    // swapped top and bottom.
    DrawScreenQuad(qel::GetPCRenderDevice(), x, -(y + kCursorSize), x + kCursorSize, -y, alpha << 24 | 0x808080u,
                   image, 0.0f);
}

void RENDER_SetCursorImageLoader(CursorImageLoader loader) { s_cursorLoader = loader; }

// Loads a kind's picture at its first use and keeps the result, null included. While no loader is
// set nothing is marked as tried, so a loader set later still gets its chance. An unknown kind
// gives null.
const qel::PCTexture* GetCursorImage(int32_t kind) {
    if (kind < 0 || kind >= kCursorKindCount) return nullptr;
    if (!s_cursorTried[kind] && s_cursorLoader != nullptr) {
        s_cursorTried[kind] = true;
        s_cursorImages[kind] = s_cursorLoader(kCursorImageNames[kind]);
    }
    return s_cursorImages[kind];
}

// Forgets the pictures and failed attempts, so that each kind loads again at its next use. The
// textures themselves are not released here.
void ResetCursorImages() {
    for (int32_t k = 0; k < kCursorKindCount; ++k) {
        s_cursorImages[k] = nullptr;
        s_cursorTried[k] = false;
    }
}

bool IsWideScreen() { return DisplayAspectSetting() > kWideAspectSetting; }
