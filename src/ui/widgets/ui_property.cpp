/*
 * Carries a value change from a property to the widget that owns it and on to the properties bound
 * to it. Set and SetForced store the value and call Changed; the concrete types override it to
 * call the owner's hook, if they have one, and then PropagateToBound, which calls Set on the bound
 * properties, so a chain of bindings is walked by recursion. The template bodies live here, so a
 * new value type needs an instantiation line below and its extern line in the header.
 */
#include "ui/widgets/ui_property.h"

#include "core/shell/shell_services.h"
#include "ui/widgets/widget_base.h"

namespace qel {

template <class T>
UIPropertyBase<T>::UIPropertyBase(const T& start) {
    // Goes through Traits because a text must become a heap copy of its own, not a copied pointer.
    Traits::Assign(m_value, start);
}

template <class T>
UIPropertyBase<T>::~UIPropertyBase() {
    m_owner = nullptr;
    m_bound.Clear();
    Traits::Release(m_value);
}

template <class T>
void UIPropertyBase<T>::PropagateToBound() {
    // A bound property's change may reach back and unbind it: the next node
    // is kept before each call. A property already passing a change on is
    // skipped, so a cycle of bindings sets each property once per change,
    // even for a value that never compares equal (NaN).
    m_propagating = 1;
    for (auto* node = m_bound.Head(); node != nullptr;) {
        auto* next = node->next;
        auto* bound = static_cast<UIPropertyBase*>(node->value);
        // Set, not SetForced: a bound property that already holds the value ends the chain there,
        // even when the change began as a forced one.
        if (!bound->m_propagating) bound->Set(m_value);
        node = next;
    }
    m_propagating = 0;
}

template <class T>
void UIPropertyBase<T>::Detach() {
    m_owner = nullptr;
    ClearBindings();
}

template <class T>
void UIPropertyBase<T>::Bind(UIPropertyBase* other) {
    if (other == nullptr) return;
    m_bound.FindOrAdd(other);
    // If other already holds an equal value, its owner hears nothing of the binding.
    other->Set(m_value);
}

template <class T>
void UIPropertyBase<T>::Unbind(UIPropertyBase* other) {
    m_bound.Remove(other);
}

template <class T>
void UIPropertyBase<T>::ClearBindings() {
    m_bound.Clear();
}

template <class T>
void UIPropertyBase<T>::SetSilently(const T& value) {
    Traits::Assign(m_value, value);
}

template <class T>
void UIPropertyBase<T>::Set(const T& value) {
    // Equality follows the value type: 0.0f and -0.0f count as equal, so the sign is not stored,
    // while a NaN never does and is reported each time.
    if (Traits::Equal(m_value, value)) return;
    Traits::Assign(m_value, value);
    Changed();
}

template <class T>
void UIPropertyBase<T>::SetForced(const T& value) {
    Traits::Assign(m_value, value);
    Changed();
}

template class UIPropertyBase<bool>;
template class UIPropertyBase<int32_t>;
template class UIPropertyBase<float>;
template class UIPropertyBase<UIVector2>;
template class UIPropertyBase<Vector3>;
template class UIPropertyBase<Vector4>;
template class UIPropertyBase<const char*>;

void UIPropertyBool::Changed() {
    if (m_owner != nullptr) m_owner->OnBoolPropertyChanged(this);
    PropagateToBound();
}

void UIPropertyInt::Changed() {
    if (m_owner != nullptr) m_owner->OnIntPropertyChanged(this);
    PropagateToBound();
}

const char* UIPropertyLocalStr::GetText() const { return ShellLocalText(m_value); }

void UIPropertyFloat::Changed() {
    if (m_owner != nullptr) m_owner->OnFloatPropertyChanged(this);
    PropagateToBound();
}

void UIPropertyVec2::Changed() {
    if (m_owner != nullptr) m_owner->OnVector2PropertyChanged(this);
    PropagateToBound();
}

void UIPropertyVec3::Changed() {
    if (m_owner != nullptr) m_owner->OnVector3PropertyChanged(this);
    PropagateToBound();
}

void UIPropertyColor::Changed() {
    if (m_owner != nullptr) m_owner->OnColorPropertyChanged(this);
    PropagateToBound();
}

void UIPropertyString::Changed() {
    if (m_owner != nullptr) m_owner->OnStringPropertyChanged(this);
    PropagateToBound();
}

}  // namespace qel
