/*
 * Holds level intros back until the intros they depend on are handled. AddUnit turns a unit's
 * intros into nodes, each with the unique ids still waited for, and sets a waiting bit on the
 * intro itself. Resolve strikes off the ids that are handled and clears the bit once none is left;
 * MustWait reads only that bit and the level-loading flag. Nodes point straight into a level's
 * intro array, so RemoveLevelIntros has to run before that memory goes away.
 */
#include "data/stream/intro_deps_manager.h"

#include <memory>

#include "core/debug/debug_channels.h"
#include "data/stream/level_record.h"
#include "data/stream/stream_unit.h"

namespace {
std::unique_ptr<IntroDepsManager> s_manager;
bool s_levelLoading = false;

// Never returns null, so the result can go straight to a %s.
const char* IntroName(const LevelIntro* intro) {
    if (intro == nullptr) return "(none)";
    const char* name = intro->name.Get();
    return name != nullptr ? name : "(unnamed)";
}

// Looks only at the intro's own list, not at the dependency table; intro must not be null.
bool NamesIntro(const LevelIntro* intro, int32_t id) {
    const LevelIntroDependency* list = intro->dependencies.Get();
    if (list == nullptr) return false;
    for (int32_t i = 0; i < intro->dependencyCount; ++i) {
        if (list[i].uniqueId == id) return true;
    }
    return false;
}
}  // namespace

IntroDepsManager* CreateIntroDepsManager() {
    if (!s_manager) s_manager = std::make_unique<IntroDepsManager>();
    return s_manager.get();
}
IntroDepsManager* GetIntroDepsManager() { return s_manager.get(); }
void DestroyIntroDepsManager() { s_manager.reset(); }

void STREAM_SetLevelLoading(bool on) { s_levelLoading = on; }
bool STREAM_IsLevelLoading() { return s_levelLoading; }

LevelIntro* STREAM_FindIntroByUniqueId(LevelRecord* level, int32_t id) {
    if (level == nullptr || level->intros.count == 0) return nullptr;
    LevelIntro* intros = level->intros.first.Get();
    if (intros == nullptr) return nullptr;
    for (uint32_t i = 0; i < level->intros.count; ++i) {
        if (intros[i].uniqueId == id) return &intros[i];
    }
    return nullptr;
}

LevelIntro* STREAM_FindIntroInLoadedUnits(int32_t id, LevelRecord** levelOut) {
    for (int32_t slot = 0; slot < kStreamUnitSlotCount; ++slot) {
        StreamUnit* unit = STREAM_GetUnitSlot(slot);
        // An intro in a unit that is still loading counts as not found, so whoever waits for it
        // goes on waiting.
        if (unit == nullptr || unit->loadState != kStreamUnitLoaded) continue;
        if (LevelIntro* intro = STREAM_FindIntroByUniqueId(unit->level, id)) {
            if (levelOut != nullptr) *levelOut = unit->level;
            return intro;
        }
    }
    return nullptr;
}

void IntroDepsManager::SetDependencyTable(const IntroTableDependency* entries, size_t count) {
    m_table = entries;
    // A null table forces the count to 0, so the loop over it needs no null test. Only the pointer
    // is kept: the entries must outlive their use here.
    m_tableCount = entries != nullptr ? count : 0;
}

void IntroDepsManager::RemoveLevelIntros(const LevelRecord* level) {
    if (level == nullptr) return;
    const LevelIntro* first = level->intros.first.Get();
    if (first == nullptr) return;
    const LevelIntro* end = first + level->intros.count;
    for (auto it = m_nodes.begin(); it != m_nodes.end();) {
        if (it->intro >= first && it->intro < end) {
            // The bit must go with the node: AddIntro passes by an intro that still carries it,
            // and MustWait would hold it with no node left to release it.
            it->intro->options2 &= static_cast<uint8_t>(~kIntro115WaitingForDeps);
            it = m_nodes.erase(it);
        } else {
            ++it;
        }
    }
}

void IntroDepsManager::AddUnit(StreamUnit* unit) {
    if (unit == nullptr || unit->level == nullptr) return;
    // Without this flag, a second call would register again an intro whose wait is already over.
    // Resolve below still runs on each call.
    if ((unit->flags & kStreamUnitIntrosRegistered) == 0) {
        LevelIntro* intros = unit->level->intros.first.Get();
        for (uint32_t i = 0; intros != nullptr && i < unit->level->intros.count; ++i) AddIntro(&intros[i]);
        unit->flags |= kStreamUnitIntrosRegistered;
    }
    Resolve();
}

void IntroDepsManager::AddDependency(Node& node, int32_t id) {
    if (IsCircular(node.intro, id)) return;
    for (int32_t open : node.openDependencies) {
        if (open == id) return;
    }
    node.openDependencies.push_back(id);
}

void IntroDepsManager::AddIntro(LevelIntro* intro) {
    // The waiting bit also marks an intro that already has a node, which prevents a second one.
    if (intro == nullptr || (intro->options2 & kIntro115WaitingForDeps) != 0) return;
    const LevelIntroDependency* list = intro->dependencies.Get();
    if (intro->dependencyCount > 0 && list != nullptr) {
        // Set before the dependencies are looked at. If each of them is dropped as circular, the
        // node stays with an empty list until the next Resolve removes it and clears the bit.
        intro->options2 |= kIntro115WaitingForDeps;
        m_nodes.push_back(Node{intro, {}});
        Node& node = m_nodes.back();
        for (int32_t i = 0; i < intro->dependencyCount; ++i) AddDependency(node, list[i].uniqueId);
    }
    AddTableDependencies(intro);
}

void IntroDepsManager::AddTableDependencies(LevelIntro* intro) {
    if (intro == nullptr) return;
    for (size_t e = 0; e < m_tableCount; ++e) {
        const IntroTableDependency& entry = m_table[e];
        if (entry.uniqueId != intro->uniqueId || entry.count <= 0 || entry.list == nullptr) continue;
        // A node that AddIntro has just made for this intro is the last one, so looking at the
        // back is enough. A second table entry for the same intro joins that node too.
        if (m_nodes.empty() || m_nodes.back().intro != intro) {
            intro->options2 |= kIntro115WaitingForDeps;
            m_nodes.push_back(Node{intro, {}});
        }
        for (int32_t i = 0; i < entry.count; ++i) AddDependency(m_nodes.back(), entry.list[i].uniqueId);
    }
}

// Walks the open dependencies held here (depth first, each intro once).
bool IntroDepsManager::Reaches(int32_t fromId, int32_t targetId) const {
    // Say 1 waits for 2 and 2 waits for 3. When 3 is to wait for 1, Reaches(1, 3) pops 1, 2 and 3
    // and returns true, so that wait is dropped. An intro that names itself is caught at the first
    // pop.
    std::vector<int32_t> stack{fromId};
    std::vector<int32_t> seen;
    while (!stack.empty()) {
        const int32_t id = stack.back();
        stack.pop_back();
        if (id == targetId) return true;
        bool visited = false;
        for (int32_t s : seen) visited = visited || s == id;
        if (visited) continue;
        seen.push_back(id);
        for (const Node& node : m_nodes) {
            if (node.intro == nullptr || node.intro->uniqueId != id) continue;
            for (int32_t next : node.openDependencies) stack.push_back(next);
        }
    }
    return false;
}

bool IntroDepsManager::IsCircular(const LevelIntro* intro, int32_t dependencyId) const {
    if (intro == nullptr) return false;
    // Null when the other intro is not loaded; then only the waits held here can show a loop.
    const LevelIntro* other = STREAM_FindIntroInLoadedUnits(dependencyId, nullptr);
    // A pair that names each other, or a longer loop through the waits already
    // held: the wait that would close it is dropped, else none of them would
    // ever be introduced.
    const bool pair = other != nullptr && NamesIntro(other, intro->uniqueId);
    if (!pair && !Reaches(dependencyId, intro->uniqueId)) return false;
    QEL_DPRINTF(g_dcIntroDepsManager, "WARNING: IntroDepsManager: %s depends on %s\n", IntroName(intro),
                other != nullptr ? IntroName(other) : "(not loaded)");
    return true;
}

void IntroDepsManager::Resolve() {
    for (auto it = m_nodes.begin(); it != m_nodes.end();) {
        std::vector<int32_t>& open = it->openDependencies;
        for (size_t i = 0; i < open.size();) {
            const LevelIntro* other = STREAM_FindIntroInLoadedUnits(open[i], nullptr);
            // An id that is not found stays open, so a wait on an unloaded level lasts until that
            // level is loaded and its intro handled.
            if (other != nullptr && (other->state & kIntroStateHandled) != 0) {
                // The index stays put, since erasing moves the next id into this place.
                open.erase(open.begin() + static_cast<std::ptrdiff_t>(i));
            } else {
                ++i;
            }
        }
        if (open.empty()) {
            if (it->intro != nullptr) it->intro->options2 &= static_cast<uint8_t>(~kIntro115WaitingForDeps);
            it = m_nodes.erase(it);
        } else {
            ++it;
        }
    }
}

bool IntroDepsManager::MustWait(const LevelIntro* intro) {
    if (intro == nullptr) return false;
    // The loading flag holds only intros that carry the option, and holds them even when they have
    // no open dependency.
    if ((intro->options & kIntroOptionWaitWhileLoading) != 0 && s_levelLoading) return true;
    return (intro->options2 & kIntro115WaitingForDeps) != 0;
}
