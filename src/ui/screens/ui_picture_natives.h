// The picture and gauge family of the widget values: bitmaps, run-time
// images, meters, liquid meters, sliders, the scrollbar, material polygons
// and the map placeholder. Their values are wrappers of the common frame
// (ui_widget_natives.h); this adds what each type has of its own: its
// natives, the fields its initial-data record holds after the widget-base
// part, where that record keeps its animation blocks and style source, and
// the engine's way to hand a dynamic bitmap its image. Main thread only.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

#include "ui/screens/ui_widget_natives.h"

namespace qel {

class PCTexture;

// The type's own natives, (row, registry index); empty for other classes.
std::vector<std::pair<uint32_t, uint32_t>> UIPictureFamilyNatives(UIWrapperKind kind);

// How a class's initial-data record is laid out past the widget-base part,
// zero offsets meaning "none": the bytes the record must hold, its four
// animation blocks, its style-source flag and the style-source path.
// `keepsRecord`: the widget keeps the record's address (its start member
// binds the animations); `startsSimply`: its start member only hangs the
// widget under the screen's root.
struct UIPictureRecordLayout {
    uint32_t bytes = 0;
    uint32_t animations = 0;
    uint32_t styleFlag = 0;
    uint32_t stylePath = 0;
    bool keepsRecord = false;
    bool startsSimply = false;
};
// False for the classes outside this family.
bool UIPictureFamilyRecordLayout(UIWrapperKind kind, UIPictureRecordLayout* layout);

// Applies the record's fields after the widget-base part (+0x5c on) to a
// widget of the kind's class; the caller has checked the record's size.
void UIPictureFamily_ApplyRecord(UIWrapperKind kind, UIWidgetBase* widget, const uint8_t* record);

// Gives a dynamic-bitmap value's widget (made when it holds none) the
// texture, which it owns from then on; the texture it held is released.
// False, with the texture left to the caller, when the value holds or can
// make no dynamic bitmap.
namespace NtUIDynamicBitmap {
bool SetImage(NtUIWrapper* value, PCTexture* texture);
}

}  // namespace qel
