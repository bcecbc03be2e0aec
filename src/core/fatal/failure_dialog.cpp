/*
 * Shows the fatal error message and falls back to plainer output when a richer step fails.
 * ShowFailureDialog gathers the texts, calls the installed hook under a guard, and writes to
 * stderr when there is no hook, the run is headless or the guarded call fails. Separately,
 * RunFailureDialogPages alternates between building a page and passing it to the caller's show
 * callback until an action ends the loop. The text source and the hook are held in atomics and
 * installed through their setters.
 */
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

// Carries the arguments in and the result out of RunGuarded, whose callback receives a single void
// pointer.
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
    // The source is loaded once, so the null test and the call use the same pointer even if it is
    // replaced in between.
    TextLookup lookup{s_textSource.load(), id, nullptr};
    if (lookup.source != nullptr) {
        // A broken text table must not keep the dialog from showing.
        const bool ok = fatal_detail::RunGuarded(
            [](void* raw) {
                auto* l = static_cast<TextLookup*>(raw);
                l->result = l->source(l->id);
            },
            &lookup);
        // A failed call, a null and an empty string all fall through to the built-in text, so
        // callers get a non-null string for any id.
        if (ok && lookup.result != nullptr && lookup.result[0] != '\0') return lookup.result;
    }
    return BuiltInText(id);
}

bool IsFatalErrorHeadless() {
    const char* headless = std::getenv("VEMRA_HEADLESS");
    // Unset, empty and exactly "0" leave the decision to the display variables below; any other
    // value, "00" included, forces headless.
    if (headless && headless[0] != '\0' && std::strcmp(headless, "0") != 0) return true;
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // One non-empty display variable is enough to count as having a display.
    return !(x11 && x11[0]) && !(wayland && wayland[0]);
}

bool ShowFailureDialog(const char* message, void* parent) {
    if (message == nullptr) message = "";
    // Gathered before the hook is tested, because the stderr path prints the caption and the
    // message label too.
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

namespace {

// Appends text to the page body; cut at the body's end, always terminated.
void AppendBody(FailureDialogPage* page, size_t* used, const char* text) {
    // Keeps one byte for the terminator: used can reach room at most, and body[room] is the last
    // byte of the array. Since used carries over between calls, each text overwrites the previous
    // terminator and continues from there.
    const size_t room = sizeof page->body - 1;
    for (; text && *text && *used < room; ++text) page->body[(*used)++] = *text;
    page->body[*used] = '\0';
}

}  // namespace

void BuildFailureDialogPage(const FailureDialogLayout& layout, const FailureDialogTexts& texts, const char* message,
                            FailureDialogPage* page) {
    page->caption = texts.caption;
    page->extended = layout.IsExtended();
    page->detailsButton = page->extended ? texts.hideDetails : texts.showDetails;
    page->width = layout.Width();
    page->height = layout.Height();
    size_t used = 0;
    page->body[0] = '\0';
    AppendBody(page, &used, texts.messageLabel);
    // A collapsed page ends after the message label; the message itself appears only in the
    // extended one.
    if (!page->extended) return;
    AppendBody(page, &used, "\n\n");
    AppendBody(page, &used, texts.detailsGroup);
    AppendBody(page, &used, ":\n");
    AppendBody(page, &used, message ? message : "");
}

bool RunFailureDialogPages(const FailureDialogTexts& texts, const char* message, FailureDialogPageShow show,
                           void (*releaseCursor)(void* context), void* context) {
    if (releaseCursor) releaseCursor(context);
    FailureDialogLayout layout(kFailureDialogWidth, kFailureDialogFullHeight, kFailureDialogCollapsedHeight);
    // On the stack: the dialog may be shown because memory ran out.
    FailureDialogPage page;
    // The page is rebuilt on each pass because a toggle changes its button text and body.
    for (;;) {
        BuildFailureDialogPage(layout, texts, message, &page);
        switch (show(page, context)) {
            case FailureDialogAction::ToggleDetails: layout.ToggleDetails(); break;
            case FailureDialogAction::Debug: return true;
            // A value outside the enum is treated as a close, so an unexpected answer ends the
            // loop.
            case FailureDialogAction::Close:
            default: return false;
        }
    }
}
