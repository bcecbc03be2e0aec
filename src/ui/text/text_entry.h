// qel::UITextEntry: a short UTF-8 text typed on the keyboard, or with the pad
// by cycling a candidate character through an allowed set and committing it.
// It draws the text (its end kept in view) over a background quad with a
// small marker bar after it; Enter and Escape hide it and report 105 and 109
// to the parent. The 256-byte buffer holds the committed text and the shown
// candidate: a maximum length above 255 counts as 255, and a candidate is
// shown only where it and its terminator fit. From the UI heap. Main thread
// only.
#pragma once
#include <cstdint>

#include "ui/widgets/ui_property.h"
#include "ui/widgets/widget_base.h"

namespace qel {

class UITextEntry : public UIWidgetBase {
public:
    static constexpr int32_t kBufferBytes = 256;

    UITextEntry();

    // Keyboard keys stop producing game buttons and the typed queue is
    // emptied; then shown. Hide gives the keys back.
    void Show() override;
    void Hide() override;
    // The candidate steps through the allowed set, wrapping; the new one.
    virtual int32_t NextCharacter();
    virtual int32_t PreviousCharacter();
    // Each also sets the text size to 0.
    virtual void SetFitHeight();
    virtual void SetFitWidth();
    virtual void SetFitInside();
    virtual void SetNoFit();

    // While selected: 3/7 and 4/8 step the candidate, 11 deletes the last
    // character, 12 commits the candidate.
    void OnButton(int32_t code, int32_t player) override;
    void OnButtonPressed(int32_t code, int32_t player) override { OnButton(code, player); }
    void OnButtonHeld(int32_t code, int32_t player) override;
    // Typed characters while shown: 8 deletes, 13 accepts, 27 clears and
    // backs out, '#' and control codes are ignored, others are appended.
    void OnCharacter(uint32_t character) override;
    void Draw() override;
    UIPropertyInt* FindIntProperty(const UIPropertyInt* property, UIWidgetBase* other) override;
    UIWidgetBase* Clone() override;
    void CopyPropertiesTo(UIWidgetBase* other) override;

    // The buffer as drawn (committed text and shown candidate).
    const char* Text() const { return m_text; }
    int32_t Length() const { return m_length; }
    int32_t Candidate() const { return m_candidate; }
    int32_t MaximumLength() const { return m_maxLength; }
    void SetMaximumLength(int32_t bytes);
    // At most 255 bytes of UTF-8, cut before a character that would not fit
    // whole; the candidate restarts at its first character.
    void SetAllowedCharacters(const char* utf8);
    // The same copy, the candidate left where it is.
    void CopyAllowedCharacters(const char* utf8);
    const char* AllowedCharacters() const { return m_allowed; }
    // The text replaced by at most 255 bytes of `utf8` (cut as above); the
    // maximum length is not applied and the candidate is not shown.
    void SetText(const char* utf8);
    // Lays the text out as the draw does, invisibly, and keeps its size in
    // the extent; nothing without a screen rectangle or a renderer.
    void UpdateExtent();
    UIPropertyVec3& Extent() { return m_extent; }
    bool FixedWidth() const { return m_fixedWidth != 0; }
    bool FixedHeight() const { return m_fixedHeight != 0; }
    int32_t TextSize() const { return m_textSize; }
    bool WordWrap() const { return m_wordWrap != 0; }
    void SetTextSize(int32_t size) { m_textSize = size; }
    void SetWordWrap(bool flag) { m_wordWrap = flag ? 1 : 0; }
    void SetFixedSize(bool width, bool height) {
        m_fixedWidth = width ? 1 : 0;
        m_fixedHeight = height ? 1 : 0;
    }
    UIPropertyColor& BackgroundColour() { return m_backgroundColour; }
    UIPropertyInt& BackgroundTexture() { return m_backgroundTexture; }
    UIPropertyInt& Alignment() { return m_alignment; }
    UIPropertyBool& FitHeight() { return m_fitHeight; }
    UIPropertyBool& FitWidth() { return m_fitWidth; }

private:
    void ShowCandidate();
    // Candidate offset 0 and the set's first character (pad) or a space (keys).
    void ResetCandidate(bool fromSet);
    void DeleteLast();
    // Appends the code point when length + its bytes stays below the maximum.
    bool Append(uint32_t codePoint);
    int32_t CandidateAt(int32_t offset) const;

    char m_text[kBufferBytes] = {};
    char m_allowed[kBufferBytes] = {};
    int32_t m_candidate = 32;
    int32_t m_candidateOffset = 0;
    uint8_t m_fixedWidth = 1;
    uint8_t m_fixedHeight = 0;
    int32_t m_textSize = 0;
    uint8_t m_wordWrap = 0;
    UIPropertyColor m_backgroundColour;
    int32_t m_maxLength = 32;
    UIPropertyBool m_fitHeight;
    UIPropertyBool m_fitWidth;
    UIPropertyInt m_alignment;
    UIPropertyInt m_backgroundTexture;
    int32_t m_length = 0;
    UIPropertyVec3 m_extent;
};

// UTF-8 helpers of the entry: a sequence's length from its lead byte (0 for
// a byte that cannot lead one) and a code point's encoding (0 bytes above
// U+10FFFF); `out` takes up to four bytes.
int32_t UTF8_SequenceLength(uint8_t lead);
int32_t UTF8_Encode(uint32_t codePoint, char* out);
// How many bytes of `utf8` to keep so that at most `limit` are kept and no
// sequence is cut: a cut lands on the start of the character that would
// not fit.
int32_t UTF8_WholePrefix(const char* utf8, int32_t limit);

}  // namespace qel
