// The intros of the loaded units that wait for other intros, with their open
// dependencies. One global, created empty at game-data start-up; the level
// introduction fills and resolves it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <list>
#include <vector>

struct LevelIntro;

class IntroDepsManager {
public:
    struct Node {
        LevelIntro* intro = nullptr;
        std::vector<int32_t> openDependencies;   // unique ids of the intros waited for
    };

    bool IsEmpty() const { return m_nodes.empty(); }
    size_t NodeCount() const { return m_nodes.size(); }
    void Clear() { m_nodes.clear(); }

private:
    std::list<Node> m_nodes;
};

IntroDepsManager* CreateIntroDepsManager();   // once; later calls return the one manager
IntroDepsManager* GetIntroDepsManager();
void DestroyIntroDepsManager();
