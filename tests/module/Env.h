// Environment and file helpers for the module's tests: the settings come from the environment
// and a settings file, so each test states both and puts back what it changed.
#pragma once

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>

namespace kvtest {

// Sets or unsets variables for its lifetime; the destructor restores the previous values.
class ScopedEnv {
  public:
    ScopedEnv() = default;
    ~ScopedEnv() {
        for (const auto& [name, value] : saved_) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

    ScopedEnv& Set(const std::string& name, const std::string& value) {
        Save(name);
        setenv(name.c_str(), value.c_str(), 1);
        return *this;
    }
    ScopedEnv& Unset(const std::string& name) {
        Save(name);
        unsetenv(name.c_str());
        return *this;
    }
    // Every variable the settings read, unset, and the default settings file placed in an
    // empty folder, so that the user's own settings never take part.
    ScopedEnv& CleanSettings(const std::string& configHome) {
        for (const char* name : {"KOLVISAR_SETTINGS", "KOLVISAR_DSN", "KOLVISAR_UID",
                                 "KOLVISAR_PWD", "KOLVISAR_CONNECT", "KOLVISAR_TRACE"})
            Unset(name);
        return Set("XDG_CONFIG_HOME", configHome);
    }

  private:
    void Save(const std::string& name) {
        if (saved_.count(name)) return;
        const char* v = std::getenv(name.c_str());
        saved_[name] = v ? std::optional<std::string>(v) : std::nullopt;
    }
    std::map<std::string, std::optional<std::string>> saved_;
};

// A temporary folder, removed with everything in it.
class TempDir {
  public:
    TempDir() {
        std::string tmpl =
            (std::filesystem::temp_directory_path() / "kolvisar-mod-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
        path_ = tmpl;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& leaf) const { return path_ + "/" + leaf; }

  private:
    std::string path_;
};

// Writes the file (making its folders) and gives it exactly `mode`.
inline void WriteFile(const std::string& path, const std::string& text, mode_t mode = 0600) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out) throw std::runtime_error("cannot write " + path);
    }
    if (chmod(path.c_str(), mode) != 0) throw std::runtime_error("cannot chmod " + path);
}

}  // namespace kvtest
