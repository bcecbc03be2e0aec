/*
 * Gives scripts their UI property values: a handle in script memory points at an engine property
 * object, carries a tag naming its kind, and has an external flag saying whether the object
 * belongs to someone else. Nearly all access goes through Acquire, which makes the property on
 * first use, or Existing, which does not; both check the tag before casting the untyped pointer.
 * The native templates are instantiated per kind and listed in tables whose order is the script's
 * row order. NtUIPropertyScriptType builds handles from compiled records, ties a screen's members
 * to its root widget, and copies and destroys them. The factory at the end makes one such type per
 * class name.
 */
#include "ui/screens/ui_property_natives.h"

#include <cstddef>
#include <cstring>
#include <initializer_list>

#include "core/debug/debug_channels.h"
#include "core/memory/arena.h"
#include "script/native_args.h"
#include "script/native_classes.h"
#include "script/script_data.h"
#include "script/script_object.h"
#include "script/script_type.h"
#include "script/script_values.h"
#include "ui/screens/reserved_members.h"
#include "ui/widgets/ui_property.h"
#include "ui/widgets/widget_base.h"

namespace qel {

namespace {

using K = UIPropertyValueKind;

// Left undefined on purpose of the language: a kind without a specialisation below fails to
// compile instead of getting a wrong class.
template <K Kind>
struct PropertyOf;
template <> struct PropertyOf<K::Bool> { using Type = UIPropertyBool; };
template <> struct PropertyOf<K::Int> { using Type = UIPropertyInt; };
template <> struct PropertyOf<K::Float> { using Type = UIPropertyFloat; };
template <> struct PropertyOf<K::Vec2> { using Type = UIPropertyVec2; };
template <> struct PropertyOf<K::Vec3> { using Type = UIPropertyVec3; };
template <> struct PropertyOf<K::Colour> { using Type = UIPropertyColor; };
template <> struct PropertyOf<K::String> { using Type = UIPropertyString; };
template <> struct PropertyOf<K::LocalStr> { using Type = UIPropertyLocalStr; };
// A texture property is an integer property under another tag, so the natives read and write it as
// a plain int and it can be bound to an Int property.
template <> struct PropertyOf<K::Texture> { using Type = UIPropertyInt; };
template <K Kind>
using Prop = typename PropertyOf<Kind>::Type;

NtUIHandle* HandleOf(void* p) { return static_cast<NtUIHandle*>(p); }

// Whether a handle's tag names a property of the kind's class: untagged
// handles (0) are taken as the script's type; int and texture properties
// share their class.
bool TagFits(uint8_t tag, K kind) {
    // Folds Texture onto Int before comparing: a Texture tag fits an Int native and the reverse,
    // while a Float tag fits neither.
    auto cls = [](uint8_t t) { return t == static_cast<uint8_t>(K::Texture) ? static_cast<uint8_t>(K::Int) : t; };
    return tag == 0 || cls(tag) == cls(static_cast<uint8_t>(kind));
}

// Looks without creating: null for a null handle, an empty one, or one whose tag belongs to
// another class. Use it where merely asking must not allocate a property.
template <K Kind>
Prop<Kind>* Existing(const NtUIHandle* h) {
    if (h == nullptr || h->object.IsNull()) return nullptr;
    // A handle the screens made (tag 0) is taken as the script's type.
    if (!TagFits(h->pad[0], Kind)) return nullptr;
    // The stored pointer is untyped, so this cast is right only because the tag was checked above.
    return static_cast<Prop<Kind>*>(h->object.Get());
}

// Gives the handle's property, making it if the handle is empty. A null result means a null handle
// or one that already holds another class, so callers test for it unless they have just reset the
// handle themselves.
template <K Kind>
Prop<Kind>* Acquire(NtUIHandle* h) {
    if (h == nullptr) return nullptr;
    // An empty handle takes the requested kind whatever its old tag was. Clearing external makes
    // this handle the owner, even if it was last used as a copy, so Destroy will delete the new
    // property.
    if (h->object.IsNull()) {
        h->object = Ref32<void>(new Prop<Kind>());
        h->external = 0;
        h->pad[0] = static_cast<uint8_t>(Kind);
    }
    return Existing<Kind>(h);
}

// Deletes the property only when the handle owns it; a handle marked external just lets go of the
// pointer. The tag and the external flag keep their values, and only the null object marks the
// handle as empty.
template <K Kind>
void Destroy(NtUIHandle* h) {
    if (h->external == 0) delete Existing<Kind>(h);
    h->object = nullptr;
}

// Picks the class from the tag, because deleting through the untyped pointer would not run the
// right destructor.
void DestroyAny(NtUIHandle* h) {
    if (h == nullptr || h->object.IsNull()) return;
    switch (static_cast<K>(h->pad[0])) {
        case K::Bool: return Destroy<K::Bool>(h);
        case K::Int: return Destroy<K::Int>(h);
        case K::Float: return Destroy<K::Float>(h);
        case K::Vec2: return Destroy<K::Vec2>(h);
        case K::Vec3: return Destroy<K::Vec3>(h);
        case K::Colour: return Destroy<K::Colour>(h);
        case K::String: return Destroy<K::String>(h);
        case K::LocalStr: return Destroy<K::LocalStr>(h);
        case K::Texture: return Destroy<K::Texture>(h);
    }
    // Reached for a tag that names no kind, such as 0: the pointer is dropped and nothing is
    // deleted. DestructValue therefore fills in a zero tag before calling.
    h->object = nullptr;
}

// The value native's self is the handle itself.
template <K Kind>
Prop<Kind>* Self(ScriptObject* self) {
    // The pointer is declared as a ScriptObject but addresses an NtUIHandle, so no ScriptObject
    // method may be called on it. Since this acquires, even a getter called on an empty handle
    // creates the property.
    return Acquire<Kind>(reinterpret_cast<NtUIHandle*>(self));
}

NtUIHandle* ArgHandle(int32_t argc, const uint32_t* args, int32_t i) { return ArgRef<NtUIHandle>(argc, args, i); }

// ---- Shared natives ----

template <K Kind>
void IsSame(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result) {
    // Compares identity, not value: two handles are the same when they point at one property, as a
    // copy and its source do after CopyValue. Two properties that both hold 5 are different.
    const NtUIHandle* other = ArgHandle(argc, args, 0);
    // Leaves the result slot unwritten, as the type mismatch below does.
    if (other == nullptr) return;
    // A value of another property type is no answer either way.
    if (!other->object.IsNull() && !TagFits(other->pad[0], Kind)) return;
    // Reads the handle directly instead of through Self, so a comparison creates nothing. Two
    // empty handles compare as not the same, because mine must hold a property.
    const auto* mine = reinterpret_cast<const NtUIHandle*>(self);
    const bool same = mine != nullptr && !mine->object.IsNull() && mine->object.Offset() == other->object.Offset();
    ResultB(result, same);
}

template <K Kind>
void SetOwner(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result) {
    (void)result;
    // The property is made before the argument is checked, so a call without a usable reference
    // can still fill an empty handle.
    Prop<Kind>* p = Self<Kind>(self);
    const auto* reference = ArgRef<const uint32_t>(argc, args, 0);
    if (p == nullptr || reference == nullptr) return;
    uint32_t widget = 0;
    // The argument is the address of a slot that holds a 32-bit arena reference to the widget; the
    // reference is copied out and then turned into a pointer.
    std::memcpy(&widget, reference, 4);
    p->SetOwner(static_cast<UIWidgetBase*>(ArenaPointer(widget)));
}

template <K Kind>
void Bind(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    Prop<Kind>* p = Self<Kind>(self);
    NtUIHandle* other = ArgHandle(argc, args, 0);
    if (p == nullptr || other == nullptr) return;
    // A handle of another property type is not bound.
    if (!other->object.IsNull() && !TagFits(other->pad[0], Kind)) return;
    // An empty argument handle gets a property of this kind here, and owns it, so that there is
    // something to bind to. The tag check above skips empty handles because Acquire retags them.
    Prop<Kind>* bound = Acquire<Kind>(other);
    // Two handles may share one property after a copy, so the pointers are compared to keep a
    // property from being bound to itself.
    if (bound != nullptr && bound != p) p->Bind(bound);
}

// ---- Values ----

enum class Strength { Normal, Silent, Forced };

// Maps the strength onto the property's three setters, so that Assign needs to unpack the
// arguments just once for the three script natives built on it.
template <class P, class V>
void Store(P* p, const V& v, Strength s) {
    if (s == Strength::Normal) p->Set(v);
    else if (s == Strength::Silent) p->SetSilently(v);
    else p->SetForced(v);
}

// Vector2 arguments are stored with z = w = 0, Vector3 with w = 0; a string
// argument is copied and the copy freed once the property holds its own.
template <K Kind, Strength S>
void Assign(ScriptObject* self, int32_t argc, const uint32_t* args) {
    // Null when the handle holds another class; the call then changes nothing and the arguments
    // are not read.
    Prop<Kind>* p = Self<Kind>(self);
    if (p == nullptr) return;
    // The branches must be compile-time ones, since each passes a value type that the other
    // property classes need not accept. LocalStr has no branch: its id is set through SetTextId.
    if constexpr (Kind == K::Bool) {
        Store(p, ArgB(argc, args, 0), S);
    } else if constexpr (Kind == K::Float) {
        Store(p, ArgF(argc, args, 0), S);
    } else if constexpr (Kind == K::Int || Kind == K::Texture) {
        Store(p, ArgI(argc, args, 0), S);
    } else if constexpr (Kind == K::Vec2) {
        UIVector2 v;
        v.x = ArgF(argc, args, 0);
        v.y = ArgF(argc, args, 1);
        Store(p, v, S);
    } else if constexpr (Kind == K::Vec3) {
        Store(p, Vector3(ArgF(argc, args, 0), ArgF(argc, args, 1), ArgF(argc, args, 2), 0.0f), S);
    } else if constexpr (Kind == K::Colour) {
        Store(p, Vector4(ArgF(argc, args, 0), ArgF(argc, args, 1), ArgF(argc, args, 2), ArgF(argc, args, 3)), S);
    } else if constexpr (Kind == K::String) {
        char* copy = ScriptStringCopy(ArgStr(argc, args, 0));
        Store(p, static_cast<const char*>(copy), S);
        // Must come after Store, which reads from the copy.
        ScriptStringFree(copy);
    }
}

// This and the next two fix the strength at compile time, giving Assign the plain four-argument
// signature that the native tables take.
template <K Kind>
void SetValue(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    Assign<Kind, Strength::Normal>(self, argc, args);
}
template <K Kind>
void SetValueSilently(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    Assign<Kind, Strength::Silent>(self, argc, args);
}
template <K Kind>
void SetValueForced(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    Assign<Kind, Strength::Forced>(self, argc, args);
}

// A string result frees the slot's previous string and stores a copy.
template <K Kind>
void GetValue(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    // Reading an empty handle makes the property first, so the script gets its start value. A
    // handle of another class leaves the result unwritten.
    Prop<Kind>* p = Self<Kind>(self);
    if (p == nullptr) return;
    // The final branch serves Int and Texture. Vectors and colours are read by component, and
    // LocalStr through GetText, so their tables do not list this native.
    if constexpr (Kind == K::Bool) ResultB(result, p->Value());
    else if constexpr (Kind == K::Float) ResultF(result, p->Value());
    else if constexpr (Kind == K::String) ResultStr(result, p->Value());
    else ResultI(result, p->Value());
}

// Copies the four components to an array so that the template index can choose one: N = 2 reads z,
// or blue for a colour, whose channels lie in x, y, z, w as red, green, blue, alpha.
template <K Kind, int N>
void Component(ScriptObject* self, Ref32<void> result) {
    Prop<Kind>* p = Self<Kind>(self);
    if (p == nullptr) return;
    const auto& v = p->Value();
    const float c[4] = {v.x, v.y, v.z, v.w};
    ResultF(result, c[N]);
}
template <K Kind>
void GetX(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) { Component<Kind, 0>(self, result); }
template <K Kind>
void GetY(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) { Component<Kind, 1>(self, result); }
// Fixed to Vec3, the one vector kind whose table has a z row; a Vec2 table goes straight from GetY
// to SetValue.
void GetZ(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) { Component<K::Vec3, 2>(self, result); }
void GetRed(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    Component<K::Colour, 0>(self, result);
}
void GetGreen(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    Component<K::Colour, 1>(self, result);
}
void GetBlue(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    Component<K::Colour, 2>(self, result);
}
void GetAlpha(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    Component<K::Colour, 3>(self, result);
}

// ---- Localised text ----

void GetText(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    // Returns the text the property resolves to, not its id; the id itself is compared by
    // HasSameTextId and written by SetTextId.
    if (UIPropertyLocalStr* p = Self<K::LocalStr>(self)) ResultStr(result, p->GetText());
}

// A property not made yet counts as id 0.
void HasSameTextId(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const NtUIHandle* other = ArgHandle(argc, args, 0);
    if (other == nullptr) return;
    if (!other->object.IsNull() && !TagFits(other->pad[0], K::LocalStr)) return;
    // Existing keeps the comparison from creating properties on either side.
    const UIPropertyLocalStr* mine = Existing<K::LocalStr>(reinterpret_cast<const NtUIHandle*>(self));
    const UIPropertyLocalStr* theirs = Existing<K::LocalStr>(other);
    // Unlike IsSame this compares values: two separate properties with id 12 match, an empty
    // handle matches one with id 0, and two empty handles match each other.
    ResultB(result, (mine != nullptr ? mine->Value() : 0) == (theirs != nullptr ? theirs->Value() : 0));
}

// Uses the ordinary setter; the LocalStr table offers no silent or forced form.
void SetTextId(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (UIPropertyLocalStr* p = Self<K::LocalStr>(self)) p->Set(ArgI(argc, args, 0));
}

// ---- Tables ----

using Rows = std::vector<std::pair<uint32_t, uint32_t>>;

// A function's position in the list becomes its row number, which is how the script finds it.
// Inserting or reordering an entry shifts the rows after it and makes scripts call the wrong
// native.
Rows Table(std::initializer_list<ImmediateNative> functions) {
    Rows rows;
    uint32_t row = 0;
    for (ImmediateNative f : functions) rows.emplace_back(row++, RegisterNativeFunction(f));
    return rows;
}

// Bool: Bind before SetOwner; int and float: SetOwner before Bind.
template <K Kind>
Rows ScalarTable(bool ownerBeforeBind) {
    // The two orders differ in the last two rows: with true, row 5 is SetOwner and row 6 is Bind;
    // with false they are swapped. Rows 0 to 4 are equal.
    if (ownerBeforeBind)
        return Table({IsSame<Kind>, GetValue<Kind>, SetValue<Kind>, SetValueSilently<Kind>, SetValueForced<Kind>,
                      SetOwner<Kind>, Bind<Kind>});
    return Table({IsSame<Kind>, GetValue<Kind>, SetValue<Kind>, SetValueSilently<Kind>, SetValueForced<Kind>,
                  Bind<Kind>, SetOwner<Kind>});
}

}  // namespace

// Tells whether `bytes` bytes can be read from the record. A null record, or one whose first byte
// lies in no live script image, passes, as there is no image end to measure against. An Int record
// of 24 bytes with 20 left in its image fails.
bool UIRecordFits(const void* record, uint32_t bytes, const char* what) {
    if (record == nullptr || !ScriptType::LiveImageHolds(record, 1) || ScriptType::LiveImageHolds(record, bytes))
        return true;
    // One flag serves all callers, so the first failure is logged and later ones are silent, even
    // for a different `what`.
    static bool s_reported = false;
    if (!s_reported) {
        s_reported = true;
        QEL_DPRINTF(g_dcUILog, "A %s record runs past the end of its script image: nothing is built from it\n", what);
    }
    // Callers must then leave the record unread.
    return false;
}

// Resolves a record's string word. True with a null text means the word resolved to nothing; false
// means the text was refused and `text` is null too, so callers need the return value to tell
// these apart. The record itself serves just to decide whether the check applies.
bool UIRecordString(const void* record, uint32_t word, const char** text) {
    *text = static_cast<const char*>(ArenaPointer(word));
    if (*text == nullptr || !ScriptType::LiveImageHolds(record, 1)) return true;
    // A text the compiled data names ends inside an image.
    for (uint32_t n = 1; n <= 0x10000 && ScriptType::LiveImageHolds(*text, n); ++n)
        if ((*text)[n - 1] == '\0') return true;
    static bool s_reported = false;
    if (!s_reported) {
        s_reported = true;
        QEL_DPRINTF(g_dcUILog,
                    "A string property record names a text outside its script image: it keeps its start value\n");
    }
    *text = nullptr;
    return false;
}

// Run-time form of Acquire for callers that hold the kind as a value. The result must be cast to
// the class PropertyOf names for that kind, which is UIPropertyInt for Texture.
void* UIProperty_Acquire(NtUIHandle* h, UIPropertyValueKind kind) {
    switch (kind) {
        case K::Bool: return Acquire<K::Bool>(h);
        case K::Int: return Acquire<K::Int>(h);
        case K::Float: return Acquire<K::Float>(h);
        case K::Vec2: return Acquire<K::Vec2>(h);
        case K::Vec3: return Acquire<K::Vec3>(h);
        case K::Colour: return Acquire<K::Colour>(h);
        case K::String: return Acquire<K::String>(h);
        case K::LocalStr: return Acquire<K::LocalStr>(h);
        case K::Texture: return Acquire<K::Texture>(h);
    }
    // Reached when the value is none of the enumerators above.
    return nullptr;
}

// Run-time form of Existing: it creates nothing, and gives null for an empty handle or one of
// another class.
void* UIProperty_Get(const NtUIHandle* h, UIPropertyValueKind kind) {
    if (h == nullptr || h->object.IsNull() || !TagFits(h->pad[0], kind)) return nullptr;
    return h->object.Get();
}

// The function-local statics are built together on the first call, whatever kind is asked for, so
// each table registers its natives once and the returned references stay valid for later calls.
const std::vector<std::pair<uint32_t, uint32_t>>& UIPropertyNatives(UIPropertyValueKind kind) {
    static const Rows kBool = ScalarTable<K::Bool>(false);
    static const Rows kInt = ScalarTable<K::Int>(true);
    static const Rows kFloat = ScalarTable<K::Float>(true);
    // Texture has its own order, with SetOwner in row 0 and IsSame in row 5, so it cannot share
    // ScalarTable with Int although the property class is the same.
    static const Rows kTexture =
        Table({SetOwner<K::Texture>, GetValue<K::Texture>, SetValue<K::Texture>, SetValueSilently<K::Texture>,
               SetValueForced<K::Texture>, IsSame<K::Texture>, Bind<K::Texture>});
    static const Rows kString =
        Table({IsSame<K::String>, GetValue<K::String>, SetValue<K::String>, SetValueSilently<K::String>,
               SetValueForced<K::String>, SetOwner<K::String>, Bind<K::String>});
    static const Rows kLocalStr =
        Table({IsSame<K::LocalStr>, GetText, HasSameTextId, SetTextId, SetOwner<K::LocalStr>, Bind<K::LocalStr>});
    static const Rows kVec2 = Table({IsSame<K::Vec2>, GetX<K::Vec2>, GetY<K::Vec2>, SetValue<K::Vec2>,
                                     SetValueSilently<K::Vec2>, SetValueForced<K::Vec2>, SetOwner<K::Vec2>,
                                     Bind<K::Vec2>});
    static const Rows kVec3 = Table({IsSame<K::Vec3>, GetX<K::Vec3>, GetY<K::Vec3>, GetZ, SetValue<K::Vec3>,
                                     SetValueSilently<K::Vec3>, SetValueForced<K::Vec3>, SetOwner<K::Vec3>,
                                     Bind<K::Vec3>});
    static const Rows kColour = Table({IsSame<K::Colour>, GetRed, GetGreen, GetBlue, GetAlpha, SetValue<K::Colour>,
                                       SetValueSilently<K::Colour>, SetValueForced<K::Colour>, SetOwner<K::Colour>,
                                       Bind<K::Colour>});
    // An empty table for a value outside the enum, so that a reference can still be returned.
    static const Rows kNone;
    switch (kind) {
        case K::Bool: return kBool;
        case K::Int: return kInt;
        case K::Float: return kFloat;
        case K::Vec2: return kVec2;
        case K::Vec3: return kVec3;
        case K::Colour: return kColour;
        case K::String: return kString;
        case K::LocalStr: return kLocalStr;
        case K::Texture: return kTexture;
    }
    return kNone;
}

// The script value is the handle alone, hence its size; the property object lives outside the
// script's memory. The kind kept here later picks the native table, the record layout and the tag.
NtUIPropertyScriptType::NtUIPropertyScriptType(const NativeTypeRow& row, UIPropertyValueKind kind)
    : NativeScriptType(row.package, row.name, sizeof(NtUIHandle), 4, row.startFlag != 0), m_kind(kind) {}

// Binds the type, not a property: the base class does its part first, then the kind's native rows
// are attached to this type.
bool NtUIPropertyScriptType::Bind(ScriptType* type) {
    NativeScriptType::Bind(type);
    BindNativeRows(this, UIPropertyNatives(m_kind));
    return true;
}

namespace {

// The bytes construct value reads of a kind's record.
uint32_t RecordSize(UIPropertyValueKind kind) {
    // Must agree with what ConstructValue reads, since it is the length checked beforehand. Int
    // needs 24 bytes for six words: the kind word and five values. The default of 4 covers Float,
    // Colour, String and Texture.
    switch (kind) {
        case K::Bool: return 1;
        case K::Int: return 24;
        case K::Vec2: return 8;
        case K::Vec3: return 12;
        case K::LocalStr: return 2;
        default: return 4;
    }
}

}  // namespace

// Expects raw memory: the handle is overwritten without releasing anything, so a property it owned
// before would be lost. With no record, or one that does not fit, the handle stays empty but
// tagged, and the property is made at first use.
void NtUIPropertyScriptType::ConstructValue(void* address, const void* source) {
    NtUIHandle* h = HandleOf(address);
    *h = NtUIHandle{};
    h->external = 0;
    h->pad[0] = static_cast<uint8_t>(m_kind);
    if (source == nullptr) return;
    if (!UIRecordFits(source, RecordSize(m_kind), "property")) return;
    const auto* bytes = static_cast<const uint8_t*>(source);
    // Reads go through memcpy, so the record needs no particular alignment; word(i) is the 32-bit
    // word at byte offset 4 * i.
    auto word = [&](int i) {
        uint32_t w = 0;
        std::memcpy(&w, bytes + 4 * i, 4);
        return w;
    };
    auto real = [&](int i) {
        float f = 0.0f;
        std::memcpy(&f, bytes + 4 * i, 4);
        return f;
    };
    switch (m_kind) {
        // The Acquire results in this switch are used unchecked: the handle was just emptied, so
        // each call makes a new property of the wanted class.
        case K::Bool: Acquire<K::Bool>(h)->Set(bytes[0] != 0); break;
        case K::Int: {
            // Kind 0: one value; otherwise a flag set, the OR of five words.
            uint32_t v = word(1);
            // With word 0 equal to 0 and word 1 equal to 5 the value is 5. With word 0 nonzero and
            // the others 1, 2, 4, 0, 0 it is 7.
            if (word(0) != 0) v = word(1) | word(2) | word(3) | word(4) | word(5);
            Acquire<K::Int>(h)->Set(static_cast<int32_t>(v));
            break;
        }
        case K::Float: Acquire<K::Float>(h)->Set(real(0)); break;
        case K::Vec2: {
            UIVector2 v;
            v.x = real(0);
            v.y = real(1);
            Acquire<K::Vec2>(h)->Set(v);
            break;
        }
        case K::Vec3: Acquire<K::Vec3>(h)->Set(Vector3(real(0), real(1), real(2), 0.0f)); break;
        case K::Colour: {
            // Alpha is the top byte but goes last in the vector: 0x80FF0000 becomes red 1, green
            // 0, blue 0, alpha 128/255, about 0.5.
            const uint32_t argb = word(0);
            constexpr float k = 1.0f / 255.0f;
            Acquire<K::Colour>(h)->Set(Vector4(static_cast<float>((argb >> 16) & 0xFF) * k,
                                               static_cast<float>((argb >> 8) & 0xFF) * k,
                                               static_cast<float>(argb & 0xFF) * k,
                                               static_cast<float>(argb >> 24) * k));
            break;
        }
        case K::String: {
            UIPropertyString* p = Acquire<K::String>(h);
            // The property is made even when the text is refused; it then merely skips Set.
            if (const char* text = nullptr; UIRecordString(source, word(0), &text)) p->Set(text);
            break;
        }
        case K::LocalStr: {
            // The id is a signed 16-bit value, so the bytes FF FF read as -1, not 65535.
            int16_t id = 0;
            std::memcpy(&id, bytes, 2);
            Acquire<K::LocalStr>(h)->Set(id);
            break;
        }
        case K::Texture: Acquire<K::Texture>(h)->Set(static_cast<int32_t>(word(0))); break;
    }
}

namespace {

// The symbol of the owner's member whose data lies at `address`; 0 when no
// member descriptor of the owner's type (or its bases) starts there.
uint16_t MemberSymbolAt(const ScriptObject* owner, const void* address) {
    const uint8_t* data = owner->GetData();
    const auto* at = static_cast<const uint8_t*>(address);
    const ScriptType* type = owner->GetType();
    // The address must lie within the owner's data block. The 0xFFFF limit matters because the
    // offset is narrowed to 16 bits next: 0x10008 would otherwise be cut to 8 and match the wrong
    // member.
    if (data == nullptr || type == nullptr || type->GetImage() == nullptr || at < data ||
        at - data >= static_cast<ptrdiff_t>(type->GetImage()->dataSize) || at - data > 0xFFFF)
        return 0;
    const auto offset = static_cast<uint16_t>(at - data);
    // Compares exact start offsets, so an address in the middle of a member finds nothing.
    for (ScriptUniqueDataCursor c(type); !c.AtEnd(); c.Next())
        if (c.Get()->offset == offset) return c.Get()->type.id;
    return 0;
}

// Binds the member to the root property whose reserved symbol it carries. Any other symbol,
// including the 0 for "not found", matches no pair unless a reserved symbol has that value. The
// pointer test prevents a property being bound to itself.
template <class P>
void DriveRoot(P* member, uint16_t symbol, std::initializer_list<std::pair<uint16_t, P*>> targets) {
    for (const auto& [reserved, target] : targets)
        if (symbol == reserved && target != member) member->Bind(target);
}

}  // namespace

// Connects a member to its screen's root widget. It does nothing while the handle is empty, or
// when the owner is null, is not a screen, or has no root yet, so the root must exist before
// members are started.
void NtUIPropertyScriptType::StartMember(void* address, ScriptObject* owner, ScriptFunctionEntry*) {
    NtUIHandle* h = HandleOf(address);
    auto* screen = dynamic_cast<NsUIScreen*>(owner);
    if (h->object.IsNull() || screen == nullptr || screen->Root() == nullptr) return;
    // The casts below start from an untyped pointer and use the class of m_kind, so a handle
    // tagged for another class has to be turned away here.
    if (!TagFits(h->pad[0], m_kind)) return;
    ScriptUIScreen* root = screen->Root();
    const uint16_t symbol = MemberSymbolAt(owner, address);
    switch (m_kind) {
        case K::Bool: {
            // Copied once into the root's bytes; the owner stays unset.
            const uint8_t value = static_cast<UIPropertyBool*>(h->object.Get())->Value() ? 1 : 0;
            // Because the value is copied, setting the property afterwards does not change the
            // root through this path. Bool members with other names have no effect here.
            if (symbol == kUIMemberModal) root->modal = value;
            else if (symbol == kUIMemberFocusNotice) root->focusNotice = value;
            else if (symbol == kUIMemberScreenFlag) root->screenFlag = value;
            break;
        }
        case K::Int: {
            auto* p = static_cast<UIPropertyInt*>(h->object.Get());
            // An Int member under another symbol is not bound, but still gets the root as its
            // owner; the Vec3 and Colour cases work the same way.
            DriveRoot(p, symbol, {{kUIMemberFlags, &root->Flags()}});
            p->SetOwner(root);
            break;
        }
        case K::Vec3: {
            auto* p = static_cast<UIPropertyVec3*>(h->object.Get());
            DriveRoot(p, symbol,
                      {{kUIMemberSize, &root->Size()}, {kUIMemberPosition, &root->Position()},
                       {kUIMemberPivot, &root->Pivot()}});
            p->SetOwner(root);
            break;
        }
        case K::Colour: {
            auto* p = static_cast<UIPropertyColor*>(h->object.Get());
            DriveRoot(p, symbol,
                      {{kUIMemberColour, &root->Colour()}, {kUIMemberSelectedColour, &root->SelectedColour()},
                       {kUIMemberDisabledColour, &root->DisabledColour()}});
            p->SetOwner(root);
            break;
        }
        // These kinds have no reserved members on the root, so only the owner is set.
        case K::Texture: static_cast<UIPropertyInt*>(h->object.Get())->SetOwner(root); break;
        case K::Float: static_cast<UIPropertyFloat*>(h->object.Get())->SetOwner(root); break;
        case K::Vec2: static_cast<UIPropertyVec2*>(h->object.Get())->SetOwner(root); break;
        case K::String: static_cast<UIPropertyString*>(h->object.Get())->SetOwner(root); break;
        case K::LocalStr: static_cast<UIPropertyLocalStr*>(h->object.Get())->SetOwner(root); break;
    }
}

void NtUIPropertyScriptType::DestructValue(void* address) {
    NtUIHandle* h = HandleOf(address);
    // An untagged handle is taken to hold this type's kind; without the tag DestroyAny would drop
    // the pointer without deleting an owned property.
    if (h->pad[0] == 0) h->pad[0] = static_cast<uint8_t>(m_kind);
    DestroyAny(h);
}

// Copies the reference, not the property: both handles then see the same value and later changes.
// The copy does not extend the property's life, so the owner must outlive its use through the
// copy.
void NtUIPropertyScriptType::CopyValue(void* destination, const void* source) {
    NtUIHandle* to = HandleOf(destination);
    const auto* from = static_cast<const NtUIHandle*>(source);
    if (from == nullptr || to == from) return;
    // A property the destination owned would be lost otherwise.
    if (to->object.Offset() != from->object.Offset()) DestroyAny(to);
    to->object = from->object;
    to->pad[0] = from->pad[0];
    // Marks the destination as a borrower so that its destruction leaves the property alone. If
    // the source was empty, a later Acquire clears the flag again and the destination owns what it
    // makes.
    to->external = 1;
}

}  // namespace qel

namespace {

using qel::UIPropertyValueKind;

// Links script class names to kinds, for both registration and the factory. A new kind needs a row
// here as well as a PropertyOf entry, a native table and cases in the switches above.
const struct {
    const char* className;
    UIPropertyValueKind kind;
} kPropertyTypes[] = {
    {"NtUIBoolProperty", UIPropertyValueKind::Bool},       {"NtUIIntProperty", UIPropertyValueKind::Int},
    {"NtUIFloatProperty", UIPropertyValueKind::Float},     {"NtUIVec2Property", UIPropertyValueKind::Vec2},
    {"NtUIVec3Property", UIPropertyValueKind::Vec3},       {"NtUIColorProperty", UIPropertyValueKind::Colour},
    {"NtUIStringProperty", UIPropertyValueKind::String},   {"NtUILocalStrProperty", UIPropertyValueKind::LocalStr},
    {"NtUITextureProperty", UIPropertyValueKind::Texture},
};

// One factory serves all the names in the table, so it finds the kind by comparing the row's class
// name. An unknown name gives null; otherwise the new type is handed back by raw pointer and
// nothing here keeps it.
qel::NativeScriptType* MakePropertyType(const qel::NativeTypeRow& row) {
    for (const auto& t : kPropertyTypes)
        if (std::strcmp(t.className, row.className) == 0) return new qel::NtUIPropertyScriptType(row, t.kind);
    return nullptr;
}

}  // namespace

void UI_RegisterPropertyClasses() {
    // Registers the same factory under each name, so a row added to the table needs no change
    // here.
    for (const auto& t : kPropertyTypes) qel::RegisterNativeClassFactory(t.className, &MakePropertyType);
}
