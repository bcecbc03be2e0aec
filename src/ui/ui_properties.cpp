/*
 * Reads one size value straight off a text or sprite object, null included.
 */
#include "ui/ui_properties.h"

uint32_t UIPROP_GetTextSize(const UiTextObject* object) {
    return object != nullptr ? static_cast<uint32_t>(object->TextSize()) : 0;
}

uint32_t UIPROP_GetSpriteSize(const UiSpriteObject* object) { return object != nullptr ? object->sizeFlags : 0; }
