// The per-frame UI tick and the delivery of buttons and typed characters.
#include <cstdint>

#include "core/string/utf8_string.h"
#include "input/input_action_map.h"
#include "input/input_controller.h"
#include "input/input_devices.h"
#include "input/player_devices.h"
#include "input/ui_input.h"
#include "platform/os/clock.h"
#include "ui/widgets/super_widget.h"
#include "ui/widgets/ui_animation.h"
#include "ui/widgets/ui_timeline.h"
#include "ui/widgets/widget_tree.h"

using qel::UISuperWidget;
using qel::UIWidgetBase;

namespace {

// Taken modulo this period, the clock stays below 8192 seconds, where neighbouring floats are at
// most 1/2048 s apart, so successive milliseconds still give different values.
constexpr uint64_t kClockPeriodMs = 8192000;
// Bound of the button loop, which also indexes the action records, so a map needs at least this
// many.
constexpr int32_t kUIButtons = 147;
constexpr int32_t kAcceptCode = 105;
constexpr int32_t kBackCode = 109;
constexpr uint32_t kPressed = 0x10;
constexpr uint32_t kRepeating = 0x4;
constexpr uint32_t kReleased = 0x20;

UIScreenLayerHooks s_hooks;

// Each update may tell an owner that destroys timelines of the list: the
// next node is kept before each call.
template <class L>
void UpdateAll(const qel::PointerList<L>& list) {
    for (auto* node = list.Head(); node != nullptr;) {
        auto* next = node->next;
        node->value->Update();
        node = next;
    }
}

// The roots are told only when the answer differs from the stored one. A missing device counts as
// 0, like a device that is not an XInput pad.
void CheckInputKind(WidgetTree& tree) {
    PCCommonGamepadDevice* device = InputGetPlayerDevice(false);
    const uint8_t xinput = device != nullptr && device->IsXInput() ? 1 : 0;
    if (xinput == tree.inputKind) return;
    tree.inputKind = xinput;
    for (UISuperWidget* root : tree.roots) root->OnInputDeviceChanged();
}

// Moves the hover to the child under the pointer. The order is leave, SetHovered, enter, so the
// enter handler already finds the new child as hovered.
void Hover(WidgetTree& tree, UISuperWidget* root, float x, float y) {
    tree.cursor.x = x;
    tree.cursor.y = y;
    if (root->HitTest(x, y)) {
        UIWidgetBase* c = qel::FindChildAtPoint(root, x, y);
        // The focused child is compared first, and it gets the leave call even if another child
        // was hovered. The handlers can be passed null: no child focused, or no child found at the
        // point.
        if (c != root->GetFocusedChild()) {
            root->OnPointerLeaveChild(root->GetFocusedChild());
            root->SetHovered(c);
            root->OnPointerEnterChild(c);
        } else if (c != root->Hovered()) {
            // The child under the pointer already has the focus here, so the leave call goes to
            // the previously hovered child instead.
            root->OnPointerLeaveChild(root->Hovered());
            root->SetHovered(c);
            root->OnPointerEnterChild(c);
        }
    } else if (root->Hovered() != nullptr) {
        root->OnPointerLeaveChild(root->Hovered());
        root->SetHovered(nullptr);
    } else if (UIWidgetBase* focused = root->GetFocusedChild()) {
        // Outside the root with nothing hovered, the focused child gets the leave call in its
        // place.
        root->OnPointerLeaveChild(focused);
        root->SetHovered(nullptr);
    }
}

void Pointer(WidgetTree& tree) {
    if (!IsPointerEnabled() || tree.focusStack.IsEmpty()) return;
    UISuperWidget* root = qel::GetTopRootWidget();
    float x = 0.0f, y = 0.0f;
    GetPointerPositionNdc(&x, &y);
    const int32_t wheel = MouseWheelDelta();
    const uint32_t left = INPUT_GetMouseButtonState(0, true);
    const bool held = (left & kMouseButtonHeld) != 0;
    if (!held) {
        // Follows the pointer while the left button is up and freezes once it is held, so a drag
        // can be tested against the place where the press began.
        tree.pressPointer[0] = x;
        tree.pressPointer[1] = y;
    }
    const bool still = x == tree.cursor.x && y == tree.cursor.y;
    // The hover step needs the button up and either a moved pointer or forceRefresh. With the
    // button held, movement becomes a drag and a still pointer does nothing.
    if (held || (still && !tree.forceRefresh)) {
        if (!still && held) {
            const float dx = x - tree.cursor.x, dy = y - tree.cursor.y;
            const float prevX = tree.cursor.x, prevY = tree.cursor.y;
            // Stored after the deltas are taken, and even if the drag is not delivered: each drag
            // carries one tick's movement, not the distance from the press.
            tree.cursor.x = x;
            tree.cursor.y = y;
            UIWidgetBase* focused = root->GetFocusedChild();
            // The press must have begun on the focused child. Accepting the previous position as
            // well as the new one still delivers the step that crosses the root's edge.
            if (focused != nullptr && focused->HitTestDeep(tree.pressPointer[0], tree.pressPointer[1]) &&
                (root->HitTest(x, y) || root->HitTest(prevX, prevY)))
                root->OnPointerDrag(dx, dy);
        }
    } else {
        Hover(tree, root, x, y);
    }
    if (left & kMouseButtonClicked) {
        // The child under the pointer only decides whether the click counts; the one reported as
        // chosen is the focused child.
        UIWidgetBase* c = qel::FindChildAtPoint(root, x, y);
        if (c != nullptr && c->HitTestDeep(x, y)) {
            tree.clickPointer[0] = x;
            tree.clickPointer[1] = y;
            root->OnChildChosen(root->GetFocusedChild());
        }
    }
    if (INPUT_GetMouseButtonState(1, true) & kMouseButtonClicked) {
        // The right button acts as back for player 0 and is sent under both codes, as Buttons
        // does: it reads the record of kBackCode for that index and for kUIButtonBack.
        root->OnButtonPressed(kBackCode, 0);
        root->OnButtonPressed(qel::kUIButtonBack, 0);
    }
    if (wheel != 0) root->ForwardMouseWheel(-wheel);
    // A refresh request lasts for one pass. The early return at the top leaves it pending.
    tree.forceRefresh = 0;
}

// Rebuilt from nothing on each call: a flag is set if at least one root that is not hidden has
// content there. A flag already set is not asked for again.
void LayerFlags(WidgetTree& tree) {
    bool* flags = tree.layerActive;
    flags[0] = flags[1] = flags[2] = false;
    for (UISuperWidget* root : tree.roots) {
        if (root->Hidden().Value()) continue;
        if (!flags[0]) flags[0] = root->HasLayer0Content();
        if (!flags[1]) flags[1] = root->HasLayer1Content();
        if (!flags[2]) flags[2] = root->HasLayer2Content();
    }
}

void FinishedAnimations(WidgetTree& tree) {
    for (auto* node = tree.animations.Head(); node != nullptr;) {
        auto* next = node->next;
        qel::UIAnimation* a = node->value;
        if (!a->stopped && a->notify && a->IsFinished()) {
            a->NotifyFinished();
            // Keeps the notification from repeating on the next tick. It is written after the
            // call, so the animation must outlive its own notification.
            a->stopped = 1;
        }
        node = next;
    }
}

// The action records of a player's map, or null.
const InputActionRecord* Actions(int32_t player) {
    const InputController* controller = gInputControllers[player];
    return controller != nullptr && controller->actionMap != nullptr ? controller->actionMap->actions : nullptr;
}

// Sends at most one event per button, with pressed tested before repeating and repeating before
// released. Returns whether a handler was called.
bool Buttons(WidgetTree& tree, int32_t player) {
    const InputActionRecord* actions = Actions(player);
    if (actions == nullptr) return false;
    bool input = false;
    bool pressedAccept = false, pressedBack = false;
    for (int32_t b = 0; b < kUIButtons; ++b) {
        // A button's handler may close the screen: the top is asked again.
        UISuperWidget* root = qel::GetTopRootWidget();
        if (root == nullptr) break;
        // Choose and back read the records of other codes, but the handlers still receive the
        // index b.
        const int32_t code = b == qel::kUIButtonChoose ? kAcceptCode : b == qel::kUIButtonBack ? kBackCode : b;
        const uint32_t state = actions[code].state;
        if (state & kPressed) {
            if (code == kAcceptCode) pressedAccept = true;
            if (code == kBackCode) pressedBack = true;
            // Accept and back in one frame: back goes, accept and every newly
            // pressed button after it wait.
            if (!(pressedAccept && pressedBack)) {
                root->OnButtonPressed(b, player);
                // Restarting the counter delays repeats: with no further press, the following
                // ticks count 1, 2, 3, 0, so the next held event comes four ticks later.
                tree.frameCounter = 0;
                input = true;
            }
        } else if ((state & kRepeating) && tree.frameCounter == 0) {
            root->OnButtonHeld(b, player);
            input = true;
        } else if (state & kReleased) {
            root->OnButtonReleased(b, player);
            input = true;
        }
    }
    return input;
}

}  // namespace

void UI_SetScreenLayerHooks(const UIScreenLayerHooks& hooks) { s_hooks = hooks; }

uint64_t UI_UpdateClock() {
    const int64_t micro = qel::ClockTicksToMicroseconds(qel::QueryClockTicks());
    // Negative times become 0 before the unsigned cast, which would otherwise make them huge.
    const uint64_t ms = static_cast<uint64_t>(micro < 0 ? 0 : micro) / 1000;
    // Only the stored clock wraps: at 8,192,500 ms it reads 0.5 while the function returns
    // 8,192,500.
    GetWidgetTree().clock = static_cast<float>(ms % kClockPeriodMs) / 1000.0f;
    return ms;
}

// The clock is set before the updates, so they share one time. Buttons come last, so their
// handlers act on updated widgets and can change the root list after the walk over it.
void UpdateWidgets() {
    WidgetTree& tree = GetWidgetTree();
    if (tree.roots.IsEmpty()) return;
    CheckInputKind(tree);
    const uint64_t nowMs = UI_UpdateClock();
    tree.frameCounter = static_cast<uint8_t>((tree.frameCounter + 1) & 3);
    Pointer(tree);
    LayerFlags(tree);
    UpdateAll(tree.floatTimelines);
    UpdateAll(tree.intTimelines);
    UpdateAll(tree.vec2Timelines);
    UpdateAll(tree.vec3Timelines);
    UpdateAll(tree.colourTimelines);
    FinishedAnimations(tree);
    for (auto* node = tree.roots.Head(); node != nullptr;) {
        auto* next = node->next;
        node->value->Update();
        node = next;
    }
    if (s_hooks.timedScreenEvents != nullptr) s_hooks.timedScreenEvents(nowMs);
    DispatchButtonsToWidgets();
}

void DispatchButtonsToWidgets() {
    WidgetTree& tree = GetWidgetTree();
    if (tree.roots.IsEmpty() || tree.focusStack.IsEmpty()) return;
    bool input = false;
    // The top root is asked for again for the second player, since the first player's handlers may
    // have closed the last screen. Buttons stands left of the || so that it runs even if input is
    // already true.
    for (int32_t p = 0; p < 2; ++p)
        if (INPUT_IsControllerActive(p) && qel::GetTopRootWidget() != nullptr && tree.uiInput[p])
            input = Buttons(tree, p) || input;
    // Zero means nothing was typed. The character is taken from the queue even if no root is left
    // to receive it.
    if (const uint16_t typed = PopTypedCharacter()) {
        input = true;
        if (UISuperWidget* root = qel::GetTopRootWidget()) {
            // One UTF-16 unit is converted at a time, so half of a surrogate pair cannot form a
            // character; an invalid or zero result is dropped.
            const char16_t wide[2] = {static_cast<char16_t>(typed), 0};
            const qel::Utf8String text(wide);
            uint32_t codePoint = 0;
            if (qel::DecodeUtf8Char(text.CStr(), &codePoint) > 0 && codePoint != 0 && codePoint != qel::kUtf8Invalid)
                root->OnCharacter(codePoint);
        }
    }
    // Input hides the pointer only if the status is 0 now and was 0 in the last tick without
    // input. After a quiet tick that read 1, the pointer stays until a quiet tick reads 0.
    const uint8_t status = s_hooks.networkStatus != nullptr ? s_hooks.networkStatus() : 0;
    if (input) {
        if (status == 0 && tree.lastQuiet == 0) PointerShownFlag() = 0;
    } else {
        tree.lastQuiet = status;
    }
}
