// The UI's word-valued native types (menu states, dialogs, game data, the
// screen managers, popups): a value of the registry row's size whose first
// word the construct and copy operations carry, and whose natives are the
// rows the libraries that own what they drive add for the class name
// (qel::AddNativeRows). Main thread only.
#pragma once
#include <cstdint>

#include "script/native_args.h"
#include "script/native_classes.h"
#include "script/word_value_type.h"

namespace qel {

using UiWordValueScriptType = WordValueScriptType;

// Makes the class of `className` a word-valued type with these rows.
void UI_RegisterWordValueClass(const char* className, NativeRowSource rows);

// Natives from plain functions: a missing argument does nothing and a result
// goes to the slot.
template <void (*F)()>
void UiRun(ScriptObject*, int32_t, const uint32_t*, Ref32<void>) {
    F();
}
template <bool (*F)()>
void UiGetBool(ScriptObject*, int32_t, const uint32_t*, Ref32<void> result) {
    ResultB(result, F());
}
template <int32_t (*F)()>
void UiGetInt(ScriptObject*, int32_t, const uint32_t*, Ref32<void> result) {
    ResultI(result, F());
}
template <float (*F)()>
void UiGetFloat(ScriptObject*, int32_t, const uint32_t*, Ref32<void> result) {
    ResultF(result, F());
}
template <const char* (*F)()>
void UiGetText(ScriptObject*, int32_t, const uint32_t*, Ref32<void> result) {
    ResultStr(result, F());
}
template <void (*F)(bool)>
void UiSetBool(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (argc > 0) F(ArgB(argc, args, 0));
}
template <void (*F)(int32_t)>
void UiSetInt(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (argc > 0) F(ArgI(argc, args, 0));
}
template <void (*F)(float)>
void UiSetFloat(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (argc > 0) F(ArgF(argc, args, 0));
}
template <void (*F)(const char*)>
void UiSetText(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (const char* text = ArgStr(argc, args, 0)) F(text);
}
template <bool (*F)(int32_t)>
void UiIntToBool(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    if (argc > 0) ResultB(result, F(ArgI(argc, args, 0)));
}
// (row, registered native) pairs of a table indexed by row.
template <size_t N>
NativeRowList UiRowsOf(const ImmediateNative (&natives)[N]) {
    return NativeRowsOf(natives);
}

// The native that answers the first word of whatever value it is called on,
// shared by the tables of the menu state and the event identifier.
void UiFirstWordToInt(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result);
uint32_t UiFirstWordToIntNative();
// The string factory's eight natives, in table order.
const NativeRowList& UIStringFactoryNatives();

}  // namespace qel

// NtUIStringFactory, NtGameValueID and NtUIGnrcEventID.
void UI_RegisterStringFactoryClasses();
// NtUIMenuState: one menu id; native 0 compares two, native 1 answers the id.
void UI_RegisterMenuStateClass();
// NtUIPopupMgr: the popups by name (ui/named_object_list.h).
void UI_RegisterPopupClass();
