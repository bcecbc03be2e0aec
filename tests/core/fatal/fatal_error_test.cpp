/*
 * Exercises the way from a fatal error to the end of the process: the message is formatted and
 * cut, the dialog is shown, the release hooks run, and the exit code depends on the failing
 * thread. That path does not return, so it runs in death-test children whose stderr is matched
 * against a pattern. The dialog's own parts are called directly in this process: the choice
 * between window and stderr, the text lookup, the pages and the layout.
 */
#include "core/fatal/failure_dialog.h"
#include "core/fatal/fatal_error.h"
#include "platform/os/thread.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>
#include <stdexcept>
#include <string>

namespace {

// The headless dialog prints the caption, the label and then the message.
const std::string kDialogHead =
    std::string("vemra\n") + "vemra has run into a problem it cannot recover from and must close.\n";

// Writes straight to the descriptor, so the text is out even if the caller aborts in its next
// statement. The negation uses the result of write, which some compilers want even under a cast to
// void.
void Say(const char* text) { (void)!write(STDERR_FILENO, text, std::strlen(text)); }

// The three ways into the fatal path; the parameterised tests demand the same behaviour from each.
enum class EntryPoint { FatalError, FatalErrorAnyLength, ShowFatalErrorAndExit };

// The cases need no break, because none of the calls returns. If one did return, abort would end
// the child in a way that the expected exit code does not match. The first two take a format, so
// the text goes in as an argument; the third takes finished text.
[[noreturn]] void FailThrough(EntryPoint entry, const char* text) {
    switch (entry) {
        case EntryPoint::FatalError: FatalError("%s", text);
        case EntryPoint::FatalErrorAnyLength: FatalErrorAnyLength("%s", text);
        case EntryPoint::ShowFatalErrorAndExit: ShowFatalErrorAndExit(text);
    }
    std::abort();
}

class FatalErrorEntry : public ::testing::TestWithParam<EntryPoint> {
protected:
    // Set in the parent and inherited by the child, this sends the dialog to stderr instead of a
    // window.
    void SetUp() override { setenv("VEMRA_HEADLESS", "1", 1); }
};

TEST_P(FatalErrorEntry, FatalError_ShowsTheFirst1023CharactersOfALongMessage) {
    // The change of letter marks the cut: one b too many or one a too few breaks the anchored
    // pattern.
    const std::string message = std::string(1023, 'a') + std::string(977, 'b');
    EXPECT_EXIT(FailThrough(GetParam(), message.c_str()), ::testing::ExitedWithCode(kFatalExitCodeMainThread),
                "^" + kDialogHead + "a{1023}\n$");
}

TEST_P(FatalErrorEntry, FatalError_KeepsPercentSignsOfItsArguments) {
    // Text that went through formatting a second time would make %s, %d and %n reach for arguments
    // that nobody passed.
    EXPECT_EXIT(FailThrough(GetParam(), "disk 100% full, %s %d %n"), ::testing::ExitedWithCode(kFatalExitCodeMainThread),
                "\ndisk 100% full, %s %d %n\n$");
}

INSTANTIATE_TEST_SUITE_P(AllEntryPoints, FatalErrorEntry,
                         ::testing::Values(EntryPoint::FatalError, EntryPoint::FatalErrorAnyLength,
                                           EntryPoint::ShowFatalErrorAndExit));

TEST(FatalError, FatalError_FormatsItsArguments) {
    setenv("VEMRA_HEADLESS", "1", 1);
    // The parentheses are escaped because the expected output is a regular expression.
    EXPECT_EXIT(FatalError("Wrong %s version %d (expected %u)", "archive", 7, 9u),
                ::testing::ExitedWithCode(kFatalExitCodeMainThread), "\nWrong archive version 7 \\(expected 9\\)\n$");
}

// --- other threads ---------------------------------------------------------------

struct WorkerFailure {
    bool mainBlocksSignals;  // the main thread cannot be signalled: the wait for it is bounded
};

class FatalErrorOnWorker : public ::testing::TestWithParam<WorkerFailure> {};

TEST_P(FatalErrorOnWorker, FatalError_OnAWorkerEndsTheProcessWithMinusOne) {
    setenv("VEMRA_HEADLESS", "1", 1);
    const bool blockSignals = GetParam().mainBlocksSignals;
    // SetMainThread marks the child's first thread, so that the worker counts as a different one.
    // An exit code of -1 arrives as 255, since the status keeps only its low eight bits.
    EXPECT_EXIT(
        {
            qel::SetMainThread();
            qel::Thread worker;
            worker.Start("worker", [](void*) { FatalError("job %d failed", 12); }, nullptr);
            if (blockSignals) {
                // The mask is set after the worker has started, because a new thread inherits the
                // mask of its creator and would otherwise block the signals too.
                sigset_t all;
                sigfillset(&all);
                pthread_sigmask(SIG_BLOCK, &all, nullptr);
            }
            // The main thread keeps running until the fatal path stops it.
            for (;;) {
                // volatile keeps the compiler from dropping the loop. The main thread never leaves
                // it, so the child can end only through the worker's failure.
                volatile int spin = 0;
                for (int i = 0; i < 1000; ++i) spin = spin + i;
            }
        },
        ::testing::ExitedWithCode(255), "^" + kDialogHead + "job 12 failed\n$");
}

INSTANTIATE_TEST_SUITE_P(MainThreadStates, FatalErrorOnWorker,
                         ::testing::Values(WorkerFailure{false}, WorkerFailure{true}));

// Any of the racing threads may win, so the main thread's code and a worker's 255 are both
// accepted. Death by a signal is ruled out first, since WEXITSTATUS means something only after a
// normal exit.
bool EndedByTheFatalPath(int status) {
    if (!WIFEXITED(status)) return false;
    const int code = WEXITSTATUS(status);
    return code == kFatalExitCodeMainThread || code == 255;
}

TEST(FatalError, FatalError_FromThreeThreadsAtOnceShowsOneWholeMessage) {
    setenv("VEMRA_HEADLESS", "1", 1);
    // The pattern allows one run of 900 equal letters between the head and the end, so mixed text
    // or a second message fails the test. The third racer is the main thread itself.
    EXPECT_EXIT(
        {
            qel::SetMainThread();
            static std::atomic<int> ready{0};
            auto racer = [](void* letter) {
                // 900 characters stay below the cut at 1023, so the winner's message appears
                // whole.
                const std::string text(900, *static_cast<const char*>(letter));
                // Each thread reports in and spins until all three are there, which brings the
                // calls to FatalError as close together as possible.
                ready.fetch_add(1);
                while (ready.load() < 3) {
                }
                FatalError("%s", text.c_str());
            };
            static const char a = 'A';
            static const char b = 'B';
            static const char c = 'C';
            qel::Thread first;
            qel::Thread second;
            first.Start("racer-a", racer, const_cast<char*>(&a));
            second.Start("racer-b", racer, const_cast<char*>(&b));
            racer(const_cast<char*>(&c));
        },
        EndedByTheFatalPath, "^" + kDialogHead + "(A{900}|B{900}|C{900})\n$");
}

// --- release steps ---------------------------------------------------------------

TEST(FatalError, TerminateAfterFatalError_RunsEveryReleaseStepWhenEarlierOnesFail) {
    setenv("VEMRA_HEADLESS", "1", 1);
    // Every hook fails in its own way, and the expected text shows that the following step still
    // runs. The hooks are set in the child only, so the parent has nothing to undo.
    EXPECT_EXIT(
        {
            SetFatalErrorHideWindowHook([] {
                // Hiding the window comes before the dialog: "hide;" stands in front of the
                // dialog's head, while the release steps write after the message.
                Say("hide;");
                throw std::runtime_error("no window");
            });
            SetFatalErrorReleaseHook(FatalReleaseStep::DeviceManager, [] {
                Say("device;");
                throw std::runtime_error("device gone");
            });
            SetFatalErrorReleaseHook(FatalReleaseStep::Sound, [] {
                Say("sound;");
                // A fatal error inside a release step opens no second dialog and does not start
                // the sequence again. It leaves one line on stderr, and the input step follows.
                FatalError("sound %s", "failed");
            });
            SetFatalErrorReleaseHook(FatalReleaseStep::Input, [] {
                Say("input;");
                // Even abort gives up this step alone; the window step still runs.
                std::abort();
            });
            SetFatalErrorReleaseHook(FatalReleaseStep::DestroyWindow, [] {
                Say("window;");
                // The signal must lead out of the hook for good: the text after it would appear in
                // front of the end of the pattern and fail the match.
                raise(SIGSEGV);
                Say("not reached");
            });
            FatalError("out of %s", "memory");
        },
        ::testing::ExitedWithCode(kFatalExitCodeMainThread),
        "^hide;" + kDialogHead +
            "out of memory\ndevice;sound;vemra: further fatal error while ending: sound failed\ninput;window;$");
}

// --- the dialog ------------------------------------------------------------------

struct DialogRecord {
    // The texts are held as strings, so the record does not depend on how long the dialog's
    // pointers stay valid.
    int calls = 0;
    std::string caption, group, label, show, hide, message;
    void* parent = nullptr;
};
DialogRecord g_dialog;

bool RecordingDialog(const FailureDialogTexts& texts, const char* message, void* parent) {
    ++g_dialog.calls;
    // The assignment replaces the whole record, so the count just raised is passed back in as its
    // first member.
    g_dialog = {g_dialog.calls, texts.caption, texts.detailsGroup, texts.messageLabel, texts.showDetails,
                texts.hideDetails, message, parent};
    // True tells the windowed path apart, because the stderr dialog returns false.
    return true;
}

// Stands for a windowed dialog that cannot open; the caller has to catch the exception.
bool ThrowingDialog(const FailureDialogTexts&, const char*, void*) { throw std::runtime_error("no video"); }

const char* PartialTextTable(int id) {
    switch (id) {
        case kFailureTextCaption: return "Spielfehler";
        case kFailureTextDetailsGroup: return "";  // empty entries fall back
        case kFailureTextMessageLabel: return "Das Spiel muss beendet werden.";
        default: return nullptr;  // missing entries fall back
    }
}

class FailureDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"VEMRA_HEADLESS", "DISPLAY", "WAYLAND_DISPLAY"}) {
            const char* v = std::getenv(name);
            // The value is copied, because later setenv calls may invalidate what getenv returned.
            // nullopt records a variable that was not set, which differs from an empty one.
            m_saved.push_back({name, v ? std::optional<std::string>(v) : std::nullopt});
            unsetenv(name);
        }
        g_dialog = {};
    }
    void TearDown() override {
        for (auto& [name, value] : m_saved) {
            if (value)
                setenv(name, value->c_str(), 1);
            else
                unsetenv(name);
        }
        // The hooks are process-wide and would otherwise reach into later tests.
        SetFatalErrorDialogHook(nullptr);
        SetFatalErrorTextSource(nullptr);
    }
    std::vector<std::pair<const char*, std::optional<std::string>>> m_saved;
};

TEST_F(FailureDialogTest, ShowFailureDialog_UsesTheWindowedHookOnlyWithADisplay) {
    struct Case {
        const char* headless;
        const char* display;
        const char* wayland;
        bool hookSet;
        bool expectWindowed;
    };
    // The window needs a hook, a display of either kind and no headless request. "0" counts as no
    // request, and without a hook even a present display leads to stderr.
    const Case cases[] = {
        {nullptr, ":0", nullptr, true, true},   {nullptr, nullptr, "wayland-0", true, true},
        {"1", ":0", nullptr, true, false},      {"0", ":0", nullptr, true, true},
        {nullptr, nullptr, nullptr, true, false}, {nullptr, ":0", nullptr, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("headless=") + (c.headless ? c.headless : "-") + " display=" +
                     (c.display ? c.display : "-") + " hook=" + (c.hookSet ? "yes" : "no"));
        // A null entry means that the variable is absent, so it is removed rather than set to an
        // empty string.
        c.headless ? setenv("VEMRA_HEADLESS", c.headless, 1) : unsetenv("VEMRA_HEADLESS");
        c.display ? setenv("DISPLAY", c.display, 1) : unsetenv("DISPLAY");
        c.wayland ? setenv("WAYLAND_DISPLAY", c.wayland, 1) : unsetenv("WAYLAND_DISPLAY");
        SetFatalErrorDialogHook(c.hookSet ? &RecordingDialog : nullptr);
        g_dialog = {};
        ::testing::internal::CaptureStderr();
        const bool debug = ShowFailureDialog("boom", nullptr);
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(debug, c.expectWindowed);
        EXPECT_EQ(g_dialog.calls, c.expectWindowed ? 1 : 0);
        // Exactly one of the two dialogs may appear: after the windowed one stderr must be empty.
        EXPECT_EQ(err, c.expectWindowed ? "" : kDialogHead + "boom\n");
    }
}

TEST_F(FailureDialogTest, ShowFailureDialog_TakesTextsFromTheTableWithBuiltInFallbacks) {
    setenv("DISPLAY", ":0", 1);
    SetFatalErrorDialogHook(&RecordingDialog);
    // The table supplies the caption and the label. Its empty group entry and its missing button
    // texts are filled from the built-in ones.
    SetFatalErrorTextSource(&PartialTextTable);
    int parent = 0;
    EXPECT_TRUE(ShowFailureDialog("Wrong archive version", &parent));
    EXPECT_EQ(g_dialog.caption, "Spielfehler");
    EXPECT_EQ(g_dialog.group, "Details");
    EXPECT_EQ(g_dialog.label, "Das Spiel muss beendet werden.");
    EXPECT_EQ(g_dialog.show, "Show details >>");
    EXPECT_EQ(g_dialog.hide, "<< Hide details");
    EXPECT_EQ(g_dialog.message, "Wrong archive version");
    EXPECT_EQ(g_dialog.parent, &parent);
}

TEST_F(FailureDialogTest, ShowFailureDialog_FallsBackToStderrWhenTheWindowedDialogFails) {
    setenv("DISPLAY", ":0", 1);
    SetFatalErrorDialogHook(&ThrowingDialog);
    ::testing::internal::CaptureStderr();
    // The exception is swallowed, and the message must still reach the user through stderr.
    EXPECT_FALSE(ShowFailureDialog("still shown", nullptr));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), kDialogHead + "still shown\n");
}

// Records the pages the windowed dialog shows and answers from a script.
struct PageScript {
    std::vector<FailureDialogAction> answers;
    std::vector<std::string> events;
    std::vector<FailureDialogPage> pages;

    // The callback is static and gets its object through the context pointer.
    static FailureDialogAction Show(const FailureDialogPage& page, void* context) {
        auto* self = static_cast<PageScript*>(context);
        self->events.push_back(page.extended ? "page:extended" : "page:collapsed");
        self->pages.push_back(page);
        // The page just recorded selects the answer. Once the script has run out the answer is
        // Close, so a dialog loop cannot run forever.
        const size_t at = self->pages.size() - 1;
        return at < self->answers.size() ? self->answers[at] : FailureDialogAction::Close;
    }
    static void Release(void* context) { static_cast<PageScript*>(context)->events.push_back("cursor"); }
};

TEST(FailureDialogPages, CursorFirstThenDetailsToggleFromTheLayout) {
    const FailureDialogTexts texts{"Cap", "Details", "It broke.", "Show details >>", "<< Hide details"};
    PageScript script;
    script.answers = {FailureDialogAction::ToggleDetails, FailureDialogAction::ToggleDetails,
                      FailureDialogAction::Close};
    // Two toggles make three pages: collapsed, extended and collapsed again. The cursor is
    // released once, before the first page, and Close returns false.
    EXPECT_FALSE(RunFailureDialogPages(texts, "Disc error while reading x.res", &PageScript::Show,
                                       &PageScript::Release, &script));
    EXPECT_EQ(script.events,
              (std::vector<std::string>{"cursor", "page:collapsed", "page:extended", "page:collapsed"}));
    ASSERT_EQ(script.pages.size(), 3u);
    const FailureDialogPage& collapsed = script.pages[0];
    EXPECT_STREQ(collapsed.caption, "Cap");
    EXPECT_STREQ(collapsed.body, "It broke.");
    EXPECT_STREQ(collapsed.detailsButton, "Show details >>");
    EXPECT_EQ(collapsed.height, kFailureDialogCollapsedHeight);
    const FailureDialogPage& extended = script.pages[1];
    // The extended body is the label, a blank line, the group name with a colon, and then the
    // message.
    EXPECT_STREQ(extended.body, "It broke.\n\nDetails:\nDisc error while reading x.res");
    EXPECT_STREQ(extended.detailsButton, "<< Hide details");
    EXPECT_EQ(extended.height, kFailureDialogFullHeight);
    EXPECT_EQ(extended.width, kFailureDialogWidth);

    PageScript debug;
    debug.answers = {FailureDialogAction::Debug};
    // The release callback may be null, and the answer Debug makes the result true.
    EXPECT_TRUE(RunFailureDialogPages(texts, "m", &PageScript::Show, nullptr, &debug));
}

TEST(FailureDialogPages, ALongMessageIsCutToThePage) {
    const FailureDialogTexts texts{"Cap", "Details", "Label", "Show", "Hide"};
    const std::string longMessage(5000, 'x');
    FailureDialogLayout layout(1, 2, 1);
    // Only the extended page carries the message, so the details must be open for the cut to
    // happen.
    layout.ToggleDetails();
    FailureDialogPage page;
    BuildFailureDialogPage(layout, texts, longMessage.c_str(), &page);
    // The text fills the page's buffer up to its last byte, which is kept for the terminator.
    EXPECT_EQ(std::strlen(page.body), sizeof page.body - 1);
}

TEST(FailureDialogLayout, ShowDetails_TwiceReturnsToTheCollapsedHeightAndFirstLabel) {
    // The arguments are width, full height and collapsed height. The button names what a click
    // would do next, so the collapsed layout offers to show the details.
    FailureDialogLayout layout(400, 300, 120);
    EXPECT_FALSE(layout.IsExtended());
    EXPECT_EQ(layout.Height(), 120);
    EXPECT_EQ(layout.DetailsButtonTextId(), kFailureTextShowDetails);
    layout.ToggleDetails();
    EXPECT_EQ(layout.Height(), 300);
    EXPECT_EQ(layout.DetailsButtonTextId(), kFailureTextHideDetails);
    layout.ToggleDetails();
    EXPECT_EQ(layout.Height(), 120);
    EXPECT_EQ(layout.DetailsButtonTextId(), kFailureTextShowDetails);
    EXPECT_EQ(layout.Width(), 400);
}

}  // namespace
