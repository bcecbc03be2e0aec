// A monitor screen: the drawable that shows a camera view of its unit on an
// instance. Least form: what the monitor override sets up and the global
// monitor list; drawing the view comes with the monitor effect.
#pragma once
#include <cstdint>

struct Instance;

namespace qel {

class MonitorDrawable {
public:
    explicit MonitorDrawable(Instance* instance) : m_instance(instance) {}

    Instance* m_instance;
    uint8_t m_screen = 0;                 // which screen the monitor shows
    const uint8_t* m_settings = nullptr;  // the intro's monitor settings
    const uint8_t* m_view = nullptr;      // the unit's 96-byte camera-view record, or null
    bool m_live = false;                  // its unit has camera views
    float m_value = 0.0f;
};

// Every monitor made, in order; the list owns them.
void MONITOR_Append(MonitorDrawable* monitor);
int32_t MONITOR_Count();
MonitorDrawable* MONITOR_Get(int32_t index);
// The monitor shown last (null when none).
MonitorDrawable* MONITOR_GetCurrent();
void MONITOR_SetCurrent(MonitorDrawable* monitor);
// Frees every monitor; the current one goes too. Instances whose drawable was
// a monitor must have let go of it first.
void MONITOR_ClearList();

}  // namespace qel
