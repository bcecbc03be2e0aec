// The text widgets: qel::UIText shows a localised text by its id in the text
// table, qel::UIDebugText a literal UTF-8 string (names, numbers, debug
// text). Both lay their text out in their rectangle, fitted to it or at a
// pixel size, aligned, wrapped, clipped, revealed a character at a time, in
// a second font when asked, with pad-button icons replaced by key names;
// each draw queues one text block. They also measure their text into an
// extent property that scripts read to size other widgets. From the UI
// heap. Main thread only.
#pragma once
#include <cstdint>

#include "ui/widgets/ui_property.h"
#include "ui/widgets/widget_base.h"

namespace qel {

// What both text widgets share. TextProperty is the text's property:
// UIPropertyLocalStr (an id) or UIPropertyString.
template <class TextProperty>
class UITextWidgetBase : public UIWidgetBase {
public:
    // Draws nothing when hidden or when its rectangle is the empty one.
    void Draw() override;
    // The alignment property, else the base lookup (flags).
    UIPropertyInt* FindIntProperty(const UIPropertyInt* property, UIWidgetBase* other) override;

    // The fit setters go through the fit properties and reset the size to 0.
    virtual void SetFitHeight();
    virtual void SetFitWidth();
    virtual void SetFitInside();
    // Stretched to the rectangle on both axes.
    virtual void SetNoFit();
    virtual void SetClip(bool x, bool y);
    // Pixels of the 448-pixel-high reference screen; 0: fitted.
    virtual void SetTextSize(int32_t size) { m_size = size; }

    void SetAlignmentFlags(int32_t flags) { m_alignment.Set(flags); }
    float GetRevealCount() const { return m_revealCount.Value(); }
    void SetRevealCount(float count) { m_revealCount.Set(count); }
    // Queues an invisible block of the text (identity transform, icons
    // kept) and sets the extent to its bounds' size; the block stays queued.
    void UpdateExtent();

    TextProperty& Text() { return m_text; }
    UIPropertyBool& FitHeight() { return m_fitHeight; }
    UIPropertyBool& FitWidth() { return m_fitWidth; }
    UIPropertyInt& Alignment() { return m_alignment; }
    UIPropertyVec3& Extent() { return m_extent; }
    UIPropertyFloat& RevealCount() { return m_revealCount; }
    int32_t TextSize() const { return m_size; }
    bool ClipX() const { return m_clipX != 0; }
    bool ClipY() const { return m_clipY != 0; }

    uint8_t wrap = 0;
    uint8_t secondFont = 0;
    uint8_t buttonIcons = 1;
    int32_t player = 0;

protected:
    UITextWidgetBase();
    // The base copy, then the clip bytes, size, second-font and wrap flags,
    // and the fit and alignment properties (the text is the subclass's).
    void CopyTextFieldsTo(UITextWidgetBase& other);
    // The text as it is drawn.
    virtual const char* DisplayText() = 0;

    uint8_t m_clipX = 0;
    uint8_t m_clipY = 0;
    int32_t m_size = 0;
    TextProperty m_text;
    UIPropertyBool m_fitHeight;
    UIPropertyBool m_fitWidth;
    UIPropertyInt m_alignment;
    UIPropertyVec3 m_extent;
    UIPropertyFloat m_revealCount;

private:
    // Queues the block of `text` in `rect` with the widget's layout options.
    void Queue(const char* text, const UIRect& rect);
};

class UIText final : public UITextWidgetBase<UIPropertyLocalStr> {
public:
    UIText() = default;
    UIWidgetBase* Clone() override;
    void CopyPropertiesTo(UIWidgetBase* other) override;
    virtual void SetText(int32_t id) { m_text.Set(id); }
    // A new heap copy of the localised text (freed with UIHeap_Free).
    virtual char* GetTextCopy() const;
    virtual const char* GetText() const { return m_text.GetText(); }
    virtual int32_t GetTextValue() const { return m_text.Value(); }
    virtual void SetTextFromProperty(const UIPropertyLocalStr* property);

private:
    const char* DisplayText() override { return m_text.GetText(); }
};

class UIDebugText final : public UITextWidgetBase<UIPropertyString> {
public:
    UIDebugText() = default;
    UIWidgetBase* Clone() override;
    // Also the pixel-size flag and the player.
    void CopyPropertiesTo(UIWidgetBase* other) override;
    virtual void SetText(const char* text) { m_text.SetText(text); }
    virtual char* GetTextCopy() const { return m_text.GetValueCopy(); }
    virtual const char* GetTextValue() const { return m_text.Value(); }
    // The localised text of the property's id.
    virtual void SetTextFromProperty(const UIPropertyLocalStr* property);

private:
    const char* DisplayText() override { return m_text.Value(); }
};

extern template class UITextWidgetBase<UIPropertyLocalStr>;
extern template class UITextWidgetBase<UIPropertyString>;

}  // namespace qel
