/*
 * Keeps two static lists: keyed scenes sorted by Compare, and anonymous ones in the order they
 * were filed. Find's binary search serves both lookup and insertion, so File must insert at the
 * index it returns. The lists hold bare pointers and never delete a scene.
 */
#include "render/scene/scene_registry.h"

#include <cstring>

#include "core/containers/dyn_array.h"

namespace qel {

namespace {

struct KeyedScene {
    SceneKey key;
    Scene* scene = nullptr;
};

// Freed at exit with the process's other statics.
DynArray<KeyedScene> s_keyed;
DynArray<Scene*> s_anonymous;

bool Named(const SceneKey& key) { return key.name != nullptr; }

// <0, 0 or >0 as a orders before, with or after b.
int Compare(const SceneKey& a, const SceneKey& b) {
    // Past this line both keys are named or both unnamed, so strcmp never gets a null name.
    if (Named(a) != Named(b)) return Named(a) ? 1 : -1;
    if (Named(a)) {
        const int c = std::strcmp(a.name, b.name);  // compares as unsigned char
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    return a.id < b.id ? -1 : a.id > b.id ? 1 : 0;
}

bool Equal(const SceneKey& key, const SceneKey& entry) {
    return !IsAnonymousSceneKey(key) && Compare(key, entry) == 0;
}

}  // namespace

bool IsAnonymousSceneKey(const SceneKey& key) {
    // Compares the name's address only; the anonymous name is no readable string, so Compare must
    // not be given it.
    return key.name == kAnonymousSceneKey.name && key.id == kAnonymousSceneKey.id;
}

int32_t SceneRegistry::Find(const SceneKey& key) {
    if (IsAnonymousSceneKey(key)) return s_keyed.Count();
    int32_t low = 0;
    int32_t high = s_keyed.Count();
    // With ids 2, 5, 9 and key 6, mid 1 moves low to 2, mid 2 moves high to 2, and 2 is returned,
    // the place to insert.
    while (low < high) {
        const int32_t mid = low + (high - low) / 2;
        const int c = Compare(s_keyed[mid].key, key);
        if (c == 0) return mid;
        if (c < 0)
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

void SceneRegistry::File(const SceneKey& key, Scene* scene) {
    if (IsAnonymousSceneKey(key)) {
        s_anonymous.Append(scene);
        return;
    }
    const int32_t index = Find(key);
    // The count test comes first, since Find may return one past the last entry.
    if (index == s_keyed.Count() || !Equal(key, s_keyed[index].key))
        s_keyed.InsertCopies(s_keyed.begin() + index, 1, KeyedScene{key, nullptr});
    s_keyed[index].scene = scene;
}

void SceneRegistry::Remove(const Scene* scene) {
    for (int32_t i = 0; i < s_keyed.Count(); ++i) {
        if (s_keyed[i].scene != scene) continue;
        // Erasing must keep the order, or Find would miss entries.
        s_keyed.Erase(s_keyed.begin() + i);
        return;
    }
    for (int32_t i = 0; i < s_anonymous.Count(); ++i) {
        if (s_anonymous[i] != scene) continue;
        s_anonymous.Erase(s_anonymous.begin() + i);
        return;
    }
}

int32_t SceneRegistry::KeyedCount() { return s_keyed.Count(); }
const SceneKey& SceneRegistry::KeyAt(int32_t index) { return s_keyed[index].key; }
Scene* SceneRegistry::KeyedSceneAt(int32_t index) { return s_keyed[index].scene; }
int32_t SceneRegistry::AnonymousCount() { return s_anonymous.Count(); }
Scene* SceneRegistry::AnonymousSceneAt(int32_t index) { return s_anonymous[index]; }

}  // namespace qel
