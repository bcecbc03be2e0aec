// Where the path-finding kit writes its messages: a log device handed to it
// by the navigation adapter's start-up. The game's warning device is one
// global object, constant-initialised, so it exists before any code runs; at
// exit its destructor leaves nothing but the base device behind.
#pragma once

class PathLogDevice {
public:
    constexpr PathLogDevice() = default;
    virtual ~PathLogDevice() = default;
    // The base device drops the text.
    virtual void Write(const char* text);
};

class BFXWarningLogDevice final : public PathLogDevice {
public:
    constexpr BFXWarningLogDevice() = default;
    // To the diagnostics, as a warning.
    void Write(const char* text) override;
};

BFXWarningLogDevice& GetBFXWarningLogDevice();

// The kit's current device: what the navigation start-up handed over, null
// before it and after the kit is released.
PathLogDevice* NAV_GetLogDevice();
void NAV_SetLogDevice(PathLogDevice* device);
