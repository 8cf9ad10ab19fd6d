// The module library as the host loads it: dlopen and the two exports, looked up when first
// needed (KolvisarExport and KolvisarHistory by their plain names, VersionInfor by its C++ mangled
// name only).
#pragma once

#include <cstdint>
#include <string>

#include "kolvisar/kolvisar.h"

namespace kv::host {

using ExportFn = KOLVISAR_EXPORT_FN;
using VersionFn = KOLVISAR_VERSION_FN;

inline constexpr const char* kExportSymbol = KOLVISAR_EXPORT_SYMBOL;
inline constexpr const char* kVersionSymbol = KOLVISAR_VERSION_SYMBOL;
// The combine history: the same arguments as KolvisarExport.
inline constexpr const char* kHistorySymbol = KOLVISAR_HISTORY_SYMBOL;

class ModuleLibrary {
  public:
    ModuleLibrary() = default;
    ~ModuleLibrary();  // unloads the library
    ModuleLibrary(const ModuleLibrary&) = delete;
    ModuleLibrary& operator=(const ModuleLibrary&) = delete;

    // false with *error set to one line ("cannot load PATH: REASON") when it fails.
    bool Load(const std::string& path, std::string* error);
    // After a failed Load: true when there was no file at the path at all.
    bool FileMissing() const { return fileMissing_; }
    // nullptr with *error set ("PATH has no symbol NAME") when the library lacks it.
    ExportFn Export(std::string* error) const;
    ExportFn History(std::string* error) const;
    VersionFn Version(std::string* error) const;

  private:
    void* Symbol(const char* name, std::string* error) const;

    void* handle_ = nullptr;
    bool fileMissing_ = false;
    std::string path_;
};

// The library the host loads without --library: libkolvisar.so next to the executable, the
// installed libkolvisar.so.1 (lib/ beside the executable's bin/), or else the one in the build
// tree the host was built in.
std::string DefaultLibraryPath();

}  // namespace kv::host
