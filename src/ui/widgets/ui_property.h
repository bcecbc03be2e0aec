// Typed, bindable UI properties. Every animatable value of a widget is a
// property object: it knows the widget that owns it, which it tells about
// every change, and a list of bound properties of the same type to which it
// copies every new value, so one value can drive others (a script binds one
// widget's colour to another's, a timeline drives several at once).
//
// A change goes to the owner first, then to the bound properties in list
// order, each of which repeats the same steps; a property that is itself
// passing a change on is skipped, so a cycle of bindings sets each property
// once per change. A property never unbinds itself from the properties that
// drive it: whoever bound it unbinds it. Main thread only.
#pragma once
#include <cstdint>
#include <cstring>

#include "core/math/vector.h"
#include "ui/widgets/pointer_list.h"
#include "ui/widgets/ui_heap.h"

namespace qel {

class UIWidgetBase;

// A Vector2 value as the UI keeps it: four floats, x and y meaningful, all
// four stored and copied.
struct alignas(16) UIVector2 {
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 0.0f;
};

// What "equal" means per value type, and how a value is stored. Vectors are
// four floats compared on the components that type uses; strings are heap
// copies owned by the property and compared byte-wise.
template <class T>
struct UIValueTraits {
    using Stored = T;
    static bool Equal(const T& a, const T& b) { return a == b; }
    static void Assign(Stored& slot, const T& value) { slot = value; }
    static void Release(Stored&) {}
};
template <>
struct UIValueTraits<UIVector2> {
    using Stored = UIVector2;
    static bool Equal(const UIVector2& a, const UIVector2& b) { return a.x == b.x && a.y == b.y; }
    static void Assign(Stored& slot, const UIVector2& value) { slot = value; }
    static void Release(Stored&) {}
};
template <>
struct UIValueTraits<Vector3> {
    using Stored = Vector3;
    static bool Equal(const Vector3& a, const Vector3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
    static void Assign(Stored& slot, const Vector3& value) { slot = value; }
    static void Release(Stored&) {}
};
template <>
struct UIValueTraits<Vector4> {
    using Stored = Vector4;
    static bool Equal(const Vector4& a, const Vector4& b) {
        return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
    }
    static void Assign(Stored& slot, const Vector4& value) { slot = value; }
    static void Release(Stored&) {}
};
// Text: a null C string stands for "".
template <>
struct UIValueTraits<const char*> {
    using Stored = char*;
    static bool Equal(const char* a, const char* b) { return std::strcmp(a, b != nullptr ? b : "") == 0; }
    // Copies before freeing, so a value that is the held text itself survives.
    static void Assign(Stored& slot, const char* value) {
        char* copy = UIHeap_CopyString(value);
        UIHeap_Free(slot);
        slot = copy;
    }
    static void Release(Stored& slot) {
        UIHeap_Free(slot);
        slot = nullptr;
    }
};

template <class T>
class UIPropertyBase : public UIHeapObject {
public:
    using Traits = UIValueTraits<T>;
    using Stored = typename Traits::Stored;

    UIPropertyBase(const UIPropertyBase&) = delete;
    UIPropertyBase& operator=(const UIPropertyBase&) = delete;
    // Owner cleared, bound list freed, a text freed.
    virtual ~UIPropertyBase();

    // bound.Set(value) for every bound property in list order.
    virtual void PropagateToBound();
    // Owner := null, then ClearBindings.
    virtual void Detach();
    // Adds other to the bound list (no duplicates; new ones at the head) and
    // gives it the value at once through its Set.
    virtual void Bind(UIPropertyBase* other);
    // Removes every entry of other.
    virtual void Unbind(UIPropertyBase* other);
    // Tells whoever must hear of a change; nothing in the template.
    virtual void Changed() {}
    virtual void ClearBindings();
    // Stores the value; nobody is told.
    virtual void SetSilently(const T& value);
    // Nothing for an equal value; else stores it and Changed().
    virtual void Set(const T& value);
    // Stores the value and Changed(), also when equal.
    virtual void SetForced(const T& value);

    const Stored& Value() const { return m_value; }
    UIWidgetBase* Owner() const { return m_owner; }
    void SetOwner(UIWidgetBase* owner) { m_owner = owner; }
    const PointerList<UIPropertyBase>& Bound() const { return m_bound; }

protected:
    // Owner null, no bindings, the start value.
    explicit UIPropertyBase(const T& start);

    Stored m_value{};
    PointerList<UIPropertyBase> m_bound;
    UIWidgetBase* m_owner = nullptr;
    // Set while this property passes a change to its bound properties.
    uint8_t m_propagating = 0;
};

extern template class UIPropertyBase<bool>;
extern template class UIPropertyBase<int32_t>;
extern template class UIPropertyBase<float>;
extern template class UIPropertyBase<UIVector2>;
extern template class UIPropertyBase<Vector3>;
extern template class UIPropertyBase<Vector4>;
extern template class UIPropertyBase<const char*>;

// The concrete properties: each tells its owner through the matching hook of
// the widget, then propagates. The localised-text property is an id into the
// text table whose owner is never told.
class UIPropertyBool final : public UIPropertyBase<bool> {
public:
    UIPropertyBool() : UIPropertyBase(false) {}
    void Changed() override;
};

class UIPropertyInt final : public UIPropertyBase<int32_t> {
public:
    UIPropertyInt() : UIPropertyBase(0) {}
    void Changed() override;
};

class UIPropertyLocalStr final : public UIPropertyBase<int32_t> {
public:
    UIPropertyLocalStr() : UIPropertyBase(0) {}
    void Changed() override { PropagateToBound(); }
    // The localised text of the id, through the shell's text table (an id the
    // table does not hold gives its error text).
    const char* GetText() const;
};

class UIPropertyFloat final : public UIPropertyBase<float> {
public:
    UIPropertyFloat() : UIPropertyBase(0.0f) {}
    void Changed() override;
};

class UIPropertyVec2 final : public UIPropertyBase<UIVector2> {
public:
    UIPropertyVec2() : UIPropertyBase(UIVector2{}) {}
    void Changed() override;
};

class UIPropertyVec3 final : public UIPropertyBase<Vector3> {
public:
    UIPropertyVec3() : UIPropertyBase(Vector3{}) {}
    void Changed() override;
};

class UIPropertyColor final : public UIPropertyBase<Vector4> {
public:
    UIPropertyColor() : UIPropertyBase(Vector4{}) {}
    void Changed() override;
};

// Starts as "null"; a null C string sets "".
class UIPropertyString final : public UIPropertyBase<const char*> {
public:
    UIPropertyString() : UIPropertyBase("null") {}
    void Changed() override;
    void SetText(const char* text) { Set(text); }
    void SetTextForced(const char* text) { SetForced(text); }
    void SetTextSilently(const char* text) { SetSilently(text); }
    // A new heap copy of the text; the caller frees it with UIHeap_Free.
    char* GetValueCopy() const { return UIHeap_CopyString(m_value); }
};

}  // namespace qel
