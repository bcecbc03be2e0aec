#include "core/debug/debug_channel.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace qel {
namespace {

// Zero-initialised statics: valid before any dynamic initialiser runs, so channels
// of any module may register in any order.
int32_t s_channelCounter;
DebugChannel* s_slots[kDebugChannelSlots];
uint8_t s_levels[kDebugChannelSlots];
std::atomic<int32_t> s_logThreshold{-1};  // -1: not yet read from the environment

void DefaultSink(const DebugChannel* channel, const char* text) {
    std::fprintf(stderr, "[%s] %s", channel ? channel->m_name : "?", text);
}
std::atomic<DebugSink> s_sink{&DefaultSink};

int32_t LogThreshold() {
    int32_t t = s_logThreshold.load(std::memory_order_relaxed);
    if (t >= 0) return t;
    const char* env = std::getenv("VEMRA_LOG");
    t = env ? std::atoi(env) : 0;
    if (t < 0) t = 0;
    s_logThreshold.store(t, std::memory_order_relaxed);
    return t;
}

}  // namespace

DebugChannel::DebugChannel(const char* name, DebugChannel* parent, int32_t defaultLevel)
    : m_parent(parent), m_name(name ? name : ""), m_defaultLevel(defaultLevel) {
    // The first candidate is the incremented counter, bounded to the table, then
    // the next free slot after it.
    int32_t candidate = (s_channelCounter + 1) % kDebugChannelSlots;
    int32_t tries = 0;
    while (s_slots[candidate] != nullptr && tries < kDebugChannelSlots) {
        candidate = (candidate + 1) % kDebugChannelSlots;
        ++tries;
    }
    if (s_slots[candidate] != nullptr) {
        // Every slot is taken: this channel stays unregistered and silent rather
        // than taking another channel's slot.
        m_index = -1;
        return;
    }
    ++s_channelCounter;
    m_index = candidate;
    s_slots[candidate] = this;
    // A parent not yet registered (a static of another module) hands its level down
    // when it registers.
    const bool parentLive = parent && DebugChannelAt(parent->m_index) == parent;
    PropagateLevel(parentLive ? s_levels[parent->m_index] : 0);
}

DebugChannel::~DebugChannel() {
    if (m_index < 0 || m_index >= kDebugChannelSlots || s_slots[m_index] != this) return;
    --s_channelCounter;
    s_slots[m_index] = nullptr;
    s_levels[m_index] = 0;
}

void DebugChannel::PropagateLevel(int32_t inheritedLevel) {
    if (m_index < 0 || m_index >= kDebugChannelSlots || s_slots[m_index] != this) return;
    const int32_t effective = m_defaultLevel != 0 ? m_defaultLevel : inheritedLevel;
    s_levels[m_index] = static_cast<uint8_t>(effective);
    for (int32_t i = 0; i < kDebugChannelSlots; ++i) {
        DebugChannel* c = s_slots[i];
        if (c && c != this && c->m_parent == this) c->PropagateLevel(effective);
    }
}

int32_t DebugChannelLevel(int32_t index) {
    return (index >= 0 && index < kDebugChannelSlots) ? s_levels[index] : 0;
}
DebugChannel* DebugChannelAt(int32_t index) {
    return (index >= 0 && index < kDebugChannelSlots) ? s_slots[index] : nullptr;
}
int32_t DebugChannelCount() { return s_channelCounter; }

bool DebugChannelEnabled(int32_t index) {
    const int32_t level = DebugChannelLevel(index);
    return level > 0 && level <= LogThreshold();
}

DebugSink SetDebugSink(DebugSink sink) { return s_sink.exchange(sink ? sink : &DefaultSink); }
void SetDebugLogThreshold(int32_t level) { s_logThreshold.store(level < 0 ? 0 : level); }
int32_t GetDebugLogThreshold() { return LogThreshold(); }

void DebugPrintV(int32_t index, const char* format, va_list args) {
    if (!DebugChannelEnabled(index)) return;
    char text[1024];
    std::vsnprintf(text, sizeof text, format, args);
    s_sink.load()(DebugChannelAt(index), text);
}

void DebugPrintIndex(int32_t index, const char* format, ...) {
    va_list args;
    va_start(args, format);
    DebugPrintV(index, format, args);
    va_end(args);
}

}  // namespace qel
