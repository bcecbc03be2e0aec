// The process start-up in its fixed order (GameMain) and its exit codes. The
// services it calls go through IStartupHost, so the order and the failure
// paths can be driven with a recording host.
#pragma once
#include <cstdint>
#include <string>

#include "app/shell/command_line.h"

// Exit codes. A reported start-up failure never ends with 0.
constexpr int kExitNormal = 0;
constexpr int kExitSecondInstance = 1;
constexpr int kExitStartupFailure = 2;
constexpr int kExitAccessDenied = -1;

// Text ids of the start-up's message boxes.
constexpr int32_t kTextCaption = 5000;
constexpr int32_t kTextAccessDenied = 5005;
constexpr int32_t kTextAlreadyRunning = 5006;
constexpr int32_t kTextRemoteSession = 5007;
constexpr int32_t kTextNoDevice = 5008;
constexpr int32_t kTextNoSse = 5009;
constexpr int32_t kTextNoMmx = 5010;
constexpr int32_t kTextOldSystem = 5011;
constexpr int32_t kTextDeviceFailed = 5012;
constexpr int32_t kTextDebugRuntime = 5014;
constexpr int32_t kTextOnlineCaption = 5136;
constexpr int32_t kTextOnlineNotRunning = 5137;

enum class InstanceLockResult { Acquired, HeldByOther, Failed };

class IStartupHost {
public:
    virtual ~IStartupHost() = default;

    virtual bool OnlineInit() = 0;
    virtual bool OnlineIsRunning() = 0;
    virtual void Diagnostic(const char* text) = 0;
    virtual void RecordMainThread() = 0;
    virtual void InitVersionStrings() = 0;
    virtual bool ReadRegistrySettings() = 0;
    virtual void ReadUserSettings() = 0;
    virtual void InitTimer() = 0;
    // Creates the multi and disk file systems and mounts the archives.
    virtual void CreateFileSystems() = 0;
    virtual void DestroyFileSystems() = 0;
    // Makes `folder` the data folder of every layer that reads language data.
    virtual void SelectDataFolder(const char* folder) = 0;
    virtual bool DataFileExists(const char* path) = 0;
    virtual void InstallCrashFilter() = 0;
    virtual bool OnlineHasApps() = 0;
    virtual std::string OnlineGameLanguage() = 0;
    virtual uint16_t UserDefaultLanguageId() = 0;
    virtual uint16_t UserDefaultUILanguage() = 0;
    virtual void SetLanguage(int32_t index) = 0;
    virtual void LoadLocalizationTable() = 0;
    virtual std::string LocalText(int32_t id) = 0;
    virtual void ShowMessageBox(const std::string& caption, const std::string& text, bool errorIcon) = 0;
    virtual void LocalizeSetupDialog() = 0;
    virtual InstanceLockResult AcquireInstanceLock() = 0;
    // Asks the running instance to bring its window to the front; false when
    // no such window can be found.
    virtual bool BringRunningWindowToFront() = 0;
    virtual void ReleaseInstanceLock() = 0;
    // Creates the network manager; false when it does not exist afterwards.
    virtual bool CreateNetworkManager() = 0;
    virtual void NetworkManagerInit() = 0;
    virtual void SetMainMenuFlag(bool on) = 0;
    virtual bool IsValidLobbyId(uint64_t id) = 0;
    virtual void JoinLobbyAtStart(uint64_t id) = 0;
    virtual bool CheckGameExplorerAccess() = 0;
    // Acquires the device manager; records the instruction-set probes.
    virtual bool ProbeSystemCapabilities() = 0;
    virtual bool IsRemoteSession() = 0;
    virtual bool HasSse() = 0;
    virtual bool HasMmx() = 0;
    virtual bool OsVersionSupported() = 0;
    virtual bool DebugRuntimeSelected() = 0;
    virtual bool ChooseDeviceSettings(bool showDialog) = 0;
    virtual void ReleaseDeviceManager() = 0;
    virtual void InitJobSystem() = 0;
    virtual void SetMainThreadAffinity() = 0;
    virtual void SaveStickyKeys() = 0;
    virtual bool CreateMainWindow() = 0;
    virtual bool InitRenderDevice() = 0;
    virtual void DestroyMainWindow() = 0;
    virtual void EmptyGlobalReleaseList() = 0;
    virtual void SetNormalPriority() = 0;
    virtual int32_t MainLoop() = 0;
    // Deletes the device callback and shuts the render layer's device side down.
    virtual void ShutdownRenderDevice() = 0;
    virtual void WriteRegistrySettings() = 0;
    virtual void RestoreStickyKeys() = 0;
    virtual void StopJobWorkers() = 0;
    virtual void OnlineShutdown() = 0;
    virtual void SetShutDownFlag() = 0;
    virtual void RelaunchMediaCenter() = 0;
};

// Runs the start-up, the main loop and the teardown; returns the exit code.
int GameMain(std::string commandLine, IStartupHost& host);
// GameMain, then the relaunch the command line asked for.
int WinMain(std::string commandLine, IStartupHost& host);

// The language index of the online platform's language name (any case):
// "english" 0, "french" 1, "german" 2, "italian" 3, "spanish" 4, else 0.
int32_t LanguageFromOnlineName(const std::string& name);
// The language index of a system language id (primary language: low 10 bits).
int32_t LanguageFromLanguageId(uint16_t languageId);
// The language the start-up picks: the online platform's when it has one,
// else the user's system language (the UI language when that is 0x0800).
int32_t ChooseStartupLanguage(IStartupHost& host);
