// What the cameras read of the vehicle a player rides: its vehicle object
// (through the player's ride link) and its signed steering value.
#pragma once

class Player;
class Vehicle;

// The vehicle object of the instance the player rides; null on foot or when
// the ridden instance carries none.
Vehicle* PLAYER_GetRiddenVehicle(const Player* player);
// The ridden vehicle's steering, -1 (full left) to 1 (full right): its steer
// angle over its largest; 0 on foot or for a vehicle that cannot steer.
float PLAYER_GetRiddenVehicleSteering(const Player* player);
