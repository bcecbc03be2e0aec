// NtUIPopupMgr: the UI scripts' popups, small named script screens kept in
// the one named-object list.
#include <cstring>
#include <string>

#include "data/objects/general_bank.h"
#include "data/objects/global_banks.h"
#include "script/garbage_collector.h"
#include "script/script_image.h"
#include "script/script_manager.h"
#include "script/script_object.h"
#include "script/script_section.h"
#include "script/script_type.h"
#include "ui/named_object_list.h"
#include "ui/screens/script_screen.h"
#include "ui/ui_native_types.h"
#include "ui/widgets/widget_tree.h"

namespace {

const GeneralBankRecord* Bank() { return static_cast<const GeneralBankRecord*>(GetGlobalBanks().general.data); }

// The class's function of that function id (null: none).
qel::ScriptFunctionEntry* FunctionOf(qel::ScriptObject* object, uint16_t functionId) {
    // Function id 0 stands for "no function", so callers can pass a bank field or a plain 0
    // without a check of their own.
    if (object == nullptr || functionId == 0) return nullptr;
    const qel::ScriptTypeImage* image = object->GetType()->GetImage();
    const uint32_t rows = qel::CountedLength(image->functions);
    for (uint32_t i = 0; i < rows; ++i) {
        qel::ScriptFunctionEntry& e = image->functions.Get()[i];
        // Rows without info are skipped, and the first match wins. The result points into the
        // class's image, not at a copy.
        if (e.info && e.info->functionId == functionId) return &e;
    }
    return nullptr;
}

void Raise(qel::ScriptObject* object, uint32_t event) {
    // The cast turns a null object, or one that is not a screen, into no event.
    if (auto* screen = dynamic_cast<qel::NsUIScreen*>(object)) screen->RaiseEvent(event);
}

}  // namespace

bool UI_AddPopup(const char* name, const char* text, float value) {
    const GeneralBankRecord* bank = Bank();
    NamedObjectList& list = GetNamedObjectList();
    // The class id is taken from the bank on each call; without a bank the last one stored in the
    // list serves, and 0 there means no popup can be made.
    if (bank != nullptr) list.popupTypeId = bank->popupScreenClassId;
    if (list.popupTypeId == 0) return false;
    qel::ScriptType* type = ScriptSection::FindScriptType(static_cast<uint32_t>(list.popupTypeId));
    qel::ScriptManager* scripts = GetScriptManager();
    if (type == nullptr || scripts == nullptr) return false;
    qel::ScriptObject* object = scripts->CreateObject(type->GetPackageId(), type->GetImage()->instantiatedId);
    if (object == nullptr) return false;
    // Listed before it starts: the entry's root holds the object while its script runs, and that
    // script can already find the popup by name. An existing popup of that name is not replaced.
    list.Add(name, object, UI_UpdateClock(), value);
    object->StartObject();
    // The order is start, setup with the text, then the open event. A class without the setup
    // function, or a missing bank, skips just the setup, and the popup still counts as made.
    if (qel::ScriptFunctionEntry* setup = FunctionOf(object, bank != nullptr ? bank->popupSetupFunctionId : 0)) {
        const qel::EventText argument(text);
        const uint32_t word = argument.Word();
        object->CallFunction(setup, 1, &word, qel::Ref32<void>());
    }
    Raise(object, qel::kScreenEventOpen);
    return true;
}

namespace ui_popup_natives {

using namespace qel;

const char* Name(int32_t argc, const uint32_t* args) { return ArgStr(argc, args, 0); }

void AddPopup(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) {
    const char* name = Name(argc, args);
    if (name == nullptr) return;
    // Copied on entry: the popup's script may change the caller's strings.
    const std::string ownName = name;
    // A missing text becomes "", since std::string must not be built from null.
    const std::string text = ArgStr(argc, args, 1) != nullptr ? ArgStr(argc, args, 1) : "";
    UI_AddPopup(ownName.c_str(), text.c_str(), ArgF(argc, args, 2));
}
void HasPopup(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const char* name = Name(argc, args);
    const NamedObjectList* list = FindNamedObjectList();
    // Without a name the result is left untouched; without a list the answer is false. Asking does
    // not create the list.
    if (name != nullptr) ResultB(result, list != nullptr && list->Find(name) != nullptr);
}
void RemovePopup(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (const char* name = Name(argc, args))
        if (NamedObjectList* list = FindNamedObjectList()) list->RemoveFirst(name);
}
void SetPopupValues(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) {
    const char* name = Name(argc, args);
    NamedObjectList* list = FindNamedObjectList();
    const GeneralBankRecord* bank = Bank();
    // The name and three values make four arguments; with fewer, args[3] would be read past the
    // end.
    if (name == nullptr || list == nullptr || bank == nullptr || argc < 4) return;
    ScriptObject* object = list->Find(name);
    if (ScriptFunctionEntry* f = FunctionOf(object, bank->popupValueFunctionId)) {
        // The words go on as they came, unconverted, so the popup's function sees the types the
        // caller passed. An unknown name ends earlier, as FunctionOf returns null for a null
        // object.
        const uint32_t values[3] = {args[1], args[2], args[3]};
        object->CallFunction(f, 3, values, Ref32<void>());
    }
}
void RaiseNamed(int32_t argc, const uint32_t* args, uint32_t event) {
    const char* name = Name(argc, args);
    NamedObjectList* list = FindNamedObjectList();
    // An unknown name gives a null object, which Raise ignores.
    if (name != nullptr && list != nullptr) Raise(list->Find(name), event);
}
void OpenPopup(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) { RaiseNamed(argc, args, kScreenEventOpen); }
void ClosePopup(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) { RaiseNamed(argc, args, kScreenEventClose); }
// The id is the object's arena offset, so it means nothing once that object is gone.
void RemovePopupWithId(int32_t id) {
    if (NamedObjectList* list = FindNamedObjectList()) list->RemoveFirstWithId(id);
}
// Does nothing, but keeps place 1 of the table below.
void RefreshPopups() {}
// Drops the popups without stopping their objects, unlike RemovePopup, and makes the list if there
// is none.
void ClearPopups() { GetNamedObjectList().Clear(); }

const NativeRowList& Rows() {
    // The place in this array is the native's number: AddPopup is 0, HasPopup 2, ClearPopups 8.
    // Moving an entry would make scripts call another function.
    static const ImmediateNative natives[] = {AddPopup,    UiRun<RefreshPopups>, HasPopup,
                                              RemovePopup, SetPopupValues,       OpenPopup,
                                              ClosePopup,  UiSetInt<RemovePopupWithId>, UiRun<ClearPopups>};
    static const NativeRowList rows = UiRowsOf(natives);
    return rows;
}

}  // namespace ui_popup_natives

void UI_RegisterPopupClass() { qel::UI_RegisterWordValueClass("NtUIPopupMgr", &ui_popup_natives::Rows); }
