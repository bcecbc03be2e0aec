// Primitives drawn from vertices in the frame heap. This form holds the line
// lists DrawLines batches: position and colour per end, drawn in the scene's
// opaque list.
#pragma once
#include <cstdint>

#include "render/scene/draw_list.h"

namespace qel {

class PCScene;

class PCLinePrimitive final : public RenderDrawable {
public:
    // `vertices`: lineCount x 2 x (x, y, z, colour bits), kept by the caller for the frame.
    PCLinePrimitive(const float* vertices, int32_t lineCount, uint32_t flags)
        : m_vertices(vertices), m_lineCount(lineCount), m_flags(flags) {}

    void Draw(uint32_t passMask, RenderDrawable* previous) override;
    bool Compare(uint32_t, const RenderDrawable*) const override { return false; }
    // Lists the primitive in the scene; false when the frame heap is full.
    bool AddTo(PCScene& scene);

    int32_t LineCount() const { return m_lineCount; }
    uint32_t Flags() const { return m_flags; }

private:
    const float* m_vertices;
    int32_t m_lineCount;
    uint32_t m_flags;
};

}  // namespace qel
