// Five small processes of every enemy: the per-frame choice of its data
// component set ("FirstThings"), whether it is well inside player one's view
// ("OnScreen"), the one-shot creation of the weapons it carries ("Init") and of
// a carried pickup, and the fitting of its physics proxy capsule to its
// skeleton ("ProxyAdjust"). Main thread only.
#pragma once
#include <cstdint>

#include "ai/enemy_process.h"

struct Instance;

// Every turn: the component set chosen by score (EnemyComponentSelector::
// SelectByScore), the combat hold time's two words cleared once it is reached
// and the combat meter lowered by the decay of the first meter parameters
// from the current set on, never below 0.
class EnemyFirstThings : public EnemyProcess {
public:
    // Registers in "FirstThings" (phase 0, cost 0).
    explicit EnemyFirstThings(Instance* owner);
    void Update() override;
};

// Status bit 0x8: the enemy's reference bone (its object data's) in the view
// space of player one's camera lies inside the four side planes of the view,
// each widened by the margin |p| x sin(field of view x k) (times the display
// aspect for the left and right planes); a point on a plane is inside, one
// behind the camera outside. Set without a current camera.
class EnemyOnScreen : public EnemyProcess {
public:
    // Registers in "OnScreen" (phase 1, cost 1.0).
    explicit EnemyOnScreen(Instance* owner);
    void Update() override;
};

// Fits the proxy capsule to the skeleton while status bit 0x2000000 (along the
// root bone) or 0x1000000 (upright) asks for it, else puts the default
// capsule back once; skipped while the enemy has a companion with object
// data. A fitted cylinder is never shorter than 0.1.
class EnemyProxyAdjust : public EnemyProcess {
public:
    // Registers in "ProxyAdjust" (phase 2, cost 0).
    explicit EnemyProxyAdjust(Instance* owner);
    void Update() override;
};

// A carried object the enemy creates once and lets go of later; the weapon
// form joins "Init" when it is set up (cost 1.0). Its turn births the object
// at the holding bone, hands it to the enemy (message 380), removes its
// physics and leaves the list; when the object is not loaded the id becomes
// -1 and every later turn fails at once.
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
// The default capsule (radius 101.136, height 448.791, vertical offset 63.21;
// or the first proxy settings from the enemy's current set on), standing on
// the vertical offset and tilted about x; clears status bit 0x4000000.
void ENEMY_ResetPhysicsProxy(Instance* enemy);
