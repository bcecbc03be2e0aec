// Five small processes of every enemy: the per-frame choice of its data
// component set ("FirstThings"), whether it is well inside player one's view
// ("OnScreen"), the one-shot creation of the weapons it carries ("Init") and of
// a carried pickup, and the fitting of its physics proxy capsule to its
// skeleton ("ProxyAdjust"). Main thread only.
#pragma once
#include <cstdint>

#include "ai/enemy_process.h"

struct Instance;

class EnemyFirstThings : public EnemyProcess {
public:
    // Registers in "FirstThings" (phase 0, cost 0).
    explicit EnemyFirstThings(Instance* owner);
    void Update() override;
};

class EnemyOnScreen : public EnemyProcess {
public:
    // Registers in "OnScreen" (phase 1, cost 1.0).
    explicit EnemyOnScreen(Instance* owner);
    void Update() override;
};

class EnemyProxyAdjust : public EnemyProcess {
public:
    // Registers in "ProxyAdjust" (phase 2, cost 0).
    explicit EnemyProxyAdjust(Instance* owner);
    void Update() override;
};

// A carried object the enemy creates once and lets go of later; the weapon
// form joins "Init" when it is set up (cost 1.0).
class EnemyWeapon : public EnemyProcess {
public:
    explicit EnemyWeapon(Instance* owner);
    // Nothing when the owner is gone; else the values are stored and the
    // process joins "Init".
    void Setup(int16_t object, int16_t holdingBone, float speed);
    void Update() override;
    // Lets go of the held object: destroyed when `destroy` or when the
    // tracked-object table refuses it, else dropped and thrown; then the
    // process leaves its list.
    void Drop(bool destroy);

    int32_t objectId = -1;     // the object to create, -1 none
    int32_t bone = 0;          // the bone or marker that holds it
    float throwSpeed = 1.0f;   // given to the object when it is dropped
    qel::InstanceHandle held;  // the created object
    uint8_t hidden = 0;        // create it hidden (weapons only)
};

// The pickup form: a failed creation tries again on later turns, and a
// negative bone attaches the object at segment -bone.
class EnemyHealthPack : public EnemyWeapon {
public:
    explicit EnemyHealthPack(Instance* owner) : EnemyWeapon(owner) {}
    void Update() override;
};

// Births `objectId` at the enemy's bone or marker `bone` (its position when it
// has none) in its stream unit with its rotation; null when the object is not
// loaded or the birth fails.
Instance* ENEMY_SpawnHeldObject(Instance* enemy, int32_t objectId, int32_t bone, uint32_t extra);
// The default capsule (or the first proxy settings of the enemy's sets).
void ENEMY_ResetPhysicsProxy(Instance* enemy);
