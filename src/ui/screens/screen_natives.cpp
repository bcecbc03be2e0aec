// The natives of NsUIScreen by function number. "Root" is the screen's root
// widget; widget arguments and results are widget references (one word, the
// widget); a property result is {the root's property, external 1}. A native
// whose widget argument is missing does nothing.
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/memory/arena.h"
#include "input/input_controller.h"
#include "input/mouse_state.h"
#include "input/ui_input.h"
#include "script/native_args.h"
#include "script/script_manager.h"
#include "script/script_thread.h"
#include "ui/screens/script_screen.h"
#include "ui/screens/ui_property_natives.h"
#include "ui/widgets/widget_tree.h"

namespace qel {

namespace {

// Yields null for a null object and for one of another class, since dynamic_cast passes null
// through. The natives that work on a screen test this answer once and drop the call, so a script
// call on the wrong object does no harm to it.
NsUIScreen* Self(ScriptObject* self) { return dynamic_cast<NsUIScreen*>(self); }
// Null has two causes, no screen or a screen without a root widget, and the callers treat them
// alike. A native that stops on it leaves the result slot as it was, so the script sees whatever
// was there before.
ScriptUIScreen* Root(ScriptObject* self) {
    NsUIScreen* screen = Self(self);
    return screen != nullptr ? screen->Root() : nullptr;
}

// The widget of a widget-reference argument: the first word of the value the
// argument points at.
UIWidgetBase* ArgWidget(int32_t argc, const uint32_t* args, int32_t i) {
    // Two steps lead to the widget: the argument points at a value, and the value holds an arena
    // offset. The cast checks no type, so the word has to be the offset of a UIWidgetBase, which
    // is what ResultWidget writes.
    const uint32_t* value = ArgRef<uint32_t>(argc, args, i);
    return value != nullptr ? static_cast<UIWidgetBase*>(ArenaPointer(*value)) : nullptr;
}
// Points at the first float of the script's vector and carries no length. Vector3Op reads three
// floats through it and SetColor reads four, so the script value behind the argument must be that
// long.
const float* ArgVector(int32_t argc, const uint32_t* args, int32_t i) { return ArgRef<float>(argc, args, i); }

// The parameter type matters: a ScriptUIScreen passed in is converted to a UIWidgetBase pointer
// before its offset is taken, so the offset is the one ArgWidget can cast back from.
void ResultWidget(Ref32<void> result, const UIWidgetBase* widget) {
    ResultI(result, static_cast<int32_t>(ArenaOffsetOf(widget)));
}
// Tagged with the property's type, so that a property native of another
// type refuses it.
void ResultProperty(Ref32<void> result, void* property, UIPropertyValueKind kind) {
    NtUIHandle h;
    // The handle points at the root's own property and copies nothing, so it is good for as long
    // as the root lives.
    h.object = Ref32<void>(property);
    // 1 says that the holder of the handle does not own the property. RaiseHandedOver deletes the
    // object behind a handle whose external is 0, so the value must not be left at that for a part
    // of a widget.
    h.external = 1;
    h.pad[0] = static_cast<uint8_t>(kind);
    ResultWords(result, &h, sizeof h);
}

using Native = void (*)(ScriptObject*, int32_t, const uint32_t*, Ref32<void>);

// ---- the root and its children ----

void SetParent(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    UIWidgetBase* widget = ArgWidget(argc, args, 0);
    if (ScriptUIScreen* root = Root(self); root != nullptr && widget != nullptr) root->SetParent(widget);
}
void GetParentRef(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    if (ScriptUIScreen* root = Root(self)) ResultWidget(result, root->Parent());
}
void AddChild(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    UIWidgetBase* widget = ArgWidget(argc, args, 0);
    if (ScriptUIScreen* root = Root(self); root != nullptr && widget != nullptr) root->AddChild(widget);
}
void RemoveChild(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    UIWidgetBase* widget = ArgWidget(argc, args, 0);
    if (ScriptUIScreen* root = Root(self); root != nullptr && widget != nullptr) root->RemoveChild(widget);
}
void GetRootWidget(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    if (ScriptUIScreen* root = Root(self)) ResultWidget(result, root);
}
void ResetChildSelection(ScriptObject* self, int32_t, const uint32_t*, Ref32<void>) {
    ScriptUIScreen* root = Root(self);
    if (root == nullptr) return;
    // Focus and hover are kept apart, so both are reset: the focus by naming the child that holds
    // it now, the hover by passing null.
    root->ReleaseFocus(root->GetFocusedChild());
    root->SetHovered(nullptr);
}
void AttachWidget(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result) {
    // Numbers 74 and 2 share one body, so a change to AddChild changes both natives.
    AddChild(self, argc, args, result);
}
void DetachWidget(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    ScriptUIScreen* root = Root(self);
    if (root == nullptr) return;
    int32_t index = ArgI(argc, args, 0);
    for (UIWidgetBase* child : root->Children()) {
        // The index counts down to the wanted child: with 2, the first child sees 2, the second 1
        // and the third 0, which is the one removed. A negative index or one past the last child
        // removes nothing.
        if (index-- != 0) continue;
        // The loop has to end right after this call, because RemoveChild changes the list that is
        // being walked.
        root->RemoveChild(child);
        return;
    }
}
void GetChildCount(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    if (ScriptUIScreen* root = Root(self)) ResultI(result, root->Children().Count());
}
void HasChild(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result) {
    ScriptUIScreen* root = Root(self);
    const char* name = ArgStr(argc, args, 0);
    if (root == nullptr || name == nullptr) return;
    bool found = false;
    for (UIWidgetBase* child : root->Children()) {
        // Children of other widget classes are passed over, as the name compared here belongs to
        // UISuperWidget. The search covers the root's direct children and does not go down into
        // them.
        auto* container = dynamic_cast<UISuperWidget*>(child);
        if (container != nullptr && std::strcmp(container->Name().Value(), name) == 0) found = true;
    }
    // Written after the whole walk, so an unknown name answers false. A call with no root or no
    // name argument has already returned and writes nothing.
    ResultB(result, found);
}

// ---- names and screens ----

void GetName(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    if (ScriptUIScreen* root = Root(self)) ResultStr(result, root->Name().Value());
}
// FindScreen compares against this same name, so a rename changes at once what scripts can look
// the screen up by.
void SetName(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    const char* name = ArgStr(argc, args, 0);
    if (ScriptUIScreen* root = Root(self); root != nullptr && name != nullptr) root->Name().SetText(name);
}
void FindScreen(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const char* name = ArgStr(argc, args, 0);
    // The result slot is tested here because the reference is stored straight through it at the
    // end, without one of the Result helpers.
    if (name == nullptr || result.IsNull()) return;
    NsUIScreen* found = nullptr;
    for (UISuperWidget* widget : GetWidgetTree().roots) {
        auto* root = dynamic_cast<ScriptUIScreen*>(widget);
        // Of several roots with the same name the first in list order wins. Roots of other classes
        // and roots without a screen are skipped, since there would be no script object to answer.
        // If none matches, a null reference is stored.
        if (root != nullptr && root->Screen() != nullptr && std::strcmp(root->Name().Value(), name) == 0) {
            found = root->Screen();
            break;
        }
    }
    // The store shades the object when the collector is marking.
    StoreReference(static_cast<Ref32<GCObject>*>(result.Get()), static_cast<GCObject*>(found));
}
void GetTopScreenName(ScriptObject*, int32_t, const uint32_t*, Ref32<void> result) {
    ResultStr(result, UI_GetTopScreenName());
}
void GetUiAspectRatio(ScriptObject*, int32_t, const uint32_t*, Ref32<void> result) {
    ResultF(result, GetWidgetTree().scale.aspect);
}

// ---- the screen's operations ----

void Show(ScriptObject* self, int32_t, const uint32_t*, Ref32<void>) {
    if (NsUIScreen* s = Self(self)) s->Show();
}
void Hide(ScriptObject* self, int32_t, const uint32_t*, Ref32<void>) {
    if (NsUIScreen* s = Self(self)) s->Hide();
}
void Enable(ScriptObject* self, int32_t, const uint32_t*, Ref32<void>) {
    if (NsUIScreen* s = Self(self)) s->Enable();
}
void Disable(ScriptObject* self, int32_t, const uint32_t*, Ref32<void>) {
    if (NsUIScreen* s = Self(self)) s->Disable();
}
// One body serves the natives 18 to 21. The setter is a template argument and not a parameter, so
// each instance is a plain function that fits the Native type and can stand in the table.
template <void (NsUIScreen::*Op)(float, float, float)>
void Vector3Op(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    NsUIScreen* s = Self(self);
    const float* v = ArgVector(argc, args, 0);
    if (s != nullptr && v != nullptr) (s->*Op)(v[0], v[1], v[2]);
}
void SetColor(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    NsUIScreen* s = Self(self);
    const float* v = ArgVector(argc, args, 0);
    if (s != nullptr && v != nullptr) s->SetColor(v[0], v[1], v[2], v[3]);
}
void IsInLayer1(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    if (ScriptUIScreen* root = Root(self)) ResultB(result, root->IsInLayer1());
}
void IsInLayer0(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    if (ScriptUIScreen* root = Root(self)) ResultB(result, root->IsInLayer0());
}
void IsSelected(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    if (ScriptUIScreen* root = Root(self)) ResultB(result, root->IsSelected());
}
// A missing widget ends the call here, so the fallback to the focused child in ForwardFocusRequest
// is not reached through this native. CallWidgetHook works the same way.
void RequestFocus(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    UIWidgetBase* widget = ArgWidget(argc, args, 0);
    if (NsUIScreen* s = Self(self); s != nullptr && widget != nullptr) s->ForwardFocusRequest(widget);
}
void CallWidgetHook(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    UIWidgetBase* widget = ArgWidget(argc, args, 0);
    if (NsUIScreen* s = Self(self); s != nullptr && widget != nullptr) s->ForwardWidgetHook(widget);
}
// The target is looked up at the time of the call: the number goes as a button press to the child
// that has the focus then, and nowhere if none has it.
void SendToCurrentChild(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (NsUIScreen* s = Self(self)) s->ForwardToCurrentChild(ArgI(argc, args, 0));
}
void PropagateNotice(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    UIWidgetBase* widget = ArgWidget(argc, args, 0);
    if (NsUIScreen* s = Self(self); s != nullptr && widget != nullptr) s->PropagateFocusNotice(widget);
}
// Three root notifications that take another screen and an argument.
void NotifyRoot(int32_t which, ScriptObject* self, int32_t argc, const uint32_t* args) {
    NsUIScreen* s = Self(self);
    // Here the argument leads to the object itself, not to a word that holds a widget's offset.
    // The dynamic_cast turns away null and objects that are not screens.
    auto* other = dynamic_cast<NsUIScreen*>(static_cast<GCObject*>(ArgRef<GCObject>(argc, args, 0)));
    if (s != nullptr && other != nullptr) s->PassToRoot(which, other, ArgI(argc, args, 1));
}
void NotifyScreenA(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    NotifyRoot(0, self, argc, args);
}
void NotifyScreenB(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    NotifyRoot(1, self, argc, args);
}
void NotifyScreenC(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    NotifyRoot(2, self, argc, args);
}

// ---- pointer, cursor and pads ----

void GetCursorScaledX(ScriptObject*, int32_t, const uint32_t*, Ref32<void> result) {
    const WidgetTree& tree = GetWidgetTree();
    // The stored x is stretched by the aspect ratio: 0.5 at an aspect of 1.6 answers 0.8.
    // GetCursorY hands out its value as stored, so the two natives do not share one scale factor.
    ResultF(result, tree.cursor.x * tree.scale.aspect);
}
void GetCursorY(ScriptObject*, int32_t, const uint32_t*, Ref32<void> result) {
    ResultF(result, GetWidgetTree().cursor.y);
}
void GetPointerX(ScriptObject*, int32_t, const uint32_t*, Ref32<void> result) {
    // Starts at 0 so that the script reads a defined number even if the call below leaves it
    // unwritten. The coordinate that is not wanted is passed as null.
    float x = 0.0f;
    GetPointerPositionNdc(&x, nullptr);
    ResultF(result, x);
}
void GetPointerY(ScriptObject*, int32_t, const uint32_t*, Ref32<void> result) {
    float y = 0.0f;
    GetPointerPositionNdc(nullptr, &y);
    ResultF(result, y);
}
// The given pad's input axis; 0 for a pad outside the controllers.
void PadAxis(uint32_t axis, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const int32_t pad = ArgI(argc, args, 0);
    // The range test has to come before the array access, since the pad number comes from the
    // script and the controllers read here are 0 and 1. An entry may also be null.
    const InputController* c = pad >= 0 && pad <= 1 ? gInputControllers[pad] : nullptr;
    // The axis is checked against the controller's own count: axis 8 on a controller with 6 axes
    // answers 0 and is never read. Unlike many natives above, this one also answers when its
    // argument is out of range.
    ResultF(result, c != nullptr && axis < c->axisCount ? c->GetAxisValue(axis) : 0.0f);
}
void GetPadAxis0(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    PadAxis(0, argc, args, result);
}
void GetPadAxis1(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    PadAxis(1, argc, args, result);
}
void GetPadAxis2(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    PadAxis(2, argc, args, result);
}
void GetPadAxis3(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    PadAxis(3, argc, args, result);
}
void GetPadAxis8(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    PadAxis(8, argc, args, result);
}
void GetPadAxis9(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    PadAxis(9, argc, args, result);
}
void IsStickPushed(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    ResultB(result, INPUT_IsStickPushed(ArgI(argc, args, 0), ArgI(argc, args, 1), ArgF(argc, args, 2),
                                        ArgF(argc, args, 3)));
}
void IsUiInputLocked(ScriptObject*, int32_t, const uint32_t*, Ref32<void> result) {
    ResultB(result, UI_IsInputLocked());
}
void UnlockUiInput(ScriptObject*, int32_t, const uint32_t*, Ref32<void>) { UI_UnlockInput(); }
void LockUiInput(ScriptObject*, int32_t, const uint32_t*, Ref32<void>) { UI_LockInput(); }
void ClearMouseButtons(ScriptObject*, int32_t, const uint32_t*, Ref32<void>) {
    MouseState& mouse = INPUT_GetMouseState();
    // The mask drops bits 0 and 1 and keeps the rest, so 7 becomes 4. The two words are separate
    // state and both are cleared; otherwise one would still report a button the other no longer
    // has.
    mouse.buttons &= ~3u;
    mouse.clicked &= ~3u;
}

// ---- sequences, companion, update ----

void StartSequence(ScriptObject* self, int32_t, const uint32_t*, Ref32<void>) {
    ScriptManager* scripts = GetScriptManager();
    // Any script object will do here, with no cast to a screen, because the thread is started on
    // the object itself. The function to run is the startup function the script manager names, so
    // without a manager nothing starts.
    if (self != nullptr && scripts != nullptr) StartScriptSequenceThread(self, scripts->GetStartupFunctionId());
}
void ReleaseCompanion(ScriptObject* self, int32_t, const uint32_t*, Ref32<void>) {
    if (NsUIScreen* s = Self(self)) s->ReleaseCompanion();
}
// A repeated call keeps the one entry, as FindOrAdd does not add a root that is already listed.
// FindScreen walks the same list, so being on it also lets the screen be found by name.
void RegisterForUpdate(ScriptObject* self, int32_t, const uint32_t*, Ref32<void>) {
    // A root without a parent is a top-level widget, which the UI tick updates.
    if (ScriptUIScreen* root = Root(self); root != nullptr && root->Parent() == nullptr)
        GetWidgetTree().roots.FindOrAdd(root);
}

// ---- property handles of the root ----

template <class P>
void RootProperty(ScriptObject* self, Ref32<void> result, P& (UIWidgetBase::*get)()) {
    using K = UIPropertyValueKind;
    // P is deduced from the getter, so the tag cannot disagree with the property: a getter that
    // returns UIPropertyVec3& gives K::Vec3. The last arm takes whatever type is left over, which
    // is why the assertion below is needed.
    constexpr K kind = std::is_same_v<P, UIPropertyBool>  ? K::Bool
                       : std::is_same_v<P, UIPropertyInt> ? K::Int
                       : std::is_same_v<P, UIPropertyVec3> ? K::Vec3
                                                           : K::Colour;
    // A getter of a type without an arm above, UIPropertyFloat for one, stops the build here
    // instead of being tagged as a colour at run time.
    static_assert(kind != K::Colour || std::is_same_v<P, UIPropertyColor>);
    // The getter returns a reference, and its address goes into the handle, so what a script
    // writes through the handle reaches the widget's live property.
    if (ScriptUIScreen* root = Root(self)) ResultProperty(result, &(root->*get)(), kind);
}
void GetHiddenProperty(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    RootProperty(self, result, &UIWidgetBase::Hidden);
}
void GetDisabledProperty(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    RootProperty(self, result, &UIWidgetBase::Disabled);
}
void GetFlagsProperty(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    RootProperty(self, result, &UIWidgetBase::Flags);
}
void GetPivotProperty(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    RootProperty(self, result, &UIWidgetBase::Pivot);
}
void GetSizeProperty(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    RootProperty(self, result, &UIWidgetBase::Size);
}
void GetPositionProperty(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    RootProperty(self, result, &UIWidgetBase::Position);
}
void GetRotationProperty(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    RootProperty(self, result, &UIWidgetBase::Rotation);
}
void GetColorProperty(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    RootProperty(self, result, &UIWidgetBase::Colour);
}
void GetSelectedColorProperty(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    RootProperty(self, result, &UIWidgetBase::SelectedColour);
}
void GetSelectableProperty(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    RootProperty(self, result, &UIWidgetBase::Selectable);
}
void GetDisabledColorProperty(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    RootProperty(self, result, &UIWidgetBase::DisabledColour);
}

void RootCallback(ScriptObject* self, int32_t, const uint32_t*, Ref32<void>) {
    if (ScriptUIScreen* root = Root(self)) root->ScriptHookA();
}
void RootAction(ScriptObject* self, int32_t, const uint32_t*, Ref32<void>) {
    if (ScriptUIScreen* root = Root(self)) root->ScriptHookB();
}

// ---- focus ----

void PushFocus(ScriptObject* self, int32_t, const uint32_t*, Ref32<void>) { UI_PushFocus(Root(self)); }
// A null root is passed on as it is: the stack then stays unchanged, but the exclusive root is
// still worked out again.
void PopFocus(ScriptObject* self, int32_t, const uint32_t*, Ref32<void>) { UI_PopFocus(Root(self)); }
// Even without a root this call has an effect: UI_LeaveFocus still looks for shown menu screens,
// and unlocks the input if there are none.
void LeaveFocus(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    ResultB(result, UI_LeaveFocus(Root(self)));
}
// True at any depth of the focus stack, not just at its top. The root's hidden property plays no
// part in the answer.
void IsShown(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    ResultB(result, UI_IsOnFocusStack(Root(self)));
}
void RemoveFromFocus(ScriptObject* self, int32_t, const uint32_t*, Ref32<void>) { UI_RemoveFromFocus(Root(self)); }

// ---- selection ----

void SelectChild(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    UIWidgetBase* widget = ArgWidget(argc, args, 0);
    if (ScriptUIScreen* root = Root(self); root != nullptr && widget != nullptr) root->SetFocusedChild(widget);
}
void SetChildIndex(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    ScriptUIScreen* root = Root(self);
    if (root == nullptr) return;
    int32_t index = ArgI(argc, args, 0);
    // Counts down as DetachWidget does, but walks on to the end. With index 1 and three children
    // the values seen are 1, 0 and -1, so one child matches. A negative index selects nothing.
    for (UIWidgetBase* child : root->Children())
        if (index-- == 0) root->SetFocusedChild(child);
}
void MoveChildIndex(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    ScriptUIScreen* root = Root(self);
    if (root == nullptr) return;
    // The sign gives the direction: -2 calls FocusPrevious twice. The size is capped, not wrapped:
    // 7 steps over 3 children make 3 calls. With 0 steps or no children the focus stays where it
    // is.
    const int32_t steps = ArgI(argc, args, 0);
    const int32_t count = root->Children().Count();
    // More steps than children go round at most once.
    for (int32_t k = 0; k < (steps < 0 ? -steps : steps) && k < count; ++k) {
        if (steps > 0)
            root->FocusNext();
        else
            root->FocusPrevious();
    }
}

// ---- the root's bytes ----

void SetRootByte(uint8_t ScriptUIScreen::*byte, ScriptObject* self, int32_t argc, const uint32_t* args) {
    // The byte to set is chosen by a pointer to member, so the setters below share this line. What
    // is stored is 0 or 1, whatever the script's boolean looked like.
    if (ScriptUIScreen* root = Root(self)) root->*byte = ArgB(argc, args, 0) ? 1 : 0;
}
void GetRootByte(uint8_t ScriptUIScreen::*byte, ScriptObject* self, Ref32<void> result) {
    if (ScriptUIScreen* root = Root(self)) ResultB(result, root->*byte != 0);
}
// The exclusive root is worked out when the focus stack changes, not here. A screen made modal
// before PushFocus is counted by that push; one changed while already on the stack is counted at
// the next change. MakeModal follows the same rule.
void SetModal(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    SetRootByte(&ScriptUIScreen::modal, self, argc, args);
}
void IsModal(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    GetRootByte(&ScriptUIScreen::modal, self, result);
}
// The one setter of the three that answers the value it stored.
void SetFocusNotice(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result) {
    SetRootByte(&ScriptUIScreen::focusNotice, self, argc, args);
    GetRootByte(&ScriptUIScreen::focusNotice, self, result);
}
void GetFocusNotice(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    GetRootByte(&ScriptUIScreen::focusNotice, self, result);
}
void SetScreenFlag(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    SetRootByte(&ScriptUIScreen::screenFlag, self, argc, args);
}
void GetScreenFlag(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    GetRootByte(&ScriptUIScreen::screenFlag, self, result);
}
void MakeModal(ScriptObject* self, int32_t, const uint32_t*, Ref32<void>) {
    if (ScriptUIScreen* root = Root(self)) root->modal = 1;
}
// The calling object plays no part. The target is the top root widget of whatever class, so it can
// be one that has no script screen behind it.
void TopScreenShow(ScriptObject*, int32_t, const uint32_t*, Ref32<void>) {
    if (UISuperWidget* top = GetTopRootWidget()) top->Show();
}
void TopScreenHide(ScriptObject*, int32_t, const uint32_t*, Ref32<void>) {
    if (UISuperWidget* top = GetTopRootWidget()) top->Hide();
}
void SendVector2Changed(ScriptObject*, int32_t, const uint32_t*, Ref32<void>) {
    // The pointer is found again at the next tick.
    GetWidgetTree().forceRefresh = 1;
}

// Pairs of function number and native, because the numbers have gaps. They are rows of the class's
// function table, which Bind matches by position, so an entry cannot be renumbered on this side
// alone. Show and Hide stand in it twice, as 6 and 7 and as 16 and 17.
const std::vector<std::pair<uint32_t, Native>>& Table() {
    static const std::vector<std::pair<uint32_t, Native>> table = {
        {0, SetParent},
        {1, GetParentRef},
        {2, AddChild},
        {3, RemoveChild},
        {4, GetRootWidget},
        {5, ResetChildSelection},
        {6, Show},
        {7, Hide},
        {8, Enable},
        {9, Disable},
        {10, GetUiAspectRatio},
        {11, FindScreen},
        {12, GetName},
        {13, SetName},
        {14, HasChild},
        {15, GetTopScreenName},
        {16, Show},
        {17, Hide},
        {18, Vector3Op<&NsUIScreen::SetSize>},
        {19, Vector3Op<&NsUIScreen::SetPosition>},
        {20, Vector3Op<&NsUIScreen::SetPivot>},
        {21, Vector3Op<&NsUIScreen::SetRotation>},
        {22, SetColor},
        {23, IsInLayer1},
        {24, IsInLayer0},
        {25, IsSelected},
        {33, RequestFocus},
        {34, CallWidgetHook},
        {35, SendToCurrentChild},
        {36, GetCursorScaledX},
        {37, GetCursorY},
        {38, GetPointerX},
        {39, GetPointerY},
        {43, NotifyScreenA},
        {44, NotifyScreenB},
        {45, PropagateNotice},
        {53, GetPadAxis0},
        {54, GetPadAxis1},
        {55, GetPadAxis2},
        {56, GetPadAxis3},
        {57, GetPadAxis8},
        {58, GetPadAxis9},
        {59, IsStickPushed},
        {60, IsUiInputLocked},
        {72, StartSequence},
        {73, ReleaseCompanion},
        {74, AttachWidget},
        {75, DetachWidget},
        {76, GetChildCount},
        {77, RegisterForUpdate},
        {78, GetHiddenProperty},
        {79, GetDisabledProperty},
        {80, GetFlagsProperty},
        {81, GetPivotProperty},
        {82, GetSizeProperty},
        {83, GetPositionProperty},
        {84, GetRotationProperty},
        {85, GetColorProperty},
        {86, GetSelectedColorProperty},
        {87, GetSelectableProperty},
        {88, GetDisabledColorProperty},
        {89, RootCallback},
        {90, RootAction},
        {91, PushFocus},
        {92, PopFocus},
        {93, LeaveFocus},
        {94, IsShown},
        {95, RemoveFromFocus},
        {96, NotifyScreenC},
        {97, SelectChild},
        {98, SetChildIndex},
        {99, MoveChildIndex},
        {100, MakeModal},
        {101, SetModal},
        {102, IsModal},
        {103, SetFocusNotice},
        {104, GetFocusNotice},
        {105, SetScreenFlag},
        {106, GetScreenFlag},
        {107, TopScreenShow},
        {108, TopScreenHide},
        {109, SendVector2Changed},
        {110, UnlockUiInput},
        {111, LockUiInput},
        {113, ClearMouseButtons},
    };
    return table;
}

}  // namespace

// Turns a function number into the id its native was registered under, or 0 if it has none. The
// ids are made on the first call and then kept, so asking again for the same number gives the same
// id.
uint32_t UISCREEN_NativeFor(uint32_t function) {
    // Registered once; index 0 is no native.
    static const std::vector<uint32_t> ids = [] {
        // Slots 0 to 140, as far as the highest event number that Bind lists. The writes below do
        // not check the index, so a table row past 140 needs a larger size here.
        std::vector<uint32_t> out(141, 0);
        for (const auto& [row, native] : Table()) out[row] = RegisterNativeFunction(native);
        return out;
    }();
    // Number 26 lies in a gap of the table and answers 0 from its slot; number 200 fails the size
    // test and answers 0 as well. Bind skips both in the same way.
    return function < ids.size() ? ids[function] : 0;
}

}  // namespace qel
