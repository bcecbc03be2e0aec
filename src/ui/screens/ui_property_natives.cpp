#include "ui/screens/ui_property_natives.h"

#include <cstring>

#include "core/memory/arena.h"
#include "script/native_args.h"
#include "script/native_classes.h"
#include "script/script_data.h"
#include "script/script_values.h"
#include "ui/widgets/ui_property.h"
#include "ui/widgets/widget_base.h"

namespace qel {

namespace {

using K = UIPropertyValueKind;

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
template <> struct PropertyOf<K::Texture> { using Type = UIPropertyInt; };
template <K Kind>
using Prop = typename PropertyOf<Kind>::Type;

NtUIHandle* HandleOf(void* p) { return static_cast<NtUIHandle*>(p); }

template <K Kind>
Prop<Kind>* Existing(const NtUIHandle* h) {
    if (h == nullptr || h->object.IsNull()) return nullptr;
    // A handle the screens made (tag 0) is taken as the script's type.
    if (h->pad[0] != 0 && h->pad[0] != static_cast<uint8_t>(Kind)) return nullptr;
    return static_cast<Prop<Kind>*>(h->object.Get());
}

template <K Kind>
Prop<Kind>* Acquire(NtUIHandle* h) {
    if (h == nullptr) return nullptr;
    if (h->object.IsNull()) {
        h->object = Ref32<void>(new Prop<Kind>());
        h->external = 0;
        h->pad[0] = static_cast<uint8_t>(Kind);
    }
    return Existing<Kind>(h);
}

template <K Kind>
void Destroy(NtUIHandle* h) {
    if (h->external == 0) delete Existing<Kind>(h);
    h->object = nullptr;
}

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
    h->object = nullptr;
}

// The value native's self is the handle itself.
template <K Kind>
Prop<Kind>* Self(ScriptObject* self) {
    return Acquire<Kind>(reinterpret_cast<NtUIHandle*>(self));
}

NtUIHandle* ArgHandle(int32_t argc, const uint32_t* args, int32_t i) { return ArgRef<NtUIHandle>(argc, args, i); }

// ---- Shared natives ----

template <K Kind>
void IsSame(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const NtUIHandle* other = ArgHandle(argc, args, 0);
    if (other == nullptr) return;
    const auto* mine = reinterpret_cast<const NtUIHandle*>(self);
    const bool same = mine != nullptr && !mine->object.IsNull() && mine->object.Offset() == other->object.Offset();
    ResultB(result, same);
}

template <K Kind>
void SetOwner(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result) {
    (void)result;
    Prop<Kind>* p = Self<Kind>(self);
    const auto* reference = ArgRef<const uint32_t>(argc, args, 0);
    if (p == nullptr || reference == nullptr) return;
    uint32_t widget = 0;
    std::memcpy(&widget, reference, 4);
    p->SetOwner(static_cast<UIWidgetBase*>(ArenaPointer(widget)));
}

template <K Kind>
void Bind(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    Prop<Kind>* p = Self<Kind>(self);
    NtUIHandle* other = ArgHandle(argc, args, 0);
    if (p == nullptr || other == nullptr) return;
    // A handle of another property type is not bound.
    if (!other->object.IsNull() && other->pad[0] != 0 && other->pad[0] != static_cast<uint8_t>(Kind)) return;
    Prop<Kind>* bound = Acquire<Kind>(other);
    if (bound != nullptr && bound != p) p->Bind(bound);
}

// ---- Scalar values: bool, int, float, texture ----

template <K Kind, class T>
T ArgValue(int32_t argc, const uint32_t* args, int32_t i) {
    if constexpr (std::is_same_v<T, bool>) return ArgB(argc, args, i);
    else if constexpr (std::is_same_v<T, float>) return ArgF(argc, args, i);
    else return ArgI(argc, args, i);
}

template <K Kind, class T>
void GetScalar(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    Prop<Kind>* p = Self<Kind>(self);
    if (p == nullptr) return;
    if constexpr (std::is_same_v<T, bool>) ResultB(result, p->Value());
    else if constexpr (std::is_same_v<T, float>) ResultF(result, p->Value());
    else ResultI(result, p->Value());
}

enum class Strength { Normal, Silent, Forced };

template <class P, class V>
void Store(P* p, const V& v, Strength s) {
    if (s == Strength::Normal) p->Set(v);
    else if (s == Strength::Silent) p->SetSilently(v);
    else p->SetForced(v);
}

template <K Kind, class T, Strength S>
void SetScalar(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (Prop<Kind>* p = Self<Kind>(self)) Store(p, ArgValue<Kind, T>(argc, args, 0), S);
}

// ---- Vectors and colours ----

template <K Kind, int N>
void GetComponent(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    Prop<Kind>* p = Self<Kind>(self);
    if (p == nullptr) return;
    const auto& v = p->Value();
    const float c[4] = {v.x, v.y, v.z, v.w};
    ResultF(result, c[N]);
}

template <K Kind, Strength S>
void SetVector(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    Prop<Kind>* p = Self<Kind>(self);
    if (p == nullptr) return;
    if constexpr (Kind == K::Vec2) {
        UIVector2 v;
        v.x = ArgF(argc, args, 0);
        v.y = ArgF(argc, args, 1);
        Store(p, v, S);
    } else if constexpr (Kind == K::Vec3) {
        Store(p, Vector3(ArgF(argc, args, 0), ArgF(argc, args, 1), ArgF(argc, args, 2), 0.0f), S);
    } else {
        Store(p, Vector4(ArgF(argc, args, 0), ArgF(argc, args, 1), ArgF(argc, args, 2), ArgF(argc, args, 3)), S);
    }
}

// ---- Strings and localised text ----

void GetString(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    if (UIPropertyString* p = Self<K::String>(self)) ResultStr(result, p->Value());
}

template <Strength S>
void SetString(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    UIPropertyString* p = Self<K::String>(self);
    if (p == nullptr) return;
    char* copy = ScriptStringCopy(ArgStr(argc, args, 0));
    Store(p, static_cast<const char*>(copy), S);
    ScriptStringFree(copy);
}

void GetText(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    if (UIPropertyLocalStr* p = Self<K::LocalStr>(self)) ResultStr(result, p->GetText());
}

// A property not made yet counts as id 0.
void HasSameTextId(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const NtUIHandle* other = ArgHandle(argc, args, 0);
    if (other == nullptr) return;
    if (!other->object.IsNull() && other->pad[0] != 0 && other->pad[0] != static_cast<uint8_t>(K::LocalStr)) return;
    const UIPropertyLocalStr* mine = Existing<K::LocalStr>(reinterpret_cast<const NtUIHandle*>(self));
    const UIPropertyLocalStr* theirs = Existing<K::LocalStr>(other);
    ResultB(result, (mine != nullptr ? mine->Value() : 0) == (theirs != nullptr ? theirs->Value() : 0));
}

void SetTextId(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (UIPropertyLocalStr* p = Self<K::LocalStr>(self)) p->Set(ArgI(argc, args, 0));
}

// ---- Tables ----

using Rows = std::vector<std::pair<uint32_t, uint32_t>>;

Rows Table(std::initializer_list<ImmediateNative> functions) {
    Rows rows;
    uint32_t row = 0;
    for (ImmediateNative f : functions) rows.emplace_back(row++, RegisterNativeFunction(f));
    return rows;
}

template <K Kind, class T>
Rows ScalarTable(bool ownerBeforeBind) {
    if (ownerBeforeBind)
        return Table({IsSame<Kind>, GetScalar<Kind, T>, SetScalar<Kind, T, Strength::Normal>,
                      SetScalar<Kind, T, Strength::Silent>, SetScalar<Kind, T, Strength::Forced>, SetOwner<Kind>,
                      Bind<Kind>});
    return Table({IsSame<Kind>, GetScalar<Kind, T>, SetScalar<Kind, T, Strength::Normal>,
                  SetScalar<Kind, T, Strength::Silent>, SetScalar<Kind, T, Strength::Forced>, Bind<Kind>,
                  SetOwner<Kind>});
}

}  // namespace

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
    return nullptr;
}

const std::vector<std::pair<uint32_t, uint32_t>>& UIPropertyNatives(UIPropertyValueKind kind) {
    static const Rows kBool = ScalarTable<K::Bool, bool>(false);
    static const Rows kInt = ScalarTable<K::Int, int32_t>(true);
    static const Rows kFloat = ScalarTable<K::Float, float>(true);
    static const Rows kTexture =
        Table({SetOwner<K::Texture>, GetScalar<K::Texture, int32_t>, SetScalar<K::Texture, int32_t, Strength::Normal>,
               SetScalar<K::Texture, int32_t, Strength::Silent>, SetScalar<K::Texture, int32_t, Strength::Forced>,
               IsSame<K::Texture>, Bind<K::Texture>});
    static const Rows kString = Table({IsSame<K::String>, GetString, SetString<Strength::Normal>,
                                       SetString<Strength::Silent>, SetString<Strength::Forced>, SetOwner<K::String>,
                                       Bind<K::String>});
    static const Rows kLocalStr =
        Table({IsSame<K::LocalStr>, GetText, HasSameTextId, SetTextId, SetOwner<K::LocalStr>, Bind<K::LocalStr>});
    static const Rows kVec2 = Table({IsSame<K::Vec2>, GetComponent<K::Vec2, 0>, GetComponent<K::Vec2, 1>,
                                     SetVector<K::Vec2, Strength::Normal>, SetVector<K::Vec2, Strength::Silent>,
                                     SetVector<K::Vec2, Strength::Forced>, SetOwner<K::Vec2>, Bind<K::Vec2>});
    static const Rows kVec3 =
        Table({IsSame<K::Vec3>, GetComponent<K::Vec3, 0>, GetComponent<K::Vec3, 1>, GetComponent<K::Vec3, 2>,
               SetVector<K::Vec3, Strength::Normal>, SetVector<K::Vec3, Strength::Silent>,
               SetVector<K::Vec3, Strength::Forced>, SetOwner<K::Vec3>, Bind<K::Vec3>});
    static const Rows kColour =
        Table({IsSame<K::Colour>, GetComponent<K::Colour, 0>, GetComponent<K::Colour, 1>, GetComponent<K::Colour, 2>,
               GetComponent<K::Colour, 3>, SetVector<K::Colour, Strength::Normal>,
               SetVector<K::Colour, Strength::Silent>, SetVector<K::Colour, Strength::Forced>, SetOwner<K::Colour>,
               Bind<K::Colour>});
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

NtUIPropertyScriptType::NtUIPropertyScriptType(const NativeTypeRow& row, UIPropertyValueKind kind)
    : NativeScriptType(row.package, row.name, sizeof(NtUIHandle), 4, row.startFlag != 0), m_kind(kind) {}

bool NtUIPropertyScriptType::Bind(ScriptType* type) {
    NativeScriptType::Bind(type);
    BindNativeRows(this, UIPropertyNatives(m_kind));
    return true;
}

void NtUIPropertyScriptType::ConstructValue(void* address, const void* source) {
    NtUIHandle* h = HandleOf(address);
    *h = NtUIHandle{};
    h->external = 0;
    h->pad[0] = static_cast<uint8_t>(m_kind);
    if (source == nullptr) return;
    const auto* bytes = static_cast<const uint8_t*>(source);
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
        case K::Bool: Acquire<K::Bool>(h)->Set(bytes[0] != 0); break;
        case K::Int: {
            // Kind 0: one value; otherwise a flag set, the OR of five words.
            uint32_t v = word(1);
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
            const uint32_t argb = word(0);
            constexpr float k = 1.0f / 255.0f;
            Acquire<K::Colour>(h)->Set(Vector4(static_cast<float>((argb >> 16) & 0xFF) * k,
                                               static_cast<float>((argb >> 8) & 0xFF) * k,
                                               static_cast<float>(argb & 0xFF) * k,
                                               static_cast<float>(argb >> 24) * k));
            break;
        }
        case K::String: Acquire<K::String>(h)->Set(static_cast<const char*>(ArenaPointer(word(0)))); break;
        case K::LocalStr: {
            int16_t id = 0;
            std::memcpy(&id, bytes, 2);
            Acquire<K::LocalStr>(h)->Set(id);
            break;
        }
        case K::Texture: Acquire<K::Texture>(h)->Set(static_cast<int32_t>(word(0))); break;
    }
}

void NtUIPropertyScriptType::StartMember(void* address, ScriptObject* owner, ScriptFunctionEntry*) {
    NtUIHandle* h = HandleOf(address);
    auto* screen = dynamic_cast<NsUIScreen*>(owner);
    if (h->object.IsNull() || screen == nullptr || screen->Root() == nullptr || m_kind == K::Bool) return;
    if (h->pad[0] != 0 && h->pad[0] != static_cast<uint8_t>(m_kind)) return;
    UIWidgetBase* root = screen->Root();
    switch (m_kind) {
        case K::Bool: break;
        case K::Int: case K::Texture: static_cast<UIPropertyInt*>(h->object.Get())->SetOwner(root); break;
        case K::Float: static_cast<UIPropertyFloat*>(h->object.Get())->SetOwner(root); break;
        case K::Vec2: static_cast<UIPropertyVec2*>(h->object.Get())->SetOwner(root); break;
        case K::Vec3: static_cast<UIPropertyVec3*>(h->object.Get())->SetOwner(root); break;
        case K::Colour: static_cast<UIPropertyColor*>(h->object.Get())->SetOwner(root); break;
        case K::String: static_cast<UIPropertyString*>(h->object.Get())->SetOwner(root); break;
        case K::LocalStr: static_cast<UIPropertyLocalStr*>(h->object.Get())->SetOwner(root); break;
    }
}

void NtUIPropertyScriptType::DestructValue(void* address) {
    NtUIHandle* h = HandleOf(address);
    if (h->pad[0] == 0) h->pad[0] = static_cast<uint8_t>(m_kind);
    DestroyAny(h);
}

void NtUIPropertyScriptType::CopyValue(void* destination, const void* source) {
    NtUIHandle* to = HandleOf(destination);
    const auto* from = static_cast<const NtUIHandle*>(source);
    if (from == nullptr || to == from) return;
    // A property the destination owned would be lost otherwise.
    if (to->object.Offset() != from->object.Offset()) DestroyAny(to);
    to->object = from->object;
    to->pad[0] = from->pad[0];
    to->external = 1;
}

}  // namespace qel

namespace {

using qel::UIPropertyValueKind;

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

qel::NativeScriptType* MakePropertyType(const qel::NativeTypeRow& row) {
    for (const auto& t : kPropertyTypes)
        if (std::strcmp(t.className, row.className) == 0) return new qel::NtUIPropertyScriptType(row, t.kind);
    return nullptr;
}

}  // namespace

void UI_RegisterPropertyClasses() {
    for (const auto& t : kPropertyTypes) qel::RegisterNativeClassFactory(t.className, &MakePropertyType);
}
