/*
 * Derives the vehicle constants from two stored factors at compile time and hands out one shared,
 * read-only instance of them.
 */
#include "objects/vehicle/vehicle_constants.h"

namespace {
// The stored factors.
constexpr float kStoredSpeedFactor = 0.10714286f;
constexpr float kStoredTurnFactor = 0.31111112f;
constinit const VehicleDerivedConstants s_constants =
    ComputeVehicleDerivedConstants(kStoredSpeedFactor, kStoredTurnFactor);
}  // namespace

const VehicleDerivedConstants& GetVehicleDerivedConstants() { return s_constants; }
