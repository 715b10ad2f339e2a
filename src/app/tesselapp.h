#pragma once
// The application object: the whole start-up as one chain of checks and modal windows,
// and the shutdown that frees what the start-up made.

#include <QString>

#include <memory>

class SingleInstance;

class CTesselApp {
public:
    CTesselApp();
    ~CTesselApp();
    CTesselApp(const CTesselApp&) = delete;
    CTesselApp& operator=(const CTesselApp&) = delete;

    // Registers the popup menus of the desk pages; the first step of InitInstance.
    void PreLoadState();
    // Runs the start-up chain; false when a step ended it. Then the program ends.
    bool InitInstance();
    int ExitInstance();

    // The steps; each is true when start-up may go on.
    bool CheckSingleInstance();
    bool SetProgramFolder();
    bool CheckInitScript();
    bool StartUpdater();
    bool LoadServerConfig();
    bool CheckMinVersion();
    bool CheckClock();
    // Runs the login window; true when it ended with a login.
    bool RunLogin();
    bool OpenCacheDatabase(int companyId);
    // Runs the splash: the cache file brought up to date and loaded into g_appCache.
    bool RunSplash();

    // Tests run two instances in one machine without touching the real name.
    void SetInstanceName(const QString& name) { instanceName = name; }
    SingleInstance* Instance() const { return instance.get(); }

private:
    // The steps after the clock guard, joined as they are built.
    bool RunSession();

    QString instanceName;
    std::unique_ptr<SingleInstance> instance;
    // The splash loaded the cache: only then does the end of the run mark the file sound.
    bool cacheLoaded = false;
    // ... and every step of its synchronisation was written.
    bool syncComplete = false;
};

// The application's name, the caption of the single-instance messages.
inline const QString kAppName = QStringLiteral("Pellam教育系统");
// The name of the single-instance object.
inline const QString g_instanceName = QStringLiteral("lumEss");

extern QString g_initScriptPath;
