// What a scene entity draws: the scene asks its drawable for bounds and masks
// when the entity is refreshed, tells it when it is seen and asks it to draw
// into the current view. Drawables know nothing of cells or views; the render
// layer and the game implement them. Drawables live on the engine heap
// (operator new below), and the entity holding one releases it when the
// entity goes.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/math/matrix.h"
#include "core/math/vector.h"

namespace qel {

class CapturedModel;

class IDrawable {
public:
    // The holder lets go of the drawable (its entity is destroyed).
    virtual void Release() = 0;
    // Local-space bounding sphere; false when the drawable has none.
    virtual bool GetBoundingSphere(Vector4& centre, float& radius) = 0;
    // Local-space box, asked when there is no sphere; false: no bounds at all.
    virtual bool GetBoundingBox(Vector4& minimum, Vector4& maximum) = 0;
    // 0 asks for no lighting work.
    virtual uint32_t GetDrawFlags() = 0;
    // Lights act on the entity only when their mask meets this one.
    virtual uint32_t GetLightMask() = 0;
    // A pass draws the entity only when (pass mask AND view mask) equals the pass value.
    virtual uint32_t GetViewMask() = 0;
    // Seen by the occlusion pass (when the entity asks to be told); false
    // takes it off the view's draw list.
    virtual bool OnVisible() { return true; }
    virtual void Draw(const Matrix4& world, int32_t flag) = 0;
    virtual void DrawToCapture(CapturedModel*, const Matrix4&) {}
    // Called by nobody; every drawable leaves it empty.
    virtual void Unused(void*) {}
    // World-space point the entity is lit at; false falls back to the centre
    // of the entity's bounds.
    virtual bool GetLightingPoint(Vector4&) { return false; }
    virtual ~IDrawable() = default;

    static void* operator new(size_t size);
    static void operator delete(void* block);
};

}  // namespace qel
