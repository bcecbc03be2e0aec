// The failure dialog the fatal path shows. Its windowed form is supplied by the
// window layer through a hook; without one (or with no display, or with
// VEMRA_HEADLESS=1) the caption, the label and the message go to stderr.
#pragma once

// Text ids of the dialog's texts in the localised text table.
constexpr int kFailureTextCaption = 5000;
constexpr int kFailureTextDetailsGroup = 5001;
constexpr int kFailureTextMessageLabel = 5002;
constexpr int kFailureTextShowDetails = 5003;
constexpr int kFailureTextHideDetails = 5004;

// Where the dialog's texts come from (GetLocalStr once the text table is loaded).
// A null source, or a null or empty text, gives the built-in English text.
using FatalErrorTextSource = const char* (*)(int id);
void SetFatalErrorTextSource(FatalErrorTextSource source);
// The text the dialog shows for one of the ids above.
const char* FailureDialogText(int id);

struct FailureDialogTexts {
    const char* caption;
    const char* detailsGroup;
    const char* messageLabel;
    const char* showDetails;
    const char* hideDetails;
};

// The windowed dialog: shows the texts and the message, parented to `parent` when
// not null, and returns true when the user chose Debug. Must not allocate from
// the engine's heaps if it can avoid it: it may run because memory ran out.
using FatalErrorDialogHook = bool (*)(const FailureDialogTexts& texts, const char* message, void* parent);
void SetFatalErrorDialogHook(FatalErrorDialogHook hook);

// Shows the failure dialog with the message; returns true when it ended with Debug.
bool ShowFailureDialog(const char* message, void* parent);

// True when no window system can be used: VEMRA_HEADLESS=1, or neither DISPLAY
// nor WAYLAND_DISPLAY is set.
bool IsFatalErrorHeadless();

// Layout state of the windowed dialog: it opens collapsed to the message; the
// show-details button toggles the details box and its own label.
class FailureDialogLayout {
public:
    FailureDialogLayout(int width, int fullHeight, int collapsedHeight)
        : m_width(width), m_fullHeight(fullHeight), m_collapsedHeight(collapsedHeight) {}

    void ToggleDetails() { m_extended = !m_extended; }
    bool IsExtended() const { return m_extended; }
    int Width() const { return m_width; }
    int Height() const { return m_extended ? m_fullHeight : m_collapsedHeight; }
    // Label of the show-details button: "show" while collapsed, "hide" while extended.
    int DetailsButtonTextId() const { return m_extended ? kFailureTextHideDetails : kFailureTextShowDetails; }

private:
    int m_width;
    int m_fullHeight;
    int m_collapsedHeight;
    bool m_extended = false;
};

// One page of the windowed dialog as its layout shows it: collapsed, the label
// above the message is all; extended, the details group follows with the
// message in it. The second button toggles the details and carries the
// layout's label for it.
struct FailureDialogPage {
    const char* caption;
    const char* detailsButton;
    bool extended;
    int width;
    int height;
    char body[2048];
};

enum class FailureDialogAction { Close, ToggleDetails, Debug };

// Shows one page and returns what the user did.
using FailureDialogPageShow = FailureDialogAction (*)(const FailureDialogPage& page, void* context);

// Fills the page for the layout's current state. Allocates nothing.
void BuildFailureDialogPage(const FailureDialogLayout& layout, const FailureDialogTexts& texts, const char* message,
                            FailureDialogPage* page);

// The windowed dialog: `releaseCursor` first (the game may hold the cursor
// clipped and hidden), then pages from a collapsed layout until the user
// closes the dialog; a details toggle shows the page again in the other
// state. Returns true when it ended with Debug.
bool RunFailureDialogPages(const FailureDialogTexts& texts, const char* message, FailureDialogPageShow show,
                           void (*releaseCursor)(void* context), void* context);

// The layout the windowed dialog starts from.
constexpr int kFailureDialogWidth = 420;
constexpr int kFailureDialogFullHeight = 320;
constexpr int kFailureDialogCollapsedHeight = 140;
