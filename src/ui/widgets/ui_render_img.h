// qel::UIRenderImg: a shared render image drawn as a screen-space picture in
// the flat layer only, placed by the widget's position and size (screen
// units, 0.5 the centre), optionally corrected for the image's aspect, and
// anchored by the flags word. Render images are shared by name: a global list
// of {name, reference count, image} entries; the last widget to release an
// entry releases its image. From the UI heap. Main thread only.
#pragma once
#include <cstdint>

#include "ui/widgets/widget_base.h"

namespace qel {

class IRenderImage;
class UIRenderImg;

// Gives the widget one use of the shared image of `name` (its first 127
// characters), made by `load` when no widget holds it yet; the use it held
// before goes first (one use per widget), and the image aspect becomes
// `aspect`. An empty name, or one `load` gives no image for, leaves the
// widget without an image and lists nothing: false then.
bool UI_AcquireRenderImage(UIRenderImg* widget, const char* name, float aspect,
                           IRenderImage* (*load)(const char* name));

class UIRenderImg : public UIWidgetBase {
public:
    static constexpr int32_t kNameBytes = 128;

    // Position and pivot (0, 0, 21), size (1, 1, 0).
    UIRenderImg();
    ~UIRenderImg() override;

    void SetWidth(float w);
    void SetHeight(float h);
    // The names of the 4:3, 16:9 and 16:10 variants: at most 127 characters
    // each (null: empty).
    void SetFirstName(const char* name);
    void SetSecondName(const char* name);
    void SetThirdName(const char* name);
    // Name 0, 1 or 2; "" for another index.
    const char* VariantName(int32_t index) const;
    bool SetAspectCorrection(bool flag) {
        m_aspectCorrection = flag ? 1 : 0;
        return flag;
    }
    bool AspectCorrection() const { return m_aspectCorrection != 0; }
    void SetImageAspect(float aspect) { m_imageAspect = aspect; }
    float ImageAspect() const { return m_imageAspect; }

    // The entry loses this widget's reference; the last one releases the
    // image and removes the entry.
    void ReleaseRenderTarget();
    IRenderImage* Image() const { return m_image; }
    // The held entry's name; null without one.
    const char* Name() const { return m_key; }

    bool IsInLayer0() override { return true; }
    bool IsInLayer1() override { return false; }
    bool IsInLayer2() override { return false; }
    void DrawLayer0() override;
    void DrawLayer1() override {}
    void DrawLayer2() override {}
    void Draw() override;
    UIWidgetBase* Clone() override;
    // The names and the aspect flag; the target holds no image.
    void CopyPropertiesTo(UIWidgetBase* other) override;

    // Where Draw places the image: (x, y) and size (w, h) in screen units.
    void Placement(float* x, float* y, float* w, float* h) const;

private:
    friend bool UI_AcquireRenderImage(UIRenderImg*, const char*, float, IRenderImage* (*)(const char*));

    char m_names[3][kNameBytes] = {};
    const char* m_key = nullptr;
    uint8_t m_aspectCorrection = 0;
    float m_imageAspect = 1.0f;
    IRenderImage* m_image = nullptr;
};

// Shared entries alive (tests and leak checks).
int32_t UI_SharedRenderImageCount();
// The references held on the entry of `name`; 0 when there is none.
int32_t UI_SharedRenderImageRefs(const char* name);

}  // namespace qel
