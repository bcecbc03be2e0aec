// The script side of the online services that answer as fixed or switched-off
// services: the screenshot system (NsScreenshotSystem, NtScreenshot), the
// content-pack system (NsDLCSystem, NtDLC2Data) and the online feeds,
// messages, deletions, file entries and friends (NsOLBase, NtOLFeed, NtOLMsg,
// NtOLDelete, NtOLFileEntry, NtOLFriend). Each object class keeps the list of
// its live objects and, when it binds, the events and function symbols it
// would raise them with. Main thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "script/core_base.h"

namespace qel {

// An object class of this kind: every object is on its class's live list
// from construction to destruction.
template <class Tag>
class NsListedCoreBase : public NsCoreBase {
public:
    explicit NsListedCoreBase(ScriptType* type) : NsCoreBase(type) { LiveList().push_back(this); }
    ~NsListedCoreBase() override {
        std::vector<NsListedCoreBase*>& live = LiveList();
        for (auto it = live.begin(); it != live.end(); ++it)
            if (*it == this) {
                live.erase(it);
                break;
            }
    }
    static const std::vector<NsListedCoreBase*>& Live() { return LiveList(); }

private:
    static std::vector<NsListedCoreBase*>& LiveList() {
        static std::vector<NsListedCoreBase*> live;
        return live;
    }
};

struct ScreenshotSystemTag {};
struct DLCSystemTag {};
struct OLBaseTag {};
using NsScreenshotSystem = NsListedCoreBase<ScreenshotSystemTag>;
using NsDLCSystem = NsListedCoreBase<DLCSystemTag>;
using NsOLBase = NsListedCoreBase<OLBaseTag>;

// What a listed class cached when its compiled type bound: the type's first
// events and the symbols (function ids) of its first functions (-1: none).
struct ListedClassCache {
    ScriptEventCache events;
    std::vector<int32_t> functionSymbols;
};
// The symbols of the type's first `count` functions (-1 past its table).
std::vector<int32_t> ListedClassFunctionSymbols(const ScriptType* type, uint32_t count);

// The native type of a listed class: binds the rows added for its class name
// and caches its first `events` events and `functions` function symbols.
template <class Object>
class NsListedCoreBaseType final : public NsCoreBaseType {
public:
    NsListedCoreBaseType(const NativeTypeRow& row, ListedClassCache* cache, uint32_t events, uint32_t functions)
        : NsCoreBaseType(row.package, row.name), m_className(row.className), m_cache(cache), m_events(events),
          m_functions(functions) {}
    bool Bind(ScriptType* type) override {
        NativeScriptType::Bind(type);
        BindNatives(m_className);
        m_cache->events = ScriptEventCache{};
        for (uint32_t e = 0; e < m_events; ++e) m_cache->events.Cache(type, {e});
        m_cache->functionSymbols = ListedClassFunctionSymbols(type, m_functions);
        return true;
    }

protected:
    ScriptObject* MakeObject(ScriptType* type) override { return new Object(type); }

private:
    const char* m_className;
    ListedClassCache* m_cache;
    uint32_t m_events;
    uint32_t m_functions;
};
using NsScreenshotSystem_ScriptType = NsListedCoreBaseType<NsScreenshotSystem>;
using NsDLCSystem_ScriptType = NsListedCoreBaseType<NsDLCSystem>;
using NsOLBase_ScriptType = NsListedCoreBaseType<NsOLBase>;

const ListedClassCache& NsScreenshotSystemCache();
const ListedClassCache& NsDLCSystemCache();
const ListedClassCache& NsOLBaseCache();

// Where PackFileExists looks: the data folder's prefix, followed by the name
// the script gives, in the multi file system. Installed by the shell (the
// folder is the sound streams'); none: the name alone.
void NET_SetPackDataFolder(const std::string& (*folder)());

}  // namespace qel

// The store page OpenStoreOverlay opens: the game's application id.
constexpr uint32_t kStoreApplicationId = 65100;

// Makes the classes above and adds their natives. Call before the script
// manager is made (NET_RegisterScriptNatives does).
void NET_RegisterOnlineScriptTypes();
