#pragma once
#include <string>
#include <vector>

namespace host {

// What the engine starts with: where it finds the application, and what it passes to the
// application's entry point.
struct ProjectPaths {
    std::wstring assetFolder;         // <data>\ui_assets
    std::wstring icuDataFile;         // <data>\icudtl.dat
    std::wstring applicationLibrary;  // <data>\app.so
    std::string entryPoint;           // empty: the library's default entry point
    std::vector<std::string> entryArguments;
    int gpuPreference = 0;            // no preference
    int uiThreadPolicy = 0;           // the engine's default

    // The paths inside the data folder beside the executable in `executableFolder`, so that
    // the working directory does not matter.
    static ProjectPaths BesideExecutable(const std::wstring &executableFolder);
};

}  // namespace host
