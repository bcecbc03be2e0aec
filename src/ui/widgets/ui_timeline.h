// Timelines: keyframe tracks of one value type (int, float, Vector2,
// Vector3, colour) that drive bound widget properties from the UI clock. A
// timeline is idle (start +FLT_MAX) until started, runs from the clock at
// its start, and past its last key either holds the last value or, with the
// end flag, ends (start -FLT_MAX) and tells its owner once. Looping
// timelines never end; a paused one stands still. The UI clock wraps every
// 8192 s and a timeline spanning the wrap is carried across it. Timelines
// come from the UI heap and enter their type's global list, which the UI
// tick updates. Main thread only.
#pragma once
#include <cfloat>
#include <cstdint>

#include "core/containers/linked_list.h"
#include "core/math/vector.h"
#include "ui/widgets/ui_heap.h"
#include "ui/widgets/ui_property.h"

namespace qel {

class UISuperWidget;
class UIWidgetBase;

// Interpolation modes; any other value steps.
inline constexpr int32_t kTimelineLinear = 0;
inline constexpr int32_t kTimelineCosine = 1;
inline constexpr int32_t kTimelineStep = 2;
// The UI clock's period in seconds.
inline constexpr float kUIClockWrap = 8192.0f;

template <class T>
class UITimeline : public UIHeapObject {
public:
    struct Key {
        T value;
        float time;
    };

    UITimeline() = default;
    UITimeline(const UITimeline&) = delete;
    UITimeline& operator=(const UITimeline&) = delete;
    virtual ~UITimeline() = default;

    // The template's part: a running or held timeline becomes idle (start
    // +FLT_MAX, last evaluation -FLT_MAX) and tells its owner.
    virtual void Reset();
    virtual void NotifyFinished() {}
    virtual UITimeline* Clone() { return nullptr; }
    virtual void Rebind(UIWidgetBase*, UIWidgetBase*, UITimeline*) {}

    // Keys stay in time order; a key at an existing key's time goes before
    // it. The duration is the time of the latest key added after all others.
    void AddKey(const T& value, float time);
    float Duration() const { return m_duration; }
    float StartTime() const { return m_start; }
    float LastTime() const { return m_last; }
    const LinkedList<Key>& Keys() const { return m_keys; }
    // Frees every key: duration 0, idle, never evaluated.
    void ClearKeys();

    // The binding paths of the script data the timeline was built from
    // (count and the first packed record; see the timeline natives).
    uint32_t bindingPathCount = 0;
    const void* bindingPaths = nullptr;

protected:
    LinkedList<Key> m_keys;
    float m_duration = 0.0f;
    float m_start = FLT_MAX;
    float m_last = -FLT_MAX;
};

// The concrete timelines. Property is the property type the timeline drives.
template <class T, class Property>
class UITypedTimeline : public UITimeline<T> {
public:
    using Base = UITimeline<T>;

    // Unlinks the bindings, leaves the global list, frees the keys.
    ~UITypedTimeline() override;

    // Sets every bound property back to the value it had at the start, then
    // the template's Reset.
    void Reset() override;
    // The owner's finish hook of this type.
    void NotifyFinished() override;
    // A timeline of the same type, mode, flags, owner and keys; no bindings.
    UITimeline<T>* Clone() override;
    // Binds to the clone every property of `target` that plays the role a
    // bound property plays in `source`.
    void Rebind(UIWidgetBase* source, UIWidgetBase* target, UITimeline<T>* clone) override;

    // Adds a binding (no duplicate); its captured value is 0 until a start.
    void BindProperty(Property* property);
    void UnbindProperty(Property* property);
    void UnbindAll();
    bool HasBindings() const { return m_bindings != nullptr; }
    int32_t BindingCount() const;
    // The value captured for a bound property (null when not bound).
    const T* CapturedValue(const Property* property) const;
    // Into or out of its type's update list (no duplicate).
    void Enlist() { Register(); }
    void Delist() { Unregister(); }
    // Hold at the end only while not looping.
    void SetHoldAtEnd(bool hold) { endFlag = hold && !loop ? 1 : 0; }
    // From idle, captures every bound property's value; (re)starts at the
    // UI clock.
    void Start();
    // The value at `now`, advancing the timeline's state (see the .cpp).
    T Evaluate(float now);
    // Not started, or past its end without loop or pause; a timeline without
    // keys counts as finished.
    bool IsFinished() const;
    // Sets every bound property to the value at the UI clock (added to its
    // captured value when additive); nothing when finished or unbound.
    void Update();
    // Pausing a paused or resuming a running timeline changes nothing.
    void SetPaused(bool paused);

    int32_t mode = kTimelineStep;
    uint8_t loop = 0;
    uint8_t paused = 0;
    float pauseTime = 0.0f;
    uint8_t additive = 0;
    uint8_t endFlag = 0;
    UISuperWidget* owner = nullptr;

protected:
    UITypedTimeline();

private:
    struct Binding {
        Binding* next;
        T captured;
        Property* property;
    };
    // The concrete class's own registration and hooks.
    virtual UITypedTimeline* MakeEmpty() const = 0;
    virtual void TellOwner() = 0;
    virtual Property* FindIn(UIWidgetBase* source, const Property* property, UIWidgetBase* target) const = 0;
    virtual void Register() = 0;
    virtual void Unregister() = 0;

    Binding* m_bindings = nullptr;
};

class UIIntTimeLine final : public UITypedTimeline<int32_t, UIPropertyInt> {
public:
    UIIntTimeLine() { Register(); }
    ~UIIntTimeLine() override { Unregister(); }

private:
    UITypedTimeline* MakeEmpty() const override { return new UIIntTimeLine(); }
    void TellOwner() override;
    UIPropertyInt* FindIn(UIWidgetBase* source, const UIPropertyInt* p, UIWidgetBase* target) const override;
    void Register() override;
    void Unregister() override;
};

class UIFloatTimeLine final : public UITypedTimeline<float, UIPropertyFloat> {
public:
    UIFloatTimeLine() { Register(); }
    ~UIFloatTimeLine() override { Unregister(); }

private:
    UITypedTimeline* MakeEmpty() const override { return new UIFloatTimeLine(); }
    void TellOwner() override;
    UIPropertyFloat* FindIn(UIWidgetBase* source, const UIPropertyFloat* p, UIWidgetBase* target) const override;
    void Register() override;
    void Unregister() override;
};

// Vector2 timelines are registered and updated like the others.
class UIVec2TimeLine final : public UITypedTimeline<UIVector2, UIPropertyVec2> {
public:
    UIVec2TimeLine() { Register(); }
    ~UIVec2TimeLine() override { Unregister(); }

private:
    UITypedTimeline* MakeEmpty() const override { return new UIVec2TimeLine(); }
    void TellOwner() override;
    UIPropertyVec2* FindIn(UIWidgetBase* source, const UIPropertyVec2* p, UIWidgetBase* target) const override;
    void Register() override;
    void Unregister() override;
};

class UIVec3TimeLine final : public UITypedTimeline<Vector3, UIPropertyVec3> {
public:
    UIVec3TimeLine() { Register(); }
    ~UIVec3TimeLine() override { Unregister(); }

private:
    UITypedTimeline* MakeEmpty() const override { return new UIVec3TimeLine(); }
    void TellOwner() override;
    UIPropertyVec3* FindIn(UIWidgetBase* source, const UIPropertyVec3* p, UIWidgetBase* target) const override;
    void Register() override;
    void Unregister() override;
};

class UIColorTimeLine final : public UITypedTimeline<Vector4, UIPropertyColor> {
public:
    UIColorTimeLine() { Register(); }
    ~UIColorTimeLine() override { Unregister(); }

private:
    UITypedTimeline* MakeEmpty() const override { return new UIColorTimeLine(); }
    void TellOwner() override;
    UIPropertyColor* FindIn(UIWidgetBase* source, const UIPropertyColor* p, UIWidgetBase* target) const override;
    void Register() override;
    void Unregister() override;
};

}  // namespace qel
