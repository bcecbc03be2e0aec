/*
 * Turns a text widget's settings into a queued text block. Draw computes the rectangle, sets the
 * global text colour and passes the text to Queue, which adds the block and then applies fit,
 * alignment and clip through static setters that act on the newest block. Colour and block list
 * are shared by all UI text, so Draw and UpdateExtent put the old colour back and compare the
 * newest block before and after queueing to see whether one was added. UpdateExtent takes the same
 * path just to measure, and the subclasses supply the text and copy it.
 */
#include "ui/text/text_widget.h"

#include <cmath>

#include "core/shell/shell_services.h"
#include "core/string/utf8_string.h"
#include "ui/text/button_icons.h"
#include "ui/text/screen_text.h"
#include "ui/text/text_renderer.h"

namespace qel {

namespace {

// Rounds to the nearest byte: 0.5 gives 127.5, which lround takes to 128. The negated test also
// sends NaN to 0, and the upper test keeps values above 1 from spilling into the neighbouring
// channel in Pack.
uint32_t Channel(float v) {
    if (!(v > 0.0f)) return 0;
    if (v >= 1.0f) return 255;
    return static_cast<uint32_t>(std::lround(v * 255.0f));
}

// The colour's red, green and blue with the given alpha, as ARGB bytes.
uint32_t Pack(const Vector4& c, float alpha) {
    // Opaque (1, 0.5, 0) packs to 0xFFFF8000.
    return Channel(alpha) << 24 | Channel(c.x) << 16 | Channel(c.y) << 8 | Channel(c.z);
}

}  // namespace

template <class TextProperty>
UITextWidgetBase<TextProperty>::UITextWidgetBase() {
    m_text.SetOwner(this);
    m_fitHeight.SetOwner(this);
    m_fitHeight.Set(true);
    m_fitWidth.SetOwner(this);
    m_fitWidth.Set(false);
    m_alignment.SetOwner(this);
    m_alignment.Set(0);
    m_extent.SetOwner(this);
    m_extent.Set(Vector3(1.0f, 1.0f, 1.0f));
    m_revealCount.SetOwner(this);
    // -1 is not above 0, so the whole text shows until a count is set.
    m_revealCount.Set(-1.0f);
}

template <class TextProperty>
void UITextWidgetBase<TextProperty>::SetFitHeight() {
    m_fitHeight.Set(true);
    m_fitWidth.Set(false);
    // Queue applies the fit properties only while the size is below 1, so a pixel size left here
    // would override them.
    m_size = 0;
}
template <class TextProperty>
void UITextWidgetBase<TextProperty>::SetFitWidth() {
    m_fitHeight.Set(false);
    m_fitWidth.Set(true);
    m_size = 0;
}
template <class TextProperty>
void UITextWidgetBase<TextProperty>::SetFitInside() {
    m_fitHeight.Set(true);
    m_fitWidth.Set(true);
    m_size = 0;
}
template <class TextProperty>
void UITextWidgetBase<TextProperty>::SetNoFit() {
    m_fitHeight.Set(false);
    m_fitWidth.Set(false);
    m_size = 0;
}
template <class TextProperty>
void UITextWidgetBase<TextProperty>::SetClip(bool x, bool y) {
    m_clipX = x ? 1 : 0;
    m_clipY = y ? 1 : 0;
}

template <class TextProperty>
UIPropertyInt* UITextWidgetBase<TextProperty>::FindIntProperty(const UIPropertyInt* property, UIWidgetBase* other) {
    auto* text = dynamic_cast<UITextWidgetBase*>(other);
    // The property is matched by address; the answer is the same member of the other widget, or
    // null when that widget has a different text property type or is no text widget.
    if (property == &m_alignment) return text != nullptr ? &text->m_alignment : nullptr;
    return UIWidgetBase::FindIntProperty(property, other);
}

template <class TextProperty>
void UITextWidgetBase<TextProperty>::Queue(const char* text, const UIRect& rect) {
    // Falls back to the main renderer when no alternate one exists.
    TextRenderer* renderer = secondFont && TextRenderer::Alternate() != nullptr ? TextRenderer::Alternate()
                                                                                : TextRenderer::Main();
    if (renderer == nullptr) return;
    renderer->AddText(text, rect, m_size, wrap != 0);
    if (m_size < 1) {
        const bool height = m_fitHeight.Value(), width = m_fitWidth.Value();
        if (height && width)
            TextRenderer::SetFitInside();
        else if (height)
            TextRenderer::SetFitHeight();
        else if (width)
            TextRenderer::SetFitWidth();
    }
    TextRenderer::SetAlignment(m_alignment.Value());
    TextRenderer::SetFixedSize(m_clipX != 0, m_clipY != 0);
}

template <class TextProperty>
void UITextWidgetBase<TextProperty>::Draw() {
    if (m_hidden.Value()) return;
    UIRect rect;
    ComputeScreenRect(rect, true);
    if (UIRectEqual(rect, UIEmptyRect())) return;
    const uint32_t saved = GetTextColor();
    // The block takes the global colour as it is queued, so this must come before Queue.
    ScreenText_SetColor(Pack(m_currentColour->Value(), GetEffectiveAlpha(nullptr)));
    Matrix4 transform;
    ComputeTransform(transform);
    const char* text = DisplayText();
    TextBlock* before = TextRenderer::GetLastBlock();
    if (buttonIcons) {
        Utf8String shown;
        ReplaceButtonIcons(text, shown, player);
        // The block keeps its own copy of the text in the arena, so the local string may end with
        // this branch.
        Queue(shown.CStr(), rect);
    } else {
        Queue(text, rect);
    }
    // Only a block of this widget's takes its transform and reveal.
    if (TextRenderer::GetLastBlock() != before) {
        TextRenderer::SetBlockTransform(transform);
        TextRenderer::SetRevealCount(m_revealCount.Value());
    }
    ScreenText_SetColor(saved);
}

template <class TextProperty>
void UITextWidgetBase<TextProperty>::UpdateExtent() {
    UIRect rect;
    ComputeScreenRect(rect, true);
    if (UIRectEqual(rect, UIEmptyRect())) return;
    const uint32_t saved = GetTextColor();
    // Colour 0 has zero alpha, which hides the measuring block.
    ScreenText_SetColor(0);
    TextBlock* before = TextRenderer::GetLastBlock();
    Queue(DisplayText(), rect);
    TextBlock* block = TextRenderer::GetLastBlock();
    // When nothing was queued, the extent keeps its last value.
    if (block != nullptr && block != before) {
        UIRect bounds;
        block->GetBounds(bounds);
        m_extent.Set(Vector3(bounds.max.x - bounds.min.x, bounds.max.y - bounds.min.y, bounds.max.z - bounds.min.z));
    }
    ScreenText_SetColor(saved);
}

template <class TextProperty>
void UITextWidgetBase<TextProperty>::CopyTextFieldsTo(UITextWidgetBase& other) {
    // The qualified call bypasses virtual dispatch; an unqualified one would reach the subclass
    // override, which calls this method again without end.
    UIWidgetBase::CopyPropertiesTo(&other);
    other.m_clipX = m_clipX;
    other.m_clipY = m_clipY;
    other.m_size = m_size;
    other.secondFont = secondFont;
    other.wrap = wrap;
    other.m_fitHeight.Set(m_fitHeight.Value());
    other.m_fitWidth.Set(m_fitWidth.Value());
    other.m_alignment.Set(m_alignment.Value());
}

// The member bodies live in this source file, so a further text property type needs its own line
// here.
template class UITextWidgetBase<UIPropertyLocalStr>;
template class UITextWidgetBase<UIPropertyString>;

// ---- UIText ----

UIWidgetBase* UIText::Clone() {
    auto* clone = new UIText();
    CopyPropertiesTo(clone);
    return clone;
}

void UIText::CopyPropertiesTo(UIWidgetBase* other) {
    auto* text = dynamic_cast<UIText*>(other);
    if (text == nullptr) {
        UIWidgetBase::CopyPropertiesTo(other);
        return;
    }
    CopyTextFieldsTo(*text);
    text->SetText(m_text.Value());
}

char* UIText::GetTextCopy() const { return UIHeap_CopyString(m_text.GetText()); }

void UIText::SetTextFromProperty(const UIPropertyLocalStr* property) {
    if (property != nullptr) m_text.Set(property->Value());
}

// ---- UIDebugText ----

UIWidgetBase* UIDebugText::Clone() {
    auto* clone = new UIDebugText();
    CopyPropertiesTo(clone);
    return clone;
}

void UIDebugText::CopyPropertiesTo(UIWidgetBase* other) {
    auto* text = dynamic_cast<UIDebugText*>(other);
    if (text == nullptr) {
        UIWidgetBase::CopyPropertiesTo(other);
        return;
    }
    CopyTextFieldsTo(*text);
    text->SetText(m_text.Value());
    text->SetPixelSize(IsPixelSize());
    text->player = player;
}

void UIDebugText::SetTextFromProperty(const UIPropertyLocalStr* property) {
    // Looks the text up now and stores the string, whereas UIText stores the id.
    if (property != nullptr) m_text.SetText(ShellLocalText(property->Value()));
}

}  // namespace qel
