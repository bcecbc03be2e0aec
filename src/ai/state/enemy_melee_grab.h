// The grab a melee attack can turn into: the test at the end of the swing,
// the wrestle request, the release of the partner, the end of the wrestle
// and the back-off from a refused grab, with the records the target is
// asked and told with (query 367, messages 234 and 209). Main thread only.
#pragma once
#include <cstdint>

struct EnemyAttackData;
struct Instance;

// Message 234 to the grabbed target (a scratch-ring record, read at once):
// the enemy, the grab angle (0 front, -pi rear), the grab record of the
// enemy's data and the marker the grab holds.
struct EnemyGrabMessage {
    Instance* enemy;
    float grabAngle;
    float values[2];
    int16_t shortValue;
    int16_t marker;
};
// Message 209 to the partner let go (a scratch-ring record): the enemy.
struct EnemyGrabReleaseMessage {
    Instance* enemy;
};

inline constexpr int32_t kEnemyMessageGrabStarted = 234;
inline constexpr int32_t kEnemyMessageGrabReleased = 209;
inline constexpr int32_t kEnemyQueryAcceptsGrab = 367;
// The alignment progress a grab needs, exclusive on both sides.
inline constexpr float kGrabProgressMin = 0.9f;
inline constexpr float kGrabProgressMax = 1.1f;
// A wrestle partner this far away or farther is not grabbed; a marker this
// far from the enemy is not asked about.
inline constexpr float kWrestleReach = 31.605f;
inline constexpr float kWrestleMarkerReach = 10.0f;

// At the end of a swing (and on message 218): the attack can grab, the
// first target has an instance under another root, the paired alignment's
// position and rotation progress both lie strictly inside 0.9..1.1, the
// target accepts (query 367 with {marker, grab parameter}) and the wrestle
// is taken; then the partner is bound and told (234). True when it grabbed.
bool ENEMY_TryStartGrab(Instance* instance, EnemyAttackData& data);
// "MeleeWrestle" for the first target's instance, when it stands under
// another root closer than 31.605 and the attack can grab; true when the
// state machine took the request.
bool ENEMY_RequestWrestle(Instance* instance, const EnemyAttackData& data, int16_t marker);
// The proxy restored, the partner released and the layer finished.
void ENEMY_EndWrestle(Instance* instance, EnemyAttackData& data, int32_t layer);
// A partner the enemy hangs under (same root) is let go: the enemy detached
// and the partner told (209). The slot's attacking byte is cleared always.
void ENEMY_ReleaseGrabPartner(Instance* instance, EnemyAttackData& data);
// A tilted enemy falls away along its up axis' horizontal part (31.605 a
// unit); an upright one only stops attacking.
void ENEMY_BackOffFromGrab(Instance* instance, bool keepVariant);
