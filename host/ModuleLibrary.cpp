/*
 * Loads the module from a file with dlopen and hands out its functions as typed pointers. Load has
 * to succeed before Export, History or Version, which share Symbol and look the name up on each
 * call. The handle is closed with the object, so pointers taken from it must not be used after
 * that.
 */
#include "host/ModuleLibrary.h"

#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>

namespace kv::host {

ModuleLibrary::~ModuleLibrary() {
    if (handle_) dlclose(handle_);
}

bool ModuleLibrary::Load(const std::string& path, std::string* error) {
    path_ = path;
    fileMissing_ = false;
    // dlopen searches the library path for a bare name; the host means a file.
    std::string file = path.find('/') == std::string::npos ? "./" + path : path;
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) {
        *error = "cannot load " + path + ": no such file";
        fileMissing_ = true;
        return false;
    }
    // Clears any older error, so that the text read after a failure belongs to this dlopen.
    dlerror();
    // RTLD_NOW resolves function references here, so an unresolved one fails the load instead of a
    // later call.
    handle_ = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        const char* reason = dlerror();
        *error = "cannot load " + path + ": " + (reason ? reason : "unknown error");
        return false;
    }
    return true;
}

void* ModuleLibrary::Symbol(const char* name, std::string* error) const {
    if (!handle_) {
        *error = "no library loaded";
        return nullptr;
    }
    dlerror();
    void* symbol = dlsym(handle_, name);
    if (!symbol) {
        *error = path_ + " has no symbol " +
                 (std::string(name) == kVersionSymbol ? "VersionInfor (" + std::string(name) + ")"
                                                      : std::string(name));
    }
    return symbol;
}

ExportFn ModuleLibrary::Export(std::string* error) const {
    return reinterpret_cast<ExportFn>(Symbol(kExportSymbol, error));
}

ExportFn ModuleLibrary::History(std::string* error) const {
    return reinterpret_cast<ExportFn>(Symbol(kHistorySymbol, error));
}

VersionFn ModuleLibrary::Version(std::string* error) const {
    return reinterpret_cast<VersionFn>(Symbol(kVersionSymbol, error));
}

// The error_code overloads keep filesystem failures from throwing. The last path is returned
// without a check, and Load reports it if it is missing.
std::string DefaultLibraryPath() {
    std::error_code ec;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        std::filesystem::path beside = self.parent_path() / "libkolvisar.so";
        if (std::filesystem::exists(beside, ec)) return beside.string();
        std::filesystem::path installed = self.parent_path() / KOLVISAR_INSTALLED_LIBRARY;
        if (std::filesystem::exists(installed, ec)) return installed.lexically_normal().string();
    }
    return KOLVISAR_DEFAULT_LIBRARY;
}

}  // namespace kv::host
