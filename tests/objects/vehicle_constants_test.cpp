// The vehicles' derived constants keep the float values their tuning used.
#include "objects/vehicle/vehicle_constants.h"

#include <gtest/gtest.h>

namespace {

TEST(StartStateVehicleConstants, ProductsAndReciprocalAreTakenInDoubleAndStoredAsFloats) {
    const VehicleDerivedConstants& c = GetVehicleDerivedConstants();
    EXPECT_EQ(c.speedScale, 0.23967858f);
    EXPECT_EQ(c.inverseSpeedScale, 4.1722546f);
    EXPECT_EQ(c.turnRateScale, 87.111115f);
    // The reciprocal is of the stored float product, not of the exact one.
    EXPECT_EQ(c.inverseSpeedScale, static_cast<float>(1.0 / static_cast<double>(c.speedScale)));
}

}  // namespace
