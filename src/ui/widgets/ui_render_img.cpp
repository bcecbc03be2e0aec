/*
 * Shares render images between widgets by name and draws one as a picture in the flat layer.
 * UI_AcquireRenderImage finds or loads the entry and points the widget at it, DrawLayer0 draws it
 * while the widget is visible, and ReleaseRenderTarget, which the destructor also calls, gives the
 * use back. The entries sit in one global list, each counting the widgets that hold it. Placement
 * works out the box in screen units, and Draw converts it to the flat camera's units.
 */
#include "ui/widgets/ui_render_img.h"

#include <cstdio>
#include <cstring>

#include "render/backend/pc_render_image.h"
#include "ui/widgets/pointer_list.h"
#include "ui/widgets/widget_tree.h"

namespace qel {

namespace {

// Holding widgets point straight at name and image, so an entry may be deleted only when refs has
// reached 0.
struct SharedImage : UIHeapObject {
    char name[UIRenderImg::kNameBytes] = {};
    int32_t refs = 0;
    IRenderImage* image = nullptr;
};

// A function-local static is built on first use, so the list does not depend on the order in which
// globals are initialised.
PointerList<SharedImage>& SharedImages() {
    static PointerList<SharedImage> list;
    return list;
}

// Compares all 128 bytes, those after the terminator included. A key must therefore start
// zero-filled before CopyName writes it, or equal names could fail to match.
SharedImage* FindShared(const char* name) {
    for (SharedImage* e : SharedImages())
        if (std::memcmp(e->name, name, UIRenderImg::kNameBytes) == 0) return e;
    return nullptr;
}

void CopyName(char* to, const char* from) { std::snprintf(to, UIRenderImg::kNameBytes, "%s", from != nullptr ? from : ""); }

}  // namespace

int32_t UI_SharedRenderImageCount() { return SharedImages().Count(); }

int32_t UI_SharedRenderImageRefs(const char* name) {
    char key[UIRenderImg::kNameBytes] = {};
    CopyName(key, name);
    const SharedImage* e = FindShared(key);
    return e != nullptr ? e->refs : 0;
}

UIRenderImg::UIRenderImg() {
    SetPosition(0.0f, 0.0f, 21.0f);
    SetPivot(0.0f, 0.0f, 21.0f);
    SetSize(1.0f, 1.0f, 0.0f);
}

UIRenderImg::~UIRenderImg() { ReleaseRenderTarget(); }

void UIRenderImg::SetWidth(float w) { SetSize(w, m_size.Value().y, 0.0f); }
void UIRenderImg::SetHeight(float h) { SetSize(m_size.Value().x, h, 0.0f); }
void UIRenderImg::SetFirstName(const char* name) { CopyName(m_names[0], name); }
void UIRenderImg::SetSecondName(const char* name) { CopyName(m_names[1], name); }
void UIRenderImg::SetThirdName(const char* name) { CopyName(m_names[2], name); }
const char* UIRenderImg::VariantName(int32_t index) const { return index >= 0 && index < 3 ? m_names[index] : ""; }

bool UI_AcquireRenderImage(UIRenderImg* widget, const char* name, float aspect,
                           IRenderImage* (*load)(const char* name)) {
    if (widget == nullptr) return false;
    char key[UIRenderImg::kNameBytes] = {};
    CopyName(key, name);
    SharedImage* e = key[0] != '\0' ? FindShared(key) : nullptr;
    // The new use is taken before the old one goes, so that acquiring the
    // name a widget already holds keeps the image loaded.
    if (e != nullptr) ++e->refs;
    // A sole holder acquiring its own name takes refs from 1 to 2 and back to 1 here. The other
    // way round it would reach 0, and e would point at a deleted entry.
    widget->ReleaseRenderTarget();
    widget->m_imageAspect = aspect;
    if (key[0] == '\0') return false;
    if (e == nullptr) {
        // The old use is already gone here, so a failed load does not bring the earlier image
        // back.
        IRenderImage* image = load != nullptr ? load(key) : nullptr;
        if (image == nullptr) return false;
        e = new SharedImage();
        std::memcpy(e->name, key, UIRenderImg::kNameBytes);
        e->image = image;
        e->refs = 1;
        SharedImages().FindOrAdd(e);
    }
    // Points into the entry, not at the caller's string or the local key, so it stays valid as
    // long as this widget's use does.
    widget->m_key = e->name;
    widget->m_image = e->image;
    return true;
}

void UIRenderImg::ReleaseRenderTarget() {
    if (m_key != nullptr) {
        if (SharedImage* e = FindShared(m_key)) {
            if (--e->refs <= 0) {
                if (e->image != nullptr) e->image->Release();
                // Taken off the list before the delete, so that no later search reads a freed
                // entry.
                SharedImages().Remove(e);
                delete e;
            }
        }
    }
    m_key = nullptr;
    m_image = nullptr;
}

// The hidden flag is tested here and not in Draw, so a direct call to Draw ignores it.
void UIRenderImg::DrawLayer0() {
    if (m_hidden.Value() || m_image == nullptr) return;
    if (GetEffectiveAlpha(&m_colour.Value()) > 0.0f) Draw();
}

void UIRenderImg::Placement(float* x, float* y, float* w, float* h) const {
    const Vector3& p = m_position.Value();
    const Vector3& s = m_size.Value();
    float px = p.x, py = p.y, sx = s.x, sy = s.y;
    if (m_aspectCorrection) {
        const float screen = GetWidgetTree().perspective.aspect;
        // Scales about the screen centre, so a centred picture stays centred. An image aspect of
        // 4:3 on a 16:9 screen gives k = 0.75: y 0.9 becomes 0.8 and a height of 0.2 becomes 0.15.
        // With k of 1 or more, x and the width are scaled instead.
        const float k = screen != 0.0f ? m_imageAspect / screen : 1.0f;
        if (k >= 1.0f) {
            px = 0.5f + k * (px - 0.5f);
            sx = k * sx;
        } else {
            py = 0.5f + k * (py - 0.5f);
            sy = k * sy;
        }
    }
    // Bottom wins over top and right over left when both are set; with neither, the box is centred
    // on the position. For y 0.5 and height 0.2 the box starts at 0.3 for bottom, 0.5 for top and
    // 0.4 for neither.
    const int32_t f = m_flags.Value();
    if (f & kUIFlagAnchorBottom)
        py -= sy;
    else if (!(f & kUIFlagAnchorTop))
        py -= sy * 0.5f;
    if (f & kUIFlagAnchorRight)
        px -= sx;
    else if (!(f & kUIFlagAnchorLeft))
        px -= sx * 0.5f;
    *x = px;
    *y = py;
    *w = sx;
    *h = sy;
}

void UIRenderImg::Draw() {
    if (m_image == nullptr) return;
    float x = 0.0f, y = 0.0f, w = 0.0f, h = 0.0f;
    Placement(&x, &y, &w, &h);
    // The flat layer's view is the flat camera's, centred, y up, in root
    // units: the placement's screen units (0 to 1 across the whole screen, y
    // down) are taken into it, the picture's top row staying on top.
    const UIFlatCamera& flat = GetWidgetTree().flat;
    // The screen's top left corner (0, 0) becomes (-width / 2, height / 2), and its centre (0.5,
    // 0.5) becomes (0, 0).
    const float vx = (x - 0.5f) * flat.width, vy = (0.5f - y) * flat.height;
    const Vector4& c = m_colour.Value();
    m_image->Draw(vx, vy, w * flat.width, -h * flat.height, m_position.Value().z, c.x, c.y, c.z,
                  GetEffectiveAlpha(&c), true);
}

UIWidgetBase* UIRenderImg::Clone() {
    auto* clone = new UIRenderImg();
    CopyPropertiesTo(clone);
    return clone;
}

void UIRenderImg::CopyPropertiesTo(UIWidgetBase* other) {
    UIWidgetBase::CopyPropertiesTo(other);
    auto* o = dynamic_cast<UIRenderImg*>(other);
    if (o == nullptr) return;
    // The copy takes no use of the shared entry, so refs still matches the widgets holding it. The
    // target draws nothing until it acquires an image itself.
    o->ReleaseRenderTarget();
    std::memcpy(o->m_names, m_names, sizeof m_names);
    o->m_aspectCorrection = m_aspectCorrection;
}

}  // namespace qel
