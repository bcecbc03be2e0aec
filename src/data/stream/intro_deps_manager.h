// The intros of the loaded units that wait for other intros, with their open
// dependencies. One global, created empty at game-data start-up; the level
// introduction fills and resolves it. Also the lookups of intros across the
// loaded units. Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>
#include <list>
#include <vector>

struct LevelIntro;
struct LevelIntroDependency;
struct LevelRecord;
struct StreamUnit;

// An entry of the global dependency table: extra intros the intro with
// `uniqueId` waits for.
struct IntroTableDependency {
    uint32_t words[2] = {};
    int32_t uniqueId = 0;
    int32_t count = 0;
    const LevelIntroDependency* list = nullptr;
};

class IntroDepsManager {
public:
    struct Node {
        LevelIntro* intro = nullptr;
        std::vector<int32_t> openDependencies;   // unique ids of the intros waited for
    };

    bool IsEmpty() const { return m_nodes.empty(); }
    size_t NodeCount() const { return m_nodes.size(); }
    void Clear() { m_nodes.clear(); }
    const std::list<Node>& Nodes() const { return m_nodes; }

    // Registers every intro of the unit once (slot flag 0x1000), then resolves.
    void AddUnit(StreamUnit* unit);
    // A node for an intro with dependencies (none when it is already held),
    // then its table dependencies.
    void AddIntro(LevelIntro* intro);
    void AddTableDependencies(LevelIntro* intro);
    // True when waiting for `dependencyId` would close a loop: the intro depended
    // on names this one in its own list, or already waits, through the open
    // dependencies held here, for this one. Logged as a warning.
    bool IsCircular(const LevelIntro* intro, int32_t dependencyId) const;
    // Drops every dependency that is handled in a loaded unit; an intro left
    // without dependencies is released.
    void Resolve();
    // Forgets the waiting intros that lie in the level's intro records (their
    // unit is dumped): their nodes go and their waiting bit is cleared, so a
    // reload of the same data registers them again.
    void RemoveLevelIntros(const LevelRecord* level);
    // True while the intro must not be introduced yet.
    static bool MustWait(const LevelIntro* intro);

    // The global dependency table (not owned; null clears it).
    void SetDependencyTable(const IntroTableDependency* entries, size_t count);

private:
    bool Reaches(int32_t fromId, int32_t targetId) const;
    void AddDependency(Node& node, int32_t id);

    std::list<Node> m_nodes;
    const IntroTableDependency* m_table = nullptr;
    size_t m_tableCount = 0;
};

IntroDepsManager* CreateIntroDepsManager();   // once; later calls return the one manager
IntroDepsManager* GetIntroDepsManager();
void DestroyIntroDepsManager();

// The loading switch of the level-load flow: while it is set, intros with the
// wait-while-loading option are held.
void STREAM_SetLevelLoading(bool on);
bool STREAM_IsLevelLoading();

// The intro with this unique id in the first loaded unit (slot order) that has
// it, and optionally that unit's level; null when none.
LevelIntro* STREAM_FindIntroInLoadedUnits(int32_t id, LevelRecord** level);
// The intro of that level with that unique id; null for a null level or none.
LevelIntro* STREAM_FindIntroByUniqueId(LevelRecord* level, int32_t id);
