// The module library as the host loads it: dlopen and the two exports, looked up when first
// needed (KolvisarExport by its plain name, VersionInfor by its C++ mangled name only).
#pragma once

#include <cstdint>
#include <string>

namespace kv::host {

using ExportFn = void (*)(int32_t reserved1, int32_t targetAcct, int32_t targetRegister,
                          int32_t targetAcctType, const char* targetFolio, const char* clerk,
                          int64_t businessDate, int32_t reserved8);
using VersionFn = void (*)(std::string* version, std::string* date, std::string* name);

inline constexpr const char* kExportSymbol = "KolvisarExport";
inline constexpr const char* kVersionSymbol =
    "_Z12VersionInforPNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEES5_S5_";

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
    VersionFn Version(std::string* error) const;

  private:
    void* Symbol(const char* name, std::string* error) const;

    void* handle_ = nullptr;
    bool fileMissing_ = false;
    std::string path_;
};

// The library the host loads without --library: libkolvisar.so next to the executable, or
// else the one in the build tree the host was built in.
std::string DefaultLibraryPath();

}  // namespace kv::host
