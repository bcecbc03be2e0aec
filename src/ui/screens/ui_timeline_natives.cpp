/*
 * Turns timeline and style records of compiled UI scripts into timeline objects, gives scripts
 * natives to drive them, and ties them to the widget properties they animate. ConstructValue sends
 * a record through BuildKind to Fill, which checks it, adds its keys and remembers where its
 * binding paths lie; StartMember later resolves those paths against the owning script object and
 * binds what they reach. Script calls get at the timeline through Self, which makes one when the
 * value is still empty. A value's external flag settles ownership: 0 means DestructValue deletes
 * the timeline, 1 means it is borrowed from the value it was copied from.
 */
#include "ui/screens/ui_timeline_natives.h"

#include <cstring>
#include <initializer_list>

#include "core/debug/debug_channels.h"
#include "core/memory/arena.h"
#include "core/util/routines.h"
#include "script/native_args.h"
#include "script/native_classes.h"
#include "script/script_object.h"
#include "script/script_type.h"
#include "script/script_values.h"
#include "ui/screens/script_screen.h"
#include "ui/screens/ui_menu_natives.h"
#include "ui/screens/ui_property_natives.h"
#include "ui/screens/ui_timeline_layout.h"
#include "ui/screens/ui_widget_natives.h"
#include "ui/widgets/ui_timeline.h"

namespace qel {

namespace {

using K = UITimelineKind;
using PK = UIPropertyValueKind;
using Rows = std::vector<std::pair<uint32_t, uint32_t>>;
namespace layout = timeline_layout;

// Only declared, so a kind without a specialisation below fails to compile when a native that uses
// its timeline is instantiated for it. The style kinds have none, as their table holds no such
// native.
template <K Kind>
struct Traits;
template <> struct Traits<K::Int> { using TL = UIIntTimeLine; static constexpr PK kProperty = PK::Int; };
// Texture shares the int timeline class but keeps its own property kind, so that property lookups
// ask for a texture property.
template <> struct Traits<K::Texture> { using TL = UIIntTimeLine; static constexpr PK kProperty = PK::Texture; };
template <> struct Traits<K::Float> { using TL = UIFloatTimeLine; static constexpr PK kProperty = PK::Float; };
template <> struct Traits<K::Vec2> { using TL = UIVec2TimeLine; static constexpr PK kProperty = PK::Vec2; };
template <> struct Traits<K::Vec3> { using TL = UIVec3TimeLine; static constexpr PK kProperty = PK::Vec3; };
template <> struct Traits<K::Colour> { using TL = UIColorTimeLine; static constexpr PK kProperty = PK::Colour; };
template <K Kind>
using TL = typename Traits<Kind>::TL;

// The timeline kind whose class a kind's values hold.
K ClassOf(K kind) {
    // Decides which static_cast is right for a handle's untyped pointer, so it has to agree with
    // the class BuildKind makes for each kind. TexStyle, for instance, is built as UIIntTimeLine
    // and maps to Int here.
    switch (kind) {
        case K::Texture: case K::TexStyle: return K::Int;
        case K::ColourStyle: return K::Colour;
        case K::Vec2Style: return K::Vec2;
        case K::Vec3Style: return K::Vec3;
        default: return kind;
    }
}
// Relies on the enum order: the style kinds must stand from ColourStyle on, after every timeline
// kind. A timeline kind added behind them would be taken for a style and never have its paths
// bound.
bool IsStyle(K kind) { return kind >= K::ColourStyle; }

// Int and texture properties share their class.
bool SameClass(PK a, PK b) {
    // Folds Texture into Int before comparing, so an int timeline may drive a texture property and
    // the other way round, while Float against Int still fails.
    auto cls = [](PK k) { return k == PK::Texture ? PK::Int : k; };
    return cls(a) == cls(b);
}

// Property classes per timeline class.
template <class T> struct PropertyOf;
// Keyed by timeline class, not by kind, so this entry serves texture timelines too; its kKind is
// therefore compared through SameClass and not directly.
template <> struct PropertyOf<UIIntTimeLine> { using P = UIPropertyInt; static constexpr PK kKind = PK::Int; };
template <> struct PropertyOf<UIFloatTimeLine> { using P = UIPropertyFloat; static constexpr PK kKind = PK::Float; };
template <> struct PropertyOf<UIVec2TimeLine> { using P = UIPropertyVec2; static constexpr PK kKind = PK::Vec2; };
template <> struct PropertyOf<UIVec3TimeLine> { using P = UIPropertyVec3; static constexpr PK kKind = PK::Vec3; };
template <> struct PropertyOf<UIColorTimeLine> { using P = UIPropertyColor; static constexpr PK kKind = PK::Colour; };

void ReportOnce(const char* what) {
    // One flag for all callers: after a bad "timeline" record, a bad "timeline style" record is no
    // longer reported here either.
    static bool s_reported = false;
    if (s_reported) return;
    s_reported = true;
    QEL_DPRINTF(g_dcUILog, "A %s record runs past its script image: it builds an empty timeline\n", what);
}

// Copies the bytes, so the word need not be aligned. The offset is signed to take Record fields as
// they are, but a -1 field must be ruled out by the caller, or the read starts before the record.
uint32_t Word(const uint8_t* b, int32_t at) {
    uint32_t w = 0;
    std::memcpy(&w, b + at, 4);
    return w;
}
float Real(const uint8_t* b, uint32_t at) {
    float f = 0.0f;
    std::memcpy(&f, b + at, 4);
    return f;
}

// ---- Building from records ----

constexpr uint32_t kMostKeys = 1u << 20;

// A key stores its time first and its value from byte 4 on, whereas AddKey takes the value first
// and the time second; the overloads swap them. A Vector3 key has time at 0, x at 4, y at 8 and z
// at 12.
void ReadKey(UIIntTimeLine* t, const uint8_t* k) { t->AddKey(static_cast<int32_t>(Word(k, 4)), Real(k, 0)); }
void ReadKey(UIFloatTimeLine* t, const uint8_t* k) { t->AddKey(Real(k, 4), Real(k, 0)); }
void ReadKey(UIVec2TimeLine* t, const uint8_t* k) {
    UIVector2 v;
    v.x = Real(k, 4);
    v.y = Real(k, 8);
    t->AddKey(v, Real(k, 0));
}
void ReadKey(UIVec3TimeLine* t, const uint8_t* k) {
    t->AddKey(Vector3(Real(k, 4), Real(k, 8), Real(k, 12), 0.0f), Real(k, 0));
}
void ReadKey(UIColorTimeLine* t, const uint8_t* k) {
    Vector4 c;
    // The record packs a colour into one word, unlike the script's AddKey, which takes four
    // separate floats; hence a colour key is as small as a float key.
    ColorFromARGB(c, Word(k, 4));
    t->AddKey(c, Real(k, 0));
}
// The stride between keys, which must match what ReadKey reads for the class. Int, float and
// colour keys use this default of 8 bytes.
template <class T> constexpr uint32_t KeyBytes() { return layout::kScalarKeyBytes; }
template <> constexpr uint32_t KeyBytes<UIVec2TimeLine>() { return layout::kVector2KeyBytes; }
template <> constexpr uint32_t KeyBytes<UIVec3TimeLine>() { return layout::kVector3KeyBytes; }

// Fills a fresh timeline from a record; false (the timeline left as it was
// made) when the record or what it points at leaves its script image.
template <class T>
bool Fill(T* t, const void* record, const layout::Record& r, const char* what) {
    // No record is not a failure: the timeline simply stays as its constructor left it.
    if (record == nullptr) return true;
    if (!UIRecordFits(record, r.bytes, what)) return false;
    const auto* b = static_cast<const uint8_t*>(record);
    // Whether the record itself lies in a live script image. Only then are the keys and paths it
    // points at held against the image bounds as well.
    const bool checked = ScriptType::LiveImageHolds(record, 1);
    const uint32_t keyCount = Word(b, r.keyCount);
    // Vector styles carry their keys right behind the fixed part, the other layouts point to them.
    // A Vector2 style with three keys has them at bytes 12, 24 and 36 and ends at 48.
    const uint8_t* keys = r.inlineKeys >= 0 ? b + r.inlineKeys : static_cast<const uint8_t*>(UIRecordPointer(Word(b, r.keys)));
    // The count limit is tested first and also keeps the size product in range: at most 2^20 keys
    // of 16 bytes make 2^24 bytes, well within 32 bits. With no keys the pointer is not looked at,
    // so it may be anything.
    if (keyCount > kMostKeys || (keyCount != 0 && keys == nullptr) ||
        (checked && keyCount != 0 && !ScriptType::LiveImageHolds(keys, keyCount * KeyBytes<T>()))) {
        ReportOnce(what);
        return false;
    }
    uint32_t pathCount = 0;
    const void* paths = nullptr;
    // Style layouts have -1 here and so never get binding paths. Otherwise the pointer sits in the
    // word after the count: a float timeline has the count at 8 and the pointer at 12.
    if (r.pathCount >= 0) {
        pathCount = Word(b, r.pathCount);
        paths = UIRecordPointer(Word(b, r.pathCount + 4));
        // The paths themselves are read, checked, when they are bound.
        if (pathCount != 0 && (paths == nullptr || (checked && !ScriptType::LiveImageHolds(paths, 1)))) {
            ReportOnce(what);
            return false;
        }
    }
    // Writing starts here, after the last check that can fail, which is what keeps a rejected
    // record from leaving a half-filled timeline. A layout without a mode field, as for textures,
    // gets stepping.
    t->mode = r.mode >= 0 ? static_cast<int32_t>(Word(b, r.mode)) : kTimelineStep;
    // Loop and hold are read without a test for -1 because every layout has both fields; a new
    // layout without one of them would need that test.
    t->loop = b[r.loop] != 0 ? 1 : 0;
    t->additive = r.additive >= 0 && b[r.additive] != 0 ? 1 : 0;
    t->ClearKeys();
    t->bindingPathCount = pathCount;
    // Keeps a pointer to the record's path list, not a copy of the paths, so that data must still
    // be in place when BindPaths reads it.
    t->bindingPaths = pathCount != 0 ? paths : nullptr;
    t->SetHoldAtEnd(b[r.hold] != 0);
    for (uint32_t i = 0; i < keyCount; ++i) ReadKey(t, keys + i * KeyBytes<T>());
    return true;
}

template <class T>
T* Build(const void* record, const layout::Record& r, const char* what) {
    auto* t = new T();
    // The result is dropped on purpose of the contract: a bad record still yields a usable,
    // unfilled timeline, so callers need no null check.
    Fill(t, record, r, what);
    return t;
}

void* BuildKind(K kind, const void* record) {
    switch (kind) {
        case K::Int: return Build<UIIntTimeLine>(record, layout::kIntTimeline, "timeline");
        case K::Float: return Build<UIFloatTimeLine>(record, layout::kFloatTimeline, "timeline");
        // Vector2, Vector3 and colour timelines share the float layout; only the key size differs,
        // and that follows from the class. A Vector2 timeline thus steps through its keys by 12
        // bytes instead of 8.
        case K::Vec2: return Build<UIVec2TimeLine>(record, layout::kFloatTimeline, "timeline");
        case K::Vec3: return Build<UIVec3TimeLine>(record, layout::kFloatTimeline, "timeline");
        case K::Colour: return Build<UIColorTimeLine>(record, layout::kFloatTimeline, "timeline");
        case K::Texture: return Build<UIIntTimeLine>(record, layout::kTextureTimeline, "timeline");
        // A style never runs by itself: out of its update list.
        case K::ColourStyle: {
            auto* t = Build<UIColorTimeLine>(record, layout::kColourStyle, "timeline style");
            t->Delist();
            return t;
        }
        case K::Vec2Style: {
            auto* t = Build<UIVec2TimeLine>(record, layout::kVectorStyle, "timeline style");
            t->Delist();
            return t;
        }
        case K::Vec3Style: {
            auto* t = Build<UIVec3TimeLine>(record, layout::kVectorStyle, "timeline style");
            t->Delist();
            return t;
        }
        case K::TexStyle: {
            auto* t = Build<UIIntTimeLine>(record, layout::kTextureStyle, "timeline style");
            t->Delist();
            return t;
        }
    }
    return nullptr;
}

void DestroyKind(K kind, void* object) {
    // The pointer is untyped, so it must be cast back to the class it was built as before delete
    // can run the right destructor. ClassOf does that for styles and textures too.
    switch (ClassOf(kind)) {
        case K::Int: delete static_cast<UIIntTimeLine*>(object); return;
        case K::Float: delete static_cast<UIFloatTimeLine*>(object); return;
        case K::Vec2: delete static_cast<UIVec2TimeLine*>(object); return;
        case K::Vec3: delete static_cast<UIVec3TimeLine*>(object); return;
        case K::Colour: delete static_cast<UIColorTimeLine*>(object); return;
        default: return;
    }
}

// ---- Binding paths ----

template <class T>
void BindPathList(T* t, ScriptObject* owner, uint32_t count, const void* first) {
    using P = typename PropertyOf<T>::P;
    if (t == nullptr || owner == nullptr || count == 0 || first == nullptr) return;
    // Reads the whole list first and binds nothing if any of it is refused, so a bad list never
    // leaves the timeline bound to only some of its paths.
    std::vector<UIMemberPath> paths;
    // The paths are checked against the image they lie in.
    if (!UIReadMemberPaths(first, static_cast<const uint8_t*>(first), count, layout::kPathHeaderBytes, &paths)) return;
    for (const UIMemberPath& path : paths) {
        if (path.symbols.empty()) continue;
        P* property = nullptr;
        // The callback keeps the property of the last matching value the visit reports. Values of
        // another native type or property class are passed over, which is what makes the
        // static_cast to P valid; a path that reaches no match binds nothing.
        UIWidgetNatives_VisitPath(owner, static_cast<uint32_t>(path.symbols.size()), path.symbols.data(),
                                  [&](NativeScriptType* native, uint8_t* at, bool inObjectData) {
                                      auto* type = dynamic_cast<NtUIPropertyScriptType*>(native);
                                      if (type == nullptr || !SameClass(type->Kind(), PropertyOf<T>::kKind)) return;
                                      auto* h = reinterpret_cast<NtUIHandle*>(at);
                                      // A member's own value makes its property; a
                                      // getter's passing answer cannot own one.
                                      void* p = inObjectData ? UIProperty_Acquire(h, type->Kind())
                                                             : UIProperty_Get(h, type->Kind());
                                      property = static_cast<P*>(p);
                                  });
        if (property != nullptr) t->BindProperty(property);
    }
}

template <class T>
void BindPaths(T* t, ScriptObject* owner) {
    if (t != nullptr) BindPathList(t, owner, t->bindingPathCount, t->bindingPaths);
}

// ---- Natives ----

NtUIHandle* HandleOf(void* p) { return static_cast<NtUIHandle*>(p); }
NtUIHandle* ArgHandle(int32_t argc, const uint32_t* args, int32_t i) { return ArgRef<NtUIHandle>(argc, args, i); }

// The timeline of the value, made (owned; steps) when it holds none.
template <K Kind>
TL<Kind>* Self(ScriptObject* self) {
    NtUIHandle* h = reinterpret_cast<NtUIHandle*>(self);
    // Since natives come through here, even a query such as IsLooping gives an empty value a
    // timeline. IsSame and IsNull avoid it, as they must be able to see that the value is empty.
    if (h == nullptr) return nullptr;
    if (h->object.IsNull()) {
        h->object = Ref32<void>(new TL<Kind>());
        // Has to be set back to 0: a value copied from an empty one is empty with external 1, and
        // without this its new timeline would never be deleted by DestructValue.
        h->external = 0;
        h->pad[0] = static_cast<uint8_t>(Kind);
    }
    return static_cast<TL<Kind>*>(h->object.Get());
}

template <K Kind>
void IsSame(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const NtUIHandle* other = ArgHandle(argc, args, 0);
    const auto* mine = reinterpret_cast<const NtUIHandle*>(self);
    if (other == nullptr || mine == nullptr) return;
    // Compares identity, not content: a value and its copy share one object and are the same, two
    // timelines with equal keys are not. Two empty values also answer false.
    ResultB(result, !mine->object.IsNull() && mine->object.Offset() == other->object.Offset());
}

void IsNull(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    const auto* mine = reinterpret_cast<const NtUIHandle*>(self);
    if (mine != nullptr) ResultB(result, mine->object.IsNull());
}

template <K Kind>
void Register(ScriptObject* self, int32_t, const uint32_t*, Ref32<void>) {
    if (TL<Kind>* t = Self<Kind>(self)) t->Enlist();
}

template <K Kind>
void ClearKeys(ScriptObject* self, int32_t, const uint32_t*, Ref32<void>) {
    if (TL<Kind>* t = Self<Kind>(self)) t->ClearKeys();
}

// AddKey(value..., time): the value's words, then the time.
template <K Kind>
void AddKey(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    TL<Kind>* t = Self<Kind>(self);
    if (t == nullptr) return;
    if constexpr (Kind == K::Int || Kind == K::Texture) {
        // The argument count needed is the value's words plus the time: 2 here, 3 for Vector2, 4
        // for Vector3 and 5 for colour. A shorter call adds no key, though Self has by then made
        // the timeline.
        if (argc >= 2) t->AddKey(ArgI(argc, args, 0), ArgF(argc, args, 1));
    } else if constexpr (Kind == K::Float) {
        if (argc >= 2) t->AddKey(ArgF(argc, args, 0), ArgF(argc, args, 1));
    } else if constexpr (Kind == K::Vec2) {
        UIVector2 v;
        v.x = ArgF(argc, args, 0);
        v.y = ArgF(argc, args, 1);
        if (argc >= 3) t->AddKey(v, ArgF(argc, args, 2));
    } else if constexpr (Kind == K::Vec3) {
        if (argc >= 4) t->AddKey(Vector3(ArgF(argc, args, 0), ArgF(argc, args, 1), ArgF(argc, args, 2), 0.0f), ArgF(argc, args, 3));
    } else {
        if (argc >= 5)
            t->AddKey(Vector4(ArgF(argc, args, 0), ArgF(argc, args, 1), ArgF(argc, args, 2), ArgF(argc, args, 3)),
                      ArgF(argc, args, 4));
    }
}

template <K Kind>
void SetMode(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    TL<Kind>* t = Self<Kind>(self);
    if (t != nullptr && argc >= 1) t->mode = ArgI(argc, args, 0);
}
template <K Kind>
void SetLoop(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    TL<Kind>* t = Self<Kind>(self);
    if (t != nullptr && argc >= 1) t->loop = ArgB(argc, args, 0) ? 1 : 0;
}
template <K Kind>
void IsLooping(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    if (TL<Kind>* t = Self<Kind>(self)) ResultB(result, t->loop != 0);
}
template <K Kind>
void SetAdditive(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    TL<Kind>* t = Self<Kind>(self);
    if (t != nullptr && argc >= 1) t->additive = ArgB(argc, args, 0) ? 1 : 0;
}
template <K Kind>
void IsAdditive(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    if (TL<Kind>* t = Self<Kind>(self)) ResultB(result, t->additive != 0);
}
template <K Kind>
void SetHoldAtEnd(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    TL<Kind>* t = Self<Kind>(self);
    if (t != nullptr && argc >= 1) t->SetHoldAtEnd(ArgB(argc, args, 0));
}
template <K Kind>
void IsHoldAtEnd(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    if (TL<Kind>* t = Self<Kind>(self)) ResultB(result, t->endFlag != 0);
}

// The property of a property argument of the timeline's type, never made
// here: a value that holds none has nothing to bind.
template <K Kind>
typename PropertyOf<TL<Kind>>::P* ArgProperty(int32_t argc, const uint32_t* args) {
    return static_cast<typename PropertyOf<TL<Kind>>::P*>(UIProperty_Get(ArgHandle(argc, args, 0), Traits<Kind>::kProperty));
}
template <K Kind>
void BindProperty(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    TL<Kind>* t = Self<Kind>(self);
    // Self has already run, so a call whose argument holds no property still leaves the value with
    // a timeline, only without a binding.
    if (auto* p = ArgProperty<Kind>(argc, args); t != nullptr && p != nullptr) t->BindProperty(p);
}
template <K Kind>
void UnbindProperty(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    TL<Kind>* t = Self<Kind>(self);
    if (auto* p = ArgProperty<Kind>(argc, args); t != nullptr && p != nullptr) t->UnbindProperty(p);
}
template <K Kind>
void UnbindAll(ScriptObject* self, int32_t, const uint32_t*, Ref32<void>) {
    if (TL<Kind>* t = Self<Kind>(self)) t->UnbindAll();
}
template <K Kind>
void StartTimeline(ScriptObject* self, int32_t, const uint32_t*, Ref32<void>) {
    if (TL<Kind>* t = Self<Kind>(self)) t->Start();
}
template <K Kind>
void StopTimeline(ScriptObject* self, int32_t, const uint32_t*, Ref32<void>) {
    // Stopping is the timeline's Reset, while pausing and resuming both go through SetPaused.
    if (TL<Kind>* t = Self<Kind>(self)) t->Reset();
}
template <K Kind>
void PauseTimeline(ScriptObject* self, int32_t, const uint32_t*, Ref32<void>) {
    if (TL<Kind>* t = Self<Kind>(self)) t->SetPaused(true);
}
template <K Kind>
void ResumeTimeline(ScriptObject* self, int32_t, const uint32_t*, Ref32<void>) {
    if (TL<Kind>* t = Self<Kind>(self)) t->SetPaused(false);
}
template <K Kind>
void IsFinished(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    if (TL<Kind>* t = Self<Kind>(self)) ResultB(result, t->IsFinished());
}

// A function's place in the list is its row number, so the order is part of the binding to the
// script class. In the additive table IsNull is row 1, AddKey 4 and IsFinished 19; inserting a
// function shifts every row behind it. IsNull takes its index from UITimeline_IsNullNative so that
// all tables share one registration.
Rows Table(std::initializer_list<ImmediateNative> functions) {
    Rows rows;
    uint32_t row = 0;
    for (ImmediateNative f : functions)
        rows.emplace_back(row++, f == &IsNull ? UITimeline_IsNullNative() : RegisterNativeFunction(f));
    return rows;
}

template <K Kind>
Rows AdditiveTable() {
    return Table({IsSame<Kind>, IsNull, Register<Kind>, ClearKeys<Kind>, AddKey<Kind>, SetMode<Kind>, SetLoop<Kind>,
                  IsLooping<Kind>, SetAdditive<Kind>, IsAdditive<Kind>, SetHoldAtEnd<Kind>, IsHoldAtEnd<Kind>,
                  BindProperty<Kind>, UnbindProperty<Kind>, UnbindAll<Kind>, StartTimeline<Kind>, StopTimeline<Kind>, PauseTimeline<Kind>,
                  ResumeTimeline<Kind>, IsFinished<Kind>});
}

// Works for every style kind although instantiated with one, because IsSame compares only handle
// offsets and never touches the timeline class.
template <K Kind>
Rows StyleTable() {
    return Table({IsSame<Kind>, IsNull});
}

}  // namespace

// Record pointers are arena offsets; one at or past the arena's size gives null, which readers
// such as Fill treat as a bad record.
void* UIRecordPointer(uint32_t word) { return word < ArenaSize() ? ArenaPointer(word) : nullptr; }

uint32_t UITimeline_IsNullNative() {
    static const uint32_t index = RegisterNativeFunction(&IsNull);
    return index;
}

const std::vector<std::pair<uint32_t, uint32_t>>& UITimelineNatives(UITimelineKind kind) {
    // The first call builds all the tables, whatever kind it asks for; later calls only choose
    // among them, and the returned reference stays valid.
    static const Rows kInt = AdditiveTable<K::Int>();
    static const Rows kFloat = AdditiveTable<K::Float>();
    static const Rows kVec2 = AdditiveTable<K::Vec2>();
    static const Rows kVec3 = AdditiveTable<K::Vec3>();
    // Without the two additive natives the rows after IsLooping move up: SetHoldAtEnd is row 8
    // here, against 10 in the additive table.
    static const Rows kColour =
        Table({IsSame<K::Colour>, IsNull, Register<K::Colour>, ClearKeys<K::Colour>, AddKey<K::Colour>,
               SetMode<K::Colour>, SetLoop<K::Colour>, IsLooping<K::Colour>, SetHoldAtEnd<K::Colour>,
               IsHoldAtEnd<K::Colour>, BindProperty<K::Colour>, UnbindProperty<K::Colour>, UnbindAll<K::Colour>,
               StartTimeline<K::Colour>, StopTimeline<K::Colour>, PauseTimeline<K::Colour>, ResumeTimeline<K::Colour>, IsFinished<K::Colour>});
    // No SetMode: a texture timeline always steps.
    static const Rows kTexture =
        Table({IsSame<K::Texture>, IsNull, Register<K::Texture>, ClearKeys<K::Texture>, AddKey<K::Texture>,
               SetLoop<K::Texture>, IsLooping<K::Texture>, SetHoldAtEnd<K::Texture>, IsHoldAtEnd<K::Texture>,
               BindProperty<K::Texture>, UnbindProperty<K::Texture>, UnbindAll<K::Texture>, StartTimeline<K::Texture>,
               StopTimeline<K::Texture>, PauseTimeline<K::Texture>, ResumeTimeline<K::Texture>, IsFinished<K::Texture>});
    static const Rows kStyle = StyleTable<K::Int>();
    switch (kind) {
        case K::Int: return kInt;
        case K::Float: return kFloat;
        case K::Vec2: return kVec2;
        case K::Vec3: return kVec3;
        case K::Colour: return kColour;
        case K::Texture: return kTexture;
        default: return kStyle;
    }
}

// Each of these builders returns a new timeline that no handle owns, so deleting it falls to the
// caller. A null or rejected record still gives an object, unfilled.
UIIntTimeLine* UITimeline_BuildInt(const void* record) {
    return static_cast<UIIntTimeLine*>(BuildKind(K::Int, record));
}
UIIntTimeLine* UITimeline_BuildTexture(const void* record) {
    return static_cast<UIIntTimeLine*>(BuildKind(K::Texture, record));
}
UIFloatTimeLine* UITimeline_BuildFloat(const void* record) {
    return static_cast<UIFloatTimeLine*>(BuildKind(K::Float, record));
}
UIVec3TimeLine* UITimeline_BuildVector3(const void* record) {
    return static_cast<UIVec3TimeLine*>(BuildKind(K::Vec3, record));
}
UIColorTimeLine* UITimeline_BuildColor(const void* record) {
    return static_cast<UIColorTimeLine*>(BuildKind(K::Colour, record));
}

void UITimeline_BindPaths(UIIntTimeLine* t, ScriptObject* owner) { BindPaths(t, owner); }
void UITimeline_BindPaths(UIFloatTimeLine* t, ScriptObject* owner) { BindPaths(t, owner); }
void UITimeline_BindPaths(UIVec2TimeLine* t, ScriptObject* owner) { BindPaths(t, owner); }
void UITimeline_BindPaths(UIVec3TimeLine* t, ScriptObject* owner) { BindPaths(t, owner); }
void UITimeline_BindPaths(UIColorTimeLine* t, ScriptObject* owner) { BindPaths(t, owner); }
// Unlike UITimeline_BindPaths, these take the path list from the caller and leave the one stored
// in the timeline alone, as a widget's animation entry needs, which names a timeline and brings
// its own paths.
void UITimeline_BindPathList(UIIntTimeLine* t, ScriptObject* owner, uint32_t count, const void* paths) {
    BindPathList(t, owner, count, paths);
}
void UITimeline_BindPathList(UIFloatTimeLine* t, ScriptObject* owner, uint32_t count, const void* paths) {
    BindPathList(t, owner, count, paths);
}
void UITimeline_BindPathList(UIVec3TimeLine* t, ScriptObject* owner, uint32_t count, const void* paths) {
    BindPathList(t, owner, count, paths);
}
void UITimeline_BindPathList(UIColorTimeLine* t, ScriptObject* owner, uint32_t count, const void* paths) {
    BindPathList(t, owner, count, paths);
}

// Finds a timeline but never makes one: null comes back when the path reaches no timeline of the
// class, and also when the value it reaches is still empty. Styles are refused, and int and
// texture count as the same class. The pointer stays owned by the value it came from.
void* UITimeline_ResolveMember(ScriptObject* owner, uint32_t count, const uint16_t* symbols, UITimelineKind kind) {
    void* found = nullptr;
    UIWidgetNatives_VisitPath(owner, count, symbols, [&](NativeScriptType* native, uint8_t* at, bool) {
        auto* type = dynamic_cast<NtUITimelineScriptType*>(native);
        if (type == nullptr || IsStyle(type->Kind()) || ClassOf(type->Kind()) != ClassOf(kind)) return;
        const NtUIHandle* h = reinterpret_cast<const NtUIHandle*>(at);
        found = h->object.Get();
    });
    return found;
}

NtUITimelineScriptType::NtUITimelineScriptType(const NativeTypeRow& row, UITimelineKind kind)
    : NativeScriptType(row.package, row.name, sizeof(NtUIHandle), 4, row.startFlag != 0), m_kind(kind) {}

bool NtUITimelineScriptType::Bind(ScriptType* type) {
    NativeScriptType::Bind(type);
    BindNativeRows(this, UITimelineNatives(m_kind));
    return true;
}

// Treats the address as raw memory and overwrites the handle without deleting anything, so it must
// not be used on a value that already owns a timeline. With no source the value stays empty until
// Self or, for a style, StartMember fills it.
void NtUITimelineScriptType::ConstructValue(void* address, const void* source) {
    NtUIHandle* h = HandleOf(address);
    *h = NtUIHandle{};
    h->external = 0;
    h->pad[0] = static_cast<uint8_t>(m_kind);
    if (source != nullptr) h->object = Ref32<void>(BuildKind(m_kind, source));
}

void NtUITimelineScriptType::DestructValue(void* address) {
    NtUIHandle* h = HandleOf(address);
    // Only an owned timeline is deleted; a borrowed one is just let go. Clearing the handle
    // afterwards makes a second call harmless.
    if (!h->object.IsNull() && h->external == 0) DestroyKind(m_kind, h->object.Get());
    h->object = nullptr;
}

void NtUITimelineScriptType::CopyValue(void* destination, const void* source) {
    NtUIHandle* to = HandleOf(destination);
    const auto* from = static_cast<const NtUIHandle*>(source);
    // Copying a value onto itself must stop here, or the owner would be marked as a borrower below
    // and its timeline never deleted.
    if (from == nullptr || to == from) return;
    // A timeline the destination owned would be lost otherwise.
    if (to->object.Offset() != from->object.Offset()) DestructValue(to);
    // Both values now point at one timeline, so keys added through either show in both. Ownership
    // stays with the source side, which must therefore outlive the use of the copy.
    to->object = from->object;
    to->pad[0] = static_cast<uint8_t>(m_kind);
    to->external = 1;
}

namespace {

template <class T>
void StartTimelineMember(T* t, ScriptObject* owner, bool style) {
    auto* screen = dynamic_cast<NsUIScreen*>(owner);
    // Fills in the owner only where none is set yet, and only when the script object is a screen
    // that already has its root; other owners leave it as it is.
    if (t->owner == nullptr && screen != nullptr && screen->Root() != nullptr) t->owner = screen->Root();
    if (!style) BindPaths(t, owner);
}

}  // namespace

void NtUITimelineScriptType::StartMember(void* address, ScriptObject* owner, ScriptFunctionEntry*) {
    NtUIHandle* h = HandleOf(address);
    const bool style = IsStyle(m_kind);
    if (h->object.IsNull()) {
        // An empty timeline has no paths to bind and can wait for Self. An empty style has to be
        // made now, since its natives, IsSame and IsNull, never make one; BuildKind is used so
        // that it is also taken out of the update list.
        if (!style) return;
        h->object = Ref32<void>(BuildKind(m_kind, nullptr));
        h->external = 0;
        h->pad[0] = static_cast<uint8_t>(m_kind);
    }
    void* object = h->object.Get();
    switch (ClassOf(m_kind)) {
        case K::Int: StartTimelineMember(static_cast<UIIntTimeLine*>(object), owner, style); break;
        case K::Float: StartTimelineMember(static_cast<UIFloatTimeLine*>(object), owner, style); break;
        case K::Vec2: StartTimelineMember(static_cast<UIVec2TimeLine*>(object), owner, style); break;
        case K::Vec3: StartTimelineMember(static_cast<UIVec3TimeLine*>(object), owner, style); break;
        case K::Colour: StartTimelineMember(static_cast<UIColorTimeLine*>(object), owner, style); break;
        default: break;
    }
}

}  // namespace qel

namespace {

using qel::UITimelineKind;

// Serves both registration and lookup, so a new class needs a single row here. The name must match
// the className of the native type row exactly, case included.
const struct {
    const char* className;
    UITimelineKind kind;
} kTimelineTypes[] = {
    {"NtUIIntTimeline", UITimelineKind::Int},         {"NtUIFloatTimeline", UITimelineKind::Float},
    {"NtUIVec2Timeline", UITimelineKind::Vec2},       {"NtUIVec3Timeline", UITimelineKind::Vec3},
    {"NtUIColorTimeline", UITimelineKind::Colour},    {"NtUITextureTimeline", UITimelineKind::Texture},
    {"NtUIColorTLStyle", UITimelineKind::ColourStyle}, {"NtUIVec2TLStyle", UITimelineKind::Vec2Style},
    {"NtUIVec3TLStyle", UITimelineKind::Vec3Style},   {"NtUITexTLStyle", UITimelineKind::TexStyle},
};

// One factory serves all the classes and finds the kind again by name; a name not in the table
// gives null.
qel::NativeScriptType* MakeTimelineType(const qel::NativeTypeRow& row) {
    for (const auto& t : kTimelineTypes)
        if (std::strcmp(t.className, row.className) == 0) return new qel::NtUITimelineScriptType(row, t.kind);
    return nullptr;
}

}  // namespace

void UI_RegisterTimelineClasses() {
    for (const auto& t : kTimelineTypes) qel::RegisterNativeClassFactory(t.className, &MakeTimelineType);
}
