#include "script/script_section.h"

#include <algorithm>
#include <cstring>

#include "core/fatal/fatal_error.h"
#include "core/debug/debug_channels.h"
#include "core/memory/allocator.h"
#include "core/memory/arena.h"
#include "script/native_built_in.h"
#include "script/native_script_type.h"
#include "script/script_manager.h"
#include "script/script_type.h"
#include "script/script_verify.h"

using qel::ScriptType;

namespace {

constexpr const char* kVersionMessage = "Invalid script type version; try rebuilding resources\n";

struct MapEntry {
    qel::WeakRef type;
    int32_t handle;
    // References the files hold (one per file that brought the type); a type's
    // live objects hold references of their own besides.
    int32_t fileRefs = 0;
};

struct SectionState {
    std::map<uint32_t, MapEntry> byId;
    std::map<int32_t, uint32_t> idOfHandle;
    struct Pending {
        ScriptType* type;
        uint16_t order;
        qel::ScriptLinkPlan plan;  // the checked lists linking patches
    };
    std::vector<Pending> pending;
    // Types refused or never finished. Other types of their file may already
    // refer to them (types are shared by id before their data arrives), so they
    // stay, with an empty image, until the section handler shuts down.
    std::vector<ScriptType*> broken;
};

// Never destroyed: types may go from an exit handler.
SectionState& State() {
    static auto* state = new SectionState;
    return *state;
}

ScriptSection* s_section = nullptr;

void DefaultFailure(uint32_t id, const char* reason) {
    if (std::strcmp(reason, kVersionMessage) == 0) FatalErrorAnyLength("%s", kVersionMessage);
    FatalErrorAnyLength("Script type %u is corrupt (%s); try rebuilding resources", id, reason);
}
ScriptImageFailureHandler s_failure = &DefaultFailure;

ScriptType* TypeOfHandle(int32_t handle, uint32_t* idOut = nullptr) {
    SectionState& s = State();
    auto h = s.idOfHandle.find(handle);
    if (h == s.idOfHandle.end()) return nullptr;
    auto e = s.byId.find(h->second);
    if (e == s.byId.end() || e->second.handle != handle) return nullptr;
    if (idOut) *idOut = h->second;
    return e->second.type.Get<ScriptType>();
}

void EraseId(uint32_t id) {
    SectionState& s = State();
    auto e = s.byId.find(id);
    if (e == s.byId.end()) return;
    s.idOfHandle.erase(e->second.handle);
    s.byId.erase(e);
}

// Takes a type out of use for good: no id leads to it, nothing links it, and
// its image reads as empty.
void Bury(ScriptType* type, uint32_t id) {
    EraseId(id);
    std::memset(type->GetImageBytes(), 0, type->GetImageSize());
    type->m_broken = true;
    State().broken.push_back(type);
}

void RemovePending(ScriptType* type, bool log) {
    auto& pending = State().pending;
    for (auto it = pending.begin(); it != pending.end(); ++it) {
        if (it->type != type) continue;
        if (log) QEL_DPRINTF(g_dcScriptOptional, "Removed script '%d' from linking\n", type->GetScriptId());
        pending.erase(it);
        return;
    }
}

// A type word of a linked image: the native type id of the referenced type.
uint32_t NativeIdOf(uint32_t typeWord) {
    if (typeWord == 0 || typeWord >= qel::ArenaSize()) return 0;
    void* p = qel::ArenaPointer(typeWord);
    if (!ScriptType::IsLiveType(p)) return 0;
    qel::NativeScriptType* native = static_cast<ScriptType*>(p)->GetNativeType();
    return native ? native->GetId() : 0;
}

// The first element of a checked list (null for an empty one).
void* ListAt(const qel::ScriptLinkPlan::List& list) {
    return list.offset != 0 ? qel::ArenaPointer(list.offset) : nullptr;
}

// Patches the operand words of a function's code, as far as the code list
// reaches when it was checked.
void PatchCode(const qel::ScriptLinkPlan::List& code) {
    auto* words = static_cast<uint32_t*>(ListAt(code));
    const uint32_t n = code.count;
    qel::ScriptManager* manager = GetScriptManager();
    for (uint32_t pc = 0; pc < n;) {
        const uint32_t op = qel::OpCode(words[pc]);
        const uint32_t extra = qel::OpExtraWords(op);
        if (pc + extra >= n) break;
        if (op == 52 || op == 59) {
            words[pc + 1] = NativeIdOf(words[pc + 1]);
        } else if (op == 101 && (words[pc + 1] & qel::kBuiltInMethodBit)) {
            const uint32_t kind = qel::BuiltInMethodKind(words[pc + 1]);
            const uint32_t index = qel::BuiltInMethodIndex(words[pc + 1]);
            qel::NativeBuiltIn* builtIn = manager ? manager->GetBuiltIn() : nullptr;
            if (builtIn && index < qel::NativeBuiltIn::MethodCount(kind))
                words[pc + 1] = qel::ArenaOffsetOf(builtIn->GetMethodTable(kind) + index);
            else
                words[pc + 1] = 0;
        }
        pc += 1 + extra;
    }
}

// Replaces the type word of each native row by its native type's id.
void PatchNativeRows(const qel::ScriptLinkPlan::List& rows) {
    auto* row = static_cast<qel::ScriptNativeRow*>(ListAt(rows));
    for (uint32_t i = 0; i < rows.count; ++i) row[i].typeWord = NativeIdOf(row[i].typeWord);
}

}  // namespace

// The first handler made is the one GetScriptSection answers; every handler
// shares the process-wide type map.
ScriptSection::ScriptSection() {
    if (!s_section) s_section = this;
}
ScriptSection::~ScriptSection() {
    if (s_section == this) s_section = nullptr;
}

ScriptSection* GetScriptSection() { return s_section; }

static ScriptSection* s_owned = nullptr;

ScriptSection* InitScriptSection() {
    if (!s_section) s_owned = new ScriptSection();
    RegisterSectionHandler(qel::kScriptSectionType, s_section);
    return s_section;
}

// Only the references files still hold: a file released earlier (the tracked
// objects' at shutdown) already dropped its own, and dropping it again would
// take the reference of an object still using the type.
void ScriptSection_ReleaseLoadedTypes() {
    if (!s_section) return;
    std::vector<uint32_t> ids;
    for (const auto& [id, entry] : State().byId) ids.push_back(id);
    for (uint32_t id : ids) {
        for (;;) {
            auto e = State().byId.find(id);
            if (e == State().byId.end() || e->second.fileRefs <= 0 || !e->second.type.Get()) break;
            s_section->ReleaseResource(e->second.handle);
        }
    }
}

void ShutdownScriptSection() {
    if (s_section && GetSectionHandler(qel::kScriptSectionType) == s_section)
        RegisterSectionHandler(qel::kScriptSectionType, nullptr);
    delete s_owned;
    s_owned = nullptr;
    std::vector<ScriptType*> broken;
    broken.swap(State().broken);
    for (ScriptType* type : broken) delete type;
    State().byId.clear();
    State().idOfHandle.clear();
    State().pending.clear();
}

void SetScriptImageFailureHandler(ScriptImageFailureHandler handler) { s_failure = handler ? handler : &DefaultFailure; }

void ScriptSection_Forget(ScriptType* type) {
    RemovePending(type, false);
    SectionState& s = State();
    for (auto it = s.byId.begin(); it != s.byId.end(); ++it) {
        if (it->second.handle == static_cast<int32_t>(qel::ArenaOffsetOf(type))) {
            s.idOfHandle.erase(it->second.handle);
            s.byId.erase(it);
            return;
        }
    }
}

ScriptType* ScriptSection::FindScriptType(uint32_t id) {
    SectionState& s = State();
    auto e = s.byId.find(id);
    if (e == s.byId.end()) return nullptr;
    ScriptType* type = e->second.type.Get<ScriptType>();
    if (!type) EraseId(id);
    return type;
}

int32_t ScriptSection::StartResource(uint32_t id, uint16_t, uint32_t size, bool* doNotLoad) {
    if (ScriptType* live = FindScriptType(id)) {
        if (doNotLoad) *doNotLoad = true;
        live->AddRef();
        MapEntry& entry = State().byId[id];
        ++entry.fileRefs;
        return entry.handle;
    }
    // A size no block can hold comes from a damaged file: the type gets an empty
    // image, takes no data and is refused when its section ends.
    const bool fits = size <= qel::GetDefaultAllocator()->GetLargestFree();
    const uint32_t bytes = fits ? size : 0;
    void* image = qel::GetDefaultAllocator()->Alloc(bytes ? bytes : 1, qel::kMemTagMisc);
    std::memset(image, 0, bytes ? bytes : 1);
    auto* type = new ScriptType(image, bytes);
    type->m_dataOverrun = !fits;
    const auto handle = static_cast<int32_t>(qel::ArenaOffsetOf(type));
    EraseId(id);
    MapEntry& entry = State().byId[id];
    entry.type.Assign(type);
    entry.handle = handle;
    State().idOfHandle[handle] = id;
    if (doNotLoad) *doNotLoad = false;
    return handle;
}

uint32_t ScriptSection::HandleResourceData(int32_t handle, const void* bytes, uint32_t count, uint32_t offset) {
    ScriptType* type = TypeOfHandle(handle);
    if (!type) return count;
    if (uint64_t{offset} + count > type->GetImageSize()) {
        type->m_dataOverrun = true;
        return count;
    }
    std::memcpy(type->GetImageBytes() + offset, bytes, count);
    return count;
}

int32_t ScriptSection::HandleResourceEnd(int32_t handle, const ResSectionRecord&) {
    uint32_t id = 0;
    ScriptType* type = TypeOfHandle(handle, &id);
    if (!type) return 0;
    std::string why;
    const bool versionOk = type->GetImageSize() >= 4 && type->GetImage()->version == qel::kScriptImageVersion;
    // The owner slot is written before the check, so the check sees every word
    // the linker and the game will read.
    if (type->GetImageSize() >= qel::kScriptImageMinSize) type->GetImage()->owner = type;
    qel::ScriptLinkPlan plan;
    const bool ok = versionOk && qel::VerifyScriptImage(*type, &why, &plan);
    if (!ok) {
        s_failure(id, versionOk ? why.c_str() : kVersionMessage);
        // A handler that returns: the type is dropped.
        Bury(type, id);
        return 0;
    }
    qel::ScriptTypeImage* image = type->GetImage();
    std::vector<ScriptType*> dependencies;
    const auto* slots = static_cast<const qel::Ref32<ScriptType>*>(ListAt(plan.dependencies));
    for (uint32_t i = 0; i < plan.dependencies.count; ++i)
        if (ScriptType* dep = slots[i].Get()) dependencies.push_back(dep);
    for (ScriptType* dep : dependencies) dep->AddDependent(type);
    type->KeepDependencies(std::move(dependencies));
    // A base type is depended on too: the objects of this type walk its members.
    if (ScriptType* base = image->baseType.Get()) base->AddDependent(type);
    if (qel::ScriptManager* manager = GetScriptManager()) {
        manager->FindOrCreatePackage(image->packageId)->Insert(type);
        type->m_registeredInPackage = true;
    }
    State().pending.push_back(SectionState::Pending{type, image->linkOrder, std::move(plan)});
    type->m_ended = true;
    type->AddRef();
    ++State().byId[id].fileRefs;
    return 0;
}

void ScriptSection::HandleResourceCancel(int32_t handle) {
    uint32_t id = 0;
    ScriptType* type = TypeOfHandle(handle, &id);
    if (!type) {
        QEL_DPRINTF(g_dcQelScriptSection,
                    "ScriptSection::HandleResourceCancel(%d) on script that as already been garbage collected!\n",
                    handle);
        return;
    }
    if (type->m_ended) {
        // This file's reference is counted: drop only that one.
        ReleaseResource(handle);
        return;
    }
    // Created by this file and never finished: nobody can use it.
    RemovePending(type, false);
    Bury(type, id);
}

void ScriptSection::ReleaseResource(int32_t handle) {
    uint32_t id = 0;
    ScriptType* type = TypeOfHandle(handle, &id);
    if (!type) return;
    RemovePending(type, true);
    if (type->GetRefCount() <= 0) {
        // Never finished: nothing counted it.
        RemovePending(type, false);
        Bury(type, id);
        return;
    }
    MapEntry& entry = State().byId[id];
    if (entry.fileRefs > 0) --entry.fileRefs;
    qel::WeakRef watch(type);
    type->Release();
    if (!watch.Get()) EraseId(id);
}

void ScriptSection::HandleResourceLoaded(int32_t, const ResSectionRecord&) { LinkPending(); }

size_t ScriptSection::GetPendingCount() const { return State().pending.size(); }

void ScriptSection::LinkPending() {
    auto& pending = State().pending;
    if (pending.empty()) return;
    // Stable: equal orders keep the order in which their sections ended.
    std::stable_sort(pending.begin(), pending.end(), [](const SectionState::Pending& a, const SectionState::Pending& b) {
        return (a.order & 0xFF) < (b.order & 0xFF);
    });
    std::vector<SectionState::Pending> list;
    list.swap(pending);
    qel::ScriptManager* manager = GetScriptManager();
    for (auto& p : list) {
        ScriptType* type = p.type;
        qel::ScriptTypeImage* image = type->GetImage();
        qel::NativeScriptType* native =
            manager ? manager->FindNativeType(type->GetName(), image->package.Get()) : nullptr;
        if (native) {
            native->Bind(type);
        } else {
            ScriptType* base = type->GetBaseType();
            qel::NativeScriptType* inherited = base ? base->GetNativeType() : nullptr;
            if (!inherited && manager)
                inherited = type->IsValueType() ? manager->GetDefaultNativeType() : manager->GetDefaultNativeScript();
            type->SetNativeType(inherited);
        }
        QEL_DPRINTF(g_dcQelScriptSection, "Linked script %d/%d (%s)\n", type->GetPackageId(), type->GetScriptId(),
                    type->GetName() ? type->GetName() : "");
    }
    for (auto& p : list) {
        ScriptType* type = p.type;
        qel::ScriptTypeImage* image = type->GetImage();
        for (const qel::ScriptLinkPlan::Function& function : p.plan.functions) {
            PatchNativeRows(function.nativeLocals);
            PatchCode(function.code);
        }
        PatchNativeRows(p.plan.nativeMembers);
        image->linkState = qel::kScriptLinkStateLinked;
    }
}

void* ScriptSection::GetBaseResourcePointer(int32_t handle) { return TypeOfHandle(handle); }

void* ScriptSection::GetResourceDataPointer(int32_t handle) {
    ScriptType* type = TypeOfHandle(handle);
    return type ? type->GetImageBytes() : nullptr;
}

uint32_t ScriptSection::GetResourceDataSize(int32_t handle) {
    ScriptType* type = TypeOfHandle(handle);
    return type && type->GetImageBytes() ? type->GetImageSize() : 0;
}

int32_t ScriptSection::GetRefCount(int32_t handle) {
    ScriptType* type = TypeOfHandle(handle);
    return type ? type->GetRefCount() : 0;
}

int32_t ScriptSection::FindResource(uint32_t id) {
    if (!FindScriptType(id)) return -1;
    return State().byId[id].handle;
}
