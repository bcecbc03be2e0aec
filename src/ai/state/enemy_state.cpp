/*
 * Default handling of the two typed byte stores a state fills for a layer: its data record and its
 * switch payload. Building zeroes the bytes and then sets a name and a size that identify them.
 * Destroying clears only that name and size, since the contents are plain bytes with no destructor
 * to run. A state that declares no type leaves the store untouched.
 */
#include "ai/state/enemy_state.h"

#include <cstring>

#include "ai/state/enemy_name_registry.h"

bool EnemyState::CheckData(const EnemyStateDataRecord& record) const {
    if (dataType.name == nullptr) return record.tag != nullptr;
    return !(record.tag != nullptr && NameRegistry_Compare(record.tag, dataType.name) == 0);
}

namespace {

// Never past the storage, whatever size a type claims.
uint32_t Stored(uint32_t size) { return size < kEnemyStateStorageBytes ? size : kEnemyStateStorageBytes; }

}  // namespace

void EnemyState::ConstructData(EnemyStateDataRecord& record) const {
    if (dataType.name == nullptr) return;
    std::memset(record.Data(), 0, Stored(dataType.size));
    record.tag = dataType.name;
    record.size = dataType.size;
}

void EnemyState::DestroyData(EnemyStateDataRecord& record) const {
    if (dataType.name == nullptr) return;
    record.tag = nullptr;
    record.size = 0;
}

void EnemyState::ConstructSwitchData(EnemyStateSwitchBuffer& buffer, const EnemyStateSwitchRequest& request) const {
    if (switchType.name == nullptr) return;
    std::memset(buffer.Data(), 0, Stored(switchType.size));
    // The smaller size bounds the copy: a 12-byte request for a 20-byte type fills 12 bytes and
    // the last 8 stay zero from the memset, while a longer request is cut off.
    const uint32_t bytes = Stored(request.size < switchType.size ? request.size : switchType.size);
    if (request.data != nullptr && bytes != 0) std::memcpy(buffer.Data(), request.data, bytes);
    buffer.tag = switchType.name;
    buffer.size = switchType.size;
}

void EnemyState::DestroySwitchData(EnemyStateSwitchBuffer& buffer) const {
    if (switchType.name == nullptr) return;
    buffer.tag = nullptr;
    buffer.size = 0;
}
