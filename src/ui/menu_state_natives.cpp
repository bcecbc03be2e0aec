// NtUIMenuState: a script value holding one menu id.
#include "ui/ui_native_types.h"

#include <cstring>

namespace {

using qel::Ref32;
using qel::ScriptObject;

// Native 0: true when both values hold one id; false when the second is null.
void MenuStateEquals(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const auto* other = qel::ArgRef<int32_t>(argc, args, 0);
    if (self == nullptr) return;
    int32_t own = 0;
    std::memcpy(&own, static_cast<const void*>(self), 4);
    qel::ResultB(result, other != nullptr && own == *other);
}
// Native 1: the id.
void MenuStateToInt(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    if (self == nullptr) return;
    int32_t own = 0;
    std::memcpy(&own, static_cast<const void*>(self), 4);
    qel::ResultI(result, own);
}

const qel::NativeRowList& MenuStateRows() {
    static const qel::ImmediateNative natives[] = {MenuStateEquals, MenuStateToInt};
    static const qel::NativeRowList rows = qel::UiRowsOf(natives);
    return rows;
}

}  // namespace

void UI_RegisterMenuStateClass() { qel::UI_RegisterWordValueClass("NtUIMenuState", &MenuStateRows); }
