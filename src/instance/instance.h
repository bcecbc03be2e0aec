// The game-object record. This is the least form the engine core needs of it:
// the serial number that instance handles compare. The instance model adds the
// rest of the record.
#pragma once
#include <cstdint>

struct Instance {
    // Given at allocation from the pool's counter: non-zero while the instance is
    // live, 0 while the record is free, different each time the record is reused.
    uint32_t serial = 0;
};
