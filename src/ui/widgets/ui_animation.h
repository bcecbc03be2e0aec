// A group of timelines of all five types that start, stop, pause and resume
// together and tell their owner container when they have finished. Widgets
// play four of them on their state changes; the UI tick reports each
// playing animation that finishes, once. An animation owns its timelines.
// From the UI heap. Main thread only.
#pragma once
#include <cstdint>

#include "ui/widgets/pointer_list.h"
#include "ui/widgets/ui_heap.h"

namespace qel {

class UIColorTimeLine;
class UIFloatTimeLine;
class UIIntTimeLine;
class UISuperWidget;
class UIVec2TimeLine;
class UIVec3TimeLine;
class UIWidgetBase;

class UIAnimation : public UIHeapObject {
public:
    // Empty, no owner, not notifying, stopped; registered.
    UIAnimation();
    UIAnimation(const UIAnimation&) = delete;
    UIAnimation& operator=(const UIAnimation&) = delete;
    // Leaves the global lists and destroys its timelines.
    virtual ~UIAnimation();
    // The owner's OnAnimationFinished.
    virtual void NotifyFinished();

    // Every timeline into its global list, the animation into its own.
    void Register();
    // Takes the timeline (no duplicate) and registers it.
    void AddVector3Timeline(UIVec3TimeLine* timeline);
    void AddColorTimeline(UIColorTimeLine* timeline);
    void AddIntTimeline(UIIntTimeLine* timeline);
    void AddFloatTimeline(UIFloatTimeLine* timeline);
    const PointerList<UIIntTimeLine>& IntTimelines() const { return m_int; }
    const PointerList<UIFloatTimeLine>& FloatTimelines() const { return m_float; }
    const PointerList<UIVec3TimeLine>& Vector3Timelines() const { return m_vec3; }
    const PointerList<UIColorTimeLine>& ColorTimelines() const { return m_colour; }
    // Starts every timeline (int, float, Vector2, Vector3, colour).
    void Play();
    // Tells the owner when not finished yet, then resets every timeline.
    void Stop();
    void Pause();
    void Resume();
    // Every timeline finished (true for none).
    bool IsFinished() const;
    // On: every timeline that does not loop ends at its end, and the
    // animation notifies when none loops. Off: neither.
    void SetFinishNotify(bool on);
    // notify := every timeline's end flag; returns it.
    bool RefreshFinishNotify();
    // A new animation with every timeline cloned and bound to `target`'s
    // properties of the roles they drive in `source`. No owner or flags.
    UIAnimation* Clone(UIWidgetBase* source, UIWidgetBase* target) const;

    UISuperWidget* owner = nullptr;
    uint8_t notify = 0;
    uint8_t stopped = 1;

private:
    template <class F>
    void ForEachTimeline(F f) const;

    PointerList<UIIntTimeLine> m_int;
    PointerList<UIFloatTimeLine> m_float;
    PointerList<UIVec2TimeLine> m_vec2;
    PointerList<UIVec3TimeLine> m_vec3;
    PointerList<UIColorTimeLine> m_colour;
};

}  // namespace qel
