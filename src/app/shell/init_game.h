// Game initialisation, run once at the start of the main loop: InitGame in its
// fixed order, the global data it creates (CreateGlobalData), the user
// settings handed to the running game and the first game-flow request. The
// services go through GameInitServices, whose default bodies call the
// subsystems; tests derive recording forms from it.
#pragma once
#include <cstdint>

// The built-in start level.
constexpr const char* kDefaultStartLevel = "Obn_1_aa_beginning";
// Text shown when player 1 has no input device.
constexpr int32_t kTextNoInputDevice = 5013;
// Argument file names: on disk, then in the archives.
constexpr const char* kArgumentFileDisk = "zev.arg";
constexpr const char* kArgumentFileArchive = "\\zev\\game\\pc\\zev.arg";

class GameInitServices {
public:
    virtual ~GameInitServices() = default;

    // InitGame.
    virtual void ClearLevelLoadRequest();
    virtual void InstallGameNotifier();
    virtual void CreateDecompressingFileSystem();
    virtual void SetRenderFrameMode(int32_t mode);
    virtual int32_t ReadArgumentFile();
    virtual void RegisterSoundAndLightResourceTypes();
    virtual void RegisterMapSection();
    virtual void CreateGameFlowStates();
    virtual bool HasPlayerOneInputDevice();
    virtual void ReadUserSettings();
    virtual void ApplyUserSettings();
    virtual bool MainMenuFlag();
    virtual void RequestStartState(bool mainMenu);
    virtual void FrameUpdate(float step);
    virtual void RequestGlobalPreloadList();
    virtual void StartNavigationSystem();
    // Message box with text 5013 and caption 5000, then exit(-1). Does not return.
    virtual void ReportNoInputDevice();

    // CreateGlobalData.
    // The streaming bookkeeping: object hooks, shared-resource table, resets.
    virtual void StreamBookkeeping();
    virtual void CreateScriptManager();
    // Sticky variables, intro dependencies, notification lists and holders,
    // and the render overlay's reset.
    virtual void CreateGameDataObjects();
    virtual void StreamInit();
    // The unit dump queue, then the streaming callback (CSPCallback).
    virtual void CreateUnitDumpQueue();
    virtual void InstallStreamingCallback();
    virtual void SoundInit();
    // The engine core's set-up beside the sound start: the stream heaps and the
    // shared script-object holder; then the world scene's set-up (its marker
    // and its terrain callback).
    virtual void CreateStreamHeaps();
    virtual void CreateScriptObjectHolder();
    virtual void SceneSetUp();
    // Keeps the scene's terrain callback and installs the game's own.
    virtual void InstallGameTerrainCallback();
    virtual void CreateSaveBuffers();
    virtual void LoadShaderLibrary();
    virtual void LoadGlobalBanks();
    // The level-bank node and the level script object.
    virtual void BindLevelBank();
    virtual void InitTextFonts();
    virtual void InitGameClock();
    // The tracker's session counters (from the first profile's game time).
    virtual void ResetSession();
    virtual void InitPhysicsWorld();
    virtual void SeedRandom();
    virtual bool InitInput();
    virtual void LoadRemapSettings();
    virtual void RegisterInputNames();
    virtual void RenderFrontEndFrame();
    virtual void AssignGamepadsFromSettings();
    virtual void ResetUserDataStorage();
    virtual void SaveSystemSetup();
    virtual void CreateErrorDisplayManager();
    virtual void CreateUiMenuStateManager();
    virtual void BuildMenuScreenTable();
    virtual void CreateLeaderboardsInterface();
    virtual void CreatePlayerManager();
    // The UI managers and screen singletons, one by one, each reported.
    virtual void InitUiManagers();
    virtual void CreateDialogScreens();
};

// Makes the game ready; false when the argument step fails. Without an input
// device for player 1 it ends the process (exit code -1).
bool InitGame(GameInitServices& services);
bool InitGame();
// Creates the global services and loads the global data; stops after input
// start-up when input cannot start.
void CreateGlobalData(GameInitServices& services);

// Reports "zev.arg" (on disk, else in the archives) as a diagnostic, bounded
// by its length, or "NOT FOUND!". Its contents are not used; returns 0.
int32_t ReadArgumentFile();

// The first game-flow request: with the main-menu flag the front-end mode
// becomes 2 and the static screen (start-screen word 1) or the movie state is
// requested, else the level-load state.
void RequestStartState(bool mainMenu);

// The start level name (empty until the argument file names one).
const char* GetStartLevelName();
// Gives back the shader library loaded at game initialisation (its render
// resources go with it); nothing when none was loaded. Before the render
// device goes.
void ReleaseShaderLibrary();
void SetStartLevelName(const char* name);

// The decompressing layer over the multi file system; destroyed first at exit.
void CreateDecompressingFileSystem();
void DestroyDecompressingFileSystem();

// Takes the text fonts from the general bank's font list for the language: for
// language 5 with more than one font the second and third, else the first.
// Nothing without a general bank.
void CreateFontsFromGeneralBank(int32_t language);

// Hands the per-user settings to the sound layer, the mouse, the input devices
// and the game options table (whose routines must be in place). A subtitle
// language outside -1..12, or 6 or 8, becomes -1.
void ApplyUserSettings();
