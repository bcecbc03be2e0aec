// Two input controllers installed as the players' (devices and tables given,
// null by default), taken out again when the scope ends.
#pragma once
#include <cstdint>

#include "input/input_action_map.h"
#include "input/input_controller.h"

namespace testsupport {

class ScopedInputControllers {
public:
    explicit ScopedInputControllers(BindingTableHeader* table = nullptr, InputDevice* first = nullptr,
                                    InputDevice* second = nullptr)
        : m_controllers{InputController(first), InputController(second)} {
        for (int32_t p = 0; p < 2; ++p) {
            m_saved[p] = gInputControllers[p];
            m_controllers[p].SetBindingTable(table, p);
            gInputControllers[p] = &m_controllers[p];
        }
        m_savedEnabled = gInputEnabled;
        gInputEnabled = true;
    }
    ~ScopedInputControllers() {
        for (int32_t p = 0; p < 2; ++p) gInputControllers[p] = m_saved[p];
        gInputEnabled = m_savedEnabled;
    }
    ScopedInputControllers(const ScopedInputControllers&) = delete;
    ScopedInputControllers& operator=(const ScopedInputControllers&) = delete;

    InputController& operator[](int32_t p) { return m_controllers[p]; }
    // Player p's record of an action.
    InputActionRecord& Action(int32_t p, int32_t action) { return m_controllers[p].actionMap->actions[action]; }

private:
    InputController m_controllers[2];
    InputController* m_saved[2] = {nullptr, nullptr};
    bool m_savedEnabled = false;
};

}  // namespace testsupport
