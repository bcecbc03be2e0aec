// Every scene the factory creates is filed here: under its key, in key order,
// or, with the anonymous key, in creation order. A scene takes itself out
// when it is destroyed. Main thread only.
#pragma once
#include <cstdint>

namespace qel {

class Scene;

// The name (not copied: it must outlive the entry) or, without one, the id.
struct SceneKey {
    const char* name = nullptr;
    int32_t id = 0;
};
// Equal to no key, filed in the anonymous scenes.
inline const SceneKey kAnonymousSceneKey{reinterpret_cast<const char*>(~uintptr_t{0}), -1};
bool IsAnonymousSceneKey(const SceneKey& key);

struct SceneRegistry {
    // Index of the first keyed entry not less than the key (an equal entry
    // when there is one); the count for the anonymous key. Named keys order
    // by their bytes (unsigned), unnamed ones by their signed id, and every
    // unnamed key before every named one.
    static int32_t Find(const SceneKey& key);
    // Files the scene: appended to the anonymous scenes, or stored in the
    // key's entry, which is made when missing. A scene already in that entry
    // is replaced, not destroyed.
    static void File(const SceneKey& key, Scene* scene);
    // The first keyed entry holding the scene goes; without one, the scene
    // leaves the anonymous scenes.
    static void Remove(const Scene* scene);

    static int32_t KeyedCount();
    static const SceneKey& KeyAt(int32_t index);
    static Scene* KeyedSceneAt(int32_t index);
    static int32_t AnonymousCount();
    static Scene* AnonymousSceneAt(int32_t index);
};

}  // namespace qel
