/*
 * Edits a short UTF-8 text in place, fed by buttons and by typed characters, and draws it through
 * the main text renderer. The bytes of m_text before m_length are the committed text;
 * ShowCandidate writes one more character behind them without moving m_length, so code that
 * changes the length must rewrite or cut off that character. Buttons step m_candidateOffset
 * through m_allowed and commit with Append, while typed characters go to Append directly, without
 * a look at m_allowed. Draw and UpdateExtent queue the text first and then shape the newest block,
 * so they compare the newest block before and after to know it is theirs.
 */
#include "ui/text/text_entry.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "input/player_devices.h"
#include "input/ui_input.h"
#include "ui/text/screen_text.h"
#include "ui/text/text_layout.h"
#include "ui/text/text_renderer.h"
#include "ui/widgets/ui_quad.h"

namespace qel {

namespace {

// The space comes first, so it is the candidate a pad user starts from and returns to after each
// commit.
constexpr const char* kAllowedStart = " ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdefghijklmnopqrstuvwxyz";
constexpr int32_t kAccept = 105, kBack = 109;
// One byte of the buffer is kept back for the terminator.
constexpr int32_t kLargestLength = UITextEntry::kBufferBytes - 1;
// The typed queue holds 128 characters; the bound only guards a source that
// never runs dry.
constexpr int32_t kTypedQueueDrain = 1024;

// The code point of the sequence at `s` (0 for a cut or invalid one).
uint32_t Decode(const char* s, int32_t available) {
    // The bytes must be read unsigned: a lead such as 0xC3 held in a signed char would be
    // negative.
    const auto* b = reinterpret_cast<const uint8_t*>(s);
    const int32_t n = UTF8_SequenceLength(b[0]);
    if (n == 0 || n > available) return 0;
    if (n == 1) return b[0];
    // The mask keeps the payload bits of the lead. For C3 A9, n is 2 and the mask 0x1F, so C3
    // gives 3; the loop then makes 3 x 64 + 0x29 = 233, which is U+00E9.
    uint32_t cp = b[0] & (0x7Fu >> n);
    for (int32_t i = 1; i < n; ++i) cp = (cp << 6) | (b[i] & 0x3Fu);
    return cp;
}

// The gaps between the ranges are 8, 13 and 27, the codes OnCharacter acts on; widening a range
// over one of them would disable that key.
bool Ignored(uint32_t c) {
    return c <= 7 || (c >= 9 && c <= 12) || (c >= 14 && c <= 26) || (c >= 28 && c <= 31) || c == '#';
}

}  // namespace

// Goes by the bit pattern of the one byte and does not look at what follows. Continuation bytes
// (0x80 to 0xBF) and 0xF8 upward give 0, so loops that step by this result take at least 1 or they
// would never end.
int32_t UTF8_SequenceLength(uint8_t lead) {
    if (lead < 0x80) return 1;
    if (lead >= 0xC0 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF7) return 4;
    return 0;
}

int32_t UTF8_Encode(uint32_t cp, char* out) {
    auto* o = reinterpret_cast<uint8_t*>(out);
    if (cp < 0x80) {
        o[0] = static_cast<uint8_t>(cp);
        return 1;
    }
    if (cp < 0x800) {
        o[0] = static_cast<uint8_t>(0xC0 | (cp >> 6));
        o[1] = static_cast<uint8_t>(0x80 | (cp & 0x3F));
        return 2;
    }
    // U+20AC, for example, becomes E2 82 AC: the top 4 bits, then two groups of 6. The ranges are
    // tested in rising order, so a code point gets the shortest form that holds it.
    if (cp < 0x10000) {
        o[0] = static_cast<uint8_t>(0xE0 | (cp >> 12));
        o[1] = static_cast<uint8_t>(0x80 | ((cp >> 6) & 0x3F));
        o[2] = static_cast<uint8_t>(0x80 | (cp & 0x3F));
        return 3;
    }
    if (cp <= 0x10FFFF) {
        o[0] = static_cast<uint8_t>(0xF0 | (cp >> 18));
        o[1] = static_cast<uint8_t>(0x80 | ((cp >> 12) & 0x3F));
        o[2] = static_cast<uint8_t>(0x80 | ((cp >> 6) & 0x3F));
        o[3] = static_cast<uint8_t>(0x80 | (cp & 0x3F));
        return 4;
    }
    return 0;
}

int32_t UTF8_WholePrefix(const char* utf8, int32_t limit) {
    // Null counts as an empty text, so SetText and CopyAllowedCharacters can take it and end up
    // with an empty string.
    if (utf8 == nullptr || limit <= 0) return 0;
    const auto* b = reinterpret_cast<const uint8_t*>(utf8);
    int32_t n = 0;
    while (n < limit && b[n] != 0) ++n;
    // A text that ends at or before the limit is kept whole. b[n] may be read when n equals the
    // limit because no terminator was met before it.
    if (n < limit || b[n] == 0) return n;
    // Back over the continuation bytes to the lead of the last character
    // that starts inside the limit; it stays only when it ends there.
    int32_t lead = n - 1;
    while (lead > 0 && (b[lead] & 0xC0) == 0x80) --lead;
    // With the bytes 61 C3 A9 and a limit of 2, the lead found is C3 at 1; 1 + 2 passes 2, so 1
    // byte is kept and the half character is dropped.
    const int32_t length = UTF8_SequenceLength(b[lead]);
    return length != 0 && lead + length > n ? lead : n;
}

UITextEntry::UITextEntry() {
    std::strcpy(m_allowed, kAllowedStart);
    m_extent.SetOwner(this);
    m_backgroundColour.SetOwner(this);
    m_backgroundColour.Set(Vector4(0.0f, 0.0f, 0.0f, 0.0f));
    m_fitHeight.SetOwner(this);
    m_fitHeight.Set(true);
    m_fitWidth.SetOwner(this);
    m_fitWidth.Set(false);
    m_alignment.SetOwner(this);
    m_alignment.Set(kTextAlignCentreY);
    m_backgroundTexture.SetOwner(this);
    m_backgroundTexture.Set(0);
}

void UITextEntry::Show() {
    // The typed queue is emptied before the base class shows the widget, so keys pressed earlier
    // do not end up in the text.
    InputSetKeyboardEnabled(false);
    for (int32_t i = 0; i < kTypedQueueDrain && PopTypedCharacter() != 0; ++i) {
    }
    UIWidgetBase::Show();
}

void UITextEntry::Hide() {
    InputSetKeyboardEnabled(true);
    UIWidgetBase::Hide();
}

void UITextEntry::SetMaximumLength(int32_t bytes) {
    // The committed text and its terminator must fit the buffer.
    m_maxLength = std::min(bytes, kLargestLength);
}

// An empty result leaves an empty set: CandidateAt then answers with a space and the two step
// methods leave the candidate alone.
void UITextEntry::CopyAllowedCharacters(const char* utf8) {
    const int32_t n = UTF8_WholePrefix(utf8, kLargestLength);
    if (n > 0) std::memcpy(m_allowed, utf8, static_cast<size_t>(n));
    m_allowed[n] = '\0';
}

void UITextEntry::SetAllowedCharacters(const char* utf8) {
    CopyAllowedCharacters(utf8);
    ResetCandidate(true);
}

void UITextEntry::SetText(const char* utf8) {
    const int32_t n = UTF8_WholePrefix(utf8, kLargestLength);
    if (n > 0) std::memcpy(m_text, utf8, static_cast<size_t>(n));
    // The terminator also cuts off a candidate shown behind the old text.
    m_text[n] = '\0';
    m_text[kLargestLength] = '\0';
    m_length = n;
}

void UITextEntry::UpdateExtent() {
    UIRect r;
    ComputeScreenRect(r, true);
    TextRenderer* renderer = TextRenderer::Main();
    // The extent keeps its last value when there is nothing to lay out against.
    if (UIRectEqual(r, UIEmptyRect()) || renderer == nullptr) return;
    const uint32_t saved = GetTextColor();
    // The block takes its colour from the shared text state when it is queued, so the colour is
    // set to 0 for this one text and put back below. The block itself stays in the queue and uses
    // arena space like a drawn one.
    ScreenText_SetColor(0);
    TextBlock* before = TextRenderer::GetLastBlock();
    renderer->AddText(m_text, r, m_textSize, m_wordWrap != 0);
    TextBlock* block = TextRenderer::GetLastBlock();
    // AddText may queue nothing, for instance when the arena is full. The newest block is then
    // someone else's, and the setters below would alter it.
    if (block != nullptr && block != before) {
        if (m_textSize < 1) {
            const bool height = m_fitHeight.Value(), width = m_fitWidth.Value();
            if (height && width)
                TextRenderer::SetFitInside();
            else if (height)
                TextRenderer::SetFitHeight();
            else if (width)
                TextRenderer::SetFitWidth();
        }
        TextRenderer::SetAlignment(m_alignment.Value());
        TextRenderer::SetFixedSize(m_fixedWidth != 0, m_fixedHeight != 0);
        UIRect bounds;
        block->GetBounds(bounds);
        m_extent.Set(Vector3(bounds.max.x - bounds.min.x, bounds.max.y - bounds.min.y, bounds.max.z - bounds.min.z));
    }
    ScreenText_SetColor(saved);
}

int32_t UITextEntry::CandidateAt(int32_t offset) const {
    const int32_t size = static_cast<int32_t>(std::strlen(m_allowed));
    // An offset outside the set, which includes offset 0 of an empty set, gives a space.
    if (offset < 0 || offset >= size) return 32;
    return static_cast<int32_t>(Decode(m_allowed + offset, size - offset));
}

int32_t UITextEntry::NextCharacter() {
    const int32_t size = static_cast<int32_t>(std::strlen(m_allowed));
    if (size == 0) return m_candidate;
    // Steps by whole sequences so that the offset stays on a lead byte. In the 63-byte starting
    // set, 'z' is at 62; one more step reaches 63 and wraps to the space at 0.
    const int32_t n = std::max(1, UTF8_SequenceLength(static_cast<uint8_t>(m_allowed[m_candidateOffset])));
    m_candidateOffset += n;
    if (m_candidateOffset >= size) m_candidateOffset = 0;
    m_candidate = CandidateAt(m_candidateOffset);
    return m_candidate;
}

int32_t UITextEntry::PreviousCharacter() {
    const int32_t size = static_cast<int32_t>(std::strlen(m_allowed));
    if (size == 0) return m_candidate;
    // The start of the sequence before the candidate, the last one from the first.
    int32_t previous = 0, last = 0;
    // Sequences differ in length, so the one before the candidate is found by walking from the
    // start rather than by stepping back.
    for (int32_t at = 0; at < size;) {
        if (at < m_candidateOffset) previous = at;
        last = at;
        at += std::max(1, UTF8_SequenceLength(static_cast<uint8_t>(m_allowed[at])));
    }
    m_candidateOffset = m_candidateOffset == 0 ? last : previous;
    m_candidate = CandidateAt(m_candidateOffset);
    return m_candidate;
}

// The fit flags are only looked at while the text size is below 1, so each of these four also
// clears the size; otherwise the choice would have no effect.
void UITextEntry::SetFitHeight() {
    m_fitHeight.Set(true);
    m_fitWidth.Set(false);
    m_textSize = 0;
}
void UITextEntry::SetFitWidth() {
    m_fitHeight.Set(false);
    m_fitWidth.Set(true);
    m_textSize = 0;
}
void UITextEntry::SetFitInside() {
    m_fitHeight.Set(true);
    m_fitWidth.Set(true);
    m_textSize = 0;
}
// With neither flag set, the renderer scales width and height separately and stretches the text to
// the rectangle.
void UITextEntry::SetNoFit() {
    m_fitHeight.Set(false);
    m_fitWidth.Set(false);
    m_textSize = 0;
}

void UITextEntry::ShowCandidate() {
    char bytes[4];
    const int32_t n = UTF8_Encode(static_cast<uint32_t>(m_candidate), bytes);
    // Only where the candidate and its terminator fit the buffer.
    if (m_length + n + 1 > kBufferBytes) {
        m_text[m_length] = '\0';
        return;
    }
    // m_length stays put: the candidate is visible in the buffer but not committed. A 3-byte
    // candidate still fits at length 252, since 252 + 3 + 1 = 256.
    std::memcpy(m_text + m_length, bytes, static_cast<size_t>(n));
    m_text[m_length + n] = '\0';
}

void UITextEntry::ResetCandidate(bool fromSet) {
    // The offset returns to 0 in both cases, so the next step from a typed text's space starts at
    // the front of the set.
    m_candidateOffset = 0;
    m_candidate = fromSet ? CandidateAt(0) : 32;
    ShowCandidate();
}

void UITextEntry::DeleteLast() {
    int32_t last = 0;
    // Walks forward to find where the last character starts. For 61 C3 A9 with length 3, the
    // starts are 0 and 1, so the length becomes 1. An empty text stays empty.
    for (int32_t at = 0; at < m_length;) {
        last = at;
        at += std::max(1, UTF8_SequenceLength(static_cast<uint8_t>(m_text[at])));
    }
    m_length = last;
    m_text[m_length] = '\0';
}

bool UITextEntry::Append(uint32_t codePoint) {
    char bytes[4];
    const int32_t n = UTF8_Encode(codePoint, bytes);
    // The length has to stay below the maximum, so the starting maximum of 32 allows 31 bytes, not
    // 32. As the maximum is at most 255, the terminator always has room.
    if (n == 0 || m_length + n >= m_maxLength) return false;
    std::memcpy(m_text + m_length, bytes, static_cast<size_t>(n));
    m_length += n;
    m_text[m_length] = '\0';
    return true;
}

void UITextEntry::OnButton(int32_t code, int32_t) {
    if (!IsSelected()) return;
    switch (code) {
        case 3: case 7: PreviousCharacter(); ShowCandidate(); break;
        case 4: case 8: NextCharacter(); ShowCandidate(); break;
        case 11:
            DeleteLast();
            ResetCandidate(true);
            break;
        case 12:
            // The candidate restarts at the front of the set whether or not there was room to
            // commit it.
            Append(static_cast<uint32_t>(m_candidate));
            ResetCandidate(true);
            break;
        default: break;
    }
}

// Only the stepping codes repeat while held; a held delete or commit does nothing further.
void UITextEntry::OnButtonHeld(int32_t code, int32_t) {
    if (!IsSelected()) return;
    if (code == 3 || code == 7)
        PreviousCharacter();
    else if (code == 4 || code == 8)
        NextCharacter();
    else
        return;
    ShowCandidate();
}

void UITextEntry::OnCharacter(uint32_t c) {
    if (m_hidden.Value() || Ignored(c)) return;
    if (c == 8) {
        DeleteLast();
        ResetCandidate(false);
    } else if (c == 13) {
        // Cuts off the shown candidate before the parent is told, so that Text() gives the parent
        // the committed text alone.
        m_text[m_length] = '\0';
        m_candidate = 32;
        m_candidateOffset = 0;
        // Hide runs on this object after the parent returns, so the parent must not destroy the
        // entry inside the call.
        if (m_parent != nullptr) m_parent->OnButtonPressed(kAccept, 0);
        Hide();
    } else if (c == 27) {
        m_length = 0;
        // This writes the space candidate into the emptied buffer, so the parent sees Length() 0
        // while Text() holds one space.
        ResetCandidate(false);
        if (m_parent != nullptr) m_parent->OnButtonPressed(kBack, 0);
        Hide();
    } else if (Append(c)) {
        ResetCandidate(false);
    }
}

void UITextEntry::Draw() {
    if (m_hidden.Value()) return;
    UIRect r;
    ComputeScreenRect(r, true);
    if (UIRectEqual(r, UIEmptyRect())) return;
    TextRenderer* renderer = TextRenderer::Main();
    const Vector4& c = m_currentColour->Value();
    const uint32_t textColour = UI_PackColour(c, GetEffectiveAlpha(nullptr));
    Matrix4 transform;
    ComputeTransform(transform);
    UIRect bounds = r;
    float w = 0.0f, h = 0.0f;
    TextBlock* block = nullptr;
    if (renderer != nullptr) {
        const uint32_t saved = GetTextColor();
        ScreenText_SetColor(textColour);
        TextBlock* before = TextRenderer::GetLastBlock();
        renderer->AddText(m_text, r, m_textSize, m_wordWrap != 0);
        block = TextRenderer::GetLastBlock();
        if (block != nullptr && block != before) {
            // The setters act on the newest block, so they have to follow AddText with no other
            // text queued in between.
            TextRenderer::SetBlockTransform(transform);
            if (m_textSize < 1) {
                const bool height = m_fitHeight.Value(), width = m_fitWidth.Value();
                if (height && width)
                    TextRenderer::SetFitInside();
                else if (height)
                    TextRenderer::SetFitHeight();
                else if (width)
                    TextRenderer::SetFitWidth();
            }
            // The bounds are taken after the fit, which changes the scale, but before the fixed
            // size is set. A block clipped in width reports the width of its rectangle, and the
            // overhang tested below would never show.
            block->GetBounds(bounds);
            // A long text keeps its end in view.
            if (bounds.max.x > r.max.x) {
                // With the rectangle ending at 10 and the text at 13, the text moves left by 3.
                // The block offset does not enter the bounds, so they are moved by hand to match.
                const float overhang = bounds.max.x - r.max.x;
                TextRenderer::SetBlockOffset(-overhang, 0.0f);
                bounds.min.x -= overhang;
                bounds.max.x -= overhang;
            }
            float sx = 0.0f, sy = 0.0f;
            Text_BlockScale(*block, &sx, &sy);
            TextRenderer::GlyphSize(' ', &w, &h);
            // GlyphSize gives the unscaled cell; the block's own scale brings the marker to the
            // size of the drawn text.
            w *= sx;
            h *= sy;
            TextRenderer::SetAlignment(m_alignment.Value());
            TextRenderer::SetFixedSize(m_fixedWidth != 0, m_fixedHeight != 0);
        } else {
            // The text was not queued, and the pointer refers to an older block that must not be
            // used for the marker.
            block = nullptr;
        }
        ScreenText_SetColor(saved);
    }
    PrimitiveVertex quad[4];
    const Vector4& bg = m_backgroundColour.Value();
    UI_SetQuad(quad, transform, r.min.x, r.min.y, r.max.x, r.max.y, r.max.z + 1.0f, UI_PackColour(bg, bg.w),
               kUIPictureUv);
    // The background does not depend on the text and is drawn even without a renderer or a queued
    // block.
    UI_DrawQuads(m_backgroundTexture.Value(), quad, 1);
    // Written as a negated test so that a NaN width also ends here.
    if (block == nullptr || !(w > 0.0f)) return;
    // The marker covers the last space-wide stretch before the text's right end, held inside the
    // rectangle, and is an eighth of a line thick: a height of 16 gives 2.
    const float x1 = std::min(r.max.x, bounds.max.x), x0 = x1 - w;
    const float y0 = (bounds.min.y + bounds.max.y) * 0.5f, y1 = y0 + h / 8.0f;
    UI_SetQuad(quad, transform, x0, y0, x1, y1, bounds.min.z, textColour, kUIPlainUv);
    UI_DrawTextureQuads(nullptr, quad, 1);
}

// Finds the counterpart in another entry by comparing addresses, so only a property of this very
// object matches; the rest is left to the base class.
UIPropertyInt* UITextEntry::FindIntProperty(const UIPropertyInt* property, UIWidgetBase* other) {
    auto* o = dynamic_cast<UITextEntry*>(other);
    if (o != nullptr) {
        if (property == &m_alignment) return &o->m_alignment;
        if (property == &m_backgroundTexture) return &o->m_backgroundTexture;
    }
    return UIWidgetBase::FindIntProperty(property, other);
}

UIWidgetBase* UITextEntry::Clone() {
    auto* clone = new UITextEntry();
    CopyPropertiesTo(clone);
    return clone;
}

void UITextEntry::CopyPropertiesTo(UIWidgetBase* other) {
    UIWidgetBase::CopyPropertiesTo(other);
    auto* o = dynamic_cast<UITextEntry*>(other);
    if (o == nullptr) return;
    o->m_fixedWidth = m_fixedWidth;
    o->m_fixedHeight = m_fixedHeight;
    o->m_textSize = m_textSize;
    o->m_wordWrap = m_wordWrap;
    // The whole buffer is copied, so a candidate shown behind the committed text is carried over
    // too.
    std::memcpy(o->m_text, m_text, sizeof m_text);
    o->m_length = m_length;
    o->m_fitHeight.Set(m_fitHeight.Value());
    o->m_fitWidth.Set(m_fitWidth.Value());
    o->m_alignment.Set(m_alignment.Value());
}

}  // namespace qel
