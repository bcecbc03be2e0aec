// A group of timelines that a widget plays on its state changes. Least form:
// the timelines and their playing come with the timeline code; an animation
// here holds nothing and is always finished.
#pragma once

#include "ui/widgets/ui_heap.h"

namespace qel {

class UIWidgetBase;

class UIAnimation : public UIHeapObject {
public:
    virtual ~UIAnimation() = default;
    void Play() {}
    void Stop() {}
    bool IsFinished() const { return true; }
    // A new animation for `target`.
    UIAnimation* Clone(UIWidgetBase*, UIWidgetBase*) const { return new UIAnimation(); }
};

}  // namespace qel
