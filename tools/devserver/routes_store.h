#pragma once
// Files the stand-in keeps on disk (upload parts, live chunks, documents), below one
// temporary folder per run.
#include <filesystem>
#include <string>

namespace devserver {

std::filesystem::path storeDir();
// A file name made of letters, digits, "-" and "_" only, so ids never leave the folder.
std::string safeName(const std::string &id);

}  // namespace devserver
