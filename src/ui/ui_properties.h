// The "Size" property of the UI's text and sprite objects, as the property
// tables read it: a text widget's text size; the sprite's record is a least
// form until the image widgets exist (only its size flag word).
#pragma once
#include <cstdint>

#include "ui/text/text_widget.h"

using UiTextObject = qel::UIText;
struct UiSpriteObject {
    uint32_t sizeFlags = 0;
};

// The object's size; 0 without an object.
uint32_t UIPROP_GetTextSize(const UiTextObject* object);
uint32_t UIPROP_GetSpriteSize(const UiSpriteObject* object);
