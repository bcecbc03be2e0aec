/*
 * Holds the installed shell services and text lookup, with stand-by answers so that callers need
 * no null checks.
 */
#include "core/shell/shell_services.h"

namespace {

class NullShellServices final : public IShellServices {
public:
    void UpdateWhileWaiting(bool) override {}
    bool ServiceFileSystem() override { return false; }
    bool FrameUpdate(float) override { return true; }
};

NullShellServices s_nullServices;
LocalTextLookup s_localText = nullptr;
IShellServices* s_services = &s_nullServices;

}  // namespace

// The object stays the caller's and must outlive its use here, since only the pointer is kept.
void SetShellServices(IShellServices* services) { s_services = services != nullptr ? services : &s_nullServices; }

IShellServices& GetShellServices() { return *s_services; }

void SetLocalTextLookup(LocalTextLookup lookup) { s_localText = lookup; }

const char* ShellLocalText(int id) {
    const char* text = s_localText != nullptr ? s_localText(id) : nullptr;
    return text != nullptr ? text : kShellTextOutOfRange;
}
