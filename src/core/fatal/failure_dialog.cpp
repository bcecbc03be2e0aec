#include "core/fatal/failure_dialog.h"

#include "core/fatal/fatal_guard.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

std::atomic<FatalErrorTextSource> s_textSource{nullptr};
std::atomic<FatalErrorDialogHook> s_dialogHook{nullptr};

const char* BuiltInText(int id) {
    switch (id) {
        case kFailureTextCaption: return "vemra";
        case kFailureTextDetailsGroup: return "Details";
        case kFailureTextMessageLabel: return "vemra has run into a problem it cannot recover from and must close.";
        case kFailureTextShowDetails: return "Show details >>";
        case kFailureTextHideDetails: return "<< Hide details";
        default: return "";
    }
}

struct TextLookup {
    FatalErrorTextSource source;
    int id;
    const char* result;
};

struct DialogCall {
    FatalErrorDialogHook hook;
    const FailureDialogTexts* texts;
    const char* message;
    void* parent;
    bool debug;
};

}  // namespace

void SetFatalErrorTextSource(FatalErrorTextSource source) { s_textSource.store(source); }
void SetFatalErrorDialogHook(FatalErrorDialogHook hook) { s_dialogHook.store(hook); }

const char* FailureDialogText(int id) {
    TextLookup lookup{s_textSource.load(), id, nullptr};
    if (lookup.source != nullptr) {
        // A broken text table must not keep the dialog from showing.
        const bool ok = fatal_detail::RunGuarded(
            [](void* raw) {
                auto* l = static_cast<TextLookup*>(raw);
                l->result = l->source(l->id);
            },
            &lookup);
        if (ok && lookup.result != nullptr && lookup.result[0] != '\0') return lookup.result;
    }
    return BuiltInText(id);
}

bool IsFatalErrorHeadless() {
    const char* headless = std::getenv("VEMRA_HEADLESS");
    if (headless && headless[0] != '\0' && std::strcmp(headless, "0") != 0) return true;
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return !(x11 && x11[0]) && !(wayland && wayland[0]);
}

bool ShowFailureDialog(const char* message, void* parent) {
    if (message == nullptr) message = "";
    const FailureDialogTexts texts{FailureDialogText(kFailureTextCaption), FailureDialogText(kFailureTextDetailsGroup),
                                   FailureDialogText(kFailureTextMessageLabel),
                                   FailureDialogText(kFailureTextShowDetails),
                                   FailureDialogText(kFailureTextHideDetails)};
    DialogCall call{s_dialogHook.load(), &texts, message, parent, false};
    if (call.hook != nullptr && !IsFatalErrorHeadless()) {
        const bool ok = fatal_detail::RunGuarded(
            [](void* raw) {
                auto* c = static_cast<DialogCall*>(raw);
                c->debug = c->hook(*c->texts, c->message, c->parent);
            },
            &call);
        if (ok) return call.debug;
        // The windowed dialog failed: the message still reaches the user below.
    }
    fatal_detail::WriteStderr(texts.caption, "\n");
    fatal_detail::WriteStderr(texts.messageLabel, "\n");
    fatal_detail::WriteStderr(message, "\n");
    return false;
}
