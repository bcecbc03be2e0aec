// The text family of the widget values: localised text, the text entry,
// run-time (debug) text and the button. Their values are wrappers of the
// common frame (ui_widget_natives.h); this adds what each type has of its
// own: its layout, text and colour natives, the fields its initial-data
// record holds after the widget-base part, and where that record keeps its
// animation blocks and style source. Main thread only.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

#include "ui/screens/ui_widget_natives.h"

namespace qel {

// The type's own natives, (row, registry index); empty for other classes.
std::vector<std::pair<uint32_t, uint32_t>> UITextFamilyNatives(UIWrapperKind kind);

// Offsets in the type's record of its four animation blocks and of its
// style-source flag (the path follows at the next word); 0 for other classes.
uint32_t UITextFamilyAnimationOffset(UIWrapperKind kind);
uint32_t UITextFamilyStyleOffset(UIWrapperKind kind);

// Applies the record's fields after the widget-base part (+0x5c on) to a
// widget of the kind's class; the caller has checked the record's size.
void UITextFamily_ApplyRecord(UIWrapperKind kind, UIWidgetBase* widget, const uint8_t* record);

}  // namespace qel
