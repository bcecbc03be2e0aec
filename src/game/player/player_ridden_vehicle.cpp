/*
 * Follows the player's ride link to a vehicle object and reduces its steer angle to a clamped
 * ratio.
 */
#include "game/player/player_ridden_vehicle.h"

#include <algorithm>
#include <cmath>

#include "game/player/player_manager.h"
#include "objects/vehicle/vehicle.h"
#include "objects/vehicle/vehicle_family.h"

Vehicle* PLAYER_GetRiddenVehicle(const Player* player) {
    return player != nullptr ? VEHICLE_GetVehicle(player->vehicle.Get()) : nullptr;
}

float PLAYER_GetRiddenVehicleSteering(const Player* player) {
    const Vehicle* vehicle = PLAYER_GetRiddenVehicle(player);
    // The negated comparison also rejects a NaN maxSteer; an angle of -15 with maxSteer 30 gives
    // -0.5.
    if (vehicle == nullptr || !(vehicle->maxSteer > 0.0f) || !std::isfinite(vehicle->steerAngle)) return 0.0f;
    return std::clamp(vehicle->steerAngle / vehicle->maxSteer, -1.0f, 1.0f);
}
