/*
 * Answers script calls on the screenshot, content-pack and online classes, mostly with fixed
 * values and otherwise from the screenshot service, the mounted archives or the store overlay. The
 * natives of a class sit in a table, and NET_RegisterOnlineScriptTypes hands the table functions
 * to the script system, with a factory for the three object classes. When one of those types
 * binds, its events and function symbols go into that class's cache here, which other code reads
 * through the accessors. A native that has nothing to answer leaves the result slot untouched.
 */
#include "net/online_script_types.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "data/fs/archive_mount.h"
#include "data/fs/multi_file_system.h"
#include "net/screenshots.h"
#include "platform/online/online_hub.h"
#include "script/native_args.h"
#include "script/script_data.h"
#include "script/script_type.h"
#include "script/word_value_type.h"

namespace qel {
namespace {

// One cache for each object class. Their addresses are template arguments of MakeListed, so they
// must keep static storage, and a later Bind of the same class overwrites the contents.
ListedClassCache s_screenshotCache;
ListedClassCache s_dlcCache;
ListedClassCache s_olCache;

}  // namespace

std::vector<int32_t> ListedClassFunctionSymbols(const ScriptType* type, uint32_t count) {
    // Filling with -1 first lets the loop skip whatever it cannot resolve. With a count of 10 and
    // a table of 4 functions, symbols 4 to 9 stay -1; a null type or image leaves all of them -1.
    std::vector<int32_t> symbols(count, -1);
    const ScriptTypeImage* image = type ? type->GetImage() : nullptr;
    const uint32_t have = image ? CountedLength(image->functions) : 0;
    for (uint32_t i = 0; i < count && i < have; ++i) {
        const ScriptFunctionEntry& entry = image->functions.Get()[i];
        // An entry without info keeps its -1 instead of being dropped, so an index in the result
        // is still the index in the type's function table.
        if (!entry.info.IsNull()) symbols[i] = entry.info.Get()->functionId;
    }
    return symbols;
}

namespace {

// ---- shared fixed answers ----

void ReturnTrue(ScriptObject*, int32_t, const uint32_t*, Ref32<void> result) { ResultB(result, true); }
void ReturnOne(ScriptObject*, int32_t, const uint32_t*, Ref32<void> result) { ResultI(result, 1); }
void ReturnZero(ScriptObject*, int32_t, const uint32_t*, Ref32<void> result) { ResultI(result, 0); }
void ReturnMinusOne(ScriptObject*, int32_t, const uint32_t*, Ref32<void> result) { ResultI(result, -1); }
void ReturnMinusSix(ScriptObject*, int32_t, const uint32_t*, Ref32<void> result) { ResultI(result, -6); }
void ReturnInvalid(ScriptObject*, int32_t, const uint32_t*, Ref32<void> result) { ResultStr(result, "Invalid"); }
// Natives that answer nothing: the result slot is left as it is (an empty
// string, value or object stays empty).
void NoEffect(ScriptObject*, int32_t, const uint32_t*, Ref32<void>) {}
// The value's first word.
void ScriptNativeReadFirstWord(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    uint32_t word = 0;
    // Copies the raw 4 bytes at the object's address, so the value must hold at least one word. A
    // null self answers 0.
    if (self != nullptr) std::memcpy(&word, self, 4);
    ResultI(result, static_cast<int32_t>(word));
}
// False when the argument is not 0; for 0 the result stays as it was.
void FalseUnlessZero(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    // A missing argument is treated like 0: the slot keeps what it held.
    if (argc > 0 && ArgI(argc, args, 0) != 0) ResultB(result, false);
}
// The argument, as it came, is the result.
void ScriptNativeReturnArgument(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    if (argc > 0) ResultI(result, ArgI(argc, args, 0));
}

// ---- the screenshot system (switched off) ----

void ShotsRefreshList(ScriptObject*, int32_t, const uint32_t*, Ref32<void>) { Screenshots::RefreshList(); }
void ShotsIsBusy(ScriptObject*, int32_t, const uint32_t*, Ref32<void> result) {
    ResultB(result, Screenshots::TaskQueueBusy());
}
void ShotsIsEnabled(ScriptObject*, int32_t, const uint32_t*, Ref32<void> result) {
    ResultB(result, Screenshots::IsEnabled());
}
void ShotsSetShowImages(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) {
    // A call without an argument leaves the setting as it is.
    if (argc > 0) Screenshots::SetShowImages(ArgB(argc, args, 0));
}
void ShotsGetCount(ScriptObject*, int32_t, const uint32_t*, Ref32<void> result) {
    ResultI(result, Screenshots::GetCount());
}
void ShotsRaiseEvent(ScriptObject*, int32_t, const uint32_t*, Ref32<void>) { Screenshots::RaiseEvent(); }
void ReleaseString(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    ScriptStringFree(ScriptStringCopy(ArgStr(argc, args, 0)));
    ResultB(result, true);
}

// The table holds bare function pointers, so a native's position is all that identifies it:
// inserting or moving an entry shifts the ones after it. Both statics are built on the first call,
// the array before the rows made from it, and the returned reference stays valid afterwards. The
// other tables below work the same way.
const NativeRowList& ScreenshotSystemNatives() {
    static const ImmediateNative natives[] = {ShotsRefreshList, ShotsIsBusy,      ShotsIsEnabled,
                                              ShotsSetShowImages, ShotsGetCount,  ScriptNativeReturnArgument,
                                              NoEffect,         ShotsRaiseEvent,  ReleaseString};
    static const NativeRowList rows = NativeRowsOf(natives);
    return rows;
}

// Without a current screenshot (there is none while the service is off) the
// widgets, texts and files stay as they are.
void LoadToWidgets(ScriptObject*, int32_t, const uint32_t*, Ref32<void>) {}
void LoadTextsToWidgets(ScriptObject*, int32_t, const uint32_t*, Ref32<void>) {}
void SetInfo(ScriptObject*, int32_t, const uint32_t*, Ref32<void>) {}
void ScriptNativeNoOpInt(ScriptObject*, int32_t, const uint32_t*, Ref32<void>) {}
void DeleteCurrent(ScriptObject*, int32_t, const uint32_t*, Ref32<void>) {}

const NativeRowList& ScreenshotNatives() {
    static const ImmediateNative natives[] = {LoadToWidgets, LoadTextsToWidgets, SetInfo, ScriptNativeNoOpInt,
                                              DeleteCurrent};
    static const NativeRowList rows = NativeRowsOf(natives);
    return rows;
}

// ---- the content-pack system ----

const std::string& (*s_dataFolder)() = nullptr;

void IsPackMounted(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    // No argument means no answer, which differs from answering false.
    if (argc <= 0) return;
    // The range test comes first and stops the expression, so IsArchiveLayerMounted is asked only
    // about 0 to kContentPackSlots - 1. Both -1 and kContentPackSlots itself answer false.
    const int32_t layer = ArgI(argc, args, 0);
    // Scripts name the layer: one outside the table is no layer.
    ResultB(result, layer >= 0 && layer < kContentPackSlots && IsArchiveLayerMounted(layer));
}

void PackFileExists(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const char* name = ArgStr(argc, args, 0);
    // A null name leaves the result as it was; only a real lookup writes true or false.
    if (name == nullptr) return;
    // The two parts are joined as they are, with no separator added: "data/" and "a.bin" give
    // "data/a.bin", but "data" would give "dataa.bin". The folder must therefore bring its own
    // ending.
    const std::string path = (s_dataFolder ? s_dataFolder() : std::string()) + name;
    FileSystem* multi = GetMultiFileSystem();
    ResultB(result, multi != nullptr && multi->FileExists(path.c_str()));
}

// The null entries at 8 to 10 hold their places, which keeps ReturnOne at position 11.
const NativeRowList& DLCSystemNatives() {
    static const ImmediateNative natives[] = {IsPackMounted, PackFileExists,          ReturnTrue, ScriptNativeReturnFalse,
                                              ScriptNativeReturnFalse, ScriptNativeReturnFalse, NoEffect, NoEffect,
                                              nullptr,       nullptr,                 nullptr,    ReturnOne};
    static const NativeRowList rows = NativeRowsOf(natives);
    return rows;
}

const NativeRowList& DLC2DataNatives() {
    static const ImmediateNative natives[] = {ScriptNativeReturnFalse, NoEffect};
    static const NativeRowList rows = NativeRowsOf(natives);
    return rows;
}

// ---- the online service's fixed interface ----

void OpenStoreOverlay(ScriptObject*, int32_t, const uint32_t*, Ref32<void> result) {
    stm::ISteamUtils* utils = stm::SteamUtils();
    stm::ISteamFriends* friends = stm::SteamFriends();
    // The order matters: utils is tested for null before its overlay state is read. Any failed
    // test answers false without trying to open the page.
    if (utils == nullptr || friends == nullptr || !utils->IsOverlayEnabled()) {
        ResultB(result, false);
        return;
    }
    friends->ActivateGameOverlayToStore(kStoreApplicationId);
    // True says that the request was made, not that the page has appeared.
    ResultB(result, true);
}

// OpenStoreOverlay serves two positions, 2 and 22, and the nulls at 16 to 21 keep the second one
// in place.
const NativeRowList& OLBaseNatives() {
    const ImmediateNative f = ScriptNativeReturnFalse;
    static const ImmediateNative natives[] = {f,        f,        OpenStoreOverlay, f,          f,          f,
                                              NoEffect, NoEffect, NoEffect,         NoEffect,   ReturnZero, NoEffect,
                                              NoEffect, NoEffect, f,                f,          nullptr,    nullptr,
                                              nullptr,  nullptr,  nullptr,          nullptr,    OpenStoreOverlay};
    static const NativeRowList rows = NativeRowsOf(natives);
    return rows;
}

const NativeRowList& OLFeedNatives() {
    static const ImmediateNative natives[] = {ScriptNativeEquals, ScriptNativeReadFirstWord, ScriptNativeReturnFalse,
                                              ReturnMinusOne,     ReturnZero,    NoEffect};
    static const NativeRowList rows = NativeRowsOf(natives);
    return rows;
}

// Registered for both NtOLMsg and NtOLDelete, so a change here alters the answers of both classes.
const NativeRowList& OLMsgNatives() {
    static const ImmediateNative natives[] = {ScriptNativeEquals,      ScriptNativeReadFirstWord,  ReturnMinusSix,
                                              ScriptNativeReturnFalse, ReturnMinusOne, NoEffect};
    static const NativeRowList rows = NativeRowsOf(natives);
    return rows;
}

const NativeRowList& OLFileEntryNatives() {
    static const ImmediateNative natives[] = {FalseUnlessZero, ReturnInvalid, ReturnInvalid, ReturnInvalid, NoEffect};
    static const NativeRowList rows = NativeRowsOf(natives);
    return rows;
}

const NativeRowList& OLFriendNatives() {
    static const ImmediateNative natives[] = {FalseUnlessZero, ReturnInvalid, ReturnInvalid};
    static const NativeRowList rows = NativeRowsOf(natives);
    return rows;
}

// The cache and the two counts are fixed as template arguments, which leaves a plain function
// taking only the row. That lets one template supply a separate factory pointer for each class.
template <class Type, ListedClassCache* Cache, uint32_t Events, uint32_t Functions>
NativeScriptType* MakeListed(const NativeTypeRow& row) {
    return new Type(row, Cache, Events, Functions);
}

}  // namespace

// Until its type binds, a cache has an empty symbol list, so check the size before indexing. The
// reference stays valid across a later Bind, but the contents change.
const ListedClassCache& NsScreenshotSystemCache() { return s_screenshotCache; }
const ListedClassCache& NsDLCSystemCache() { return s_dlcCache; }
const ListedClassCache& NsOLBaseCache() { return s_olCache; }

// Keeps the function, not the folder: PackFileExists calls it on every lookup and so follows a
// folder that changes later.
void NET_SetPackDataFolder(const std::string& (*folder)()) { s_dataFolder = folder; }

}  // namespace qel

void NET_RegisterOnlineScriptTypes() {
    using namespace qel;
    // The last two numbers are how many events and functions Bind caches: here events 0 to 7 and
    // ten symbols. Code that indexes the cache depends on them.
    RegisterNativeClassFactory("NsScreenshotSystem", &MakeListed<NsScreenshotSystem_ScriptType, &s_screenshotCache, 8, 10>);
    AddNativeRows("NsScreenshotSystem", &ScreenshotSystemNatives);
    RegisterNativeClassFactory("NsDLCSystem", &MakeListed<NsDLCSystem_ScriptType, &s_dlcCache, 7, 3>);
    AddNativeRows("NsDLCSystem", &DLCSystemNatives);
    RegisterNativeClassFactory("NsOLBase", &MakeListed<NsOLBase_ScriptType, &s_olCache, 15, 6>);
    AddNativeRows("NsOLBase", &OLBaseNatives);
    // Word value classes have no factory or cache here; one call gives both the name and the table
    // function.
    RegisterWordValueClass("NtScreenshot", &ScreenshotNatives);
    RegisterWordValueClass("NtDLC2Data", &DLC2DataNatives);
    RegisterWordValueClass("NtOLFeed", &OLFeedNatives);
    RegisterWordValueClass("NtOLMsg", &OLMsgNatives);
    RegisterWordValueClass("NtOLDelete", &OLMsgNatives);
    RegisterWordValueClass("NtOLFileEntry", &OLFileEntryNatives);
    RegisterWordValueClass("NtOLFriend", &OLFriendNatives);
}
