// The object-spawn service: the one instance the spawning code keeps for
// the level, killed when play is left. It holds the instance with its
// serial, so an instance whose pool record was reused since is not touched.
// Game thread only.
#pragma once
#include <cstdint>

struct Instance;

class ObjectSpawnService {
public:
    static ObjectSpawnService& Get();
    // Holds the instance (null: none); the one held before is let go.
    void Hold(Instance* instance);
    // The held instance while it is the same record, else null.
    Instance* Held() const;
    // Kills the held instance (INSTANCE_Kill) and clears the handle.
    void KillHeld();

private:
    Instance* m_instance = nullptr;
    uint32_t m_serial = 0;
};
