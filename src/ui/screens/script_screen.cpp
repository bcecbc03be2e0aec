/*
 * Ties a script screen object to the root widget it owns and keeps the focus stack that decides
 * which root gets input. Widget callbacks arrive at ScriptUIScreen, which wraps their data in
 * handles or arena offsets and has its NsUIScreen raise a numbered script event; calls from script
 * go the other way, through NsUIScreen to the root. Binding the script type fills the event cache
 * shared by the screens, so it has to come before events are raised. The UI functions at the end
 * change the stack and then work out the exclusive root again.
 */
#include "ui/screens/script_screen.h"

#include <cstring>
#include <vector>

#include "core/containers/rc_object.h"
#include "core/debug/debug_channels.h"
#include "core/memory/allocator.h"
#include "core/memory/arena.h"
#include "script/garbage_collector.h"
#include "script/script_image.h"
#include "script/script_type.h"
#include "ui/screens/std_screens.h"
#include "ui/screens/ui_property_natives.h"
#include "ui/widgets/ui_animation.h"
#include "ui/widgets/ui_timeline.h"
#include "ui/widgets/widget_tree.h"

namespace qel {

namespace {

// One cache for all screens, filled by Bind and read by RaiseEvent.
ScriptEventCache s_events;
// Both bytes are set and cleared together, while UI_IsInputLocked reads the first.
uint8_t s_inputLock[2] = {0, 0};
// Worked out from the focus stack and not owned. The screen's destructor clears it if it points at
// the root being deleted.
ScriptUIScreen* s_exclusive = nullptr;

// A void pointer carries no type, so T must be the class the object was created as. With another
// one the wrong destructor would run.
template <class T>
void DeleteAs(void* object) {
    delete static_cast<T*>(object);
}

// The timeline and animation kinds of events 65-70, in event order.
void DestroyTimeline(int32_t kind, void* object) {
    switch (kind) {
        case 0: DeleteAs<UIFloatTimeLine>(object); break;
        case 1: DeleteAs<UIIntTimeLine>(object); break;
        case 2: DeleteAs<UIVec2TimeLine>(object); break;
        case 3: DeleteAs<UIVec3TimeLine>(object); break;
        case 4: DeleteAs<UIColorTimeLine>(object); break;
        default: DeleteAs<UIAnimation>(object); break;
    }
}

// A property handed to an event is tagged with its type, so that property
// natives of another type refuse it; timelines go untagged.
NtUIHandle Refers(void* object, UIPropertyValueKind kind = UIPropertyValueKind{}) {
    // External starts as 1, so RaiseHandedOver leaves the widget's object alone after the event,
    // unless the handler has set the field in its copy to 0.
    NtUIHandle h;
    h.object = Ref32<void>(object);
    h.external = 1;
    h.pad[0] = static_cast<uint8_t>(kind);
    return h;
}

// Starts from null on each run and takes the first modal root it meets. With a stack of A, B and C
// where B and C are modal, the answer is B, although A lies in front of it. With no modal root it
// stays null.
void RefreshExclusive() {
    s_exclusive = nullptr;
    for (UISuperWidget* root : GetWidgetTree().focusStack) {
        auto* screen = dynamic_cast<ScriptUIScreen*>(root);
        if (screen != nullptr && screen->modal != 0) {
            s_exclusive = screen;
            return;
        }
    }
}

// The new top takes the focus: selected, and told so when it asks for it;
// otherwise the pointer's widget is found again.
void SelectNewTop() {
    WidgetTree& tree = GetWidgetTree();
    UISuperWidget* top = tree.focusStack.First();
    if (top == nullptr) return;
    top->Select();
    auto* screen = dynamic_cast<ScriptUIScreen*>(top);
    // PropagateFocusNotice selects the focused child and sets forceRefresh itself, so the
    // pointer's widget is looked for again on this path too.
    if (screen != nullptr && screen->focusNotice != 0 && screen->Screen() != nullptr)
        screen->Screen()->PropagateFocusNotice(nullptr);
    else
        tree.forceRefresh = 1;
}

}  // namespace

// The kind must tell the true type of the property, as it alone picks the destructor to run. A
// value outside the seven cases deletes nothing.
void UIProperty_Delete(UIPropertyKind kind, void* property) {
    switch (kind) {
        case UIPropertyKind::kBool: DeleteAs<UIPropertyBool>(property); break;
        case UIPropertyKind::kFloat: DeleteAs<UIPropertyFloat>(property); break;
        case UIPropertyKind::kInt: DeleteAs<UIPropertyInt>(property); break;
        case UIPropertyKind::kVec3: DeleteAs<UIPropertyVec3>(property); break;
        case UIPropertyKind::kVec2: DeleteAs<UIPropertyVec2>(property); break;
        case UIPropertyKind::kColour: DeleteAs<UIPropertyColor>(property); break;
        case UIPropertyKind::kString: DeleteAs<UIPropertyString>(property); break;
    }
}

// ---- the root widget ----

void ScriptUIScreen::OnBoolPropertyChanged(UIPropertyBool* property) {
    // The base class goes first, so the widget has dealt with the change by the time the script
    // hears of it. The other property handlers keep the same order.
    UISuperWidget::OnBoolPropertyChanged(property);
    if (m_screen != nullptr)
        m_screen->OnPropertyChanged(UIPropertyKind::kBool, Refers(property, UIPropertyValueKind::Bool));
}
void ScriptUIScreen::OnFloatPropertyChanged(UIPropertyFloat* property) {
    UISuperWidget::OnFloatPropertyChanged(property);
    if (m_screen != nullptr)
        m_screen->OnPropertyChanged(UIPropertyKind::kFloat, Refers(property, UIPropertyValueKind::Float));
}
void ScriptUIScreen::OnIntPropertyChanged(UIPropertyInt* property) {
    UISuperWidget::OnIntPropertyChanged(property);
    if (m_screen != nullptr)
        m_screen->OnPropertyChanged(UIPropertyKind::kInt, Refers(property, UIPropertyValueKind::Int));
}
void ScriptUIScreen::OnVector3PropertyChanged(UIPropertyVec3* property) {
    UISuperWidget::OnVector3PropertyChanged(property);
    if (m_screen != nullptr)
        m_screen->OnPropertyChanged(UIPropertyKind::kVec3, Refers(property, UIPropertyValueKind::Vec3));
}
void ScriptUIScreen::OnVector2PropertyChanged(UIPropertyVec2* property) {
    UISuperWidget::OnVector2PropertyChanged(property);
    if (m_screen != nullptr)
        m_screen->OnPropertyChanged(UIPropertyKind::kVec2, Refers(property, UIPropertyValueKind::Vec2));
}
void ScriptUIScreen::OnColorPropertyChanged(UIPropertyColor* property) {
    UISuperWidget::OnColorPropertyChanged(property);
    if (m_screen != nullptr)
        m_screen->OnPropertyChanged(UIPropertyKind::kColour, Refers(property, UIPropertyValueKind::Colour));
}
void ScriptUIScreen::OnStringPropertyChanged(UIPropertyString* property) {
    UISuperWidget::OnStringPropertyChanged(property);
    if (m_screen != nullptr)
        m_screen->OnPropertyChanged(UIPropertyKind::kString, Refers(property, UIPropertyValueKind::String));
}

void ScriptUIScreen::OnChildChosen(UIWidgetBase* child) {
    UISuperWidget::OnChildChosen(child);
    if (child == nullptr || m_screen == nullptr) return;
    const uint32_t word = ArenaOffsetOf(child);
    // The widget reference lives in the arena for the call.
    auto* ref = static_cast<uint32_t*>(GetDefaultAllocator()->Alloc(4, kMemTagMisc));
    *ref = word;
    const uint32_t arg = ArenaOffsetOf(ref);
    m_screen->RaiseEvent(kScreenEventChildChosen, 1, &arg);
    GetDefaultAllocator()->Free(ref);
}

void ScriptUIScreen::Update() {
    // The event comes before the base update, the reverse of the property handlers, so what the
    // script changes here is already in place when the widgets update in the same tick.
    if (m_screen != nullptr) m_screen->RaiseEvent(kScreenEventUpdate);
    UISuperWidget::Update();
}

void ScriptUIScreen::OnFloatTimelineFinished(UIFloatTimeLine* t) {
    if (m_screen != nullptr) m_screen->OnTimelineFinished(0, Refers(t));
}
void ScriptUIScreen::OnIntTimelineFinished(UIIntTimeLine* t) {
    if (m_screen != nullptr) m_screen->OnTimelineFinished(1, Refers(t));
}
void ScriptUIScreen::OnVector2TimelineFinished(UIVec2TimeLine* t) {
    if (m_screen != nullptr) m_screen->OnTimelineFinished(2, Refers(t));
}
void ScriptUIScreen::OnVector3TimelineFinished(UIVec3TimeLine* t) {
    if (m_screen != nullptr) m_screen->OnTimelineFinished(3, Refers(t));
}
void ScriptUIScreen::OnColorTimelineFinished(UIColorTimeLine* t) {
    if (m_screen != nullptr) m_screen->OnTimelineFinished(4, Refers(t));
}
void ScriptUIScreen::OnAnimationFinished(UIAnimation* a) {
    if (m_screen != nullptr) m_screen->OnTimelineFinished(5, Refers(a));
}

// The answer is untyped: the NsUIScreen when it is asked for and present, otherwise this root. A
// caller that passes true can therefore still get the widget.
void* ScriptUIScreen::GetEventTarget(bool screen) {
    if (screen && m_screen != nullptr) return m_screen;
    return this;
}

void ScriptUIScreen::Open() {
    if (m_screen != nullptr) m_screen->RaiseEvent(kScreenEventOpen);
}
void ScriptUIScreen::Close() {
    if (m_screen != nullptr) m_screen->RaiseEvent(kScreenEventClose);
}
void ScriptUIScreen::NotifyInt(int32_t which, int32_t value) {
    // The index is checked before it is used on kScreenIntEvents, which is read at 0 to 7. An
    // index outside that raises nothing.
    if (m_screen == nullptr || which < 0 || which >= 8) return;
    const uint32_t arg = static_cast<uint32_t>(value);
    m_screen->RaiseEvent(kScreenIntEvents[which], 1, &arg);
}
void ScriptUIScreen::NotifyScreen(int32_t which, NsUIScreen* other, int32_t argument) {
    if (m_screen == nullptr || which < 0 || which >= 3) return;
    // Event arguments are plain words: the screen goes as its arena offset and the number by its
    // bits, so -1 is passed as 0xFFFFFFFF.
    const uint32_t args[2] = {ArenaOffsetOf(other), static_cast<uint32_t>(argument)};
    m_screen->RaiseEvent(kScreenPairEvents[which], 2, args);
}
void ScriptUIScreen::Notify() {
    if (m_screen != nullptr) m_screen->RaiseEvent(kScreenEventNotice);
}

// ---- the screen ----

NsUIScreen::NsUIScreen(ScriptType* type) : NsCoreBase(type), m_root(new ScriptUIScreen(this)) {}

NsUIScreen::~NsUIScreen() {
    ReleaseCompanion();
    if (m_root != nullptr) {
        // Comes ahead of the detaching and the delete, so that a callback from those steps finds
        // no screen on which to raise an event.
        m_root->ForgetScreen();
        // Without this UI_ExclusiveInputRoot would go on handing out the deleted root.
        if (s_exclusive == m_root) s_exclusive = nullptr;
        // The children belong to the screen's script values: they only lose
        // their parent.
        while (UIWidgetBase* child = m_root->Children().First()) {
            child->SetParent(nullptr);
            m_root->RemoveChild(child);
        }
        delete m_root;
        m_root = nullptr;
    }
    GC_RequestFullCollection(true);
}

void NsUIScreen::SetCompanion(RCObject* companion) {
    // The new reference is taken before the old one is dropped. If the same companion is set again
    // with a count of 1, it goes to 2 and back to 1; the other order would take it to 0 and
    // destroy it.
    if (companion != nullptr) companion->AddRef();
    ReleaseCompanion();
    m_companion = companion;
}

void NsUIScreen::ReleaseCompanion() {
    RCObject* companion = m_companion;
    // The field is cleared before Release, so a call that comes back here during it finds null and
    // does not release twice. For the same reason a second call is harmless.
    m_companion = nullptr;
    if (companion != nullptr) companion->Release();
}

void NsUIScreen::RaiseEvent(uint32_t function, int32_t argc, const uint32_t* args) {
    RaiseScriptEvent(this, s_events, function, argc, args);
}

// Raises an event with a handle the script can write to. The script gets a copy in the arena, and
// the decision to destroy the object is taken afterwards from that copy, so the handler's changes
// to it count.
void NsUIScreen::RaiseHandedOver(uint32_t function, const NtUIHandle& value, void (*destroy)(void* object)) {
    auto* copy = static_cast<NtUIHandle*>(GetDefaultAllocator()->Alloc(sizeof(NtUIHandle), kMemTagMisc));
    *copy = value;
    const uint32_t arg = ArenaOffsetOf(copy);
    {
        // The screen may be let go by its own event.
        GCRoot hold(this);
        RaiseEvent(function, 1, &arg);
    }
    // Destroys the object when the handle still has one and its external is 0. Handles made by
    // Refers start with 1, so for them this needs a handler that changed the field.
    if (!copy->object.IsNull() && copy->external == 0 && destroy != nullptr) destroy(copy->object.Get());
    GetDefaultAllocator()->Free(copy);
}

void NsUIScreen::Show() {
    if (m_root != nullptr) m_root->Show();
}
void NsUIScreen::Hide() {
    if (m_root != nullptr) m_root->Hide();
}
void NsUIScreen::Enable() {
    if (m_root != nullptr) m_root->Enable();
}
void NsUIScreen::Disable() {
    if (m_root != nullptr) m_root->Disable();
}
void NsUIScreen::SetSize(float x, float y, float z) {
    if (m_root != nullptr) m_root->SetSize(x, y, z);
}
void NsUIScreen::SetPosition(float x, float y, float z) {
    if (m_root != nullptr) m_root->SetPosition(x, y, z);
}
void NsUIScreen::SetPivot(float x, float y, float z) {
    if (m_root != nullptr) m_root->SetPivot(x, y, z);
}
void NsUIScreen::SetRotation(float x, float y, float z) {
    if (m_root != nullptr) m_root->SetRotation(x, y, z);
}
void NsUIScreen::SetColor(float r, float g, float b, float a) {
    if (m_root != nullptr) m_root->SetColor(r, g, b, a);
}

void NsUIScreen::OnPropertyChanged(UIPropertyKind kind, const NtUIHandle& property) {
    // The order has to follow the values of UIPropertyKind, and so do the event numbers: index 3
    // picks the Vec3 deleter here and the event three past kScreenEventBoolProperty. A new kind
    // needs its place in both and a wider range check.
    static void (*const kDestroy[7])(void*) = {
        [](void* p) { UIProperty_Delete(UIPropertyKind::kBool, p); },
        [](void* p) { UIProperty_Delete(UIPropertyKind::kFloat, p); },
        [](void* p) { UIProperty_Delete(UIPropertyKind::kInt, p); },
        [](void* p) { UIProperty_Delete(UIPropertyKind::kVec3, p); },
        [](void* p) { UIProperty_Delete(UIPropertyKind::kVec2, p); },
        [](void* p) { UIProperty_Delete(UIPropertyKind::kColour, p); },
        [](void* p) { UIProperty_Delete(UIPropertyKind::kString, p); },
    };
    const auto k = static_cast<int32_t>(kind);
    if (k < 0 || k > 6) return;
    RaiseHandedOver(kScreenEventBoolProperty + static_cast<uint32_t>(k), property, kDestroy[k]);
}

void NsUIScreen::OnTimelineFinished(int32_t kind, const NtUIHandle& timeline) {
    static void (*const kDestroy[6])(void*) = {
        [](void* p) { DestroyTimeline(0, p); }, [](void* p) { DestroyTimeline(1, p); },
        [](void* p) { DestroyTimeline(2, p); }, [](void* p) { DestroyTimeline(3, p); },
        [](void* p) { DestroyTimeline(4, p); }, [](void* p) { DestroyTimeline(5, p); },
    };
    // Kinds 0 to 5 follow the order of DestroyTimeline. Kind 5, an animation, raises the event
    // five past kScreenEventFloatTimeline.
    if (kind < 0 || kind > 5) return;
    RaiseHandedOver(kScreenEventFloatTimeline + static_cast<uint32_t>(kind), timeline, kDestroy[kind]);
}

// Null means the focused child, and if there is none the request is dropped. ForwardWidgetHook
// picks its widget in the same way.
void NsUIScreen::ForwardFocusRequest(UIWidgetBase* widget) {
    if (widget == nullptr && m_root != nullptr) widget = m_root->GetFocusedChild();
    if (widget != nullptr) widget->RequestSelection();
}

void NsUIScreen::ForwardWidgetHook(UIWidgetBase* widget) {
    if (widget == nullptr && m_root != nullptr) widget = m_root->GetFocusedChild();
    if (widget != nullptr) widget->Activate();
}

void NsUIScreen::ForwardToCurrentChild(int32_t value) {
    UIWidgetBase* child = m_root != nullptr ? m_root->GetFocusedChild() : nullptr;
    if (child != nullptr) child->OnButtonPressed(value, 0);
}

void NsUIScreen::PassToRoot(int32_t which, NsUIScreen* other, int32_t argument) {
    if (m_root != nullptr) m_root->NotifyScreen(which, other, argument);
}

void NsUIScreen::PropagateFocusNotice(UIWidgetBase* widget) {
    if (m_root == nullptr) return;
    if (widget == nullptr) widget = m_root->GetFocusedChild();
    // The focus comes back: the focused child shows it again.
    if (widget != nullptr) widget->Select();
    // Set even when no child has the focus, so the pointer's widget is found again in either case.
    GetWidgetTree().forceRefresh = 1;
}

// ---- the type ----

bool NsUIScreen_ScriptType::Bind(ScriptType* type) {
    // Its own rows only: the core rows and events stay the core type's.
    NativeScriptType::Bind(type);
    const ScriptTypeImage* image = type != nullptr ? type->GetImage() : nullptr;
    const uint32_t rows = image != nullptr ? CountedLength(image->functions) : 0;
    for (uint32_t row = 0; row < rows; ++row) {
        const uint32_t native = UISCREEN_NativeFor(row);
        // A number without a native leaves the row as the base Bind set it up.
        if (native == 0) continue;
        // A row the compiled class made a script function keeps it.
        const ScriptFunctionEntry& entry = image->functions.Get()[row];
        if ((entry.flags & kFunctionNative) != 0) SetNative(row, native);
    }
    static const std::initializer_list<uint32_t> kEvents = {
        16,  17,  26,  27,  28,  29,  30,  31,  32,  40,  41,  42,  46,  47,  48,  49,  50,  51,  52,  61,
        62,  63,  64,  65,  66,  67,  68,  69,  70,  112, 114, 115, 116, 117, 118, 119, 120, 121, 122, 123,
        124, 125, 126, 127, 128, 129, 130, 131, 132, 133, 134, 135, 137, 138, 139, 140};
    // Emptied before it is filled, so a second Bind keeps nothing from the class bound before.
    s_events = ScriptEventCache{};
    s_events.Cache(type, kEvents);
    // Event numbers come from compiled data: one past the class's function
    // table raises nothing; say so once.
    const uint32_t events = image != nullptr ? CountedLength(image->events) : 0;
    for (uint32_t e : kEvents) {
        // The list is in ascending order, so the first number at or past the table's length is the
        // lowest one lost. With a table of 120 the message names 120, and the break keeps it to a
        // single line.
        if (e < events) continue;
        QEL_DPRINTF(g_dcUILog, "Screen class %s has no function %u: its events past %u raise nothing\n",
                    type != nullptr && type->GetName() != nullptr ? type->GetName() : "?", e, events);
        break;
    }
    return true;
}

const ScriptEventCache& NsUIScreen_ScriptType::Events() { return s_events; }

// ---- the UI input lock and the focus stack ----

bool UI_IsInputLocked() { return s_inputLock[0] != 0; }

void UI_LockInput() {
    WidgetTree& tree = GetWidgetTree();
    // The hover is taken off the top root before the lock is set, so no widget stays highlighted
    // while input is locked.
    if (UISuperWidget* top = tree.focusStack.First()) top->SetHovered(nullptr);
    s_inputLock[0] = 1;
    s_inputLock[1] = 1;
    tree.forceRefresh = 1;
}

void UI_UnlockInput() {
    s_inputLock[0] = 0;
    s_inputLock[1] = 0;
}

// Puts a root on top of the focus stack, also one that is already on it further down. The old top
// is deselected first, unless it is this same root.
void UI_PushFocus(ScriptUIScreen* root) {
    if (root == nullptr) return;
    WidgetTree& tree = GetWidgetTree();
    UISuperWidget* top = tree.focusStack.First();
    if (top != nullptr && top != root) top->Deselect();
    // One entry per root: an older one goes.
    tree.focusStack.Remove(root);
    // The removal above is what moves an older entry: FindOrAdd alone would find it and leave it
    // in its place.
    tree.focusStack.FindOrAdd(root);
    root->Select();
    tree.forceRefresh = 1;
    // Runs last because it reads the finished stack.
    RefreshExclusive();
}

// Takes the root off only while it is the top; one further down stays. The new top is selected,
// but without the focus notice and the refresh that SelectNewTop adds.
void UI_PopFocus(ScriptUIScreen* root) {
    WidgetTree& tree = GetWidgetTree();
    if (root != nullptr && tree.focusStack.First() == root) {
        root->Deselect();
        tree.focusStack.Remove(root);
        if (UISuperWidget* top = tree.focusStack.First()) top->Select();
    }
    RefreshExclusive();
}

bool UI_LeaveFocus(ScriptUIScreen* root) {
    WidgetTree& tree = GetWidgetTree();
    if (root != nullptr && tree.focusStack.Contains(root)) {
        // Has to be read before the removal, since afterwards the root is no longer on the stack.
        // Taking out a root below the top leaves the focus with the one that has it.
        const bool wasTop = tree.focusStack.First() == root;
        tree.focusStack.Remove(root);
        if (wasTop) {
            root->Deselect();
            SelectNewTop();
        }
        RefreshExclusive();
    }
    // Reached for a null root and for one that was not on the stack as well. While a menu screen
    // is shown the answer is true and the input lock stays as it is; otherwise the lock is
    // released.
    if (MenuScreenTable::IsAnyMenuScreenShown(2, 53)) return true;
    UI_UnlockInput();
    return false;
}

// Changes the stack as UI_LeaveFocus does but neither looks at the menu screens nor touches the
// input lock.
void UI_RemoveFromFocus(ScriptUIScreen* root) {
    WidgetTree& tree = GetWidgetTree();
    if (root == nullptr || !tree.focusStack.Contains(root)) return;
    const bool wasTop = tree.focusStack.First() == root;
    tree.focusStack.Remove(root);
    if (wasTop) {
        root->Deselect();
        SelectNewTop();
    }
    RefreshExclusive();
}

bool UI_IsOnFocusStack(const UISuperWidget* root) { return root != nullptr && GetWidgetTree().focusStack.Contains(root); }

ScriptUIScreen* UI_ExclusiveInputRoot() { return s_exclusive; }

// Never answers a null pointer, so callers can use the text directly. With no top root it is the
// word NULL, which a script cannot tell from a screen of that name.
const char* UI_GetTopScreenName() {
    UISuperWidget* top = GetTopRootWidget();
    if (top == nullptr) return "NULL";
    const char* name = top->Name().Value();
    return name != nullptr ? name : "";
}

// Raises the close event and does no more: hiding the screen or leaving the focus is up to the
// script's handler. A top root of another class, or one without a screen, is left alone.
void UI_CloseTopScreen() {
    auto* top = dynamic_cast<ScriptUIScreen*>(GetTopRootWidget());
    if (NsUIScreen* screen = top != nullptr ? top->Screen() : nullptr) screen->RaiseEvent(kScreenEventClose);
}

}  // namespace qel
