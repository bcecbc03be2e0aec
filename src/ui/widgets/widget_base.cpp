/*
 * Keeps a widget's state and works out where it lies on screen. The setters store values in
 * properties owned by the widget, and property and child notices climb the parent chain. Geometry
 * is derived on demand: ComputeScreenRect places the widget in its parent's rectangle,
 * ComputeTransform turns it about a pivot after its ancestors' transforms, and ProjectRect joins
 * both with the layer projection for HitTest. The recursion alternates, since ComputeScreenRect
 * asks the parent for its local rectangle and ComputeLocalRect asks the parent for its screen
 * rectangle. m_currentColour points at one of the widget's own colour properties and has to follow
 * state changes, because the alpha of drawing and hit testing is read through it.
 */
#include "ui/widgets/widget_base.h"

#include <cmath>

#include "ui/widgets/ui_animation.h"
#include "ui/widgets/widget_tree.h"

namespace qel {

namespace {

constexpr float kDegreesToRadians = 0.017453292f;

Vector3 Vec3(float x, float y, float z) { return Vector3(x, y, z, 0.0f); }
Vector4 Rgba(float r, float g, float b, float a) { return Vector4(r, g, b, a); }

// Tests x, y and z of both corners, so infinity and NaN are both caught; w is not looked at.
bool Finite(const UIRect& r) {
    return std::isfinite(r.min.x) && std::isfinite(r.min.y) && std::isfinite(r.min.z) && std::isfinite(r.max.x) &&
           std::isfinite(r.max.y) && std::isfinite(r.max.z);
}

// A rectangle a projection made non-finite (a corner at w = 0) is the empty
// rectangle, and its result byte 0.
uint8_t Settle(UIRect& rect, uint8_t result) {
    // A finite rectangle passes `result` through unchanged, so a 0 handed down from a parent stays
    // 0.
    if (Finite(rect)) return result;
    rect = UIEmptyRect();
    return 0;
}

UIRect Bounds(const Vector4 (&p)[4]) {
    UIRect r;
    // Starts from the first corner rather than from zero, so the origin is not pulled into the
    // bounds. The corners may come in any order, which matters once a rotation has mixed them.
    r.min = r.max = p[0];
    for (int i = 1; i < 4; ++i) r.Extend(p[i]);
    return r;
}

// first x second: a point goes through `first`, then `second`.
Matrix4 Then(const Matrix4& first, const Matrix4& second) {
    Matrix4 out;
    // Matrix4Multiply takes the later step before the earlier one. Callers should go through Then,
    // whose arguments read in the order the steps are applied.
    Matrix4Multiply(out, second, first);
    return out;
}

Matrix4 Translation(float x, float y, float z) {
    Matrix4 m;
    // Only the offsets in the fourth row are written; the rest relies on a new Matrix4 being the
    // identity, as ComputeTransform also does for a widget without a parent.
    m.m[3][0] = x;
    m.m[3][1] = y;
    m.m[3][2] = z;
    return m;
}

float Rounded(double v) { return static_cast<float>(v); }

// The flat space uses this aspect for its width too, not just the perspective space.
float CameraAspect() { return GetWidgetTree().perspective.aspect; }
const UIViewport& Viewport() { return GetWidgetTree().viewport; }

}  // namespace

UIWidgetBase::UIWidgetBase() {
    // The owner is set before the first value, so the Set that follows already has a widget to
    // notify. m_parent is still null here, so the notices end in this object.
    UIPropertyBool* bools[] = {&m_hidden, &m_disabled, &m_selectable, &m_circularHit};
    for (UIPropertyBool* p : bools) {
        p->SetOwner(this);
        p->Set(false);
    }
    m_flags.SetOwner(this);
    m_flags.Set(0);
    UIPropertyVec3* vectors[] = {&m_pivot, &m_size, &m_position, &m_rotation};
    for (UIPropertyVec3* p : vectors) p->SetOwner(this);
    m_pivot.Set(Vec3(0.5f, 0.5f, 0.5f));
    m_size.Set(Vec3(0.0f, 0.0f, 0.0f));
    m_position.Set(Vec3(0.5f, 0.5f, 0.5f));
    m_rotation.Set(Vec3(0.0f, 0.0f, 0.0f));
    UIPropertyColor* colours[] = {&m_colour, &m_selectedColour, &m_disabledColour};
    for (UIPropertyColor* p : colours) p->SetOwner(this);
    m_colour.Set(Rgba(1.0f, 1.0f, 1.0f, 1.0f));
    m_selectedColour.Set(Rgba(1.0f, 1.0f, 1.0f, 1.0f));
    m_disabledColour.Set(Rgba(0.5f, 0.5f, 0.5f, 1.0f));
    // GetEffectiveAlpha and the DrawLayer methods dereference this pointer without a test, so it
    // must point at a property from here until destruction.
    m_currentColour = &m_colour;
}

UIWidgetBase::~UIWidgetBase() {
    // The destructor body runs before the members are destroyed, so the properties still exist
    // while the animations are deleted. Empty slots are fine, as deleting null does nothing.
    for (UIAnimation*& animation : m_animations) {
        delete animation;
        animation = nullptr;
    }
    m_currentColour = nullptr;
    styleRecord = nullptr;
}

void UIWidgetBase::SetStateAnimation(UIStateAnimation which, UIAnimation* animation) {
    UIAnimation*& slot = m_animations[static_cast<int32_t>(which)];
    // Setting the animation already in the slot must do nothing; otherwise it would be deleted and
    // then stored as a dangling pointer. Passing null empties the slot.
    if (slot == animation) return;
    delete slot;
    slot = animation;
}

void UIWidgetBase::SetParent(UIWidgetBase* parent) {
    // m_parent still names the old parent during RemoveChild. The assignment comes last, so the
    // new link holds whatever that call did to it.
    if (m_parent != nullptr && m_parent != parent) m_parent->RemoveChild(this);
    m_parent = parent;
}

void UIWidgetBase::Show() { m_hidden.Set(false); }
void UIWidgetBase::Hide() { m_hidden.Set(true); }

// Stops the unfinished opposite animation, then plays this state's.
void UIWidgetBase::PlayState(UIStateAnimation play, UIStateAnimation stop) {
    // Either slot may be empty, and each is tested separately: a missing opposite animation does
    // not keep this state's from playing.
    UIAnimation* stopping = m_animations[static_cast<int32_t>(stop)];
    if (stopping != nullptr && !stopping->IsFinished()) stopping->Stop();
    if (UIAnimation* playing = m_animations[static_cast<int32_t>(play)]) playing->Play();
}

void UIWidgetBase::Enable() {
    m_disabled.Set(false);
    m_currentColour = &m_colour;
    PlayState(UIStateAnimation::kEnable, UIStateAnimation::kDisable);
}

void UIWidgetBase::Disable() {
    m_disabled.Set(true);
    m_currentColour = &m_disabledColour;
    PlayState(UIStateAnimation::kDisable, UIStateAnimation::kEnable);
}

void UIWidgetBase::Select() {
    // Disabled outranks selected when the colour is chosen, so selecting a disabled widget leaves
    // it in the disabled colour.
    m_currentColour = m_disabled.Value() ? &m_disabledColour : &m_selectedColour;
    PlayState(UIStateAnimation::kSelect, UIStateAnimation::kDeselect);
    // The parent hears of it last, when the colour and the animations already show the new state.
    if (m_parent != nullptr) m_parent->OnChildSelected(this);
}

void UIWidgetBase::Deselect() {
    m_currentColour = m_disabled.Value() ? &m_disabledColour : &m_colour;
    PlayState(UIStateAnimation::kDeselect, UIStateAnimation::kSelect);
    if (m_parent != nullptr) m_parent->OnChildDeselected(this);
}

void UIWidgetBase::SetSize(float x, float y, float z) { m_size.Set(Vec3(x, y, z)); }
void UIWidgetBase::SetPosition(float x, float y, float z) { m_position.Set(Vec3(x, y, z)); }
void UIWidgetBase::SetPivot(float x, float y, float z) { m_pivot.Set(Vec3(x, y, z)); }
void UIWidgetBase::SetRotation(float x, float y, float z) { m_rotation.Set(Vec3(x, y, z)); }

void UIWidgetBase::SetColor(float r, float g, float b, float a) {
    m_colour.Set(Rgba(r, g, b, a));
    // The value is stored in any state, but the pointer moves only when neither the disabled nor
    // the selected colour should be showing.
    if (!m_disabled.Value() && !IsSelected()) m_currentColour = &m_colour;
}

void UIWidgetBase::SetSelectedColor(float r, float g, float b, float a) {
    m_selectedColour.Set(Rgba(r, g, b, a));
    if (IsSelected()) m_currentColour = &m_selectedColour;
}

void UIWidgetBase::SetDisabledColor(float r, float g, float b, float a) {
    m_disabledColour.Set(Rgba(r, g, b, a));
    if (m_disabled.Value()) m_currentColour = &m_disabledColour;
}

void UIWidgetBase::SetSelectable(bool flag) {
    m_selectable.Set(flag);
    if (!flag && m_parent != nullptr) m_currentColour = &m_colour;
}

void UIWidgetBase::OnBoolPropertyChanged(UIPropertyBool* property) {
    // The pointer goes up unchanged, so an ancestor sees the very property that changed and can
    // compare its address. The other handlers of this group do the same.
    if (property != nullptr && m_parent != nullptr) m_parent->OnBoolPropertyChanged(property);
}
void UIWidgetBase::OnFloatPropertyChanged(UIPropertyFloat* property) {
    if (property != nullptr && m_parent != nullptr) m_parent->OnFloatPropertyChanged(property);
}
void UIWidgetBase::OnIntPropertyChanged(UIPropertyInt* property) {
    // Matches only this widget's own flags. A descendant's flags property passes through as a
    // plain integer change, since that descendant has already sent its layers up through
    // OnChildLayersChanged. The IsInLayer calls read m_flags, so the new value must be stored
    // before this notice is sent.
    if (property == &m_flags && m_parent != nullptr)
        m_parent->OnChildLayersChanged(IsInLayer0(), IsInLayer1(), IsInLayer2());
    if (property != nullptr && m_parent != nullptr) m_parent->OnIntPropertyChanged(property);
}
void UIWidgetBase::OnVector3PropertyChanged(UIPropertyVec3* property) {
    if (property != nullptr && m_parent != nullptr) m_parent->OnVector3PropertyChanged(property);
}
void UIWidgetBase::OnVector2PropertyChanged(UIPropertyVec2* property) {
    if (property != nullptr && m_parent != nullptr) m_parent->OnVector2PropertyChanged(property);
}
void UIWidgetBase::OnColorPropertyChanged(UIPropertyColor* property) {
    if (property != nullptr && m_parent != nullptr) m_parent->OnColorPropertyChanged(property);
}
void UIWidgetBase::OnStringPropertyChanged(UIPropertyString* property) {
    if (property != nullptr && m_parent != nullptr) m_parent->OnStringPropertyChanged(property);
}

void UIWidgetBase::OnChildLayersChanged(bool layer0, bool layer1, bool layer2) {
    if (m_parent != nullptr) m_parent->OnChildLayersChanged(layer0, layer1, layer2);
}

void UIWidgetBase::OnChildChosen(UIWidgetBase* child) {
    if (child != nullptr && m_parent != nullptr) m_parent->OnChildChosen(child);
}
void UIWidgetBase::OnChildSelected(UIWidgetBase* child) {
    if (child != nullptr && m_parent != nullptr) m_parent->OnChildSelected(child);
}
void UIWidgetBase::OnChildDeselected(UIWidgetBase* child) {
    if (child != nullptr && m_parent != nullptr) m_parent->OnChildDeselected(child);
}

float UIWidgetBase::GetEffectiveAlpha(const Vector4* colour) {
    // `colour` replaces only this widget's own factor; the ancestors are asked with null and use
    // their current colours. An own alpha of 0.5 under a parent at 0.5 and a root at 1 gives 0.25.
    const float a = colour != nullptr ? colour->w : m_currentColour->Value().w;
    return m_parent != nullptr ? a * m_parent->GetEffectiveAlpha(nullptr) : a * 1.0f;
}

bool UIWidgetBase::IsSelected() {
    // Selection is derived from the chain above and not stored. Without a parent the answer is
    // false, so some ancestor has to override IsSelected to return true before anything below it
    // can count as selected.
    if (m_parent == nullptr || !m_parent->IsSelected() || !m_selectable.Value()) return false;
    // Being the parent's focused child is enough, or the parent may let its children share its
    // selection.
    return m_parent->GetFocusedChild() == this || m_parent->ChildrenShareSelection();
}

void UIWidgetBase::RequestSelection() {
    // This only asks: the parent's SetFocusedChild decides what happens, and in this class it does
    // nothing.
    if (m_selectable.Value() && m_parent != nullptr && m_parent->IsSelected()) m_parent->SetFocusedChild(this);
}

void UIWidgetBase::DrawLayer1() {
    // The alpha includes the ancestors', so a parent faded to 0 stops the drawing as well.
    // m_hidden is not read here.
    if (IsInLayer1() && GetEffectiveAlpha(&m_currentColour->Value()) > 0.0f) Draw();
}
void UIWidgetBase::DrawLayer0() {
    if (IsInLayer0() && GetEffectiveAlpha(&m_currentColour->Value()) > 0.0f) Draw();
}
void UIWidgetBase::DrawLayer2() {
    if (IsInLayer2() && GetEffectiveAlpha(&m_currentColour->Value()) > 0.0f) Draw();
}

void UIWidgetBase::CopyPropertiesTo(UIWidgetBase* other) {
    if (other == nullptr) return;
    other->m_hidden.Set(m_hidden.Value());
    other->m_disabled.Set(m_disabled.Value());
    other->m_flags.Set(m_flags.Value());
    // The two arrays are paired by index and must keep the same order. Rebuilding each vector from
    // x, y and z sets its w to 0.
    const Vector3* from[] = {&m_pivot.Value(), &m_size.Value(), &m_position.Value(), &m_rotation.Value()};
    UIPropertyVec3* to[] = {&other->m_pivot, &other->m_size, &other->m_position, &other->m_rotation};
    for (int i = 0; i < 4; ++i) to[i]->Set(Vec3(from[i]->x, from[i]->y, from[i]->z));
    other->m_colour.Set(m_colour.Value());
    other->m_selectable.Set(m_selectable.Value());
    other->m_selectedColour.Set(m_selectedColour.Value());
    other->m_disabledColour.Set(m_disabledColour.Value());
    // The other widget's earlier animations are not destroyed: a widget
    // copies into a fresh clone.
    for (int i = 0; i < 4; ++i)
        if (m_animations[i] != nullptr) other->m_animations[i] = m_animations[i]->Clone(this, other);
}

// Roles are matched by address, so `property` must be a member of this widget. A property of
// another widget gives null even if its value is equal.
UIPropertyColor* UIWidgetBase::FindColorProperty(const UIPropertyColor* property, UIWidgetBase* other) {
    if (other == nullptr) return nullptr;
    if (property == &m_colour) return &other->m_colour;
    if (property == &m_selectedColour) return &other->m_selectedColour;
    if (property == &m_disabledColour) return &other->m_disabledColour;
    return nullptr;
}

UIPropertyVec3* UIWidgetBase::FindVector3Property(const UIPropertyVec3* property, UIWidgetBase* other) {
    if (other == nullptr) return nullptr;
    if (property == &m_pivot) return &other->m_pivot;
    if (property == &m_size) return &other->m_size;
    if (property == &m_position) return &other->m_position;
    if (property == &m_rotation) return &other->m_rotation;
    return nullptr;
}

UIPropertyInt* UIWidgetBase::FindIntProperty(const UIPropertyInt* property, UIWidgetBase* other) {
    if (other == nullptr) return nullptr;
    return property == &m_flags ? &other->m_flags : nullptr;
}

// ---- Geometry ----

void UIWidgetBase::LayerProjection(Matrix4& out) {
    WidgetTree& tree = GetWidgetTree();
    // Layer 2 and the no-layer value take the flat projection along with layer 0.
    if (IsInLayer1())
        BuildPerspectiveProjection(out, tree.perspective);
    else
        BuildFlatProjection(out, tree.flat);
}

uint8_t UIWidgetBase::ParentRectInLayerSpace(UIRect& rect, bool flipY, UIRect* ndcRect) {
    if (m_parent != nullptr) {
        // The child's layer picks the space it asks for. The parent, if it uses the base versions,
        // converts only when its own layer is of the opposite kind and otherwise returns its local
        // rectangle as it is.
        return IsInLayer0() ? m_parent->ComputeRectInFlatSpace(rect, flipY, ndcRect)
                            : m_parent->ComputeRectInPerspectiveSpace(rect, flipY, ndcRect);
    }
    rect = UIRootRect();
    if (ndcRect != nullptr) {
        // The root square as this widget's projection shows it.
        Matrix4 projection;
        LayerProjection(projection);
        const Vector4 corners[4] = {
            ProjectPoint(projection, Vector4(rect.min.x, rect.min.y, rect.min.z, 1.0f)),
            ProjectPoint(projection, Vector4(rect.max.x, rect.min.y, rect.min.z, 1.0f)),
            ProjectPoint(projection, Vector4(rect.max.x, rect.max.y, rect.min.z, 1.0f)),
            ProjectPoint(projection, Vector4(rect.min.x, rect.max.y, rect.min.z, 1.0f))};
        *ndcRect = Bounds(corners);
    }
    return 1;
}

void UIWidgetBase::BuildRect(UIRect& rect, const Vector4& a, const Vector4& e, bool flipY) {
    const int32_t f = m_flags.Value();
    // Both corners start at the anchor, so each axis below only has to move the side that leaves
    // it. With an anchor x of 10 and an extent of 4, left gives 10 to 14, right gives 6 to 10 and
    // neither gives 8 to 12.
    rect.min = rect.max = a;
    if (f & kUIFlagAnchorLeft) {
        rect.max.x = a.x + e.x;
    } else if (f & kUIFlagAnchorRight) {
        rect.min.x = a.x - e.x;
    } else {
        rect.min.x = a.x - 0.5f * e.x;
        rect.max.x = a.x + 0.5f * e.x;
    }
    // With flipY the caller has already negated a.y, so the extent must grow the other way to give
    // the mirror image. A top anchor at 10 with extent 4 covers 10 to 14; flipped, the anchor is
    // -10 and the range is -14 to -10. The centred case is symmetric and needs no test.
    if (f & kUIFlagAnchorTop) {
        if (flipY)
            rect.min.y = a.y - e.y;
        else
            rect.max.y = a.y + e.y;
    } else if (f & kUIFlagAnchorBottom) {
        if (flipY)
            rect.max.y = a.y + e.y;
        else
            rect.min.y = a.y - e.y;
    } else {
        rect.min.y = a.y - 0.5f * e.y;
        rect.max.y = a.y + 0.5f * e.y;
    }
    if (f & kUIFlagAnchorNear) {
        rect.max.z = a.z + e.z;
    } else if (f & kUIFlagAnchorFar) {
        rect.min.z = a.z - e.z;
    } else {
        rect.min.z = a.z - 0.5f * e.z;
        rect.max.z = a.z + 0.5f * e.z;
    }
    // A negative extent still gives min <= max.
    const Vector4 candidateMin = rect.min, candidateMax = rect.max;
    // Both corners were copied first because Extend changes the rectangle it works on. A left
    // anchor at 10 with extent -4 starts as min 10, max 6 and ends as 6 to 10.
    rect.Extend(candidateMin);
    rect.Extend(candidateMax);
}

uint8_t UIWidgetBase::ComputeLocalRect(UIRect& rect, bool flipY) {
    const Vector3& position = m_position.Value();
    const Vector3& size = m_size.Value();
    // An absolute widget does not consult its parent here: position and size are already in layout
    // units.
    if (m_flags.Value() & kUIFlagAbsolute) {
        Vector4 anchor(position.x, position.y, position.z, 0.0f);
        if (flipY) anchor.y = -anchor.y;
        BuildRect(rect, anchor, Vector4(size.x, size.y, size.z, 0.0f), flipY);
        return 1;
    }
    UIRect p = UIRootRect();
    uint8_t result = 1;
    // The parent is asked for its unflipped rectangle because the anchor is negated below; a
    // flipped one would bring the mirroring in twice.
    if (m_parent != nullptr) result = m_parent->ComputeScreenRect(p, false);
    const float dx = p.max.x - p.min.x, dy = p.max.y - p.min.y, dz = p.max.z - p.min.z;
    // Position picks a point inside the parent and size scales the parent's extent. For a parent
    // from -2 to 2 in x, position 0.5 gives anchor 0 and size 0.5 gives extent 2, so a centred
    // widget covers -1 to 1.
    Vector4 anchor(p.min.x + dx * position.x, p.min.y + dy * position.y, p.min.z + dz * position.z, 0.0f);
    if (flipY) anchor.y = -anchor.y;
    BuildRect(rect, anchor, Vector4(dx * size.x, dy * size.y, dz * size.z, 0.0f), flipY);
    return Settle(rect, result);
}

uint8_t UIWidgetBase::ComputeScreenRect(UIRect& rect, bool flipY) {
    // This comes before the pixel flags are looked at, so they have no effect on an absolute
    // widget.
    if (m_flags.Value() & kUIFlagAbsolute) return ComputeLocalRect(rect, flipY);
    const Vector3& position = m_position.Value();
    const Vector3& size = m_size.Value();
    const bool layer1 = IsInLayer1();
    const float aspect = CameraAspect();
    const UIViewport& viewport = Viewport();
    UIRect p, ndc;
    // The projected bounds cost a projection and are needed only as the origin of a pixel
    // position, so null is passed otherwise.
    const uint8_t result = ParentRectInLayerSpace(p, flipY, m_pixelPosition ? &ndc : nullptr);
    const float dx = p.max.x - p.min.x, dy = p.max.y - p.min.y, dz = p.max.z - p.min.z;
    Vector4 anchor;
    if (!m_pixelPosition) {
        anchor = Vector4(p.min.x + dx * position.x, p.min.y + dy * position.y, p.min.z + dz * position.z, 0.0f);
    } else {
        // The pixel offset is added to the minimum corner of the parent's projected bounds, and
        // the sum is then taken back into layer space. Depth has no pixel meaning, so position.z
        // stays a fraction of the parent's depth.
        Vector4 q = NdcToPixels(viewport, Vector4(ndc.min.x, ndc.min.y, 0.0f, 0.0f));
        q.x += position.x;
        q.y += position.y;
        q = PixelsToNdc(viewport, q);
        const float z = p.min.z + dz * position.z;
        anchor = layer1 ? NdcToPerspectiveSpace(q.x, q.y, z, aspect) : NdcToFlatSpace(q.x, q.y, z, aspect);
    }
    if (flipY) anchor.y = -anchor.y;
    if (!m_pixelSize) {
        BuildRect(rect, anchor, Vector4(dx * size.x, dy * size.y, dz * size.z, 0.0f), flipY);
        return Settle(rect, result);
    }
    // Sized in pixels: the anchor goes onto the virtual screen, the rectangle
    // is built there and its corners come back into the layer space (the
    // perspective space at the minimum corner's depth).
    Matrix4 projection;
    LayerProjection(projection);
    const Vector4 onScreen = ProjectPoint(projection, Vector4(anchor.x, anchor.y, anchor.z, 1.0f));
    const Vector4 a = NdcToPixels(viewport, Vector4(onScreen.x, onScreen.y, 0.0f, 0.0f));
    // Here x and y are in pixels while z stays in layer units, with size.z still a fraction of the
    // parent's depth. The anchor's own z is used because the projected depth is no longer a layer
    // depth.
    BuildRect(rect, Vector4(a.x, a.y, anchor.z, 0.0f), Vector4(size.x, size.y, size.z * dz, 0.0f), flipY);
    const Vector4 lo = PixelsToNdc(viewport, Vector4(rect.min.x, rect.min.y, 0.0f, 0.0f));
    const Vector4 hi = PixelsToNdc(viewport, Vector4(rect.max.x, rect.max.y, 0.0f, 0.0f));
    // These factors turn NDC back into layer units. In perspective the scale grows with depth: at
    // z = 4 and aspect 1.5 they are 3 and 2, so NDC 0.5 becomes 1.5 in x and 1 in y. In the flat
    // space they are 15 and 10 at any depth.
    const float sx = layer1 ? aspect * 0.5f * rect.min.z : 10.0f * aspect;
    const float sy = layer1 ? 0.5f * rect.min.z : 10.0f;
    rect.min.x = lo.x * sx;
    rect.min.y = lo.y * sy;
    rect.max.x = hi.x * sx;
    rect.max.y = hi.y * sy;
    return Settle(rect, result);
}

uint8_t UIWidgetBase::ConvertLocalRect(UIRect& rect, bool flipY, UIRect* ndcRect, bool toPerspective) {
    const uint8_t result = ComputeLocalRect(rect, flipY);
    // Conversion is needed only when the widget lies in the layer of the other kind; otherwise its
    // rectangle is already in the requested space.
    const bool convert = toPerspective ? IsInLayer0() : IsInLayer1();
    if (!convert && ndcRect == nullptr) return result;
    Matrix4 projection;
    LayerProjection(projection);
    // The four corners are projected at the minimum depth, so the result describes that face and
    // not the whole box.
    const float z = rect.min.z;
    const Vector4 corners[4] = {ProjectPoint(projection, Vector4(rect.min.x, rect.min.y, z, 1.0f)),
                                ProjectPoint(projection, Vector4(rect.max.x, rect.min.y, z, 1.0f)),
                                ProjectPoint(projection, Vector4(rect.max.x, rect.max.y, z, 1.0f)),
                                ProjectPoint(projection, Vector4(rect.min.x, rect.max.y, z, 1.0f))};
    if (ndcRect != nullptr) {
        *ndcRect = Bounds(corners);
        // The returned byte is dropped on purpose of the call's shape: non-finite projected bounds
        // become empty without changing the result for the rectangle itself.
        Settle(*ndcRect, 0);
    }
    if (!convert) return Settle(rect, result);
    const float aspect = CameraAspect();
    // Saved because the placed corners share one depth and their bounds would lose the far side. A
    // box from z 2 to 5 comes back as 2 to 2 until max.z is restored to 5.
    const float maxZ = rect.max.z;
    Vector4 placed[4];
    // The corners were projected with the widget's own projection and are now placed with the
    // inverse of the other one, so the rectangle keeps its place on screen while its units change.
    for (int i = 0; i < 4; ++i)
        placed[i] = toPerspective ? NdcToPerspectiveSpace(corners[i].x, corners[i].y, z, aspect)
                                  : NdcToFlatSpace(corners[i].x, corners[i].y, z, aspect);
    rect = Bounds(placed);
    rect.max.z = maxZ;
    return Settle(rect, result);
}

uint8_t UIWidgetBase::ComputeRectInPerspectiveSpace(UIRect& rect, bool flipY, UIRect* ndcRect) {
    return ConvertLocalRect(rect, flipY, ndcRect, true);
}

uint8_t UIWidgetBase::ComputeRectInFlatSpace(UIRect& rect, bool flipY, UIRect* ndcRect) {
    return ConvertLocalRect(rect, flipY, ndcRect, false);
}

void UIWidgetBase::ComputePivotPoint(Vector4& out) {
    const Vector3& pivot = m_pivot.Value();
    // An absolute pivot is taken as it stands, with no change of sign in y.
    if (m_flags.Value() & kUIFlagAbsolute) {
        out = Vector4(pivot.x, pivot.y, pivot.z, pivot.w);
        return;
    }
    UIRect p;
    ParentRectInLayerSpace(p, false, nullptr);
    const float dx = p.max.x - p.min.x, dy = p.max.y - p.min.y, dz = p.max.z - p.min.z;
    if (!m_pixelPosition) {
        // The pivot is a fraction of the parent's rectangle, not of the widget's own, so moving a
        // widget does not move its centre of rotation. The y is negated: a parent from 0 to 4 with
        // pivot.y 0.25 gives -1.
        out = Vector4(p.min.x + dx * pivot.x, -(p.min.y + dy * pivot.y), p.min.z + dz * pivot.z, 0.0f);
        return;
    }
    Matrix4 projection;
    LayerProjection(projection);
    const UIViewport& viewport = Viewport();
    const Vector4 corner = ProjectPoint(projection, Vector4(p.min.x, p.min.y, p.min.z, 1.0f));
    Vector4 q = NdcToPixels(viewport, Vector4(corner.x, corner.y, 0.0f, 0.0f));
    q.x += pivot.x;
    q.y += pivot.y;
    q = PixelsToNdc(viewport, q);
    const float z = p.min.z + dz * pivot.z;
    // Negated after the pixel offset has been added, so the offset counts in the unflipped
    // direction; this matches the sign of the fractional case above.
    q.y = -q.y;
    const float aspect = CameraAspect();
    out = IsInLayer1() ? NdcToPerspectiveSpace(q.x, q.y, z, aspect) : NdcToFlatSpace(q.x, q.y, z, aspect);
}

void UIWidgetBase::ComputeTransform(Matrix4& out) {
    Vector4 v;
    ComputePivotPoint(v);
    const Vector3& rotation = m_rotation.Value();
    Matrix4 r;
    const float angles[3] = {rotation.x * kDegreesToRadians, rotation.y * kDegreesToRadians,
                             rotation.z * kDegreesToRadians};
    // The three rotations accumulate in one matrix, so the order of these calls is part of the
    // result. Sine and cosine are computed in double and only then rounded to float.
    Matrix4RotateX(r, Rounded(std::sin(static_cast<double>(angles[0]))), Rounded(std::cos(static_cast<double>(angles[0]))));
    Matrix4RotateY(r, Rounded(std::sin(static_cast<double>(angles[1]))), Rounded(std::cos(static_cast<double>(angles[1]))));
    Matrix4RotateZ(r, Rounded(std::sin(static_cast<double>(angles[2]))), Rounded(std::cos(static_cast<double>(angles[2]))));
    Matrix4 parent;
    // Absolute widgets inherit the parent's transform too; the flag affects their rectangle and
    // pivot, not this chain.
    if (m_parent != nullptr) m_parent->ComputeTransform(parent);
    // Moving V to the origin and back keeps V fixed during the turn. With V = (1, 0, 0), the point
    // (1, 0, 0) goes to the origin, is unmoved by the rotation and returns to (1, 0, 0).
    out = Then(Then(Then(parent, Translation(-v.x, -v.y, -v.z)), r), Translation(v.x, v.y, v.z));
}

void UIWidgetBase::ComputeProjectedBounds(UIRect& rect) {
    UIRect r;
    ComputeScreenRect(r, false);
    // The empty rectangle must leave before projection: Bounds orders the corners into min <= max,
    // which would turn it into an ordinary area that HitTest could hit.
    if (UIRectEqual(r, UIEmptyRect())) {
        rect = r;
        return;
    }
    rect = ProjectRect(r);
}

UIRect UIWidgetBase::ProjectRect(const UIRect& r) {
    const float zm = (r.min.z + r.max.z) * 0.5f;
    Matrix4 transform, projection;
    ComputeTransform(transform);
    LayerProjection(projection);
    // The transform works in layer space, so it has to come before the projection.
    const Matrix4 m = Then(transform, projection);
    const Vector4 corners[4] = {ProjectPoint(m, Vector4(r.min.x, r.min.y, zm, 1.0f)),
                                ProjectPoint(m, Vector4(r.max.x, r.min.y, zm, 1.0f)),
                                ProjectPoint(m, Vector4(r.max.x, r.max.y, zm, 1.0f)),
                                ProjectPoint(m, Vector4(r.min.x, r.max.y, zm, 1.0f))};
    UIRect rect = Bounds(corners);
    Settle(rect, 0);
    return rect;
}

bool UIWidgetBase::HitTest(float x, float y) {
    // A widget that is not selectable can still be hit when its parent shares its selection with
    // its children. The state tests come first because the geometry below walks the parent chain.
    if (!m_selectable.Value() && (m_parent == nullptr || !m_parent->ChildrenShareSelection())) return false;
    if (m_disabled.Value() || m_hidden.Value()) return false;
    // Stricter than the drawing test, which accepts any alpha above 0: at 0.0005 a widget is drawn
    // but not hit.
    if (GetEffectiveAlpha(nullptr) < 0.001f) return false;
    UIRect b;
    ComputeProjectedBounds(b);
    if (b.min.x > b.max.x || b.min.y > b.max.y) return false;  // the empty rectangle
    if (m_circularHit.Value()) {
        const float cx = (b.min.x + b.max.x) * 0.5f, cy = (b.min.y + b.max.y) * 0.5f;
        const float w = b.max.x - b.min.x, h = b.max.y - b.min.y;
        // The circle is fitted to the shorter side: bounds 0.4 wide and 0.2 high give a radius of
        // 0.1 about the centre. The squared distance is compared, which needs no square root.
        const float r = 0.5f * (w < h ? w : h);
        return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
    }
    return b.min.x <= x && x <= b.max.x && b.min.y <= y && y <= b.max.y;
}

}  // namespace qel
