// The start-up services of the real game: the online layer, the settings
// stores, the file systems and archives, the text table, the single-instance
// lock, the device manager, the job workers and the main window.
#pragma once
#include <memory>
#include <string>

#include "app/shell/startup.h"
#include "platform/os/instance_lock.h"

namespace qel {
class MSFileSystem;
class MultiFileSystem;
class ContentPackTable;
class DeviceCallback;
}  // namespace qel

class StartupHost : public IStartupHost {
public:
    // `dataRoot`: the folder holding the archives ("" for the working directory).
    explicit StartupHost(std::string dataRoot);
    ~StartupHost() override;

    bool OnlineInit() override;
    bool OnlineIsRunning() override;
    void Diagnostic(const char* text) override;
    void RecordMainThread() override;
    void InitVersionStrings() override;
    bool ReadRegistrySettings() override;
    void ReadUserSettings() override;
    void InitTimer() override;
    void CreateFileSystems() override;
    void DestroyFileSystems() override;
    void SelectDataFolder(const char* folder) override;
    bool DataFileExists(const char* path) override;
    void InstallCrashFilter() override;
    bool OnlineHasApps() override;
    std::string OnlineGameLanguage() override;
    uint16_t UserDefaultLanguageId() override;
    uint16_t UserDefaultUILanguage() override;
    void SetLanguage(int32_t index) override;
    void LoadLocalizationTable() override;
    std::string LocalText(int32_t id) override;
    void ShowMessageBox(const std::string& caption, const std::string& text, bool errorIcon) override;
    void LocalizeSetupDialog() override;
    InstanceLockResult AcquireInstanceLock() override;
    bool BringRunningWindowToFront() override;
    void ReleaseInstanceLock() override;
    bool CreateNetworkManager() override;
    void NetworkManagerInit() override;
    void SetMainMenuFlag(bool on) override;
    bool IsValidLobbyId(uint64_t id) override;
    void JoinLobbyAtStart(uint64_t id) override;
    bool CheckGameExplorerAccess() override;
    bool ProbeSystemCapabilities() override;
    bool IsRemoteSession() override;
    bool HasSse() override;
    bool HasMmx() override;
    bool OsVersionSupported() override;
    bool DebugRuntimeSelected() override;
    bool ChooseDeviceSettings(bool showDialog) override;
    void ReleaseDeviceManager() override;
    void InitJobSystem() override;
    void SetMainThreadAffinity() override;
    void SaveStickyKeys() override;
    bool CreateMainWindow() override;
    bool InitRenderDevice() override;
    void DestroyMainWindow() override;
    void EmptyGlobalReleaseList() override;
    void SetNormalPriority() override;
    int32_t MainLoop() override;
    void ShutdownRenderDevice() override;
    void WriteRegistrySettings() override;
    void RestoreStickyKeys() override;
    void StopJobWorkers() override;
    void OnlineShutdown() override;
    void SetShutDownFlag() override;
    void RelaunchMediaCenter() override;

    // Installs the fatal path's hooks (window hiding, failure dialog, release steps).
    static void InstallFatalErrorHooks();

private:
    std::string m_dataRoot;
    std::unique_ptr<qel::MSFileSystem> m_disk;
    std::unique_ptr<qel::MultiFileSystem> m_multi;
    std::unique_ptr<qel::ContentPackTable> m_packs;
    std::unique_ptr<qel::DeviceCallback> m_deviceCallback;
    qel::InstanceLock m_lock;
    bool m_ownsDeviceManager = false;
    bool m_deviceFailed = false;
    bool m_jobsStarted = false;
};

// The language id of the user's locale (LC_ALL, LC_MESSAGES, LANG): the
// primary languages German 0x07, Spanish 0x0A, French 0x0C, Italian 0x10,
// English 0x09 otherwise.
uint16_t LocaleLanguageId();
