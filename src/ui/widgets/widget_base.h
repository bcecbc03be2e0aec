// The base of every widget of the retained UI tree: the parent link, twelve
// animatable properties (hidden, disabled, selectable, circular hit, flags,
// pivot, size, position, rotation and three colours), the current colour that
// follows the widget's state, four optional animations played on state
// changes, and the geometry that drawing and pointer input use: the widget's
// rectangle in the UI space, its transform, its projected bounds and the hit
// test. The base never draws; containers and the concrete widgets override
// what they need. Widgets come from the UI heap. Main thread only.
//
// Geometry is recomputed on every call, walking the parent chain. Positions
// and sizes are fractions of the parent's rectangle unless the widget is
// placed absolutely (flags bit 0x1) or in pixels. Rectangles drawn with flipY
// count y down from the top; hit tests use the unflipped rectangle against a
// pointer whose NDC y also grows downward. A rectangle whose projection
// divides by a w of 0 becomes the empty rectangle (UIEmptyRect) with result
// byte 0: drawing skips it and nothing hits it.
#pragma once
#include <cstdint>

#include "core/math/matrix.h"
#include "core/math/vector.h"
#include "ui/widgets/ui_heap.h"
#include "ui/widgets/ui_property.h"
#include "ui/widgets/ui_space.h"

namespace qel {

class UIAnimation;

// Flags bits.
inline constexpr int32_t kUIFlagAbsolute = 0x1;
inline constexpr int32_t kUIFlagAnchorTop = 0x2;       // y: from the anchor up (flipped: down)
inline constexpr int32_t kUIFlagAnchorBottom = 0x4;
inline constexpr int32_t kUIFlagAnchorLeft = 0x8;      // x: from the anchor to the right
inline constexpr int32_t kUIFlagAnchorRight = 0x10;
inline constexpr int32_t kUIFlagAnchorNear = 0x20;     // z: from the anchor deeper
inline constexpr int32_t kUIFlagAnchorFar = 0x40;
inline constexpr int32_t kUIFlagLayerMask = 0x180;     // 0 layer 0, 0x80 layer 1, 0x100 layer 2, 0x180 none
inline constexpr int32_t kUIFlagLayer1 = 0x80;
inline constexpr int32_t kUIFlagLayer2 = 0x100;

// The four state animations of a widget.
enum class UIStateAnimation : int32_t { kSelect = 0, kDeselect = 1, kDisable = 2, kEnable = 3 };

class UIWidgetBase : public UIHeapObject {
public:
    // No parent; every property at its start value through its notifying
    // Set, owned by the widget; the current colour is the colour property.
    UIWidgetBase();
    UIWidgetBase(const UIWidgetBase&) = delete;
    UIWidgetBase& operator=(const UIWidgetBase&) = delete;

    // 0. Destroys the four animations, then the properties in reverse order.
    // It does not detach the widget from its parent: containers do that.
    virtual ~UIWidgetBase();
    // 1. Leaves an old parent that differs (its RemoveChild), then takes
    // `parent` (null allowed). Does not add itself to the new parent.
    virtual void SetParent(UIWidgetBase* parent);
    // 2, 3. Containers only.
    virtual void AddChild(UIWidgetBase*) {}
    virtual void RemoveChild(UIWidgetBase*) {}
    // 4, 5. hidden := false / true.
    virtual void Show();
    virtual void Hide();
    // 6, 7. See the state rules in the .cpp.
    virtual void Enable();
    virtual void Disable();
    // 8, 9. Read the position / size in pixels of the virtual screen.
    virtual void SetPixelPosition(bool flag) { m_pixelPosition = flag ? 1 : 0; }
    virtual void SetPixelSize(bool flag) { m_pixelSize = flag ? 1 : 0; }
    // 10-13. Set((x, y, z, 0)).
    virtual void SetSize(float x, float y, float z);
    virtual void SetPosition(float x, float y, float z);
    virtual void SetPivot(float x, float y, float z);
    // Degrees about x, y and z.
    virtual void SetRotation(float x, float y, float z);
    // 14-16.
    virtual void SetColor(float r, float g, float b, float a);
    virtual void SetSelectedColor(float r, float g, float b, float a);
    virtual void SetDisabledColor(float r, float g, float b, float a);
    // 17, 18.
    virtual void SetSelectable(bool flag);
    virtual bool IsSelectable() { return m_selectable.Value(); }
    // 19-25. Passed up to the parent; the flags property first reports the
    // widget's layers to it.
    virtual void OnBoolPropertyChanged(UIPropertyBool* property);
    virtual void OnFloatPropertyChanged(UIPropertyFloat* property);
    virtual void OnIntPropertyChanged(UIPropertyInt* property);
    virtual void OnVector3PropertyChanged(UIPropertyVec3* property);
    virtual void OnVector2PropertyChanged(UIPropertyVec2* property);
    virtual void OnColorPropertyChanged(UIPropertyColor* property);
    virtual void OnStringPropertyChanged(UIPropertyString* property);
    // 26. The alpha of `colour` (null: the current colour) times the
    // parent's effective alpha.
    virtual float GetEffectiveAlpha(const Vector4* colour);
    // 27. The rectangle drawing and hit testing use; the result byte.
    virtual uint8_t ComputeScreenRect(UIRect& rect, bool flipY);
    // 28. The rectangle from the parent's screen rectangle, without pixels.
    virtual uint8_t ComputeLocalRect(UIRect& rect, bool flipY);
    // 29, 30. The local rectangle as a child in the other kind of layer sees
    // it; `ndcRect` (may be null) receives the projected bounds.
    virtual uint8_t ComputeRectInPerspectiveSpace(UIRect& rect, bool flipY, UIRect* ndcRect);
    virtual uint8_t ComputeRectInFlatSpace(UIRect& rect, bool flipY, UIRect* ndcRect);
    // 31. x, y in NDC (y down); edges included.
    virtual bool HitTest(float x, float y);
    // 32. The screen rectangle through the transform and the projection (NDC).
    virtual void ComputeProjectedBounds(UIRect& rect);
    // 33. Nothing in the base.
    virtual void Draw() {}
    // 34-36. Draw() when in that layer and visible.
    virtual void DrawLayer1();
    virtual void DrawLayer0();
    virtual void DrawLayer2();
    // 37-39.
    virtual bool IsInLayer1() { return (m_flags.Value() & kUIFlagLayerMask) == kUIFlagLayer1; }
    virtual bool IsInLayer0() { return (m_flags.Value() & kUIFlagLayerMask) == 0; }
    virtual bool IsInLayer2() { return (m_flags.Value() & kUIFlagLayerMask) == kUIFlagLayer2; }
    // 40-42. The widget's own layer; containers add their descendants'.
    virtual bool HasLayer1Content() { return IsInLayer1(); }
    virtual bool HasLayer0Content() { return IsInLayer0(); }
    virtual bool HasLayer2Content() { return IsInLayer2(); }
    // 43. Parent hook.
    virtual void OnChildLayersChanged(bool layer0, bool layer1, bool layer2);
    // 44, 45.
    virtual bool IsPixelSize() { return m_pixelSize != 0; }
    virtual bool IsPixelPosition() { return m_pixelPosition != 0; }
    // 46. Parent's transform x T(-V) x R x T(V), V the pivot point: a point
    // is carried by the ancestors first, then turned about V.
    virtual void ComputeTransform(Matrix4& out);
    // 47. The centre of rotation in the layer space.
    virtual void ComputePivotPoint(Vector4& out);
    // 48.
    virtual bool IsSelected();
    // 49-52. Containers only.
    virtual void SetFocusedChild(UIWidgetBase*) {}
    virtual void ReleaseFocus(UIWidgetBase*) {}
    virtual UIWidgetBase* GetFocusedChild() { return nullptr; }
    virtual bool ChildrenShareSelection() { return false; }
    // 53, 54.
    virtual void SetScrollbar(UIWidgetBase*) {}
    virtual void OnPointerDrag(float, float) {}
    // 55-58. Pad and keyboard input; nothing in the base.
    virtual void OnButton(int32_t, int32_t) {}
    virtual void OnButtonPressed(int32_t, int32_t) {}
    virtual void OnButtonHeld(int32_t, int32_t) {}
    virtual void OnCharacter(uint32_t) {}
    // 59-61. Parent hooks.
    virtual void OnChildChosen(UIWidgetBase* child);
    virtual void OnChildSelected(UIWidgetBase* child);
    virtual void OnChildDeselected(UIWidgetBase* child);
    // 62. Asks a selected parent for the focus.
    virtual void RequestSelection();
    // 63, 64.
    virtual void OnPointerLeave() {}
    virtual void OnMouseWheel(int32_t) {}
    // 65, 66.
    virtual void Select();
    virtual void Deselect();
    // 67, 68.
    virtual void Activate() {}
    virtual void Update() {}
    // 69. Null in the base.
    virtual UIWidgetBase* Clone() { return nullptr; }
    // 70. Every property but circular hit, through other's notifying Set;
    // the animations as clones for other. Pixel flags and style stay.
    virtual void CopyPropertiesTo(UIWidgetBase* other);
    // 71.
    virtual void DestroyChildren() {}
    // 72-76. The property of `other` that plays the role `property` plays
    // here, or null.
    virtual UIPropertyColor* FindColorProperty(const UIPropertyColor* property, UIWidgetBase* other);
    virtual UIPropertyVec3* FindVector3Property(const UIPropertyVec3* property, UIWidgetBase* other);
    virtual UIPropertyVec2* FindVector2Property(const UIPropertyVec2*, UIWidgetBase*) { return nullptr; }
    virtual UIPropertyFloat* FindFloatProperty(const UIPropertyFloat*, UIWidgetBase*) { return nullptr; }
    virtual UIPropertyInt* FindIntProperty(const UIPropertyInt* property, UIWidgetBase* other);
    // 77-80.
    virtual bool RoutesPointerToChildren() { return false; }
    virtual void OnMouseDrag(float, float) {}
    virtual bool HitTestDeep(float x, float y) { return HitTest(x, y); }
    virtual void OnChildDragged(UIWidgetBase*) {}

    UIWidgetBase* Parent() const { return m_parent; }

    // The properties by role.
    UIPropertyBool& Hidden() { return m_hidden; }
    UIPropertyBool& Disabled() { return m_disabled; }
    UIPropertyBool& Selectable() { return m_selectable; }
    UIPropertyBool& CircularHit() { return m_circularHit; }
    UIPropertyInt& Flags() { return m_flags; }
    UIPropertyVec3& Pivot() { return m_pivot; }
    UIPropertyVec3& Size() { return m_size; }
    UIPropertyVec3& Position() { return m_position; }
    UIPropertyVec3& Rotation() { return m_rotation; }
    UIPropertyColor& Colour() { return m_colour; }
    UIPropertyColor& SelectedColour() { return m_selectedColour; }
    UIPropertyColor& DisabledColour() { return m_disabledColour; }
    // One of the three colour properties, following the state.
    UIPropertyColor* CurrentColour() const { return m_currentColour; }

    // The state animations, owned by the widget (a new one replaces and
    // destroys the old).
    UIAnimation* GetStateAnimation(UIStateAnimation which) const { return m_animations[static_cast<int32_t>(which)]; }
    void SetStateAnimation(UIStateAnimation which, UIAnimation* animation);

    // The screen layer's style record; this class never reads it.
    uint8_t styleFlag = 0;
    const void* styleEntry = nullptr;
    const void* styleRecord = nullptr;

protected:
    // The widget's layer projection: perspective for layer 1, else flat.
    void LayerProjection(Matrix4& out);
    // The parent's rectangle in this widget's layer space (the root square
    // without a parent); the result byte.
    uint8_t ParentRectInLayerSpace(UIRect& rect, bool flipY, UIRect* ndcRect);
    // The anchoring of the flags: the first bit of each pair wins.
    void BuildRect(UIRect& rect, const Vector4& anchor, const Vector4& extent, bool flipY);
    // A rectangle of this widget's layout space as ComputeProjectedBounds
    // projects it: corners at the middle depth, through the transform and the
    // layer's projection, in NDC.
    UIRect ProjectRect(const UIRect& rect);
    uint8_t ConvertLocalRect(UIRect& rect, bool flipY, UIRect* ndcRect, bool toPerspective);
    void PlayState(UIStateAnimation play, UIStateAnimation stop);

    UIWidgetBase* m_parent = nullptr;
    UIPropertyBool m_hidden;
    UIPropertyBool m_disabled;
    UIPropertyBool m_selectable;
    UIPropertyBool m_circularHit;
    UIPropertyInt m_flags;
    UIPropertyVec3 m_pivot;
    UIPropertyVec3 m_size;
    UIPropertyVec3 m_position;
    UIPropertyVec3 m_rotation;
    UIPropertyColor m_colour;
    UIPropertyColor m_selectedColour;
    UIPropertyColor m_disabledColour;
    UIPropertyColor* m_currentColour = nullptr;
    uint8_t m_pixelPosition = 0;
    uint8_t m_pixelSize = 0;
    // Select, deselect, disable, enable.
    UIAnimation* m_animations[4] = {};
};

}  // namespace qel
