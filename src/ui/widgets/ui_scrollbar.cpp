/*
 * Draws a vertical bar of two end pieces and a thumb, and turns clicks and drags on it into wheel
 * steps for the widget in m_target. The input handlers never write position: they call the
 * target's OnMouseWheel with -1 or 1, and the thumb moves only once the range or position fields
 * are changed. ThumbSpan gives the thumb's extent both to Draw, in the flipped rectangle, and to
 * OnPointerDrag, in the unflipped one. Without a target, clicks on the ends are still taken but
 * scroll nothing.
 */
#include "ui/widgets/ui_scrollbar.h"

#include <algorithm>

#include "ui/widgets/ui_quad.h"
#include "ui/widgets/widget_tree.h"

namespace qel {

namespace {

// Share of the thumb's height that one drag call must exceed to count as a step by itself: more
// than 30 for a thumb 40 high.
constexpr float kDragShare = 0.75f;
// Corners (x0, y0), (x1, y0), (x1, y1), (x0, y1) of a drawn (flipped) quad.
constexpr float kScrollbarUv[8] = {0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f};

// The edges count as inside; a box whose min exceeds its max contains no point.
bool Inside(const UIRect& box, float x, float y) {
    return box.min.x <= x && x <= box.max.x && box.min.y <= y && y <= box.max.y;
}

}  // namespace

UIScrollbar::UIScrollbar() {
    UIPropertyInt* textures[] = {&m_thumbTexture, &m_firstEndTexture, &m_secondEndTexture};
    for (UIPropertyInt* p : textures) {
        p->SetOwner(this);
        p->Set(0);
    }
    m_endSize.SetOwner(this);
    // Each end takes this share of the bar's height: a bar 200 high has ends of 20 and a track of
    // 160 between them.
    m_endSize.Set(0.1f);
}

bool UIScrollbar::IsSelected() { return m_target != nullptr && m_target->IsSelected(); }
bool UIScrollbar::IsSelectable() { return m_target != nullptr && m_target->IsSelectable(); }

bool UIScrollbar::HitTest(float x, float y) {
    if (m_hidden.Value()) return false;
    UIRect b;
    ComputeProjectedBounds(b);
    if (b.min.x > b.max.x || b.min.y > b.max.y) return false;
    return Inside(b, x, y);
}

// Replaces only the vertical extent of the layout rectangle, then projects it, so the result can
// be compared with pointer coordinates.
UIRect UIScrollbar::ProjectBand(const UIRect& layout, float minY, float maxY) {
    UIRect band = layout;
    band.min.y = minY;
    band.max.y = maxY;
    return ProjectRect(band);
}

void UIScrollbar::ThumbSpan(float minY, float maxY, bool flipped, float* y0, float* y1) const {
    const float h = maxY - minY;
    const float e = m_endSize.Value() * h;
    // With nothing to scroll the thumb fills the whole track, and the division by step is not
    // reached.
    if (minimum >= maximum) {
        *y0 = minY + e;
        *y1 = maxY - e;
        return;
    }
    // The track is split into n parts, the number of steps plus 2, and the thumb covers two of
    // them. With height 100, end size 0.1, range 0 to 6 and step 1, t is 80 and n is 8: position 0
    // gives 10 to 30, or 70 to 90 flipped, and position 6 gives 70 to 90, the track's end. So
    // position counts steps, and step must not be 0.
    const float t = h - 2.0f * e;
    const float n = (maximum - minimum) / step + 2.0f;
    if (!flipped) {
        *y0 = minY + e + position * t / n;
        *y1 = minY + e + (position + 2.0f) * t / n;
    } else {
        *y0 = maxY - e - (position + 2.0f) * t / n;
        *y1 = maxY - e - position * t / n;
    }
}

bool UIScrollbar::OnClick(float x, float y) {
    if (m_hidden.Value() || m_disabled.Value()) return false;
    UIRect r;
    ComputeScreenRect(r, false);
    if (UIRectEqual(r, UIEmptyRect())) return false;
    const float e = m_endSize.Value() * (r.max.y - r.min.y);
    // Only the ends take a click. For a bar from 100 to 300 with end size 0.1, y 100 to 120 sends
    // -1 and 280 to 300 sends 1; a click between them returns false.
    if (Inside(ProjectBand(r, r.min.y, r.min.y + e), x, y)) {
        if (m_target != nullptr) m_target->OnMouseWheel(-1);
        return true;
    }
    if (Inside(ProjectBand(r, r.max.y - e, r.max.y), x, y)) {
        if (m_target != nullptr) m_target->OnMouseWheel(1);
        return true;
    }
    return false;
}

void UIScrollbar::OnPointerDrag(float, float dy) {
    if (m_hidden.Value() || m_disabled.Value()) return;
    UIRect r;
    ComputeScreenRect(r, false);
    if (UIRectEqual(r, UIEmptyRect())) return;
    float t0 = 0.0f, t1 = 0.0f;
    ThumbSpan(r.min.y, r.max.y, false, &t0, &t1);
    const UIRect box = ProjectBand(r, t0, t1);
    // This is the tree's own click point, not a copy: the writes below change what the next drag
    // is tested against.
    float* click = GetWidgetTree().clickPointer;
    if (!Inside(box, click[0], click[1])) return;
    const float y0 = std::min(box.min.y, box.max.y), y1 = std::max(box.min.y, box.max.y);
    const float h = y1 - y0;
    const float py = click[1];
    // One call sends at most one wheel step, however large dy is. For a thumb from 200 to 240
    // clicked at 230, a dy of 15 reaches 245, past the edge, so the target gets 1 and the click
    // point moves to 245. The next drag counts only if the thumb then covers that point. A smaller
    // move leaves the click point where it was.
    if (y1 < py + dy || dy > kDragShare * h) {
        if (m_target != nullptr) m_target->OnMouseWheel(1);
        click[1] = std::max(py + dy, y1);
    } else if (py + dy < y0 || dy < -kDragShare * h) {
        if (m_target != nullptr) m_target->OnMouseWheel(-1);
        click[1] = std::min(py + dy, y0);
    }
}

void UIScrollbar::Draw() {
    if (m_hidden.Value()) return;
    UIRect r;
    ComputeScreenRect(r, true);
    if (UIRectEqual(r, UIEmptyRect())) return;
    const Vector4& c = m_currentColour->Value();
    const uint32_t colour = UI_PackColour(c, GetEffectiveAlpha(&c));
    const float z = (r.min.z + r.max.z) * 0.5f;
    const float e = m_endSize.Value();
    Matrix4 transform;
    ComputeTransform(transform);
    PrimitiveVertex quad[4];
    // The end pieces are blended between the two edges by e: for 0 to 100 and e = 0.1 they cover 0
    // to 10 and 90 to 100.
    UI_SetQuad(quad, transform, r.min.x, r.min.y, r.max.x, (1.0f - e) * r.min.y + e * r.max.y, z, colour, kScrollbarUv);
    UI_DrawQuads(m_firstEndTexture.Value(), quad, 1);
    UI_SetQuad(quad, transform, r.min.x, (1.0f - e) * r.max.y + e * r.min.y, r.max.x, r.max.y, z, colour, kScrollbarUv);
    UI_DrawQuads(m_secondEndTexture.Value(), quad, 1);
    float y0 = 0.0f, y1 = 0.0f;
    ThumbSpan(r.min.y, r.max.y, true, &y0, &y1);
    // An end size of 0.5 or more leaves no track and so no thumb; the ends are already drawn by
    // then. The negated test also stops a NaN.
    if (!(y1 - y0 > 0.0f)) return;
    UI_SetQuad(quad, transform, r.min.x, y0, r.max.x, y1, z, colour, kScrollbarUv);
    UI_DrawQuads(m_thumbTexture.Value(), quad, 1);
}

// Matches by address, not by value: one of this bar's own properties is answered with the same
// member of the other bar, and anything else goes to the base class.
UIPropertyInt* UIScrollbar::FindIntProperty(const UIPropertyInt* property, UIWidgetBase* other) {
    auto* o = dynamic_cast<UIScrollbar*>(other);
    if (o != nullptr) {
        if (property == &m_thumbTexture) return &o->m_thumbTexture;
        if (property == &m_firstEndTexture) return &o->m_firstEndTexture;
        if (property == &m_secondEndTexture) return &o->m_secondEndTexture;
    }
    return UIWidgetBase::FindIntProperty(property, other);
}

UIPropertyFloat* UIScrollbar::FindFloatProperty(const UIPropertyFloat* property, UIWidgetBase* other) {
    auto* o = dynamic_cast<UIScrollbar*>(other);
    return o != nullptr && property == &m_endSize ? &o->m_endSize : nullptr;
}

UIWidgetBase* UIScrollbar::Clone() {
    auto* clone = new UIScrollbar();
    CopyPropertiesTo(clone);
    return clone;
}

void UIScrollbar::CopyPropertiesTo(UIWidgetBase* other) {
    UIWidgetBase::CopyPropertiesTo(other);
    auto* o = dynamic_cast<UIScrollbar*>(other);
    if (o == nullptr) return;
    // The properties go through Set, so the target's hooks and bindings hear of each value that
    // differs; the range and position below are plain fields, copied without notice.
    o->m_thumbTexture.Set(m_thumbTexture.Value());
    o->m_firstEndTexture.Set(m_firstEndTexture.Value());
    o->m_secondEndTexture.Set(m_secondEndTexture.Value());
    o->m_endSize.Set(m_endSize.Value());
    o->minimum = minimum;
    o->maximum = maximum;
    o->step = step;
    o->position = position;
}

}  // namespace qel
