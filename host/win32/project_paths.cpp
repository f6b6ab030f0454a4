/*
 * Builds the engine's start-up paths from the executable's folder: a data folder beside it, then
 * the asset folder, ICU data file and application library inside it, joined with backslashes.
 */
#include "project_paths.h"

#include "host/common/startup.h"
#include "utils.h"

namespace host {

ProjectPaths ProjectPaths::BesideExecutable(const std::wstring &executableFolder) {
    const std::wstring dataFolder = executableFolder + L"\\" + Widen(kDataFolder);
    ProjectPaths paths;
    paths.assetFolder = dataFolder + L"\\" + Widen(kAssetFolder);
    paths.icuDataFile = dataFolder + L"\\" + Widen(kIcuDataFile);
    paths.applicationLibrary = dataFolder + L"\\" + Widen(kAppLibrary);
    return paths;
}

}  // namespace host
