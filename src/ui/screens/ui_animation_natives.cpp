/*
 * Gives scripts two handle types, animations made of timelines and signals made of property
 * targets. Apart from the compare and destroy natives, each native reaches its object through
 * Acquire, which makes and owns one when the handle is empty; construct, destruct and copy keep
 * the external byte that decides who deletes it. Animation data flows from a record through
 * UIAnimation_Build and BuildList into timelines, whose paths StartMember binds once an owner is
 * known. Signal arguments pass through Pair into the lists of UISignal, and Fire writes them to
 * the properties. Table numbers natives by their place in its list, so that order is part of the
 * script interface.
 */
#include "ui/screens/ui_animation_natives.h"

#include <cstring>
#include <initializer_list>

#include "core/debug/debug_channels.h"
#include "core/memory/arena.h"
#include "script/native_args.h"
#include "script/native_classes.h"
#include "script/script_type.h"
#include "script/script_values.h"
#include "ui/screens/script_screen.h"
#include "ui/screens/ui_property_natives.h"
#include "ui/screens/ui_timeline_layout.h"
#include "ui/screens/ui_timeline_natives.h"
#include "ui/widgets/ui_animation.h"
#include "ui/widgets/ui_property.h"
#include "ui/widgets/ui_timeline.h"

namespace qel {

// A signal's targets: five singly linked lists, each newest first. Values
// are kept as plain floats and words; properties are referred to, never
// owned (null when the property value had made none yet).
class UISignal : public UIHeapObject {
public:
    struct Target : UIHeapObject {
        Target* next;
        // Untyped, because the list a target is in tells the property's type; Fire casts on that
        // alone. A target must therefore go into the list of its property's kind, and the property
        // must still exist whenever the signal fires.
        void* property;
        // Raw bits of the value: a bool, float or int uses only words[0], a Vector3 the first
        // three, a colour all four.
        uint32_t words[4];
    };
    // Indexes m_heads, and the entries of kForms carry the same values; kLists is the number of
    // lists, not a list, so it stays last.
    enum List { kBool, kFloat, kInt, kVec3, kColour, kLists };

    ~UISignal() { Clear(); }
    void Clear() {
        // The head is taken by reference, so each step moves the list on before its node is
        // deleted. Every head ends null, which leaves the signal ready for new targets.
        for (Target*& head : m_heads)
            while (Target* t = head) {
                head = t->next;
                delete t;
            }
    }
    // No target with the same property and an equal value is added twice.
    void Add(List list, void* property, const uint32_t* words, uint32_t n) {
        // A repeat leaves the existing target where it is in the list. The same property with
        // another value is a separate target, so both stay.
        for (Target* t = m_heads[list]; t != nullptr; t = t->next)
            if (Equal(list, *t, property, words, n)) return;
        // Value-initialised, so the words that a shorter value does not fill are zero. The copy
        // below takes n words and n may not exceed 4, the size of the array.
        auto* t = new Target{};
        t->property = property;
        std::memcpy(t->words, words, 4 * n);
        t->next = m_heads[list];
        m_heads[list] = t;
    }
    // Every equal target goes.
    void Remove(List list, const void* property, const uint32_t* words, uint32_t n) {
        // Walks by the address of the link, so the head and an inner node are unlinked the same
        // way. After a removal the link already leads to the following target and must not be
        // advanced; doing so would skip that one.
        Target** link = &m_heads[list];
        while (Target* t = *link) {
            if (Equal(list, *t, property, words, n)) {
                *link = t->next;
                delete t;
            } else {
                link = &t->next;
            }
        }
    }
    // bool, float, int, Vector3, colour; each list from its newest target.
    void Fire() const {
        // Newest first means the oldest target is set last and wins. If (p, 1) and then (p, 2)
        // were added for one float property p, the list is 2, 1: Fire sets 2, then 1, and p ends
        // at 1.
        for (const Target* t = m_heads[kBool]; t != nullptr; t = t->next)
            if (t->property != nullptr) static_cast<UIPropertyBool*>(t->property)->Set(t->words[0] != 0);
        for (const Target* t = m_heads[kFloat]; t != nullptr; t = t->next)
            if (t->property != nullptr) static_cast<UIPropertyFloat*>(t->property)->Set(Real(t->words[0]));
        for (const Target* t = m_heads[kInt]; t != nullptr; t = t->next)
            if (t->property != nullptr) static_cast<UIPropertyInt*>(t->property)->Set(static_cast<int32_t>(t->words[0]));
        for (const Target* t = m_heads[kVec3]; t != nullptr; t = t->next)
            if (t->property != nullptr)
                static_cast<UIPropertyVec3*>(t->property)
                    ->Set(Vector3(Real(t->words[0]), Real(t->words[1]), Real(t->words[2]), 0.0f));
        for (const Target* t = m_heads[kColour]; t != nullptr; t = t->next)
            if (t->property != nullptr)
                static_cast<UIPropertyColor*>(t->property)
                    ->Set(Vector4(Real(t->words[0]), Real(t->words[1]), Real(t->words[2]), Real(t->words[3])));
    }
    // Walks every list each time, as no running count is kept. Targets with a null property count
    // too, although Fire passes over them.
    int32_t Count() const {
        int32_t n = 0;
        for (const Target* head : m_heads)
            for (const Target* t = head; t != nullptr; t = t->next) ++n;
        return n;
    }

private:
    static float Real(uint32_t w) {
        // Copies the bits rather than converting the number: the word 0x3F800000 becomes 1.0f. A
        // cast of the value would give about 1.07e9.
        float f;
        std::memcpy(&f, &w, 4);
        return f;
    }
    // Exact comparison of every component: floats as floats (0 equals -0),
    // ints and bools as words.
    static bool Equal(List list, const Target& t, const void* property, const uint32_t* words, uint32_t n) {
        if (t.property != property) return false;
        // The three float lists need a numeric compare: 0 and -0 differ in their bits but must
        // match here. A NaN component matches nothing, itself included, so such a target goes only
        // with Clear.
        const bool floats = list == kFloat || list == kVec3 || list == kColour;
        for (uint32_t i = 0; i < n; ++i)
            if (floats ? Real(t.words[i]) != Real(words[i]) : t.words[i] != words[i]) return false;
        return true;
    }

    Target* m_heads[kLists] = {};
};

namespace {

using Rows = std::vector<std::pair<uint32_t, uint32_t>>;
using PK = UIPropertyValueKind;
namespace layout = timeline_layout;

NtUIHandle* HandleOf(void* p) { return static_cast<NtUIHandle*>(p); }
NtUIHandle* ArgHandle(int32_t argc, const uint32_t* args, int32_t i) { return ArgRef<NtUIHandle>(argc, args, i); }

uint32_t Word(const uint8_t* b, uint32_t at) {
    uint32_t w = 0;
    std::memcpy(&w, b + at, 4);
    return w;
}

void ReportOnce() {
    // One flag serves all lists of all animations, so the message appears at most once in a run,
    // however many records fail.
    static bool s_reported = false;
    if (s_reported) return;
    s_reported = true;
    QEL_DPRINTF(g_dcUILog, "An animation's timeline list runs past its script image: it adds no timelines\n");
}

// ---- Animation natives ----

template <class T>
T* Acquire(ScriptObject* self) {
    // The self of these natives is the address of the script value, so it is read as the handle
    // itself.
    NtUIHandle* h = reinterpret_cast<NtUIHandle*>(self);
    if (h == nullptr) return nullptr;
    // An empty handle may carry external = 1 when it was copied from another empty one. The object
    // made here belongs to this handle, so the byte is reset; otherwise DestructValue would never
    // delete it.
    if (h->object.IsNull()) {
        h->object = Ref32<void>(new T());
        h->external = 0;
    }
    return static_cast<T*>(h->object.Get());
}

void IsSame(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const NtUIHandle* other = ArgHandle(argc, args, 0);
    const auto* mine = reinterpret_cast<const NtUIHandle*>(self);
    if (other == nullptr || mine == nullptr) return;
    // Compares references, not contents, so an owner and its copy are the same. Two empty handles
    // are not: the null test on this side gives false. Without an argument the result is not
    // written at all.
    ResultB(result, !mine->object.IsNull() && mine->object.Offset() == other->object.Offset());
}

void PlayAnimation(ScriptObject* self, int32_t, const uint32_t*, Ref32<void>) {
    if (UIAnimation* a = Acquire<UIAnimation>(self)) a->Play();
}
void StopAnimation(ScriptObject* self, int32_t, const uint32_t*, Ref32<void>) {
    if (UIAnimation* a = Acquire<UIAnimation>(self)) a->Stop();
}
void PauseAnimation(ScriptObject* self, int32_t, const uint32_t*, Ref32<void>) {
    if (UIAnimation* a = Acquire<UIAnimation>(self)) a->Pause();
}
void ResumeAnimation(ScriptObject* self, int32_t, const uint32_t*, Ref32<void>) {
    if (UIAnimation* a = Acquire<UIAnimation>(self)) a->Resume();
}
void IsAnimationFinished(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    if (UIAnimation* a = Acquire<UIAnimation>(self)) ResultB(result, a->IsFinished());
}
void GetNotifyOnFinish(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    if (UIAnimation* a = Acquire<UIAnimation>(self)) ResultB(result, a->RefreshFinishNotify());
}
void SetNotifyOnFinish(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    // The animation is made even when the argument is missing; only the flag is then left as it
    // was.
    UIAnimation* a = Acquire<UIAnimation>(self);
    if (a != nullptr && argc >= 1) a->SetFinishNotify(ArgB(argc, args, 0));
}

// ---- Signal natives ----

void DestroySignal(ScriptObject* self, int32_t, const uint32_t*, Ref32<void>) {
    NtUIHandle* h = reinterpret_cast<NtUIHandle*>(self);
    if (h == nullptr) return;
    // Only the owning handle deletes; a copy just lets go of its reference. Either way the handle
    // is empty and owned again, so a later native on it starts a new signal through Acquire.
    if (!h->object.IsNull() && h->external == 0) delete static_cast<UISignal*>(h->object.Get());
    h->object = nullptr;
    h->external = 0;
}
void FireSignal(ScriptObject* self, int32_t, const uint32_t*, Ref32<void>) {
    if (UISignal* s = Acquire<UISignal>(self)) s->Fire();
}
void ClearTargets(ScriptObject* self, int32_t, const uint32_t*, Ref32<void>) {
    if (UISignal* s = Acquire<UISignal>(self)) s->Clear();
}

// Ties a target list to the property kind it accepts and to the number of argument words its value
// takes. Fire's casts rely on list and kind agreeing.
struct TargetForm {
    UISignal::List list;
    PK kind;
    uint32_t words;
};
// Indexed by the template argument of AddTarget and RemoveTarget, so the order here must match the
// aliases below them: entry 3 is Vector3 in both.
constexpr TargetForm kForms[] = {{UISignal::kBool, PK::Bool, 1},
                                 {UISignal::kFloat, PK::Float, 1},
                                 {UISignal::kInt, PK::Int, 1},
                                 {UISignal::kVec3, PK::Vec3, 3},
                                 {UISignal::kColour, PK::Colour, 4}};

// The (property, value) pair of the arguments: false when the property
// argument is missing or of another type. A property value that holds no
// property yet gives a null property.
bool Pair(const TargetForm& form, int32_t argc, const uint32_t* args, void** property, uint32_t* words) {
    const NtUIHandle* h = ArgHandle(argc, args, 0);
    // The property takes one argument and each value component one more: a float needs at least 2,
    // a Vector3 4 and a colour 5. With fewer, the target is neither added nor removed.
    if (h == nullptr || argc < static_cast<int32_t>(form.words) + 1) return false;
    *property = UIProperty_Get(h, form.kind);
    // A null property has two causes, told apart by the handle. An empty handle goes on with null,
    // which makes a target that Fire skips; a handle that does hold an object was refused for its
    // kind.
    if (*property == nullptr && !h->object.IsNull()) return false;
    for (uint32_t i = 0; i < form.words; ++i) words[i] = ArgWord(argc, args, static_cast<int32_t>(i) + 1);
    // A bool is the low byte of its slot.
    if (form.list == UISignal::kBool) words[0] = (words[0] & 0xFF) != 0 ? 1 : 0;
    return true;
}

template <int Form>
void AddTarget(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    UISignal* s = Acquire<UISignal>(self);
    void* property = nullptr;
    // Room for the longest value. Pair may leave the words untouched when it fails, so they are
    // used only after it returns true.
    uint32_t words[4] = {};
    if (s != nullptr && Pair(kForms[Form], argc, args, &property, words))
        s->Add(kForms[Form].list, property, words, kForms[Form].words);
}
template <int Form>
void RemoveTarget(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    UISignal* s = Acquire<UISignal>(self);
    void* property = nullptr;
    uint32_t words[4] = {};
    if (s != nullptr && Pair(kForms[Form], argc, args, &property, words))
        s->Remove(kForms[Form].list, property, words, kForms[Form].words);
}

constexpr ImmediateNative AddBoolTarget = &AddTarget<0>, AddFloatTarget = &AddTarget<1>, AddIntTarget = &AddTarget<2>,
                          AddVec3Target = &AddTarget<3>, AddColorTarget = &AddTarget<4>;
constexpr ImmediateNative RemoveBoolTarget = &RemoveTarget<0>, RemoveFloatTarget = &RemoveTarget<1>,
                          RemoveIntTarget = &RemoveTarget<2>, RemoveVec3Target = &RemoveTarget<3>,
                          RemoveColorTarget = &RemoveTarget<4>;

// Numbers rows from 0 in list order. A null entry still takes a row, filled with the shared
// null-test native: in the animation table that is row 1, so PlayAnimation is row 2.
Rows Table(std::initializer_list<ImmediateNative> functions) {
    Rows rows;
    uint32_t row = 0;
    for (ImmediateNative f : functions)
        rows.emplace_back(row++, f == nullptr ? UITimeline_IsNullNative() : RegisterNativeFunction(f));
    return rows;
}

// Builds each record of a list into the animation.
template <class T, class Add>
void BuildList(const uint8_t* record, uint32_t at, uint32_t bytes, T* (*build)(const void*), Add add) {
    // A list in the record is two words, the count and then a reference to the first element. An
    // empty list returns before the pointer is judged, so it may have a null pointer and is not
    // reported.
    const uint32_t count = Word(record, at);
    const auto* first = static_cast<const uint8_t*>(UIRecordPointer(Word(record, at + 4)));
    if (count == 0) return;
    // Caps the count before it is multiplied, which keeps count * bytes within 32 bits: 0x10000
    // records of 24 bytes are 1,572,864 bytes. Without the cap a huge count could wrap to a small
    // size and pass the range test.
    constexpr uint32_t kMostTimelines = 0x10000;
    // The range test applies only when the record itself lies in a live script image; a record
    // built elsewhere in memory has no image to be measured against. A list that fails is dropped
    // whole, before any element is built.
    if (count > kMostTimelines || first == nullptr ||
        (ScriptType::LiveImageHolds(record, 1) && !ScriptType::LiveImageHolds(first, count * bytes))) {
        ReportOnce();
        return;
    }
    for (uint32_t i = 0; i < count; ++i) add(build(first + i * bytes));
}

}  // namespace

UIAnimation* UIAnimation_Build(const void* record) {
    auto* a = new UIAnimation();
    // A null or unfit record still gives an animation, just one without timelines, so the result
    // is never null.
    if (record == nullptr || !UIRecordFits(record, layout::kAnimationBytes, "animation")) return a;
    const auto* b = static_cast<const uint8_t*>(record);
    // Strides of the element records. A texture element is 4 bytes shorter than the others, so a
    // wrong stride would misplace every element after the first.
    constexpr uint32_t kFull = 24, kTexture = 20;
    // The lists start at byte 4 and follow each other every 8 bytes, after the notify word at 0
    // that is read last.
    BuildList<UIFloatTimeLine>(b, 4, kFull, &UITimeline_BuildFloat, [&](UIFloatTimeLine* t) { a->AddFloatTimeline(t); });
    BuildList<UIIntTimeLine>(b, 12, kFull, &UITimeline_BuildInt, [&](UIIntTimeLine* t) { a->AddIntTimeline(t); });
    BuildList<UIVec3TimeLine>(b, 20, kFull, &UITimeline_BuildVector3, [&](UIVec3TimeLine* t) { a->AddVector3Timeline(t); });
    BuildList<UIColorTimeLine>(b, 28, kFull, &UITimeline_BuildColor, [&](UIColorTimeLine* t) { a->AddColorTimeline(t); });
    // Texture timelines are int timelines that step.
    BuildList<UIIntTimeLine>(b, 36, kTexture, &UITimeline_BuildTexture, [&](UIIntTimeLine* t) { a->AddIntTimeline(t); });
    a->SetFinishNotify(Word(b, 0) != 0);
    return a;
}

const std::vector<std::pair<uint32_t, uint32_t>>& UIAnimationNatives() {
    // Built on the first call and kept, so each native is registered once for this table and the
    // returned reference stays valid.
    static const Rows rows = Table({IsSame, nullptr, PlayAnimation, StopAnimation, PauseAnimation, ResumeAnimation,
                                    IsAnimationFinished, GetNotifyOnFinish, SetNotifyOnFinish});
    return rows;
}

const std::vector<std::pair<uint32_t, uint32_t>>& UISignalNatives() {
    static const Rows rows =
        Table({DestroySignal, IsSame, FireSignal, ClearTargets, AddBoolTarget, AddFloatTarget, AddIntTarget,
               AddVec3Target, AddColorTarget, RemoveBoolTarget, RemoveFloatTarget, RemoveIntTarget, RemoveVec3Target,
               RemoveColorTarget});
    return rows;
}

int32_t UISignal_TargetCount(const UISignal* signal) { return signal != nullptr ? signal->Count() : 0; }

// ---- Animation type ----

NtUIAnimationScriptType::NtUIAnimationScriptType(const NativeTypeRow& row)
    : NativeScriptType(row.package, row.name, sizeof(NtUIHandle), 4, row.startFlag != 0) {}

bool NtUIAnimationScriptType::Bind(ScriptType* type) {
    NativeScriptType::Bind(type);
    BindNativeRows(this, UIAnimationNatives());
    return true;
}

void NtUIAnimationScriptType::ConstructValue(void* address, const void* source) {
    // The memory is taken as raw: whatever it held is overwritten, not released. Without a source
    // the handle stays empty until the first native that needs an animation.
    NtUIHandle* h = HandleOf(address);
    *h = NtUIHandle{};
    h->external = 0;
    if (source != nullptr) h->object = Ref32<void>(UIAnimation_Build(source));
}

void NtUIAnimationScriptType::DestructValue(void* address) {
    NtUIHandle* h = HandleOf(address);
    // Deletes for the owner alone, without regard to copies, so a copy must not be used after its
    // owner is gone. The handle ends empty, which makes a second call harmless.
    if (!h->object.IsNull() && h->external == 0) delete static_cast<UIAnimation*>(h->object.Get());
    h->object = nullptr;
}

void NtUIAnimationScriptType::CopyValue(void* destination, const void* source) {
    NtUIHandle* to = HandleOf(destination);
    const auto* from = static_cast<const NtUIHandle*>(source);
    if (from == nullptr || to == from) return;
    // When both handles already refer to one object it must not be destroyed here, since the next
    // line stores that reference again. With A owned here and B in the source, A is deleted and
    // the result is {B, external 1}.
    if (to->object.Offset() != from->object.Offset()) DestructValue(to);
    to->object = from->object;
    to->external = 1;
}

void NtUIAnimationScriptType::StartMember(void* address, ScriptObject* owner, ScriptFunctionEntry*) {
    NtUIHandle* h = HandleOf(address);
    if (h->object.IsNull()) return;
    auto* a = static_cast<UIAnimation*>(h->object.Get());
    auto* screen = dynamic_cast<NsUIScreen*>(owner);
    // An owner set earlier is kept. An owner object that is not a screen, or a screen without a
    // root, leaves this null, but the paths below are bound against the owner all the same.
    if (a->owner == nullptr && screen != nullptr && screen->Root() != nullptr) a->owner = screen->Root();
    for (UIFloatTimeLine* t : a->FloatTimelines()) UITimeline_BindPaths(t, owner);
    // Covers texture timelines as well, because UIAnimation_Build puts them in the int list.
    for (UIIntTimeLine* t : a->IntTimelines()) UITimeline_BindPaths(t, owner);
    for (UIVec3TimeLine* t : a->Vector3Timelines()) UITimeline_BindPaths(t, owner);
    for (UIColorTimeLine* t : a->ColorTimelines()) UITimeline_BindPaths(t, owner);
}

// ---- Signal type ----

NtUISignalScriptType::NtUISignalScriptType(const NativeTypeRow& row)
    : NativeScriptType(row.package, row.name, sizeof(NtUIHandle), 4, row.startFlag != 0) {}

bool NtUISignalScriptType::Bind(ScriptType* type) {
    NativeScriptType::Bind(type);
    BindNativeRows(this, UISignalNatives());
    return true;
}

void NtUISignalScriptType::ConstructValue(void* address, const void*) {
    // The source is ignored. An empty handle with external = 0 is a complete signal value, as
    // Acquire supplies the object on first use.
    NtUIHandle* h = HandleOf(address);
    *h = NtUIHandle{};
    h->external = 0;
}

void NtUISignalScriptType::DestructValue(void* address) {
    NtUIHandle* h = HandleOf(address);
    if (!h->object.IsNull() && h->external == 0) delete static_cast<UISignal*>(h->object.Get());
    h->object = nullptr;
}

void NtUISignalScriptType::CopyValue(void* destination, const void* source) {
    NtUIHandle* to = HandleOf(destination);
    const auto* from = static_cast<const NtUIHandle*>(source);
    if (from == nullptr || to == from) return;
    // Same rule as for animations: release the old signal only if it is a different one, then
    // refer to the source's without owning it. Targets are shared, so adding through the copy
    // changes the owner's signal too.
    if (to->object.Offset() != from->object.Offset()) DestructValue(to);
    to->object = from->object;
    to->external = 1;
}

}  // namespace qel

namespace {

qel::NativeScriptType* MakeAnimation(const qel::NativeTypeRow& row) { return new qel::NtUIAnimationScriptType(row); }
qel::NativeScriptType* MakeSignal(const qel::NativeTypeRow& row) { return new qel::NtUISignalScriptType(row); }

}  // namespace

void UI_RegisterAnimationClasses() {
    qel::RegisterNativeClassFactory("NtUIAnimation", &MakeAnimation);
    qel::RegisterNativeClassFactory("NtUISignal", &MakeSignal);
}
