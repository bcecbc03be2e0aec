#include "instance/messages/instance_query.h"

#include <cassert>

#include "platform/os/thread.h"

namespace {
uintptr_t s_queryData = 0;
}

uintptr_t INSTANCE_QueryWithData(Instance* instance, int32_t query, uintptr_t data) {
    assert(qel::IsMainThread());
    s_queryData = data;
    if (instance == nullptr) return 0;
    // Nearly every handler reads the record, so it is fetched ahead in cache lines.
    const char* bytes = reinterpret_cast<const char*>(instance);
    for (size_t offset = 0; offset < sizeof(Instance); offset += 64) __builtin_prefetch(bytes + offset);
    if (instance->queryHandler == nullptr) return 0;
    return instance->queryHandler(instance, query);
}

uintptr_t INSTANCE_GetQueryData() { return s_queryData; }
