// Derived tuning constants of the vehicles, computed from their stored
// factors: the products and the reciprocal are taken in double and kept as
// floats, so they match the values the vehicle tuning was made with.
#pragma once

struct VehicleDerivedConstants {
    float speedScale;         // stored speed factor x 2.237 (metres per second to miles per hour)
    float inverseSpeedScale;  // its reciprocal
    float turnRateScale;      // stored turn factor x 280
};

// 2.237 is kept as a float and widened; 280 is exact either way.
constexpr double kVehicleMilesPerHourFactor = static_cast<double>(2.237f);
constexpr double kVehicleTurnFactor = 280.0;

constexpr VehicleDerivedConstants ComputeVehicleDerivedConstants(float speedFactor, float turnFactor) {
    const float speedScale = static_cast<float>(static_cast<double>(speedFactor) * kVehicleMilesPerHourFactor);
    return VehicleDerivedConstants{speedScale, static_cast<float>(1.0 / static_cast<double>(speedScale)),
                                   static_cast<float>(static_cast<double>(turnFactor) * kVehicleTurnFactor)};
}

// The values every vehicle module reads, constant-initialised (in their start
// state before any code runs).
const VehicleDerivedConstants& GetVehicleDerivedConstants();
