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
const qel::NativeRowList& MenuStateRows() {
    // Native 1, the id, is the first-word native the event identifiers share.
    static const qel::NativeRowList rows = [] {
        static const qel::ImmediateNative natives[] = {MenuStateEquals};
        qel::NativeRowList r = qel::UiRowsOf(natives);
        r.emplace_back(1, qel::UiFirstWordToIntNative());
        return r;
    }();
    return rows;
}

}  // namespace

void UI_RegisterMenuStateClass() { qel::UI_RegisterWordValueClass("NtUIMenuState", &MenuStateRows); }
