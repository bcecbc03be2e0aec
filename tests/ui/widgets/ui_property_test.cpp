// Typed properties: equality per type, notification of the owner before the
// bound properties, binding, the localised-text and string properties.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/shell/shell_services.h"
#include "ui/widgets/ui_heap.h"
#include "ui/widgets/ui_property.h"
#include "ui/widgets/widget_base.h"

namespace {

using namespace qel;

// Records which property hooks reached it.
class Listener : public UIWidgetBase {
public:
    std::vector<std::string> heard;
    void OnBoolPropertyChanged(UIPropertyBool*) override { heard.push_back("bool"); }
    void OnIntPropertyChanged(UIPropertyInt*) override { heard.push_back("int"); }
    void OnVector2PropertyChanged(UIPropertyVec2*) override { heard.push_back("vec2"); }
    void OnStringPropertyChanged(UIPropertyString*) override { heard.push_back("string"); }
};

TEST(UIProperty, SetOfAnEqualValueTellsNobodyAndSetForcedTellsBoth) {
    Listener owner, other;
    UIPropertyInt a, b;
    a.SetOwner(&owner);
    b.SetOwner(&other);
    a.Bind(&b);
    // Binding may already have been heard, so the counts below start from cleared lists.
    owner.heard.clear();
    other.heard.clear();
    a.Set(0);
    EXPECT_TRUE(owner.heard.empty());
    EXPECT_TRUE(other.heard.empty());
    a.SetForced(0);
    EXPECT_EQ(owner.heard.size(), 1u);
    EXPECT_TRUE(other.heard.empty()) << "the bound property already holds 0: its Set ignores it";
    a.Set(7);
    EXPECT_EQ(owner.heard.size(), 2u);
    EXPECT_EQ(b.Value(), 7);
    EXPECT_EQ(other.heard.size(), 1u);
    // Neither the owner nor the bound property hears of a silent set, so a holds 9 while b stays
    // at 7 until a later set passes a value on.
    a.SetSilently(9);
    EXPECT_EQ(a.Value(), 9);
    EXPECT_EQ(b.Value(), 7);
    EXPECT_EQ(owner.heard.size(), 2u);
}

TEST(UIProperty, AVector2ComparesXAndYButStoresAllFour) {
    Listener owner;
    UIPropertyVec2 p;
    p.SetOwner(&owner);
    p.Set(UIVector2{1.0f, 2.0f, 0.0f, 0.0f});
    owner.heard.clear();
    // With x and y equal the whole call is dropped, so the new z and w are not stored either and z
    // still reads 0. Below, a changed y makes the set go through and carries z and w along.
    p.Set(UIVector2{1.0f, 2.0f, 5.0f, 5.0f});
    EXPECT_TRUE(owner.heard.empty());
    EXPECT_EQ(p.Value().z, 0.0f);
    p.Set(UIVector2{1.0f, 3.0f, 5.0f, 5.0f});
    EXPECT_EQ(owner.heard.size(), 1u);
    EXPECT_EQ(p.Value().y, 3.0f);
    EXPECT_EQ(p.Value().z, 5.0f);
    EXPECT_EQ(p.Value().w, 5.0f);
}

TEST(UIProperty, EqualityFollowsTheComponentsOfEachType) {
    UIPropertyVec3 v3;
    v3.Set(Vector3(1.0f, 2.0f, 3.0f, 0.0f));
    v3.Set(Vector3(1.0f, 2.0f, 3.0f, 9.0f));
    EXPECT_EQ(v3.Value().w, 0.0f) << "w does not make a Vector3 differ";
    UIPropertyColor c;
    c.Set(Vector4(1.0f, 2.0f, 3.0f, 0.0f));
    c.Set(Vector4(1.0f, 2.0f, 3.0f, 9.0f));
    EXPECT_EQ(c.Value().w, 9.0f) << "a colour compares all four";
}

TEST(UIProperty, BindGivesTheValueAtOnceAndKeepsOneEntry) {
    Listener other;
    UIPropertyBool a, b;
    b.SetOwner(&other);
    a.Set(true);
    a.Bind(&b);
    EXPECT_TRUE(b.Value());
    EXPECT_EQ(other.heard.size(), 1u) << "through Set, so the owner hears of it";
    a.Bind(&b);
    EXPECT_EQ(a.Bound().Count(), 1);
    a.Unbind(&b);
    EXPECT_TRUE(a.Bound().IsEmpty());
    a.Set(false);
    EXPECT_TRUE(b.Value());
}

TEST(UIProperty, ABindingCycleEndsWhereTheValueIsAlreadyHeld) {
    UIPropertyInt a, b, c;
    a.Bind(&b);
    b.Bind(&c);
    c.Bind(&a);
    // The set runs from a to b to c and back to a, where 5 equals the held value and the chain
    // stops. This needs each property to store its value before it passes it on; stored
    // afterwards, a would still hold 0 and the chain would go round again.
    a.Set(5);
    EXPECT_EQ(b.Value(), 5);
    EXPECT_EQ(c.Value(), 5);
    c.ClearBindings();
    b.ClearBindings();
    a.ClearBindings();
}

TEST(UIProperty, TheLocalisedTextPropertyTellsNoOwnerAndReadsTheShellsTable) {
    Listener owner;
    UIPropertyLocalStr text;
    UIPropertyLocalStr copy;
    text.SetOwner(&owner);
    text.Bind(&copy);
    text.Set(12);
    EXPECT_TRUE(owner.heard.empty());
    EXPECT_EQ(copy.Value(), 12) << "it still propagates";
    EXPECT_STREQ(text.GetText(), kShellTextOutOfRange) << "no table installed";
    SetLocalTextLookup([](int id) -> const char* { return id == 12 ? "twelve" : nullptr; });
    EXPECT_STREQ(text.GetText(), "twelve");
    // The lookup returns null for 13, which falls back to the same text as having no lookup at
    // all.
    text.Set(13);
    EXPECT_STREQ(text.GetText(), kShellTextOutOfRange);
    // The lookup is shared by the whole process, so it is taken out again for the tests that
    // follow.
    SetLocalTextLookup(nullptr);
}

TEST(UIProperty, AStringStartsAsNullCopiesItsTextAndReadsANullCStringAsEmpty) {
    Listener owner;
    UIPropertyString s;
    s.SetOwner(&owner);
    EXPECT_STREQ(s.Value(), "null");
    char text[] = "abc";
    s.SetText(text);
    text[0] = 'x';
    EXPECT_STREQ(s.Value(), "abc") << "a copy";
    // Equality goes by the characters, not the pointer: this literal is a different array from the
    // one above, and the owner still has just the one notice.
    s.SetText("abc");
    EXPECT_EQ(owner.heard.size(), 1u);
    s.SetText(nullptr);
    EXPECT_STREQ(s.Value(), "");
    // The argument points into the property's own storage, so the text must be copied before the
    // old buffer is released. Being forced, the call also notifies the owner, which makes the
    // third notice after "abc" and the null.
    s.SetTextForced(s.Value());
    EXPECT_STREQ(s.Value(), "") << "forcing the held text itself keeps it";
    EXPECT_EQ(owner.heard.size(), 3u);
    s.SetTextSilently("quiet");
    char* copy = s.GetValueCopy();
    EXPECT_STREQ(copy, "quiet");
    // The copy belongs to the caller and goes back to the UI heap, not to delete or free.
    UIHeap_Free(copy);
    UIPropertyString bound;
    s.Bind(&bound);
    EXPECT_STREQ(bound.Value(), "quiet");
    s.ClearBindings();
}

TEST(UIProperty, ADestroyedPropertyFreesItsBindingNodes) {
    // The pool is shared, so the count is compared with its value on entry rather than with zero.
    // Each Bind takes one node, and leaving the scope must give both back without a ClearBindings
    // call.
    const int64_t before = UIPool_LiveNodes(UINodePool::kPointerNodes);
    {
        UIPropertyFloat a, b, c;
        a.Bind(&b);
        a.Bind(&c);
        EXPECT_EQ(UIPool_LiveNodes(UINodePool::kPointerNodes), before + 2);
    }
    EXPECT_EQ(UIPool_LiveNodes(UINodePool::kPointerNodes), before);
}

}  // namespace
