// The one pass that draws the frame's text: glyph quads built in the frame's
// scratch vertex area and handed to the render device in batches of one page
// (and one block, or one draw depth for screen text).
#include <cfloat>
#include <cmath>
#include <cstring>

#include "core/string/utf8_string.h"
#include "render/backend/frame_vertex_buffer.h"
#include "render/backend/pc_primitive.h"
#include "render/backend/pc_render_device.h"
#include "render/scene/render_view_desc.h"
#include "ui/text/screen_text.h"
#include "ui/text/text_layout.h"
#include "ui/text/text_state.h"

namespace {

using qel::PrimitiveVertex;

constexpr uint32_t kBlockFlags = 0x10044u;
constexpr uint32_t kScreenTextFlags = 0x10619644u;
constexpr uint32_t kScreenBoxFlags = 0x10618644u;
constexpr uint32_t kScreenBoxColour = 0x40000000u;
constexpr float kScreenBoxDepth = 16.1f;
constexpr float kScreenBoxMargin = 4.0f;
constexpr uint32_t kBlockAccent = 0xF9CE14u;
constexpr uint32_t kScreenAccent = 0x0A677Du;
constexpr uint32_t kQuadBytes = 4 * sizeof(PrimitiveVertex);
constexpr float kVirtualWidth = 512.0f;
constexpr float kVirtualHeight = 448.0f;
constexpr float kAspectReference = 1.3333334f;

TextQuadSink s_sink = nullptr;
// Counts submitted quads even when there is neither a sink nor a device to take them.
uint64_t s_quadsDrawn = 0;

// The quads of one draw call: a run of the scratch area.
struct Batch {
    // First vertex of the run. Submit sets only the count back, so the next quads overwrite the
    // same vertices: the sink or device must have taken what it needs by the time it returns.
    PrimitiveVertex* first = nullptr;
    int32_t capacity = 0;
    int32_t count = 0;
    const qel::PCTexture* texture = nullptr;
    bool started = false;
    qel::Matrix4 world;
    uint32_t flags = 0;
    float depth = 0.0f;

    // Hands over the quads gathered so far with the texture, flags and depth the batch holds at
    // this moment. Callers therefore submit first and change those fields afterwards. An empty
    // batch costs nothing, so callers need not test for one. A sink replaces the device and is not
    // given the world matrix, so it sees the vertices as they were written.
    void Submit() {
        if (count > 0) {
            s_quadsDrawn += static_cast<uint64_t>(count);
            if (s_sink != nullptr) {
                s_sink(texture, first, count, flags, depth);
            } else if (qel::PCRenderDevice* device = qel::GetPCRenderDevice()) {
                device->DrawPrimitive(world, texture, first, count, flags, depth);
            }
        }
        count = 0;
    }
    // Does not check the capacity: the caller submits a full batch first and never calls this with
    // a capacity of 0. Quads lie four vertices apart, so with count 2 the next one starts at
    // vertex 8.
    PrimitiveVertex* Next() { return first + static_cast<ptrdiff_t>(count++) * 4; }
};

// The rest of the scratch area from `align`, as whole quads.
Batch TakeScratch(uint32_t align, uint32_t* restore) {
    // Claims everything that is left by setting used to the end, so nobody else can take scratch
    // space until the caller puts *restore back. If no space remains after alignment, used is left
    // alone and the batch has a capacity of 0.
    qel::FrameVertexBuffer& scratch = qel::GetFrameVertexBuffer();
    *restore = scratch.used;
    Batch b;
    // Rounds up to a multiple of align, which must be a power of two for the mask to work: 100
    // with align 16 gives 115 & ~15 = 112.
    const uint32_t start = (scratch.used + align - 1) & ~(align - 1);
    if (start >= qel::FrameVertexBuffer::kBytes) return b;
    b.first = reinterpret_cast<PrimitiveVertex*>(scratch.bytes + start);
    b.capacity = static_cast<int32_t>((qel::FrameVertexBuffer::kBytes - start) / kQuadBytes);
    scratch.used = qel::FrameVertexBuffer::kBytes;
    return b;
}

const FontPage& PageOf(const Font& font, const FontGlyphRecord& glyph) {
    return Text_IsIcon(glyph.code) ? font.IconPage() : font.TextPage();
}

// True for the icons whose own colours are kept: callers then swap the text colour for a neutral
// one and keep just its alpha. Codes 6176 and 6177 are icons too, but follow the text colour like
// letters.
bool IsTintedIcon(uint32_t code) { return Text_IsIcon(code) && code != 6176 && code != 6177; }

struct Uv {
    float left, right, top, bottom;
};
// The right and bottom edges stop one texel short of the cell. A glyph 8 wide at u 16 spans 16 to
// 23, divided by the page width.
Uv UvOf(const Font& font, const FontPage& page, const FontGlyphRecord& glyph) {
    return Uv{glyph.u * page.inverseWidth, (glyph.u + glyph.width - 1.0f) * page.inverseWidth,
              glyph.v * page.inverseHeight, (glyph.v + font.lineHeight - 1.0f) * page.inverseHeight};
}

void Corner(PrimitiveVertex& v, float x, float y, float z, uint32_t colour, float u, float t) {
    v.x = x;
    v.y = y;
    v.z = z;
    v.color = colour;
    v.u = u;
    v.v = t;
    v.u2 = v.v2 = 0.0f;
}

// Row vector times matrix, with the translation in row 3. The position is read into locals first
// because every output needs all three old values.
void Transform(PrimitiveVertex& v, const qel::Matrix4& m) {
    const float x = v.x, y = v.y, z = v.z;
    v.x = x * m.m[0][0] + y * m.m[1][0] + z * m.m[2][0] + m.m[3][0];
    v.y = x * m.m[0][1] + y * m.m[1][1] + z * m.m[2][1] + m.m[3][1];
    v.z = x * m.m[0][2] + y * m.m[1][2] + z * m.m[2][2] + m.m[3][2];
}

// One glyph of a block: its cell, shortened by a partial reveal, cut at the
// clip edges, moved by the line's shifts and carried by the block transform.
void WriteBlockQuad(PrimitiveVertex* quad, const TextBlock& block, const Font& font, const FontPage& page,
                    const FontGlyphRecord& glyph, const qel::UIRect& cell, uint32_t colour, float reveal, float hs,
                    float vs, bool identity) {
    if (IsTintedIcon(glyph.code)) colour = 0xFFFFFFu | (colour & 0xFF000000u);
    Uv uv = UvOf(font, page, glyph);
    float x0 = cell.min.x, x1 = cell.max.x, y0 = cell.min.y, y1 = cell.max.y;
    // A partial reveal narrows the quad and its texture span by the same share, so the glyph is
    // uncovered from the left and not squeezed. This comes before clipping, which then works on
    // the shortened cell.
    if (reveal < 1.0f) {
        x1 = x0 + (x1 - x0) * reveal;
        uv.right = uv.left + (uv.right - uv.left) * reveal;
    }
    float u0 = uv.left, u1 = uv.left, u2 = uv.right, u3 = uv.right;  // left corners 0, 3; right 1, 2
    float t0 = uv.top, t1 = uv.top, t2 = uv.bottom, t3 = uv.bottom;  // top corners 0, 1; bottom 2, 3
    float qx0 = x0, qx1 = x1, qy0 = y0, qy1 = y1;
    const qel::UIRect& r = block.rect;
    // Each cut moves the texture edge by the share of the cell that is removed. For a cell from 10
    // to 20 and a left limit of 12, f is 0.2, so the left texture edge moves in by a fifth of the
    // span. The w > 0 test avoids a division by zero when the reveal has left no width.
    if (block.clipX) {
        const float w = x1 - x0;
        if (w > 0.0f && x0 < r.min.x) {
            const float f = (r.min.x - x0) / w;
            qx0 = r.min.x;
            u0 = u1 = uv.left + f * (uv.right - uv.left);
        }
        if (w > 0.0f && x1 > r.max.x) {
            const float f = (x1 - r.max.x) / w;
            qx1 = r.max.x;
            u2 = u3 = uv.right - f * (uv.right - uv.left);
        }
    }
    // Block space has y pointing up, so the lower limit min.y moves the bottom texture edge and
    // the upper limit max.y moves the top one.
    if (block.clipY) {
        const float h = y1 - y0;
        if (h > 0.0f && y0 < r.min.y) {
            const float f = (r.min.y - y0) / h;
            qy0 = r.min.y;
            t2 = t3 = uv.bottom - f * (uv.bottom - uv.top);
        }
        if (h > 0.0f && y1 > r.max.y) {
            const float f = (y1 - r.max.y) / h;
            qy1 = r.max.y;
            t0 = t1 = uv.top + f * (uv.bottom - uv.top);
        }
    }
    const float z = cell.min.z;
    Corner(quad[0], qx0 + hs, qy1 + vs, z, colour, u0, t0);
    Corner(quad[1], qx1 + hs, qy1 + vs, z, colour, u2, t1);
    Corner(quad[2], qx1 + hs, qy0 + vs, z, colour, u3, t2);
    Corner(quad[3], qx0 + hs, qy0 + vs, z, colour, u1, t3);
    if (!identity)
        for (int i = 0; i < 4; ++i) Transform(quad[i], block.transform);
}

// The width of the line of a block that starts at byte `here`: the
// extents' measure of the first line when it still holds, else measured.
float LineWidthAt(const TextBlock& block, const BlockMetrics& metrics, size_t here, size_t length, size_t* end) {
    // The stored width is good only for the horizontal scale it was measured at, hence the
    // comparison with metrics.sx. A negative firstLineEnd means there is no stored measure.
    if (here == 0 && block.firstLineEnd >= 0 && block.firstLineScale == metrics.sx) {
        *end = static_cast<size_t>(block.firstLineEnd);
        return block.firstLineWidth;
    }
    size_t e = here;
    while (e < length && block.text[e] != '\n') ++e;
    *end = e;
    return Text_LineWidth(block, metrics, here, e);
}

// Most blocks have no transform, clip or reveal: the same cells, corners and
// batches as DrawBlock's general loop, with what every glyph reads held in
// locals (the quad stores could otherwise be taken to change the block and
// the batch, which would be read again for every glyph).
void DrawPlainBlock(Batch& batch, const TextBlock& block, const Font& font, const Font* alternate,
                    const BlockMetrics& metrics, float vs) {
    const char* const text = block.text;
    const int32_t alignment = block.alignment;
    const float width = block.rect.max.x - block.rect.min.x;
    const float left = block.rect.min.x, offsetX = block.offset[0];
    const float rectTop = block.rect.max.y, offsetY = block.offset[1];
    const float lineHeight = metrics.lineHeight, z = metrics.z, sx = metrics.sx;
    const float horizontalScale = font.horizontalScale, extraAdvance = font.extraAdvance;
    const uint32_t blockColour = block.colour;
    // The length is needed only to find line ends for alignment, so text without alignment skips
    // the strlen.
    const size_t length = alignment != 0 ? std::strlen(text) : 0;
    const int32_t capacity = batch.capacity;
    int32_t count = batch.count;
    const qel::PCTexture* texture = batch.texture;
    PrimitiveVertex* out = batch.first + static_cast<ptrdiff_t>(count) * 4;
    uint32_t colour = blockColour;
    bool accent = false;
    float pen = 0.0f, hs = 0.0f;
    int32_t line = 0;
    float top = rectTop - static_cast<float>(line) * lineHeight + offsetY;
    size_t measuredEnd = 0;
    bool measured = false;
    bool firstOfBlock = true;
    for (size_t at = 0;;) {
        // A byte below 0x80 is a whole character in UTF-8 and skips the decoder. The terminating
        // zero also takes this path and ends the loop below.
        uint32_t c = static_cast<uint8_t>(text[at]);
        int32_t n = 1;
        if (c >= 0x80) [[unlikely]]
            n = qel::DecodeUtf8Char(text + at, &c);
        if (n == 0 || c == 0) break;
        const size_t here = at;
        at += static_cast<size_t>(n);
        if (alignment != 0 && (!measured || here > measuredEnd)) [[unlikely]] {
            const float lineWidth = LineWidthAt(block, metrics, here, length, &measuredEnd);
            measured = true;
            if (alignment & kTextAlignRight)
                hs = width - lineWidth;
            else if (alignment & kTextAlignCentreX)
                hs = (width - lineWidth) * 0.5f;
        }
        // ESC switches the accent colour on or off and draws nothing. The alpha of the block
        // stays: 0x80FFFFFF becomes 0x80F9CE14. A line feed does not end the accent.
        if (c == 27) {
            accent = !accent;
            colour = accent ? ((blockColour & 0xFF000000u) | kBlockAccent) : blockColour;
            continue;
        }
        bool fromFallback = false;
        const FontGlyphRecord& glyph = *Text_Glyph(font, c == '\\' ? '/' : c, &fromFallback);
        const Font& glyphFont = fromFallback && alternate != nullptr ? *alternate : font;
        const FontPage& page = PageOf(glyphFont, glyph);
        // Submit reads the count and texture from the batch, so the locals are written back first.
        // On the first character of a block this flushes what the previous block left, still under
        // that block's texture.
        if ((count > 0 && count == capacity) || page.texture != texture || firstOfBlock) [[unlikely]] {
            batch.count = count;
            batch.texture = texture;
            batch.Submit();
            texture = batch.texture = page.texture;
            count = 0;
            out = batch.first;
        }
        firstOfBlock = false;
        if (c == '\n') {
            pen = 0.0f;
            ++line;
            top = rectTop - static_cast<float>(line) * lineHeight + offsetY;
            continue;
        }
        const float x0 = left + pen + offsetX;
        const float x1 = x0 + glyph.width * horizontalScale * sx;
        const float y0 = top - lineHeight, y1 = top;
        // With a width of 10, an extra advance of 2 and both scales at 1, the pen moves (2 + 10) *
        // 1 - 1 = 11.
        pen += ((extraAdvance + glyph.width) * horizontalScale - 1.0f) * sx;
        const uint32_t tint = IsTintedIcon(glyph.code) ? (0xFFFFFFu | (colour & 0xFF000000u)) : colour;
        const Uv uv = UvOf(glyphFont, page, glyph);
        Corner(out[0], x0 + hs, y1 + vs, z, tint, uv.left, uv.top);
        Corner(out[1], x1 + hs, y1 + vs, z, tint, uv.right, uv.top);
        Corner(out[2], x1 + hs, y0 + vs, z, tint, uv.right, uv.bottom);
        Corner(out[3], x0 + hs, y0 + vs, z, tint, uv.left, uv.bottom);
        out += 4;
        ++count;
    }
    // The last quads stay pending; the next block's first character or DrawTextBlocks submits
    // them, so both values must be back in the batch.
    batch.count = count;
    batch.texture = texture;
}

void DrawBlock(Batch& batch, const TextBlock& block) {
    const Font& font = *block.renderer->GetFont();
    const BlockMetrics metrics = Text_Metrics(block);
    // A byte comparison is enough: a matrix that is equal in value but differs in bits, such as
    // one with -0.0, merely takes the slower general loop.
    const bool identity = std::memcmp(&block.transform, &qel::kMatrix4Identity, sizeof block.transform) == 0;
    const Font* alternate = TextRenderer::Alternate() != nullptr ? TextRenderer::Alternate()->GetFont() : nullptr;
    float reveal = block.revealCount > 0.0f ? block.revealCount : FLT_MAX;
    float pen = 0.0f, hs = 0.0f, vs = 0.0f;
    int32_t line = 0;
    // The shift closes the gap between the bottom of the laid-out text and the bottom of the
    // rectangle. With the rectangle's bottom at 0 and the text's at 30, vs is -30 for bottom
    // alignment and -15 for centring.
    if (block.alignment & kTextAlignBottom)
        vs = block.rect.min.y - block.extents.min.y;
    else if (block.alignment & kTextAlignCentreY)
        vs = (block.rect.min.y - block.extents.min.y) * 0.5f;
    if (identity && !block.clipX && !block.clipY && !(block.revealCount > 0.0f)) {
        DrawPlainBlock(batch, block, font, alternate, metrics, vs);
        return;
    }
    bool accent = false;
    uint32_t colour = block.colour;
    const float width = block.rect.max.x - block.rect.min.x;
    const size_t length = std::strlen(block.text);
    size_t measuredEnd = 0;
    bool measured = false;
    bool firstOfBlock = true;
    for (size_t at = 0;;) {
        uint32_t c = 0;
        const int32_t n = qel::DecodeUtf8Char(block.text + at, &c);
        if (n == 0 || c == 0) break;
        const size_t here = at;
        at += static_cast<size_t>(n);
        // The branches that call out (a line to measure, a batch to hand over)
        // are taken once a line or a block: marked so, the pen and the
        // shifts stay in registers over the glyphs between them.
        if (block.alignment != 0 && (!measured || here > measuredEnd)) [[unlikely]] {
            const float lineWidth = LineWidthAt(block, metrics, here, length, &measuredEnd);
            measured = true;
            if (block.alignment & kTextAlignRight)
                hs = width - lineWidth;
            else if (block.alignment & kTextAlignCentreX)
                hs = (width - lineWidth) * 0.5f;
        }
        if (c == 27) {
            accent = !accent;
            colour = accent ? ((block.colour & 0xFF000000u) | kBlockAccent) : block.colour;
            continue;
        }
        bool fromFallback = false;
        const FontGlyphRecord& glyph = *Text_Glyph(font, c == '\\' ? '/' : c, &fromFallback);
        const Font& glyphFont = fromFallback && alternate != nullptr ? *alternate : font;
        const FontPage& page = PageOf(glyphFont, glyph);
        if ((batch.count > 0 && batch.count == batch.capacity) || page.texture != batch.texture || firstOfBlock)
            [[unlikely]] {
            batch.Submit();
            batch.texture = page.texture;
        }
        firstOfBlock = false;
        bool draw = false;
        qel::UIRect cell{};
        if (c == '\n') {
            pen = 0.0f;
            ++line;
        } else {
            const GlyphCell g = Text_GlyphRect(glyph, block, metrics, pen, line);
            cell = g.cell;
            pen += g.advance;
            draw = true;
            // Cells wholly outside the rectangle are dropped here; those that cross an edge are
            // cut in WriteBlockQuad.
            if (block.clipX && (cell.min.x > block.rect.max.x || cell.max.x < block.rect.min.x)) draw = false;
            if (block.clipY && (cell.min.y > block.rect.max.y || cell.max.y < block.rect.min.y)) draw = false;
        }
        // Hidden and clipped characters and line feeds each use up one count, ESC does not. A
        // revealCount of 2.5 gives 1.5, 0.5 and -0.5: the first glyph is whole, the second half
        // drawn and the third left out. Without a reveal the value stays at FLT_MAX, which draws
        // everything in full.
        if (block.revealCount > 0.0f) reveal -= 1.0f;
        if (reveal >= 0.0f && draw)
            WriteBlockQuad(batch.Next(), block, glyphFont, page, glyph, cell, colour, reveal, hs, vs, identity);
    }
}

// Carries a point of the 0..1 screen (x right, y down) into the current
// view, at the text depth: what the view shows of it fills the screen.
qel::Matrix4 ScreenMatrix(const qel::RenderViewDesc* view, float depth) {
    qel::Matrix4 local;
    if (view == nullptr) return local;
    float halfWidth = view->parallelWidth * 0.5f, halfHeight = view->parallelHeight * 0.5f;
    // In a perspective view the visible size depends on the distance, so the half height is taken
    // from the vertical field of view, in radians, at the given depth. An orthographic view has a
    // fixed size.
    if (!view->IsOrthographic()) {
        halfHeight = depth * std::tan(view->fieldOfView * 0.5f);
        halfWidth = halfHeight * view->aspect;
    }
    // Maps x 0..1 to -halfWidth..halfWidth and y 0..1 to halfHeight..-halfHeight, which turns the
    // y axis over. The zero in [2][2] drops the vertices' own z, so everything lands on the plane
    // at depth.
    local.m[0][0] = 2.0f * halfWidth;
    local.m[1][1] = -2.0f * halfHeight;
    local.m[2][2] = 0.0f;
    local.m[3][0] = -halfWidth;
    local.m[3][1] = halfHeight;
    local.m[3][2] = depth;
    qel::Matrix4 world;
    qel::Matrix4Multiply(world, view->camera, local);
    return world;
}

void DrawBox(Batch& batch, const ScreenTextNode& node) {
    // Next would write through a null pointer if no scratch space was left.
    if (batch.capacity == 0) return;
    batch.flags = kScreenBoxFlags;
    batch.texture = nullptr;
    batch.depth = 0.0f;
    // The margin widens the box on every side before it is scaled to 0..1. Edges at 100 and 412
    // become 96 / 512 = 0.1875 and 416 / 512 = 0.8125.
    const float x0 = (node.box[0] - kScreenBoxMargin) / kVirtualWidth;
    const float y0 = (node.box[1] - kScreenBoxMargin) / kVirtualHeight;
    const float x1 = (node.box[2] + kScreenBoxMargin) / kVirtualWidth;
    const float y1 = (node.box[3] + kScreenBoxMargin) / kVirtualHeight;
    PrimitiveVertex* q = batch.Next();
    Corner(q[0], x0, y0, kScreenBoxDepth, kScreenBoxColour, 0.0f, 0.0f);
    Corner(q[1], x1, y0, kScreenBoxDepth, kScreenBoxColour, 1.0f, 0.0f);
    Corner(q[2], x1, y1, kScreenBoxDepth, kScreenBoxColour, 1.0f, 1.0f);
    Corner(q[3], x0, y1, kScreenBoxDepth, kScreenBoxColour, 0.0f, 1.0f);
    batch.Submit();
}

void DrawNode(Batch& batch, const ScreenTextNode& node) {
    TextState& s = Text_State();
    const TextRenderer* renderer = node.renderer;
    if (renderer == nullptr || renderer->GetFont() == nullptr) return;
    const Font& font = *renderer->GetFont();
    const Font* alternate = TextRenderer::Alternate() != nullptr ? TextRenderer::Alternate()->GetFont() : nullptr;
    // The loop below reads scale and fixed advance from the shared state, so the node's values are
    // loaded into it. DrawScreenText saves the state beforehand and puts it back after the last
    // node.
    s.scaleX = node.scale[0];
    s.scaleY = node.scale[1];
    s.colour = node.colour;
    s.fixedAdvance = node.fixedAdvance;
    const float step = TextRenderer::GetLineHeight();
    float penX = node.origin[0] + node.cursor[0], penY = node.origin[1] + node.cursor[1];
    bool accent = false;
    uint32_t colour = node.colour;
    // Depth belongs to a whole batch, so quads waiting at the old depth go out before it changes.
    if (batch.depth != node.drawDepth) {
        batch.Submit();
        batch.depth = node.drawDepth;
    }
    for (const char* p = node.text;;) {
        uint32_t c = 0;
        const int32_t n = qel::DecodeUtf8Char(p, &c);
        if (n == 0 || c == 0) break;
        p += n;
        if (c == 27) {
            accent = !accent;
            colour = accent ? ((node.colour & 0xFF000000u) | kScreenAccent) : node.colour;
            continue;
        }
        if (c == '\n') {
            penY += step;
            // A new line starts at the origin, without the node's starting cursor x, in step with
            // QueueScreenText, which sets the cursor back to 0.
            penX = node.origin[0];
            continue;
        }
        bool fromFallback = false;
        const FontGlyphRecord& glyph = *Text_Glyph(font, c == '\\' ? '/' : c, &fromFallback);
        const Font& glyphFont = fromFallback && alternate != nullptr ? *alternate : font;
        const FontPage& page = PageOf(glyphFont, glyph);
        if ((batch.count > 0 && batch.count == batch.capacity) || page.texture != batch.texture) {
            batch.Submit();
            batch.texture = page.texture;
        }
        const float glyphWidth = glyph.width * s.advanceFactor * s.scaleX * font.horizontalScale;
        float left = penX, right = penX + glyphWidth;
        // A narrower glyph is centred in the fixed cell and a wider one is squeezed into it. With
        // an advance of 12, a glyph 8 wide runs from pen + 2 to pen + 10, while one 15 wide fills
        // pen to pen + 12.
        if (s.fixedAdvance != 0.0f) {
            if (glyphWidth < s.fixedAdvance) {
                left = penX + (s.fixedAdvance - glyphWidth) * 0.5f;
                right = left + glyphWidth;
            } else {
                right = penX + s.fixedAdvance;
            }
            penX += s.fixedAdvance;
        } else {
            penX += (s.advanceFactor * glyph.width + font.extraAdvance) * s.scaleX * font.horizontalScale - 1.0f;
        }
        if (batch.capacity == 0) continue;
        const float height = font.lineHeight * s.scaleY * font.verticalScale;
        // Gives mid grey with the text's alpha whatever the colour was: 0xFFFF0000 becomes
        // 0xFF800000 and then 0xFF808080.
        const uint32_t tint = IsTintedIcon(glyph.code) ? ((colour & 0xFF808080u) | 0x808080u) : colour;
        const Uv uv = UvOf(font, page, glyph);
        const float x0 = left / kVirtualWidth, x1 = right / kVirtualWidth;
        const float y0 = penY / kVirtualHeight, y1 = (penY + height) / kVirtualHeight;
        PrimitiveVertex* q = batch.Next();
        Corner(q[0], x0, y0, s.textDepth, tint, uv.left, uv.top);
        Corner(q[1], x1, y0, s.textDepth, tint, uv.right, uv.top);
        Corner(q[2], x1, y1, s.textDepth, tint, uv.right, uv.bottom);
        Corner(q[3], x0, y1, s.textDepth, tint, uv.left, uv.bottom);
    }
}

}  // namespace

void TEXT_SetQuadSink(TextQuadSink sink) { s_sink = sink; }
uint64_t Text_QuadsDrawn() { return s_quadsDrawn; }

void DrawTextBlocks() {
    TextState& s = Text_State();
    if (s.blocks == nullptr) return;
    uint32_t restore = 0;
    Batch batch = TakeScratch(16, &restore);
    batch.flags = kBlockFlags;
    // Without room for one quad the frame's blocks are dropped.
    if (batch.capacity > 0) {
        for (const TextBlock* block = s.blocks; block != nullptr; block = block->next) DrawBlock(batch, *block);
        batch.Submit();
    }
    s.blocks = nullptr;
    // Must come before DrawScreenText, which claims the rest of the same scratch area and would
    // otherwise find none left.
    qel::GetFrameVertexBuffer().used = restore;
    DrawScreenText();
}

void DrawScreenText() {
    TextState& s = Text_State();
    qel::PCRenderDevice* device = qel::GetPCRenderDevice();
    const qel::RenderViewDesc* view = device != nullptr ? device->GetViewParams() : nullptr;
    // Without a view the text is measured for a 4:3 screen.
    const float aspect = view != nullptr && view->aspect > 0.0f ? view->aspect : kAspectReference;
    // Narrows glyphs on wider screens so that they keep their shape when 512 units are stretched
    // over the full width: at 16:9 the factor is 1.3333 / 1.7778 = 0.75, at 4:3 it is 1.
    s.advanceFactor = kAspectReference / aspect;
    // Halfway between the clip planes: with near 1 and far 1001 this is 501.
    s.textDepth = view != nullptr ? view->nearPlane + (view->farPlane - view->nearPlane) * 0.5f : 0.0f;
    const float savedScaleX = s.scaleX, savedScaleY = s.scaleY, savedFixed = s.fixedAdvance;
    const uint32_t savedColour = s.colour;
    if (s.nodes != nullptr) {
        uint32_t restore = 0;
        Batch batch = TakeScratch(128, &restore);
        batch.world = ScreenMatrix(view, s.textDepth);
        // All boxes go out before any text, so a box cannot cover the text of a node queued
        // earlier.
        for (const ScreenTextNode* node = s.nodes; node != nullptr; node = node->next)
            if (node->boxFlag) DrawBox(batch, *node);
        batch.flags = kScreenTextFlags;
        batch.texture = nullptr;
        // Starting at the first node's depth saves DrawNode a needless batch change.
        batch.depth = s.nodes->drawDepth;
        for (const ScreenTextNode* node = s.nodes; node != nullptr; node = node->next) DrawNode(batch, *node);
        batch.Submit();
        qel::GetFrameVertexBuffer().used = restore;
    }
    s.scaleX = savedScaleX;
    s.scaleY = savedScaleY;
    s.fixedAdvance = savedFixed;
    s.colour = savedColour;
    // The cursor and the queues start afresh for the next frame even when nothing was queued,
    // while scale, colour and fixed advance carry over.
    s.cursorX = s.cursorY = 0.0f;
    Text_ResetQueues();
}
