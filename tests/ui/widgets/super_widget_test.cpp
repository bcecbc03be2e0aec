// The container widget and the UI tick: child order, focus navigation,
// removal, layer content, buttons down the focus chain, pointer hover and
// click, and the buttons the tick delivers from the players' action records.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "input/input_action_map.h"
#include "input/input_controller.h"
#include "input/mouse_state.h"
#include "support/fake_input_device.h"
#include "ui/widgets/super_widget.h"
#include "ui/widgets/ui_heap.h"
#include "ui/widgets/widget_tree.h"

namespace {

using namespace qel;

// Builds a root with three probes that each cover it fully and log the calls they receive, then
// drives the root directly or through UpdateWidgets. The root keeps two orders that the tests tell
// apart: drawing and hit testing begin with the newest child, while focus steps follow the order
// of adding. The tick tests put the root on the global focus stack and feed pointer movements or a
// controller's action records into it. Tests that remove a probe delete it or add it back, because
// teardown frees only the root's present children.
std::vector<std::string> g_log;

// A child that writes what reaches it into the log.
class Probe : public UIWidgetBase {
public:
    explicit Probe(std::string name, bool selectable = true) : m_name(std::move(name)) {
        // Set before the probe joins a parent, since a child that becomes selectable later is not
        // offered the focus.
        SetSelectable(selectable);
        SetSize(1.0f, 1.0f, 0.0f);  // the whole parent
    }
    void Draw() override { Log("draw"); }
    void Update() override { Log("update"); }
    void Select() override {
        UIWidgetBase::Select();
        Log("select");
    }
    void Deselect() override {
        UIWidgetBase::Deselect();
        Log("deselect");
    }
    void Activate() override { Log("activate"); }
    void OnPointerLeave() override { Log("leave"); }
    // Logs the code and then the player, so "pressed 3 1" is code 3 from player 1.
    void OnButtonPressed(int32_t b, int32_t p) override { Log("pressed " + std::to_string(b) + " " + std::to_string(p)); }
    void OnButtonHeld(int32_t b, int32_t) override { Log("held " + std::to_string(b)); }
    UIWidgetBase* Clone() override {
        auto* clone = new Probe(m_name + "'");
        CopyPropertiesTo(clone);
        return clone;
    }

private:
    void Log(const std::string& what) { g_log.push_back(m_name + " " + what); }
    std::string m_name;
};

class SuperWidgetTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_log.clear();
        UI_SetScreenAspect(false);
        root = new UISuperWidget();
        a = new Probe("A");
        b = new Probe("B");
        c = new Probe("C");
        root->AddChild(a);
        root->AddChild(b);
        root->AddChild(c);
        g_log.clear();
    }
    void TearDown() override {
        GetWidgetTree().focusStack.Clear();
        // The children are freed through the root, so a probe that was removed and deleted must no
        // longer be listed here.
        root->DestroyChildren();
        delete root;
        INPUT_ResetMouseState();
    }
    std::vector<std::string> Take() { return std::exchange(g_log, {}); }
    // The log without the per-frame updates the tick sends every child.
    std::vector<std::string> TakeEvents() {
        std::vector<std::string> events;
        for (std::string& line : Take())
            if (line.find(" update") == std::string::npos) events.push_back(std::move(line));
        return events;
    }
    UISuperWidget* root = nullptr;
    Probe *a = nullptr, *b = nullptr, *c = nullptr;
};

TEST_F(SuperWidgetTest, TheNewestChildDrawsAndIsHitFirstWhileTheFocusFollowsTheAddingOrder) {
    root->Draw();
    root->Update();
    EXPECT_EQ(Take(), (std::vector<std::string>{"C draw", "B draw", "A draw", "C update", "B update", "A update"}));
    // All three probes cover this point; the newest is found first.
    EXPECT_EQ(FindChildAtPoint(root, 0.0f, 0.0f), c);
    EXPECT_EQ(root->GetFocusedChild(), nullptr);
    root->FocusNext();
    EXPECT_EQ(root->GetFocusedChild(), a) << "from no focus: the first";
    root->FocusNext();
    root->FocusNext();
    EXPECT_EQ(root->GetFocusedChild(), c);
    root->FocusNext();
    EXPECT_EQ(root->GetFocusedChild(), a) << "from the last it wraps";
    root->FocusPrevious();
    EXPECT_EQ(root->GetFocusedChild(), c) << "from the first it wraps back";
    root->ReleaseFocus(c);
    EXPECT_EQ(root->GetFocusedChild(), nullptr);
    Take();
    root->FocusPrevious();
    EXPECT_EQ(root->GetFocusedChild(), c) << "from no focus: the last";
    EXPECT_EQ(Take(), (std::vector<std::string>{"C select"}));
}

TEST_F(SuperWidgetTest, RemovingTheFocusedChildLeavesNoFocusWithoutDeselectingIt) {
    root->SetFocusedChild(b);
    Take();
    root->RemoveChild(b);
    EXPECT_EQ(root->GetFocusedChild(), nullptr);
    EXPECT_TRUE(Take().empty()) << "no Deselect";
    EXPECT_EQ(b->Parent(), root) << "the parent pointer stays";
    root->FocusNext();
    EXPECT_EQ(root->GetFocusedChild(), a);
    // The root no longer lists b, so neither its DestroyChildren nor its destructor will free it.
    delete b;
    b = nullptr;
    root->RemoveChild(a);
    root->RemoveChild(c);
    EXPECT_EQ(root->GetFocusedChild(), nullptr);
    root->FocusNext();  // no selectable list: nothing
    EXPECT_EQ(root->GetFocusedChild(), nullptr);
    delete a;
    delete c;
    a = c = nullptr;
}

TEST_F(SuperWidgetTest, AChildMadeSelectableLaterCannotTakeTheFocus) {
    auto* late = new Probe("L", false);
    root->AddChild(late);
    // Comes after AddChild on purpose: the root has already decided that this child is no focus
    // candidate.
    late->SetSelectable(true);
    root->SetFocusedChild(late);
    EXPECT_EQ(root->GetFocusedChild(), nullptr);
    root->FocusNext();
    root->FocusNext();
    root->FocusNext();
    root->FocusNext();
    EXPECT_EQ(root->GetFocusedChild(), a) << "skipped: A, B, C, A";
}

TEST_F(SuperWidgetTest, ButtonsTravelDownTheFocusChainAndFourteenChooses) {
    root->OnButton(3, 0);
    EXPECT_TRUE(Take().empty()) << "no focus";
    root->SetFocusedChild(b);
    Take();
    root->OnButtonPressed(3, 1);
    // Code 14 calls Activate on the focused child instead of OnButtonPressed; 15 and 16 leave
    // nothing in the log.
    root->OnButton(14, 0);
    root->OnButton(15, 0);
    root->OnButton(16, 0);
    // Players 2 and -1 lie outside 0 to 1, so neither press reaches the child.
    root->OnButton(3, 2);
    root->OnButton(3, -1);
    root->OnButtonHeld(5, 0);
    EXPECT_EQ(Take(), (std::vector<std::string>{"B pressed 3 1", "B activate", "B held 5"}));
}

TEST_F(SuperWidgetTest, LayerContentIsRecomputedFromTheSelectableChildrenOnRemoval) {
    auto* art = new Probe("L1", false);
    art->Flags().Set(kUIFlagLayer1);
    root->AddChild(art);
    EXPECT_TRUE(root->HasLayer1Content());
    // Removing b makes the root work out its layer flag again, from selectable children only. The
    // layer 1 child is still there, but it is not selectable and drops out of the result.
    root->RemoveChild(b);
    EXPECT_FALSE(root->HasLayer1Content()) << "a non-selectable child no longer counts";
    root->AddChild(art);
    EXPECT_TRUE(root->HasLayer1Content());
    // Put back so that teardown frees it with the others.
    root->AddChild(b);
}

TEST_F(SuperWidgetTest, ACycleOfParentsIsRefused) {
    auto* inner = new UISuperWidget();
    root->AddChild(inner);
    EXPECT_EQ(inner->Parent(), root);
    EXPECT_FALSE(GetWidgetTree().roots.Contains(inner)) << "with a parent it is no top-level widget";
    // inner is already a child of root, so this would make each the other's parent, and a walk up
    // the parents would never end.
    inner->AddChild(root);
    EXPECT_EQ(root->Parent(), nullptr);
    root->AddChild(root);
    EXPECT_EQ(root->Parent(), nullptr);
    EXPECT_FALSE(root->Children().Contains(root));
}

TEST_F(SuperWidgetTest, TheTopRootIsSelectedAndItsChildrenWithIt) {
    EXPECT_FALSE(root->IsSelected());
    GetWidgetTree().focusStack.FindOrAdd(root);
    EXPECT_EQ(GetTopRootWidget(), root);
    EXPECT_TRUE(root->IsSelected());
    // The request climbs to the parent, which focuses a; a is then selected because its root is on
    // top of the stack.
    a->RequestSelection();
    EXPECT_EQ(root->GetFocusedChild(), a);
    EXPECT_TRUE(a->IsSelected());
    const std::string name = root->Name().Value();
    EXPECT_EQ(name.rfind("genUIScreenId_", 0), 0u) << name;
    // The prefix has 14 characters and the address part 8, which makes 22.
    EXPECT_EQ(name.size(), 22u) << "eight hex digits of its address";
}

TEST_F(SuperWidgetTest, AContainerIsHitDeepOnlyWhereAChildIs) {
    auto* small = new UISuperWidget();
    small->AddChild(new Probe("S"));
    root->RemoveChild(a);
    root->RemoveChild(b);
    root->RemoveChild(c);
    delete a;
    delete b;
    delete c;
    a = b = c = nullptr;
    small->Flags().Set(0);
    small->SetSize(0.25f, 0.25f, 0.0f);
    small->SetPosition(0.25f, 0.5f, 0.5f);  // centred at x -5
    root->AddChild(small);
    // The widget's centre in pointer coordinates, where the root spans a range around 0: -5 /
    // 13.333334 is about -0.375.
    const float left = -5.0f / 13.333334f;
    EXPECT_TRUE(root->HitTestDeep(left, 0.0f));
    EXPECT_FALSE(root->HitTestDeep(0.5f, 0.0f)) << "over the root but no child";
    // The plain test looks at the root's own rectangle, so the same point that fails the deep test
    // passes here.
    EXPECT_TRUE(root->HitTest(0.5f, 0.0f));
}

TEST_F(SuperWidgetTest, CloneCopiesTheChildrenInTheOppositeOrder) {
    UIWidgetBase* copy = root->Clone();
    auto* clone = dynamic_cast<UISuperWidget*>(copy);
    ASSERT_NE(clone, nullptr);
    EXPECT_NE(std::string(clone->Name().Value()), std::string(root->Name().Value()));
    EXPECT_TRUE(GetWidgetTree().roots.Contains(clone));
    Take();
    clone->Draw();
    // The root lists C, B, A, and adding the copies in that order makes A' the newest, which draws
    // first.
    EXPECT_EQ(Take(), (std::vector<std::string>{"A' draw", "B' draw", "C' draw"}));
    // The clone has its own copies of the probes, and they have to go before it does.
    clone->DestroyChildren();
    EXPECT_TRUE(clone->Children().IsEmpty());
    EXPECT_EQ(clone->GetFocusedChild(), nullptr);
    delete clone;
}

// ---- The tick ----

class UiTickTest : public SuperWidgetTest {
protected:
    void SetUp() override {
        SuperWidgetTest::SetUp();
        GetWidgetTree().focusStack.FindOrAdd(root);
        // The cursor record belongs to the global widget tree and would carry hover or button
        // state over from an earlier test.
        GetWidgetTree().cursor = {};
    }
    // The pointer at NDC (x, y), y down, with the buttons held.
    static void PointerAt(float x, float y, uint32_t buttons = 0) {
        const MouseState& m = INPUT_GetMouseState();
        INPUT_UpdateMouseStateFrom((x + 1.0f) * 0.5f - m.cursorX, (y + 1.0f) * 0.5f - m.cursorY, buttons, true);
    }
};

TEST_F(UiTickTest, APointerOverTheRootButNoChildLeavesTheFocusedChild) {
    root->RemoveChild(b);
    root->RemoveChild(c);
    delete b;
    delete c;
    b = c = nullptr;
    // Shrinks the probe so that part of the root has no child under the pointer.
    a->SetSize(0.1f, 0.1f, 0.0f);
    a->SetPosition(0.25f, 0.5f, 0.5f);
    const float ax = -5.0f / 13.333334f;
    PointerAt(ax, 0.0f);
    UpdateWidgets();
    EXPECT_EQ(root->GetFocusedChild(), a) << "hovering requests the selection";
    EXPECT_EQ(root->Hovered(), a);
    TakeEvents();
    PointerAt(0.5f, 0.5f);
    UpdateWidgets();
    // Only the leave is logged and no deselect: losing the hover does not take the focus away.
    EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"A leave"}));
    EXPECT_EQ(root->Hovered(), nullptr);
    // A click outside every child chooses nothing; over one it chooses.
    PointerAt(0.5f, 0.5f, 1);
    UpdateWidgets();
    // The button is let go in a tick of its own, so the press over the probe below counts as a new
    // click.
    PointerAt(0.5f, 0.5f, 0);
    UpdateWidgets();
    EXPECT_TRUE(TakeEvents().empty());
    PointerAt(ax, 0.0f, 1);
    UpdateWidgets();
    const std::vector<std::string> log = TakeEvents();
    // Searches the log instead of comparing all of it, as coming back over the probe may log more
    // than the activation.
    EXPECT_NE(std::find(log.begin(), log.end(), "A activate"), log.end());
}

TEST_F(UiTickTest, PressedButtonsGoToTheTopRootAndAHeldOneRepeatsEveryFourthFrame) {
    testsupport::FakeInputDevice device;
    InputController controller(&device);
    controller.SetBindingTable(nullptr, 0);
    InputController* saved = gInputControllers[0];
    // The global now points at an object on this test's stack, so the saved pointer must be put
    // back before the test returns.
    gInputControllers[0] = &controller;
    InputActionRecord* actions = controller.actionMap->actions;
    root->SetFocusedChild(a);
    TakeEvents();
    // The press gets a tick of its own; the frames counted below start with the first one in which
    // the button is merely down.
    actions[3].state = kActionPressed;
    UpdateWidgets();
    actions[3].state = kActionDown;
    std::vector<int> heldAt;
    for (int frame = 1; frame <= 9; ++frame) {
        UpdateWidgets();
        for (const std::string& line : TakeEvents())
            if (line == "A held 3") heldAt.push_back(frame);
    }
    // Repeats come on frames 4 and 8, and the ninth frame shows that no extra one follows
    // directly.
    EXPECT_EQ(heldAt, (std::vector<int>{4, 8}));
    // Back (13) and accept (14) in one frame: back goes, nothing after it.
    actions[3].state = 0;
    actions[109].state = kActionPressed;
    actions[105].state = kActionPressed;
    actions[20].state = kActionPressed;
    UpdateWidgets();
    // Three records were pressed, yet one call arrives: handling code 13 ends the delivery for
    // this tick, so the probe is not activated either.
    EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"A pressed 13 0"}));
    actions[105].state = actions[109].state = actions[20].state = 0;
    gInputControllers[0] = saved;
}

}  // namespace
