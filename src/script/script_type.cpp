/*
 * Tracks the live script types, destroys groups of types that only keep each other alive, and
 * checks that objects of a type can be laid out. Constructor and destructor keep a set for address
 * lookups and a list for scans in step. Release follows dependencies from a type to what it needs,
 * while the dependents lists lead back to the types that need it. It gathers candidates, drops
 * those still needed, unbinds the rest and deletes last, because unbinding writes to other types
 * of the group. Packages hold plain pointers, so a registered type leaves its package before it is
 * deleted.
 */
#include "script/script_type.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "core/debug/debug_channels.h"
#include "core/memory/allocator.h"
#include "script/garbage_collector.h"
#include "script/script_manager.h"
#include "script/script_data.h"
#include "script/script_object.h"
#include "script/script_section.h"

namespace qel {

namespace {
// Never destroyed: types may go from an exit handler.
std::unordered_set<const void*>& LiveSet() {
    static auto* types = new std::unordered_set<const void*>;
    return *types;
}
std::vector<ScriptType*>& LiveList() {
    static auto* types = new std::vector<ScriptType*>;
    return *types;
}

// The types a type depends on: its dependency list and its base type (objects
// of a type walk their base's members, so the base must live as long).
template <class Fn>
void ForEachDependency(const ScriptType* type, Fn fn) {
    // A shorter image has no complete header, so its base type cannot be read.
    if (type->GetImageSize() < kScriptImageMinSize) return;
    for (ScriptType* dep : type->GetKeptDependencies()) fn(dep);
    if (ScriptType* base = type->GetImage()->baseType.Get()) fn(base);
}

// Clears the in-progress mark of a type and of every in-progress type it
// depends on.
void KeepWithDependencies(ScriptType* type) {
    std::vector<ScriptType*> stack{type};
    while (!stack.empty()) {
        ScriptType* t = stack.back();
        stack.pop_back();
        // A type can be on the stack twice when two types depend on it. Clearing the mark before
        // following its dependencies makes the second visit a no-op and ends cycles.
        if (!t->m_releaseInProgress) continue;
        t->m_releaseInProgress = false;
        ForEachDependency(t, [&stack](ScriptType* dep) {
            if (dep->m_releaseInProgress) stack.push_back(dep);
        });
    }
}
}  // namespace

ScriptType::ScriptType(void* image, uint32_t size) : m_image(static_cast<ScriptTypeImage*>(image)), m_imageSize(size) {
    // An image too short for the full header gets no owner written, but the type is still
    // registered and still owns the block.
    if (m_imageSize >= kScriptImageMinSize) m_image->owner = this;
    LiveSet().insert(this);
    LiveList().push_back(this);
}

ScriptType::~ScriptType() {
    LiveSet().erase(this);
    auto& list = LiveList();
    list.erase(std::find(list.begin(), list.end(), this));
    ScriptSection_Forget(this);
    GetDefaultAllocator()->Free(m_image);
}

bool ScriptType::IsLiveType(const void* address) { return LiveSet().count(address) != 0; }
const std::vector<ScriptType*>& ScriptType::LiveTypes() { return LiveList(); }

bool ScriptType::LiveImageHolds(const void* address, uint32_t bytes) {
    if (address == nullptr) return false;
    const auto at = reinterpret_cast<uintptr_t>(address);
    for (const ScriptType* type : LiveList()) {
        const auto first = reinterpret_cast<uintptr_t>(type->GetImageBytes());
        const uintptr_t size = type->GetImageSize();
        // The distance from the start is compared with the size before it is subtracted, so the
        // unsigned difference cannot wrap. With an image of 100 bytes, 4 bytes at distance 96 fit
        // (100 - 96 = 4) and 5 do not. An address right at the end passes only for 0 bytes.
        if (first != 0 && at >= first && at - first <= size && size - (at - first) >= bytes) return true;
    }
    return false;
}

const char* ScriptType::GetPackagePath() const {
    ScriptPackageDesc* desc = m_image->package.Get();
    return desc ? desc->path.Get() : nullptr;
}

bool ScriptType::DerivesFrom(const ScriptType* base) const {
    // The walk ends at the first type without a base, so a null `base` gives false.
    for (const ScriptType* t = this; t; t = t->GetBaseType())
        if (t == base) return true;
    return false;
}

void ScriptType::RemoveObject(ScriptObject* object) {
    auto it = std::find(m_objects.begin(), m_objects.end(), object);
    if (it != m_objects.end()) m_objects.erase(it);
}

void ScriptType::AddDependent(ScriptType* type) {
    // Entries are kept unique because RemoveDependent erases a single one.
    if (std::find(m_dependents.begin(), m_dependents.end(), type) == m_dependents.end()) m_dependents.push_back(type);
}

void ScriptType::RemoveDependent(ScriptType* type) {
    auto it = std::find(m_dependents.begin(), m_dependents.end(), type);
    if (it != m_dependents.end()) m_dependents.erase(it);
}

void ScriptType::Unbind() {
    if (m_imageSize < kScriptImageMinSize) return;
    // Has to run before the clearing below: it reads both the kept dependency list and the image's
    // base type.
    ForEachDependency(this, [this](ScriptType* dep) { dep->RemoveDependent(this); });
    m_dependencies.clear();
    m_image->typeFlags = 0;
    std::memset(GetImageBytes() + 24, 0, 76 - 24);
    m_image->flags63 &= ~0x03;
}

void ScriptType::Release() {
    DropRef();
    // The in-progress mark also stops a nested Release, reached while the group is being torn
    // down, from starting a second walk over the same types.
    if (GetRefCount() > 0 || m_releaseInProgress || m_broken) return;

    QEL_DPRINTF(g_dcScriptRemove, "Checking if can delete scripts type '%d'\n", GetScriptId());
    m_releaseInProgress = true;
    std::vector<ScriptType*> candidates{this};
    // Indexed on purpose: the list grows while it is walked, which would invalidate iterators. The
    // mark doubles as the test for membership, so a type enters the group once even when the
    // dependencies form a cycle.
    for (size_t i = 0; i < candidates.size(); ++i) {
        ScriptType* c = candidates[i];
        if (!c->m_registeredInPackage) continue;
        ForEachDependency(c, [&candidates](ScriptType* dep) {
            // A type whose section has not ended (a load cut short) has an
            // unchecked image: its section buries it, a release never walks it.
            if (dep->m_releaseInProgress || dep->m_broken || !dep->m_ended) return;
            // A remaining count means something still holds the type, so neither it nor what it
            // depends on is pulled into the group from here.
            if (dep->GetRefCount() > 0) {
                QEL_DPRINTF(g_dcScriptRemove, "    Marking recursive dependency '%d' as non-garbage\n",
                            dep->GetScriptId());
                return;
            }
            QEL_DPRINTF(g_dcScriptRemove, "  Marking recursive dependency '%d' as potential garbage\n",
                        dep->GetScriptId());
            dep->m_releaseInProgress = true;
            candidates.push_back(dep);
        });
    }
    // A candidate that a type outside the group depends on stays, and so does
    // everything it depends on.
    for (ScriptType* c : candidates) {
        // Example: A and B depend on each other, and C outside the group depends on B. C has no
        // mark, so B loses its mark, and A loses its own because B depends on it. Both survive.
        for (ScriptType* dependent : c->m_dependents) {
            if (!dependent->m_releaseInProgress) {
                KeepWithDependencies(c);
                break;
            }
        }
    }
    for (ScriptType* c : candidates) {
        if (!c->m_releaseInProgress) continue;
        if (c->IsLinked()) {
            // Cleared before the objects are stopped, so IsLinked already answers false while
            // their shutdown runs.
            c->m_image->linkState = 0;
            // Walks a copy, so an object that leaves m_objects during its shutdown cannot
            // invalidate the loop.
            std::vector<ScriptObject*> objects = c->m_objects;
            for (ScriptObject* object : objects) {
                if (!object->GetData()) continue;
                object->StopObject();
                object->FreeData();
            }
            // Objects still listed after the shutdown get a full collection while the type's
            // tables are intact; Unbind clears them next.
            if (!c->m_objects.empty())
                if (GarbageCollector* gc = GetGarbageCollector()) gc->FullCollect();
        }
        c->Unbind();
    }
    // Deletion needs its own pass: Unbind calls RemoveDependent on the type's dependencies, which
    // may be in the same group and must still exist then.
    for (ScriptType* c : candidates) {
        if (!c->m_releaseInProgress) continue;
        if (c->m_registeredInPackage) {
            if (ScriptManager* manager = GetScriptManager()) {
                if (Package* package = manager->FindPackage(c->GetPackageId())) {
                    // Remove answers true when the package is left empty, and then the package
                    // goes too.
                    if (package->Remove(c)) manager->RemovePackage(package);
                }
            }
            c->m_registeredInPackage = false;
        }
        delete c;
    }
}

namespace {

// Byte ranges [begin, end) of values that must not share bytes.
bool Disjoint(std::vector<std::pair<uint64_t, uint64_t>>& ranges) {
    // After sorting by start, comparing neighbours is enough. [0,4) and [4,8) pass because ends
    // are exclusive; [0,8) and [4,12) fail because 4 is below 8.
    std::sort(ranges.begin(), ranges.end());
    for (size_t i = 1; i < ranges.size(); ++i)
        if (ranges[i].first < ranges[i - 1].second) return false;
    return true;
}

bool StructIsSound(const ScriptTypeSpec& spec, int depth);

bool ValueIsSound(const ScriptTypeSpec& spec, int depth) {
    // Ends the recursion for a structure or array that contains itself.
    if (depth > 16) return false;
    const uint32_t kind = spec.kindWord & kKindMask;
    if (kind == kKindFixedArray) {
        const auto* element = static_cast<const ScriptTypeSpec*>(spec.target.Get());
        // Every element must land on its alignment, not only the first.
        return element && ValueIsSound(*element, depth + 1) &&
               ScriptValueSize(*element) % ScriptValueAlignment(*element) == 0;
    }
    if (kind == kKindStruct) return StructIsSound(spec, depth + 1);
    return true;
}

// Requires each sized member to lie inside the structure, on its alignment and apart from the
// others. Members of size 0 take no bytes and are skipped. The 64-bit size keeps offset + size
// from wrapping.
bool StructIsSound(const ScriptTypeSpec& spec, int depth) {
    const auto* desc = static_cast<const ScriptStructDesc*>(spec.target.Get());
    if (!desc) return false;
    std::vector<std::pair<uint64_t, uint64_t>> ranges;
    const ScriptMemberDesc* members = desc->members.Get();
    for (uint32_t i = 0; i < CountedLength(desc->members); ++i) {
        const uint64_t size = ScriptValueSize(members[i].type);
        if (size == 0) continue;
        if (members[i].offset + size > desc->size || !ValueIsSound(members[i].type, depth) ||
            members[i].offset % ScriptValueAlignment(members[i].type) != 0)
            return false;
        ranges.emplace_back(members[i].offset, members[i].offset + size);
    }
    return Disjoint(ranges);
}

}  // namespace

bool ScriptType::LayoutIsSound() {
    // The answer is kept after the first call, so later changes to the image are not seen and a
    // broken layout is logged once.
    if (m_layout >= 0) return m_layout == 1;
    const uint64_t block = m_image->dataSize < 4 ? 4 : m_image->dataSize;
    std::vector<std::pair<uint64_t, uint64_t>> ranges;
    bool sound = true;
    for (ScriptUniqueDataCursor c(this); !c.AtEnd() && sound; c.Next()) {
        const ScriptMemberDesc* d = c.Get();
        const uint64_t size = ScriptValueSize(d->type);
        if (size == 0) continue;
        // Offset 0 belongs to the state byte. With a data size of 0 the block counts as 4 bytes,
        // so a 4-byte member at offset 4 fails: 4 + 4 is past 4.
        if (d->offset == 0 || d->offset + size > block || !ValueIsSound(d->type, 0) ||
            d->offset % ScriptValueAlignment(d->type) != 0)
            sound = false;
        ranges.emplace_back(d->offset, d->offset + size);
    }
    sound = sound && Disjoint(ranges);
    if (!sound)
        QEL_DPRINTF(g_dcScriptCritical, "Script %d/%d: members overlap, lie outside the data block or off their alignment\n",
                    GetPackageId(), GetScriptId());
    m_layout = sound ? 1 : 0;
    return sound;
}

void Package::Insert(ScriptType* type) {
    const uint16_t id = type->GetScriptId();
    auto it = std::lower_bound(m_entries.begin(), m_entries.end(), id,
                               [](const Entry& e, uint16_t key) { return e.scriptId < key; });
    if (it != m_entries.end() && it->scriptId == id) {
        // The displaced type loses its mark, so its own release will not look for it in the
        // package.
        if (it->type != type && it->type) it->type->m_registeredInPackage = false;
        it->type = type;
        return;
    }
    m_entries.insert(it, Entry{id, type});
}

bool Package::Remove(ScriptType* type) {
    // Searches by pointer, not by id, so a type that was replaced cannot take its replacement's
    // entry away.
    auto it = std::find_if(m_entries.begin(), m_entries.end(), [type](const Entry& e) { return e.type == type; });
    if (it != m_entries.end()) m_entries.erase(it);
    return m_entries.empty();
}

ScriptType* Package::FindByScriptId(uint16_t scriptId) const {
    for (const Entry& e : m_entries)
        if (e.type && e.type->GetImage()->scriptId == scriptId) return e.type;
    return nullptr;
}

}  // namespace qel
