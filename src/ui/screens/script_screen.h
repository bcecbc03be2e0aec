// Script screens: every menu, dialog and HUD is an object of a compiled
// script class derived from NsUIScreen. The native side of a screen owns one
// root widget (ScriptUIScreen, a container of the widget framework) under
// which the script builds its widgets. The script drives the screen through
// the natives of NsUIScreen; the native side raises the screen class's script
// functions as events (opened, closed, properties changed, timelines
// finished, the per-frame update ...). Natives and events share one
// numbering, 0 to 140, the function rows of the screen class. Main thread
// only.
#pragma once
#include <cstdint>

#include "core/memory/ref32.h"
#include "script/core_base.h"
#include "ui/widgets/super_widget.h"
#include "ui/widgets/ui_property.h"

namespace qel {

class NsUIScreen;
class RCObject;
class UIAnimation;

// The script value of a property, timeline or animation handed to or taken
// from a screen: {object, external}; external 0 owns the object, 1 only
// refers to one owned elsewhere. The property natives tag the class of a
// property they made in pad[0] (0: not known, taken as the script's type).
struct NtUIHandle {
    Ref32<void> object;
    uint8_t external = 1;
    uint8_t pad[3] = {0, 0, 0};
};
static_assert(sizeof(NtUIHandle) == 8);

// Screen function numbers raised as events.
inline constexpr uint32_t kScreenEventOpen = 16;
inline constexpr uint32_t kScreenEventClose = 17;
inline constexpr uint32_t kScreenEventBoolProperty = 26;   // 26-32: bool, float, int, Vector3, Vector2, colour, string
inline constexpr uint32_t kScreenEventChildChosen = 49;
inline constexpr uint32_t kScreenEventNotice = 52;
inline constexpr uint32_t kScreenEventUpdate = 63;
inline constexpr uint32_t kScreenEventStdNotify = 64;
inline constexpr uint32_t kScreenEventFloatTimeline = 65;   // 65-70: float, int, Vector2, Vector3, colour, animation
inline constexpr uint32_t kScreenEventMenuEntered = 131;
inline constexpr uint32_t kScreenEventMenuLeft = 132;
// The leaderboards menu's page: its board header (range mode, time board,
// co-op, level set, row count or -1 for none, flag) and one row each (row
// number, the screen, rank, name and score texts, marked).
inline constexpr uint32_t kScreenEventLeaderboardRow = 127;
inline constexpr uint32_t kScreenEventLeaderboardHeader = 134;
// The root's notifications with one integer, in order (which 0-7), and with
// another screen and an argument (which 0-2).
inline constexpr uint32_t kScreenIntEvents[8] = {40, 41, 42, 50, 51, 61, 62, 112};
inline constexpr uint32_t kScreenPairEvents[3] = {46, 47, 48};

// The property kinds of the property-changed events, in event order.
enum class UIPropertyKind : int32_t { kBool, kFloat, kInt, kVec3, kVec2, kColour, kString };
// Deletes a property object of that kind.
void UIProperty_Delete(UIPropertyKind kind, void* property);

// The root widget of a screen: a container whose notifications raise events
// on its screen, and three bytes of the screen natives (modal, focus notice,
// a third screen flag).
class ScriptUIScreen : public UISuperWidget {
public:
    explicit ScriptUIScreen(NsUIScreen* screen) : m_screen(screen) {}
    NsUIScreen* Screen() const { return m_screen; }
    // The screen is going: its events stop.
    void ForgetScreen() { m_screen = nullptr; }

    // Each after the container's own handling (the property goes to the
    // parent chain first).
    void OnBoolPropertyChanged(UIPropertyBool* property) override;
    void OnFloatPropertyChanged(UIPropertyFloat* property) override;
    void OnIntPropertyChanged(UIPropertyInt* property) override;
    void OnVector3PropertyChanged(UIPropertyVec3* property) override;
    void OnVector2PropertyChanged(UIPropertyVec2* property) override;
    void OnColorPropertyChanged(UIPropertyColor* property) override;
    void OnStringPropertyChanged(UIPropertyString* property) override;
    void OnChildChosen(UIWidgetBase* child) override;
    // Event 63, then the children's updates.
    void Update() override;
    void ScriptIntHookA(int32_t value) override { NotifyInt(0, value); }
    void ScriptIntHookB(int32_t value) override { NotifyInt(1, value); }
    void OnInputDeviceChanged() override { Notify(); }
    void OnFloatTimelineFinished(UIFloatTimeLine* timeline) override;
    void OnIntTimelineFinished(UIIntTimeLine* timeline) override;
    void OnVector3TimelineFinished(UIVec3TimeLine* timeline) override;
    void OnVector2TimelineFinished(UIVec2TimeLine* timeline) override;
    void OnColorTimelineFinished(UIColorTimeLine* timeline) override;
    void OnAnimationFinished(UIAnimation* animation) override;
    // Asked for the owning screen (true), the screen answers instead of the
    // widget.
    void* GetEventTarget(bool screen) override;

    // The root's notifications that the widgets of later screens send: open
    // and close (16, 17), the integer ones, those with another screen and an
    // argument, and the one without arguments (52).
    void Open();
    void Close();
    void NotifyInt(int32_t which, int32_t value);
    void NotifyScreen(int32_t which, NsUIScreen* other, int32_t argument);
    void Notify();

    uint8_t modal = 0;
    uint8_t focusNotice = 0;
    uint8_t screenFlag = 0;

private:
    NsUIScreen* m_screen;
};

// The native base of every screen class.
class NsUIScreen : public NsCoreBase {
public:
    // The root widget is made with the object (a failed allocation leaves it
    // null) and linked back to it.
    explicit NsUIScreen(ScriptType* type);
    // The root leaves the focus stack and the top-level list, its children are
    // let go (their script values own them) and it is deleted; a full
    // collection is asked for the next frame.
    ~NsUIScreen() override;

    ScriptUIScreen* Root() const { return m_root; }
    // The companion object (counted); released by native 73.
    void SetCompanion(RCObject* companion);
    RCObject* Companion() const { return m_companion; }
    void ReleaseCompanion();
    uint32_t heldValue = 0;

    // Raises screen function `function` of the object's current state with
    // the argument words; nothing for a function the class does not have.
    void RaiseEvent(uint32_t function, int32_t argc = 0, const uint32_t* args = nullptr);
    // Raises a property or timeline event with a by-value handle: when the
    // script function takes it (the handle it was given no longer owns its
    // object afterwards) the native side forgets it; otherwise an object the
    // handle owns is deleted through `destroy`.
    void RaiseHandedOver(uint32_t function, const NtUIHandle& value, void (*destroy)(void* object));

    // The screen's operations, in slot order after the script-object ones.
    virtual void Show();
    virtual void Hide();
    virtual void Enable();
    virtual void Disable();
    virtual void ShowAgain() { Show(); }
    virtual void HideAgain() { Hide(); }
    virtual void SetSize(float x, float y, float z);
    virtual void SetPosition(float x, float y, float z);
    virtual void SetPivot(float x, float y, float z);
    virtual void SetRotation(float x, float y, float z);
    virtual void SetColor(float r, float g, float b, float a);
    // The property hooks (events 26-32): the by-value property is handed to
    // the script; the base deletes it afterwards when it owns it.
    virtual void OnPropertyChanged(UIPropertyKind kind, const NtUIHandle& property);
    // To the given widget, or the root's current child.
    virtual void ForwardFocusRequest(UIWidgetBase* widget);
    virtual void ForwardWidgetHook(UIWidgetBase* widget);
    virtual void ForwardToCurrentChild(int32_t value);
    virtual void PassToRoot(int32_t which, NsUIScreen* other, int32_t argument);
    virtual void Idle() {}
    virtual void PropagateFocusNotice(UIWidgetBase* widget);
    // A timeline (kinds 0-4: float, int, Vector2, Vector3, colour) or an
    // animation (5) of the screen finished: events 65-70 with the by-value
    // value; the base frees what it owns afterwards.
    virtual void OnTimelineFinished(int32_t kind, const NtUIHandle& timeline);
    virtual uint32_t HeldValueWord() const { return heldValue; }

private:
    ScriptUIScreen* m_root = nullptr;
    RCObject* m_companion = nullptr;
};

// The native type of the screen classes: binds the screen natives at their
// numbers (where the compiled class has a native row) and records each event's
// function once.
class NsUIScreen_ScriptType : public NsCoreBaseType {
public:
    using NsCoreBaseType::NsCoreBaseType;
    bool Bind(ScriptType* type) override;
    static const ScriptEventCache& Events();

protected:
    ScriptObject* MakeObject(ScriptType* type) override { return new NsUIScreen(type); }
};

// The screen native of a function number (a registered native's index), 0
// for numbers that are events.
uint32_t UISCREEN_NativeFor(uint32_t function);

// The UI input lock the screen natives set and release.
bool UI_IsInputLocked();
void UI_LockInput();
void UI_UnlockInput();

// The focus stack operations of the screen natives, on a screen's root.
void UI_PushFocus(ScriptUIScreen* root);
void UI_PopFocus(ScriptUIScreen* root);
// True when a standard menu screen of menu id 2-53 is still shown; else the
// UI input lock is released.
bool UI_LeaveFocus(ScriptUIScreen* root);
void UI_RemoveFromFocus(ScriptUIScreen* root);
bool UI_IsOnFocusStack(const UISuperWidget* root);
// The first root from the top of the focus stack with its modal byte set
// (the one that takes input exclusively), refreshed by the focus operations.
ScriptUIScreen* UI_ExclusiveInputRoot();
// The name of the root on top of the focus stack; "NULL" when it is empty.
const char* UI_GetTopScreenName();
// Raises the close event of the screen whose root is on top of the focus
// stack; nothing when the stack is empty or its top is no screen's root.
void UI_CloseTopScreen();

}  // namespace qel
