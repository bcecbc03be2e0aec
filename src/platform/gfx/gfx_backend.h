// What both backends build their objects from: the range a buffer lock takes,
// a texture's table of level surfaces, and countdown faults.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/gfx/gfx_api.h"

namespace qel::gfx {

// Takes one hit of a countdown fault (N: the next N calls fail; -1: every
// call; 0: none): true when this call must fail.
inline bool HitFault(std::atomic<int32_t>& counter) {
    int32_t v = counter.load();
    while (v != 0) {
        if (v < 0) return true;
        if (counter.compare_exchange_weak(v, v - 1)) return true;
    }
    return false;
}

// A lock of `size` bytes at `offset` of a buffer of `length` bytes, where size
// 0 means to the end. False when the range leaves the buffer; otherwise `size`
// holds the bytes locked.
inline bool LockRange(size_t length, uint32_t offset, uint32_t& size) {
    if (offset > length) return false;
    if (size == 0) size = static_cast<uint32_t>(length - offset);
    return size <= length - offset;
}

// A 2D or cube texture as a table of level surfaces, level-major: every face
// of level 0, then every face of level 1, ... The texture holds one reference
// on each surface.
template <class Surface>
class TextureLevels : public IGfxTexture {
public:
    uint32_t GetLevelCount() const override { return levelCount; }
    bool IsCube() const override { return faces == 6; }
    SurfaceDesc GetLevelDesc(uint32_t level) const override {
        return level < levelCount ? surfaces[level * faces]->GetDesc() : SurfaceDesc{};
    }
    GfxResult GetFaceSurface(uint32_t face, uint32_t level, IGfxSurface** out) override {
        Surface* s = Find(face, level);
        if (!s) return kErrInvalidCall;
        s->AddRef();
        *out = s;
        return kOk;
    }
    GfxResult LockFaceRect(uint32_t face, uint32_t level, LockedRect& out, uint32_t flags) override {
        Surface* s = Find(face, level);
        return s ? s->LockRect(out, flags) : kErrInvalidCall;
    }
    GfxResult UnlockFaceRect(uint32_t face, uint32_t level) override {
        Surface* s = Find(face, level);
        return s ? s->UnlockRect() : kErrInvalidCall;
    }
    Surface* Find(uint32_t face, uint32_t level) const {
        return face < faces && level < levelCount ? surfaces[level * faces + face] : nullptr;
    }

    const uint32_t faces;
    uint32_t levelCount = 0;
    std::vector<Surface*> surfaces;

protected:
    explicit TextureLevels(bool cube) : faces(cube ? 6 : 1) {}
    ~TextureLevels() override {
        for (Surface* s : surfaces) s->Release();
    }
};

}  // namespace qel::gfx
