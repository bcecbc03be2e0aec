/*
 * Evaluates keyframe tracks against the UI clock and writes the result to bound widget properties.
 * Start captures the properties' values and records the clock; Update then calls Evaluate, which
 * moves the state in m_start and m_last, and sets each binding. IsFinished judges by m_last, not
 * by the clock, so the evaluation that passes the end still delivers its value before updates
 * stop. Clone followed by Rebind gives a copied widget its own timeline. The classes at the end
 * supply what differs per value type: the owner's hook, the property lookup and the global list.
 */
#include "ui/widgets/ui_timeline.h"

#include <cmath>
#include <new>

#include "ui/widgets/super_widget.h"
#include "ui/widgets/widget_tree.h"

namespace qel {

namespace {

constexpr float kPi = 3.1415927f;

// Interpolation and addition per value type: vectors on all four floats, an
// int in floating point and truncated toward zero.
float Mix(float a, float b, float w) { return a + (b - a) * w; }
// The cast drops the fraction: halfway from 1 to 4 is 2.5 and gives 2, halfway from 0 to -3 gives
// -1.
int32_t Mix(int32_t a, int32_t b, float w) {
    return static_cast<int32_t>(static_cast<float>(a) + (static_cast<float>(b) - static_cast<float>(a)) * w);
}
template <class V>
V MixVector(const V& a, const V& b, float w) {
    V v;
    v.x = Mix(a.x, b.x, w);
    v.y = Mix(a.y, b.y, w);
    v.z = Mix(a.z, b.z, w);
    v.w = Mix(a.w, b.w, w);
    return v;
}
UIVector2 Mix(const UIVector2& a, const UIVector2& b, float w) { return MixVector(a, b, w); }
Vector3 Mix(const Vector3& a, const Vector3& b, float w) { return MixVector(a, b, w); }
Vector4 Mix(const Vector4& a, const Vector4& b, float w) { return MixVector(a, b, w); }

float Add(float a, float b) { return a + b; }
int32_t Add(int32_t a, int32_t b) { return a + b; }
template <class V>
V AddVector(const V& a, const V& b) {
    V v;
    v.x = a.x + b.x;
    v.y = a.y + b.y;
    v.z = a.z + b.z;
    v.w = a.w + b.w;
    return v;
}
UIVector2 Add(const UIVector2& a, const UIVector2& b) { return AddVector(a, b); }
Vector3 Add(const Vector3& a, const Vector3& b) { return AddVector(a, b); }
Vector4 Add(const Vector4& a, const Vector4& b) { return AddVector(a, b); }

// Two marks stand for not running: FLT_MAX is idle, -FLT_MAX is ended.
bool NotStarted(float start) { return start == FLT_MAX || start == -FLT_MAX; }

float Clock() { return GetWidgetTree().clock; }

}  // namespace

template <class T>
void UITimeline<T>::Reset() {
    // An idle or ended timeline is left as it is, so a repeated Reset does not tell the owner
    // again.
    if (NotStarted(m_start)) return;
    m_start = FLT_MAX;
    m_last = -FLT_MAX;
    NotifyFinished();
}

template <class T>
void UITimeline<T>::AddKey(const T& value, float time) {
    const Key key{value, time};
    if (time > m_duration) {
        m_keys.PushBack(key);
        m_duration = time;
        return;
    }
    // With keys at 0 and 2, a key at 1 stops at the 2 and goes before it. A first key at time 0
    // also comes this way, since 0 is not past the starting duration of 0.
    auto at = m_keys.begin();
    while (at != m_keys.end() && (*at).time < time) ++at;
    if (at == m_keys.end() && !m_keys.IsEmpty()) {
        // Past every key but not past the duration (the latest key was
        // added before others): behind them all.
        m_keys.PushBack(key);
        return;
    }
    m_keys.InsertBefore(at, key);
}

template <class T>
void UITimeline<T>::ClearKeys() {
    // Bindings stay, and the owner is not told.
    m_keys.Clear();
    m_duration = 0.0f;
    m_start = FLT_MAX;
    m_last = -FLT_MAX;
}

template <class T, class Property>
UITypedTimeline<T, Property>::UITypedTimeline() = default;

template <class T, class Property>
UITypedTimeline<T, Property>::~UITypedTimeline() {
    // Leaving the global list is not done here: Unregister is virtual, and by now the concrete
    // class's destructor has already run it.
    UnbindAll();
}

template <class T, class Property>
void UITypedTimeline<T, Property>::UnbindAll() {
    while (Binding* b = m_bindings) {
        m_bindings = b->next;
        // The node was built by placement new in pool memory, so it is destroyed by hand and its
        // memory goes back to the same pool.
        b->~Binding();
        UIPool_Free(UINodePool::kTimelineNodes, b);
    }
}

template <class T, class Property>
int32_t UITypedTimeline<T, Property>::BindingCount() const {
    int32_t n = 0;
    for (const Binding* b = m_bindings; b != nullptr; b = b->next) ++n;
    return n;
}

template <class T, class Property>
const T* UITypedTimeline<T, Property>::CapturedValue(const Property* property) const {
    for (const Binding* b = m_bindings; b != nullptr; b = b->next)
        if (b->property == property) return &b->captured;
    return nullptr;
}

template <class T, class Property>
void UITypedTimeline<T, Property>::BindProperty(Property* property) {
    if (property == nullptr) return;
    for (Binding* b = m_bindings; b != nullptr; b = b->next)
        if (b->property == property) return;
    void* memory = UIPool_Alloc(UINodePool::kTimelineNodes, sizeof(Binding));
    m_bindings = ::new (memory) Binding{m_bindings, T{}, property};
}

template <class T, class Property>
void UITypedTimeline<T, Property>::UnbindProperty(Property* property) {
    // link addresses the pointer that leads to the current node, so the head needs no special
    // case. After a removal it stays put, because it already leads to the next node.
    Binding** link = &m_bindings;
    while (Binding* b = *link) {
        if (b->property == property) {
            *link = b->next;
            b->~Binding();
            UIPool_Free(UINodePool::kTimelineNodes, b);
        } else {
            link = &b->next;
        }
    }
}

template <class T, class Property>
void UITypedTimeline<T, Property>::Start() {
    const float now = Clock();
    // A restart while running or after the end keeps the earlier captures; otherwise a
    // half-animated value would become the one Reset restores.
    if (this->m_start == FLT_MAX)
        for (Binding* b = m_bindings; b != nullptr; b = b->next) b->captured = b->property->Value();
    this->m_start = now;
    // An ended timeline has m_last at FLT_MAX, which IsFinished would read as far past the end and
    // Update would then skip it.
    if (endFlag) this->m_last = now;
}

template <class T, class Property>
void UITypedTimeline<T, Property>::Reset() {
    // Properties are restored before the base class tells the owner, so the owner's hook finds the
    // old values in place.
    for (Binding* b = m_bindings; b != nullptr; b = b->next) b->property->Set(b->captured);
    Base::Reset();
}

template <class T, class Property>
void UITypedTimeline<T, Property>::NotifyFinished() {
    if (owner != nullptr) TellOwner();
}

template <class T, class Property>
UITimeline<T>* UITypedTimeline<T, Property>::Clone() {
    // MakeEmpty picks the concrete class, whose constructor enters the clone in the global list.
    // The clone is idle and unpaused whatever this timeline's state.
    UITypedTimeline* clone = MakeEmpty();
    clone->mode = mode;
    clone->loop = loop;
    clone->additive = additive;
    clone->endFlag = endFlag;
    clone->owner = owner;
    for (const typename Base::Key& key : this->m_keys) clone->AddKey(key.value, key.time);
    return clone;
}

template <class T, class Property>
void UITypedTimeline<T, Property>::Rebind(UIWidgetBase* source, UIWidgetBase* target, UITimeline<T>* clone) {
    // Unchecked cast: the clone must be of the same value and property type, as one made by Clone
    // is.
    auto* typed = static_cast<UITypedTimeline*>(clone);
    if (source == nullptr || typed == nullptr) return;
    for (Binding* b = m_bindings; b != nullptr; b = b->next)
        if (Property* p = FindIn(source, b->property, target)) typed->BindProperty(p);
}

template <class T, class Property>
T UITypedTimeline<T, Property>::Evaluate(float now) {
    if (this->m_keys.IsEmpty()) return T{};
    float& start = this->m_start;
    float& last = this->m_last;
    const float duration = this->m_duration;
    // Copies: telling the owner may end in this timeline's destruction.
    const T first = (*this->m_keys.begin()).value;
    const T final = (*--this->m_keys.end()).value;
    if (paused) now = pauseTime;
    // Taken when idle or evaluated at the very start time. The test against last tells this from a
    // wrapped clock, where now is also below start but last has already passed it.
    if (start >= now && start >= last) {
        last = now;
        return first;
    }
    // Negative after a wrap. Start 8190, duration 5, last 8191 and now 1 reach the wrap branch
    // below, which moves start to -2, so t is 3.
    const float elapsed = now - start;
    if (elapsed > duration && !loop) {
        if (endFlag) {
            // Both marks are set before the owner is told, since they refer to members; from then
            // on IsFinished answers true.
            start = -FLT_MAX;
            last = FLT_MAX;
            NotifyFinished();
            return final;
        }
        last = now;
        return final;
    }
    if (elapsed > duration) {
        // Looping: a timeline of no length holds its last key (stepping by 0
        // would never reach the clock); a long gap is crossed in one step.
        if (!(duration > 0.0f)) {
            last = now;
            return final;
        }
        // Start 0, duration 2, now 7: ceil(5 / 2) = 3 periods move start to 6, leaving t = 1. The
        // loops after it correct rounding, so t ends within 0 and the duration.
        start += duration * std::ceil((elapsed - duration) / duration);
        while (now - start > duration) start += duration;
        while (now - start < 0.0f) start -= duration;
    } else if (now <= start && start < last && start + duration > kUIClockWrap) {
        // The clock wrapped since the last evaluation.
        start -= kUIClockWrap;
    }
    last = now;
    const float t = now - start;
    // Finds the first key at or after t. Times before the first key take its value. A late tick
    // across the wrap can put t past every key; the last value then stands in until the next
    // evaluation handles the end.
    auto k1 = this->m_keys.begin();
    while (k1 != this->m_keys.end() && (*k1).time < t) ++k1;
    if (k1 == this->m_keys.begin()) return (*k1).value;
    if (k1 == this->m_keys.end()) return final;
    auto k0 = k1;
    --k0;
    const T& a = (*k0).value;
    const T& b = (*k1).value;
    // The search passed k0 and stopped at k1, so k0's time is below t and k1's is not: the divisor
    // is above 0 and u lies in 0 to 1.
    const float u = (t - (*k0).time) / ((*k1).time - (*k0).time);
    if (mode == kTimelineLinear) return Mix(a, b, u);
    // Eases in and out: u = 0.25 becomes about 0.15, while 0.5 stays 0.5.
    if (mode == kTimelineCosine) return Mix(a, b, (1.0f - std::cos(u * kPi)) * 0.5f);
    // Stepping holds the earlier key, even when t equals the later key's time exactly.
    return a;
}

template <class T, class Property>
bool UITypedTimeline<T, Property>::IsFinished() const {
    if (this->m_keys.IsEmpty()) return true;
    const float start = this->m_start;
    if (NotStarted(start)) return true;
    float now = this->m_last;
    // Start 8190, duration 5 and a last evaluation at 1 count as 8193, so 3 s have passed and not
    // a negative time.
    if (start + this->m_duration > kUIClockWrap && start > now) now += kUIClockWrap;
    return now - start > this->m_duration && !loop && !paused;
}

template <class T, class Property>
void UITypedTimeline<T, Property>::Update() {
    // Without bindings the state does not advance either, so a clone not yet rebound stays as it
    // is.
    if (m_bindings == nullptr || IsFinished()) return;
    const T v = Evaluate(Clock());
    // A property's change may reach code that unbinds it: the next binding
    // is kept before each call.
    for (Binding* b = m_bindings; b != nullptr;) {
        Binding* next = b->next;
        // Adds to the captured value, not the current one, so ticks do not pile up: captured 10
        // and v 3 give 13 each time.
        b->property->Set(additive ? Add(v, b->captured) : v);
        b = next;
    }
}

template <class T, class Property>
void UITypedTimeline<T, Property>::SetPaused(bool pause) {
    // A second pause would lose the first pause time, and a resume without
    // a pause would move the start by the whole clock.
    if (pause == (paused != 0)) return;
    const float now = Clock();
    if (pause) {
        pauseTime = now;
        paused = 1;
    } else {
        paused = 0;
        // Shifts the start by the length of the pause: start 10, paused at 12, resumed at 20 gives
        // 18, still 2 s in. The idle and ended marks survive, as clock values are too small to
        // change a float of that size.
        this->m_start = now - (pauseTime - this->m_start);
    }
}

// The template bodies live in this file, so a new value type needs its two instantiations here,
// along with Mix and Add overloads.
template class UITimeline<int32_t>;
template class UITimeline<float>;
template class UITimeline<UIVector2>;
template class UITimeline<Vector3>;
template class UITimeline<Vector4>;
template class UITypedTimeline<int32_t, UIPropertyInt>;
template class UITypedTimeline<float, UIPropertyFloat>;
template class UITypedTimeline<UIVector2, UIPropertyVec2>;
template class UITypedTimeline<Vector3, UIPropertyVec3>;
template class UITypedTimeline<Vector4, UIPropertyColor>;

// ---- The five types ----

void UIIntTimeLine::TellOwner() { owner->OnIntTimelineFinished(this); }
// source must be the widget that p belongs to, as its lookup compares addresses of its own
// members; the result is the matching member of target, or null, which Rebind skips.
UIPropertyInt* UIIntTimeLine::FindIn(UIWidgetBase* source, const UIPropertyInt* p, UIWidgetBase* target) const {
    return source->FindIntProperty(p, target);
}
// Called from the constructor, which works because the class is final and its own override is
// already in force.
void UIIntTimeLine::Register() { GetWidgetTree().intTimelines.FindOrAdd(this); }
void UIIntTimeLine::Unregister() { GetWidgetTree().intTimelines.Remove(this); }

void UIFloatTimeLine::TellOwner() { owner->OnFloatTimelineFinished(this); }
UIPropertyFloat* UIFloatTimeLine::FindIn(UIWidgetBase* source, const UIPropertyFloat* p, UIWidgetBase* target) const {
    return source->FindFloatProperty(p, target);
}
void UIFloatTimeLine::Register() { GetWidgetTree().floatTimelines.FindOrAdd(this); }
void UIFloatTimeLine::Unregister() { GetWidgetTree().floatTimelines.Remove(this); }

void UIVec2TimeLine::TellOwner() { owner->OnVector2TimelineFinished(this); }
UIPropertyVec2* UIVec2TimeLine::FindIn(UIWidgetBase* source, const UIPropertyVec2* p, UIWidgetBase* target) const {
    return source->FindVector2Property(p, target);
}
void UIVec2TimeLine::Register() { GetWidgetTree().vec2Timelines.FindOrAdd(this); }
void UIVec2TimeLine::Unregister() { GetWidgetTree().vec2Timelines.Remove(this); }

void UIVec3TimeLine::TellOwner() { owner->OnVector3TimelineFinished(this); }
UIPropertyVec3* UIVec3TimeLine::FindIn(UIWidgetBase* source, const UIPropertyVec3* p, UIWidgetBase* target) const {
    return source->FindVector3Property(p, target);
}
void UIVec3TimeLine::Register() { GetWidgetTree().vec3Timelines.FindOrAdd(this); }
void UIVec3TimeLine::Unregister() { GetWidgetTree().vec3Timelines.Remove(this); }

void UIColorTimeLine::TellOwner() { owner->OnColorTimelineFinished(this); }
UIPropertyColor* UIColorTimeLine::FindIn(UIWidgetBase* source, const UIPropertyColor* p, UIWidgetBase* target) const {
    return source->FindColorProperty(p, target);
}
void UIColorTimeLine::Register() { GetWidgetTree().colourTimelines.FindOrAdd(this); }
// As for the other four types, the destructor calls this, so the list the UI tick walks keeps no
// pointer to a destroyed timeline.
void UIColorTimeLine::Unregister() { GetWidgetTree().colourTimelines.Remove(this); }

}  // namespace qel
