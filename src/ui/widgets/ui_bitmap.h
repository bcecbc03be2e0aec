// The picture widgets: qel::UIBitmap (a texture by id), qel::UIDynamicBitmap
// (a texture object handed over at run time, owned) and qel::UINGAPoly (a
// material on a quad with per-corner texture coordinates). Each draws the
// standard picture quad of its flipped screen rectangle. From the UI heap.
// Main thread only.
#pragma once
#include <cstdint>

#include "ui/widgets/ui_property.h"
#include "ui/widgets/widget_base.h"

namespace qel {

class PCTexture;

class UIBitmap : public UIWidgetBase {
public:
    UIBitmap();
    // Submitted with texture id 0 too: the vertex colour alone.
    void Draw() override;
    UIPropertyInt& TextureId() { return m_texture; }
    UIPropertyInt* FindIntProperty(const UIPropertyInt* property, UIWidgetBase* other) override;
    UIWidgetBase* Clone() override;
    void CopyPropertiesTo(UIWidgetBase* other) override;

private:
    UIPropertyInt m_texture;
};

class UIDynamicBitmap : public UIWidgetBase {
public:
    UIDynamicBitmap() = default;
    // Releases the texture it holds.
    ~UIDynamicBitmap() override;
    // The texture held before is released; the new one is owned.
    void SetTexture(PCTexture* texture);
    PCTexture* Texture() const { return m_texture; }
    // Drawn even without a texture.
    void Draw() override;
    // A clone starts without a texture, so that every texture has one owner
    // and is released once.
    UIWidgetBase* Clone() override;

private:
    PCTexture* m_texture = nullptr;
};

class UINGAPoly : public UIWidgetBase {
public:
    // Corners 0-3 at (0, 1), (1, 1), (1, 0), (0, 0).
    UINGAPoly();
    void SetCorner0(float u, float v) { SetCorner(0, u, v); }
    void SetCorner1(float u, float v) { SetCorner(1, u, v); }
    void SetCorner2(float u, float v) { SetCorner(2, u, v); }
    void SetCorner3(float u, float v) { SetCorner(3, u, v); }
    UIPropertyVec2& Corner(int32_t n) { return m_corners[n & 3]; }
    UIPropertyInt& MaterialId() { return m_material; }
    // The standard quad with the corners' texture coordinates, through the
    // material of the id.
    void Draw() override;
    UIPropertyVec2* FindVector2Property(const UIPropertyVec2* property, UIWidgetBase* other) override;
    UIPropertyInt* FindIntProperty(const UIPropertyInt* property, UIWidgetBase* other) override;
    UIWidgetBase* Clone() override;
    // The base and the material id; the corners stay.
    void CopyPropertiesTo(UIWidgetBase* other) override;

private:
    void SetCorner(int32_t n, float u, float v);

    UIPropertyInt m_material;
    UIPropertyVec2 m_corners[4];
};

// The flags of a material picture quad.
inline constexpr uint32_t kUIPolyFlags = 0x10040u;

}  // namespace qel
