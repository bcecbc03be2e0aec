/*
 * Runs the process from command line to exit code, reaching system services through the host.
 * GameMain is one straight sequence without shared cleanup: an early return makes its own release
 * calls, so a new step that acquires something has to be considered at each later return. The
 * language helpers give the index that is set before the text table is loaded, and WinMain wraps
 * the run with the optional relaunch.
 */
#include "app/shell/startup.h"

#include <strings.h>

namespace {

constexpr const char* kLanguageFolders[] = {"PC-W", "PC-RUSS", "PC-PCH", "PCENGLISH"};

void Box(IStartupHost& host, int32_t textId, int32_t captionId = kTextCaption, bool errorIcon = false) {
    host.ShowMessageBox(host.LocalText(captionId), host.LocalText(textId), errorIcon);
}

}  // namespace

int32_t LanguageFromOnlineName(const std::string& name) {
    static const struct {
        const char* name;
        int32_t index;
    } kNames[] = {{"english", 0}, {"french", 1}, {"italian", 3}, {"german", 2}, {"spanish", 4}};
    for (const auto& n : kNames)
        if (strcasecmp(name.c_str(), n.name) == 0) return n.index;
    return 0;
}

int32_t LanguageFromLanguageId(uint16_t languageId) {
    // The mask drops the sublanguage bits, so 0x0407 and 0x0807 both become 0x07 and give 2.
    switch (languageId & 0x3FF) {
        case 0x07: return 2;  // German
        case 0x0A: return 4;  // Spanish
        case 0x0C: return 1;  // French
        case 0x10: return 3;  // Italian
        default: return 0;
    }
}

int32_t ChooseStartupLanguage(IStartupHost& host) {
    if (host.OnlineHasApps()) return LanguageFromOnlineName(host.OnlineGameLanguage());
    uint16_t id = host.UserDefaultLanguageId();
    // The low 10 bits of 0x0800 are 0, which would end at index 0 whatever the user's language, so
    // the UI language is asked instead.
    if (id == 0x0800) id = host.UserDefaultUILanguage();
    return LanguageFromLanguageId(id);
}

int GameMain(std::string commandLine, IStartupHost& host) {
    // 1. The online platform; its failure is reported once texts can be looked up.
    bool onlineFailed = !host.OnlineInit() || !host.OnlineIsRunning();
    if (onlineFailed) host.Diagnostic("Failed initializing steam because there is no steam client running");

    // 2-4.
    LowerCaseInPlace(commandLine);
    const CommandLineOptions options = ParseCommandLine(commandLine);
    host.RecordMainThread();
    host.InitVersionStrings();

    // 5-7.
    const bool firstRun = !host.ReadRegistrySettings();
    host.ReadUserSettings();
    host.InitTimer();

    // 8-9. File systems, then the first language folder that holds a text table.
    host.CreateFileSystems();
    // The order is the priority. When no folder has a table, the loop ends with the last one
    // selected and the start goes on.
    for (const char* folder : kLanguageFolders) {
        host.SelectDataFolder(folder);
        const std::string table = std::string(folder) + "\\local\\locals.bin";
        if (host.DataFileExists(table.c_str())) break;
    }

    // 10-12.
    host.InstallCrashFilter();
    host.SetLanguage(ChooseStartupLanguage(host));
    host.LoadLocalizationTable();

    // 13.
    if (onlineFailed) {
        Box(host, kTextOnlineNotRunning, kTextOnlineCaption, true);
        // The instance lock is not taken yet, so there is none to release here.
        host.DestroyFileSystems();
        return kExitStartupFailure;
    }

    // 14-15.
    host.LocalizeSetupDialog();
    // Failed is treated like HeldByOther: without the lock this process does not go on.
    if (host.AcquireInstanceLock() != InstanceLockResult::Acquired) {
        if (!host.BringRunningWindowToFront()) Box(host, kTextAlreadyRunning);
        return kExitSecondInstance;
    }

    // 16-18.
    if (host.CreateNetworkManager()) {
        host.Diagnostic("Calling NetworkManager::Init()\n");
        host.NetworkManagerInit();
        host.Diagnostic("Called NetworkManager::Init()\n");
    }
    if (options.mainMenu) host.SetMainMenuFlag(true);
    if (options.connectLobby) {
        // An invalid id is only logged; the start continues without a lobby.
        if (host.IsValidLobbyId(options.lobbyId)) {
            host.JoinLobbyAtStart(options.lobbyId);
        } else {
            const std::string text = "Invalid Server passed: " + options.lobbyText;
            host.Diagnostic(text.c_str());
        }
    }

    // 19-22. Platform checks.
    if (!host.CheckGameExplorerAccess()) {
        Box(host, kTextAccessDenied);
        host.ReleaseInstanceLock();
        return kExitAccessDenied;
    }
    if (!host.ProbeSystemCapabilities()) {
        Box(host, host.IsRemoteSession() ? kTextRemoteSession : kTextNoDevice);
        host.ReleaseInstanceLock();
        return kExitStartupFailure;
    }
    // Text id of the first failed check, 0 for none. A machine with neither SSE nor MMX is told
    // only about SSE.
    int32_t missing = 0;
    if (!host.HasSse()) missing = kTextNoSse;
    else if (!host.HasMmx()) missing = kTextNoMmx;
    else if (!host.OsVersionSupported()) missing = kTextOldSystem;
    if (missing) {
        Box(host, missing);
        host.ReleaseInstanceLock();
        return kExitStartupFailure;
    }
    if (host.DebugRuntimeSelected()) Box(host, kTextDebugRuntime);

    // 23. Device settings; "-setup" ends here whatever the dialog says.
    const bool settled = host.ChooseDeviceSettings(options.mode != StartupMode::Normal || firstRun);
    // The capability probe has acquired the device manager by now, so this exit releases it too. A
    // false answer from the settings step still counts as a normal exit.
    if (!settled || options.mode == StartupMode::SetupOnly) {
        host.DestroyFileSystems();
        host.ReleaseDeviceManager();
        host.ReleaseInstanceLock();
        return kExitNormal;
    }

    // 24.
    host.InitJobSystem();
    host.SetMainThreadAffinity();
    host.SaveStickyKeys();

    // 25. Window and device, retried through the settings dialog.
    for (;;) {
        // The device is tried only once the window exists, but DestroyMainWindow follows either
        // failure, so it has to cope with a window that was not created. Each retry forces the
        // dialog, and the loop gives up only when that returns false.
        if (host.CreateMainWindow() && host.InitRenderDevice()) break;
        host.DestroyMainWindow();
        Box(host, kTextDeviceFailed);
        if (!host.ChooseDeviceSettings(true)) {
            host.EmptyGlobalReleaseList();
            host.DestroyFileSystems();
            host.ReleaseDeviceManager();
            host.RestoreStickyKeys();
            host.StopJobWorkers();
            host.ReleaseInstanceLock();
            return kExitStartupFailure;
        }
    }

    // 26-27.
    host.SetNormalPriority();
    host.MainLoop();
    // The lock is released only after the registry settings are written, so a new instance cannot
    // pass its lock check before then.
    host.EmptyGlobalReleaseList();
    host.DestroyFileSystems();
    host.ShutdownRenderDevice();
    host.ReleaseDeviceManager();
    host.WriteRegistrySettings();
    host.RestoreStickyKeys();
    host.StopJobWorkers();
    host.OnlineShutdown();
    host.ReleaseInstanceLock();
    host.SetShutDownFlag();
    return kExitNormal;
}

int WinMain(std::string commandLine, IStartupHost& host) {
    // Parsed from a copy because the string is moved into GameMain below. The relaunch depends on
    // this option alone, so it also follows a failed start.
    const CommandLineOptions options = [&] {
        std::string lower = commandLine;
        LowerCaseInPlace(lower);
        return ParseCommandLine(lower);
    }();
    const int result = GameMain(std::move(commandLine), host);
    if (options.relaunch) host.RelaunchMediaCenter();
    return result;
}
