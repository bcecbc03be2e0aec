/*
 * Runs groups of timelines, each group held in five typed lists. A timeline sits both in its
 * animation's own list and in the widget tree's global list for its type: adding and cloning enter
 * it in both, and destruction takes it out of both before deleting it. Playback and finish flags
 * are applied to the whole group through one shared walk over the five lists.
 */
#include "ui/widgets/ui_animation.h"

#include "ui/widgets/super_widget.h"
#include "ui/widgets/ui_timeline.h"
#include "ui/widgets/widget_tree.h"

namespace qel {

namespace {

// From here on the animation's destructor deletes the timeline, so it must come from new and
// belong to one animation only; two owners would delete it twice. Null is ignored.
template <class L>
void Take(PointerList<L>& own, PointerList<L>& global, L* timeline) {
    if (timeline == nullptr) return;
    own.FindOrAdd(timeline);
    global.FindOrAdd(timeline);
}

template <class L>
void CloneInto(const PointerList<L>& from, PointerList<L>& into, PointerList<L>& global, UIWidgetBase* source,
               UIWidgetBase* target) {
    for (L* timeline : from) {
        auto* copy = static_cast<L*>(timeline->Clone());
        timeline->Rebind(source, target, copy);
        into.FindOrAdd(copy);
        global.FindOrAdd(copy);
    }
}

template <class L>
void DestroyAll(PointerList<L>& own, PointerList<L>& global) {
    // Each pass takes the head again, since Remove frees the node just read. The timeline leaves
    // the global list before the delete, so no walk over that list meets a dead pointer.
    while (L* timeline = own.First()) {
        own.Remove(timeline);
        global.Remove(timeline);
        delete timeline;
    }
}

}  // namespace

template <class F>
void UIAnimation::ForEachTimeline(F f) const {
    // The iterator reads the current node after f returns, so f must not take timelines out of
    // this animation.
    for (UIIntTimeLine* t : m_int) f(*t);
    for (UIFloatTimeLine* t : m_float) f(*t);
    for (UIVec2TimeLine* t : m_vec2) f(*t);
    for (UIVec3TimeLine* t : m_vec3) f(*t);
    for (UIColorTimeLine* t : m_colour) f(*t);
}

// The lists are still empty here, so this enters only the animation itself; timelines are
// registered as they are added.
UIAnimation::UIAnimation() { Register(); }

UIAnimation::~UIAnimation() {
    WidgetTree& tree = GetWidgetTree();
    tree.animations.Remove(this);
    DestroyAll(m_int, tree.intTimelines);
    DestroyAll(m_float, tree.floatTimelines);
    DestroyAll(m_vec2, tree.vec2Timelines);
    DestroyAll(m_vec3, tree.vec3Timelines);
    DestroyAll(m_colour, tree.colourTimelines);
}

void UIAnimation::NotifyFinished() {
    if (owner != nullptr) owner->OnAnimationFinished(this);
}

void UIAnimation::Register() {
    WidgetTree& tree = GetWidgetTree();
    for (UIIntTimeLine* t : m_int) tree.intTimelines.FindOrAdd(t);
    for (UIFloatTimeLine* t : m_float) tree.floatTimelines.FindOrAdd(t);
    for (UIVec2TimeLine* t : m_vec2) tree.vec2Timelines.FindOrAdd(t);
    for (UIVec3TimeLine* t : m_vec3) tree.vec3Timelines.FindOrAdd(t);
    for (UIColorTimeLine* t : m_colour) tree.colourTimelines.FindOrAdd(t);
    tree.animations.FindOrAdd(this);
}

void UIAnimation::AddVector3Timeline(UIVec3TimeLine* timeline) { Take(m_vec3, GetWidgetTree().vec3Timelines, timeline); }
void UIAnimation::AddColorTimeline(UIColorTimeLine* timeline) { Take(m_colour, GetWidgetTree().colourTimelines, timeline); }
void UIAnimation::AddIntTimeline(UIIntTimeLine* timeline) { Take(m_int, GetWidgetTree().intTimelines, timeline); }
void UIAnimation::AddFloatTimeline(UIFloatTimeLine* timeline) { Take(m_float, GetWidgetTree().floatTimelines, timeline); }

void UIAnimation::Play() {
    ForEachTimeline([](auto& t) { t.Start(); });
    stopped = 0;
}

void UIAnimation::Stop() {
    // Has to be asked before the reset, which changes the state it reads. An animation that has
    // already finished, or has no timelines, sends nothing here. The notify flag is not consulted.
    if (!IsFinished()) NotifyFinished();
    ForEachTimeline([](auto& t) { t.Reset(); });
    stopped = 1;
}

void UIAnimation::Pause() {
    ForEachTimeline([](auto& t) { t.SetPaused(true); });
}

void UIAnimation::Resume() {
    ForEachTimeline([](auto& t) { t.SetPaused(false); });
}

bool UIAnimation::IsFinished() const {
    bool finished = true;
    ForEachTimeline([&](const auto& t) { finished = finished && t.IsFinished(); });
    return finished;
}

void UIAnimation::SetFinishNotify(bool on) {
    if (!on) {
        ForEachTimeline([](auto& t) { t.endFlag = 0; });
        notify = 0;
        return;
    }
    // With three timelines of which one loops, the other two get endFlag 1, the looping one keeps
    // the flag it had, and notify becomes 0. With no timelines notify becomes 1.
    bool anyLoop = false;
    ForEachTimeline([&](auto& t) {
        if (t.loop)
            anyLoop = true;
        else
            t.endFlag = 1;
    });
    notify = anyLoop ? 0 : 1;
}

// Only reads the end flags, so it suits a group whose timelines were flagged one by one. An empty
// group counts as all set.
bool UIAnimation::RefreshFinishNotify() {
    bool all = true;
    ForEachTimeline([&](const auto& t) { all = all && t.endFlag != 0; });
    notify = all ? 1 : 0;
    return all;
}

UIAnimation* UIAnimation::Clone(UIWidgetBase* source, UIWidgetBase* target) const {
    // The constructor registers the clone while it is empty, so CloneInto enters each copied
    // timeline in its global list itself.
    auto* clone = new UIAnimation();
    WidgetTree& tree = GetWidgetTree();
    CloneInto(m_int, clone->m_int, tree.intTimelines, source, target);
    CloneInto(m_float, clone->m_float, tree.floatTimelines, source, target);
    CloneInto(m_vec2, clone->m_vec2, tree.vec2Timelines, source, target);
    CloneInto(m_vec3, clone->m_vec3, tree.vec3Timelines, source, target);
    CloneInto(m_colour, clone->m_colour, tree.colourTimelines, source, target);
    return clone;
}

}  // namespace qel
