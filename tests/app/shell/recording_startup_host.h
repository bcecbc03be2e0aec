// A start-up host that records every call by name and answers from settings
// the test chooses.
#pragma once
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/shell/startup.h"

// The default answers describe a start in which nothing fails, so a test changes just the answer
// whose effect it wants to see.
class RecordingStartupHost : public IStartupHost {
public:
    // Answers.
    bool onlineInit = true, onlineRunning = true, onlineHasApps = true;
    std::string onlineLanguage = "english";
    uint16_t languageId = 0x09, uiLanguageId = 0x09;
    bool registryRead = true;
    // The one data file that exists by default. Paths are compared as exact strings, so case and
    // the backslashes must match what the code under test asks for.
    std::set<std::string> existingFiles = {"PCENGLISH\\local\\locals.bin"};
    InstanceLockResult lock = InstanceLockResult::Acquired;
    bool runningWindow = false;
    bool networkManager = true;
    bool validLobby = true;
    bool explorerAccess = true, capabilities = true, remoteSession = false;
    bool sse = true, mmx = true, osVersion = true, debugRuntime = false;
    std::vector<bool> chooseResults;  // one per call; true once they run out
    int windowFailures = 0;           // CreateMainWindow fails this many times

    // Records.
    std::vector<std::string> calls;
    std::vector<std::pair<std::string, std::string>> boxes;  // caption id, text id
    // One entry per ChooseDeviceSettings call. Its length also serves as the index into the
    // prepared results.
    std::vector<bool> chooseShowDialog;
    std::vector<std::string> diagnostics;
    std::vector<std::string> selectedFolders;
    // Stays at -99 until SetLanguage is called, so a test can tell no call from a call with index
    // 0.
    int32_t language = -99;
    // Zero until a lobby is joined; a join with id 0 shows up in the call list alone.
    uint64_t joinedLobby = 0;
    bool mainMenu = false;

    // Finds the first occurrence. An absent name gives the size of the list, which compares as
    // later than any real call, so check Called as well when testing an order.
    size_t IndexOf(const std::string& call) const {
        return static_cast<size_t>(std::find(calls.begin(), calls.end(), call) - calls.begin());
    }
    bool Called(const std::string& call) const { return IndexOf(call) < calls.size(); }

    // Rec returns nothing, so the comma operator is used to log the call and then return the
    // prepared answer in one statement. The other logged queries follow the same pattern.
    bool OnlineInit() override { return Rec("OnlineInit"), onlineInit; }
    bool OnlineIsRunning() override { return Rec("OnlineIsRunning"), onlineRunning; }
    // Kept out of the call list so that extra diagnostics do not disturb a comparison of the
    // start-up order.
    void Diagnostic(const char* text) override { diagnostics.push_back(text); }
    void RecordMainThread() override { Rec("RecordMainThread"); }
    void InitVersionStrings() override { Rec("InitVersionStrings"); }
    bool ReadRegistrySettings() override { return Rec("ReadRegistrySettings"), registryRead; }
    void ReadUserSettings() override { Rec("ReadUserSettings"); }
    void InitTimer() override { Rec("InitTimer"); }
    void CreateFileSystems() override { Rec("CreateFileSystems"); }
    void DestroyFileSystems() override { Rec("DestroyFileSystems"); }
    // Logged by name and by folder, since the selection can happen more than once with different
    // folders.
    void SelectDataFolder(const char* folder) override {
        Rec("SelectDataFolder");
        selectedFolders.push_back(folder);
    }
    // Not logged, so the number of paths that were tried cannot be seen from the records.
    bool DataFileExists(const char* path) override { return existingFiles.count(path) != 0; }
    void InstallCrashFilter() override { Rec("InstallCrashFilter"); }
    bool OnlineHasApps() override { return onlineHasApps; }
    std::string OnlineGameLanguage() override { return onlineLanguage; }
    uint16_t UserDefaultLanguageId() override { return languageId; }
    uint16_t UserDefaultUILanguage() override { return uiLanguageId; }
    void SetLanguage(int32_t index) override {
        Rec("SetLanguage");
        language = index;
    }
    void LoadLocalizationTable() override { Rec("LoadLocalizationTable"); }
    // Gives the id back as digits, so id 12 becomes "12". Message boxes can then be checked by
    // text id without a localisation table.
    std::string LocalText(int32_t id) override { return std::to_string(id); }
    // Returns at once without showing anything. The flag is ignored, so tests can check the
    // caption and the text but not the kind of box.
    void ShowMessageBox(const std::string& caption, const std::string& text, bool) override {
        Rec("ShowMessageBox");
        boxes.emplace_back(caption, text);
    }
    void LocalizeSetupDialog() override { Rec("LocalizeSetupDialog"); }
    InstanceLockResult AcquireInstanceLock() override { return Rec("AcquireInstanceLock"), lock; }
    bool BringRunningWindowToFront() override { return Rec("BringRunningWindowToFront"), runningWindow; }
    void ReleaseInstanceLock() override { Rec("ReleaseInstanceLock"); }
    bool CreateNetworkManager() override { return Rec("CreateNetworkManager"), networkManager; }
    void NetworkManagerInit() override { Rec("NetworkManagerInit"); }
    // Leaves its mark in the field alone; looking for it in the call list finds nothing.
    void SetMainMenuFlag(bool on) override { mainMenu = on; }
    // The id is ignored: one answer holds for every lobby, and the id that was really used appears
    // in joinedLobby.
    bool IsValidLobbyId(uint64_t) override { return validLobby; }
    void JoinLobbyAtStart(uint64_t id) override {
        Rec("JoinLobbyAtStart");
        joinedLobby = id;
    }
    bool CheckGameExplorerAccess() override { return Rec("CheckGameExplorerAccess"), explorerAccess; }
    bool ProbeSystemCapabilities() override { return Rec("ProbeSystemCapabilities"), capabilities; }
    bool IsRemoteSession() override { return remoteSession; }
    bool HasSse() override { return sse; }
    bool HasMmx() override { return mmx; }
    bool OsVersionSupported() override { return osVersion; }
    bool DebugRuntimeSelected() override { return debugRuntime; }
    // The call is recorded before the answer is looked up, so the index of the current call is the
    // new size minus one. With results {false}, the first call returns false and the second, past
    // the end, returns true, which lets a retry loop finish.
    bool ChooseDeviceSettings(bool showDialog) override {
        Rec("ChooseDeviceSettings");
        chooseShowDialog.push_back(showDialog);
        const size_t i = chooseShowDialog.size() - 1;
        return i < chooseResults.size() ? chooseResults[i] : true;
    }
    void ReleaseDeviceManager() override { Rec("ReleaseDeviceManager"); }
    void InitJobSystem() override { Rec("InitJobSystem"); }
    void SetMainThreadAffinity() override { Rec("SetMainThreadAffinity"); }
    void SaveStickyKeys() override { Rec("SaveStickyKeys"); }
    // Counts the remaining failures down. With 2, the first two calls fail and the third succeeds,
    // and all three are logged, so the number of attempts can be read from the list.
    bool CreateMainWindow() override {
        Rec("CreateMainWindow");
        if (windowFailures > 0) {
            --windowFailures;
            return false;
        }
        return true;
    }
    // Has no setting and succeeds whenever it is called, so a failing render device cannot be
    // played through with this host.
    bool InitRenderDevice() override { return Rec("InitRenderDevice"), true; }
    void DestroyMainWindow() override { Rec("DestroyMainWindow"); }
    void EmptyGlobalReleaseList() override { Rec("EmptyGlobalReleaseList"); }
    void SetNormalPriority() override { Rec("SetNormalPriority"); }
    // Comes back at once with 0, so the steps after the game loop follow directly in the list.
    int32_t MainLoop() override { return Rec("MainLoop"), 0; }
    void ShutdownRenderDevice() override { Rec("ShutdownRenderDevice"); }
    void WriteRegistrySettings() override { Rec("WriteRegistrySettings"); }
    void RestoreStickyKeys() override { Rec("RestoreStickyKeys"); }
    void StopJobWorkers() override { Rec("StopJobWorkers"); }
    void OnlineShutdown() override { Rec("OnlineShutdown"); }
    void SetShutDownFlag() override { Rec("SetShutDownFlag"); }
    void RelaunchMediaCenter() override { Rec("RelaunchMediaCenter"); }

private:
    // Each caller passes its own method name as a literal. Tests look these strings up, so a
    // renamed method needs its literal changed by hand.
    void Rec(const char* name) { calls.push_back(name); }
};
