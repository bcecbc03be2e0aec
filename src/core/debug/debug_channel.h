// Named diagnostic channels in a tree, each with a level (0 inherits the parent's).
// Channels are statics registered before main and unregistered at exit; never
// create or destroy one while the game runs.
#pragma once
#include <cstdarg>
#include <cstdint>

namespace qel {

constexpr int32_t kDebugChannelSlots = 1024;

class DebugChannel {
public:
    DebugChannel(const char* name, DebugChannel* parent, int32_t defaultLevel);
    ~DebugChannel();
    DebugChannel(const DebugChannel&) = delete;
    DebugChannel& operator=(const DebugChannel&) = delete;

    // Sets this channel's effective level (its own when non-zero, else inherited)
    // and hands it to every registered child.
    void PropagateLevel(int32_t inheritedLevel);

    int32_t m_index = 0;  // slot in the registry; -1 when all 1,024 slots were taken
    DebugChannel* m_parent = nullptr;
    const char* m_name = "";
    int32_t m_defaultLevel = 0;
};

// Effective level of the channel in a slot; 0 for a free slot or an index outside
// the table.
int32_t DebugChannelLevel(int32_t index);
DebugChannel* DebugChannelAt(int32_t index);
int32_t DebugChannelCount();

// Whether a diagnostic on this channel reaches the log. Cheap: read before any
// formatting is done.
bool DebugChannelEnabled(int32_t index);

// Where enabled diagnostics go. The default sink writes "[channel] text" to stderr.
using DebugSink = void (*)(const DebugChannel* channel, const char* text);
DebugSink SetDebugSink(DebugSink sink);

// Highest effective level that is still logged; 0 (the default, or VEMRA_LOG
// unset) logs nothing. VEMRA_LOG=N in the environment sets it at start.
void SetDebugLogThreshold(int32_t level);
int32_t GetDebugLogThreshold();

void DebugPrintV(int32_t index, const char* format, va_list args);
void DebugPrintIndex(int32_t index, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The diagnostic print of every site: formats only when the channel is enabled.
#define QEL_DPRINTF(channel, ...)                                              \
    do {                                                                       \
        if (::qel::DebugChannelEnabled((channel).m_index))                     \
            ::qel::DebugPrintIndex((channel).m_index, __VA_ARGS__);            \
    } while (0)

}  // namespace qel
