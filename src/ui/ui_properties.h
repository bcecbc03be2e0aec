// The "Size" property of the UI's text and sprite objects, as the property
// tables read it. Least form of both records: only the size flag word.
#pragma once
#include <cstdint>

struct UiTextObject {
    uint32_t sizeFlags = 0;
};
struct UiSpriteObject {
    uint32_t sizeFlags = 0;
};

// The object's size flags; 0 without an object.
uint32_t UIPROP_GetTextSize(const UiTextObject* object);
uint32_t UIPROP_GetSpriteSize(const UiSpriteObject* object);
