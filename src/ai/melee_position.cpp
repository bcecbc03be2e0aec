/*
 * Holds the single shared service set, made on the first call.
 */
#include "ai/melee_position.h"

EnemyMeleeServices& GetEnemyMeleeServices() {
    static EnemyMeleeServices services;
    return services;
}
