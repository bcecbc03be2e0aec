// Numbered questions to an instance that carry one data word, usually a pointer
// to a record the answering handler fills in.
#pragma once
#include <cstdint>

#include "instance/record/instance.h"

// Asks the instance's query handler with a data word. The word travels through
// one global that the handler reads while it runs (INSTANCE_GetQueryData), so
// this is for the game thread only and not re-entrant: a handler that asks
// another query with data overwrites the word. Null (0) without a handler; the
// word stays stored either way.
uintptr_t INSTANCE_QueryWithData(Instance* instance, int32_t query, uintptr_t data);

// The data word of the query with data that runs now (or ran last).
uintptr_t INSTANCE_GetQueryData();

// Query codes asked with data.
inline constexpr int32_t kQueryAttachRadius = 333;   // record: four floats, the radius second
