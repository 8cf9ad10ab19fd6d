#include "module/OdbcFiles.h"

#include <odbcinst.h>
#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

// libodbcinst's own finding of its files, as `odbcinst -j` calls it. unixODBC declares these
// only for its own sources (odbcinstext.h under UNIXODBC_SOURCE, with headers it does not
// install); they are exported by every libodbcinst.so.2.
extern "C" {
int _odbcinst_UserINI(char* fileName, int create);
int _odbcinst_SystemINI(char* fileName, int create);
char* odbcinst_system_file_path(char* buffer);
char* odbcinst_system_file_name(char* buffer);
}

namespace kv::module {

namespace {

// The library writes up to its FILENAME_MAX into these, and appends a file name to a folder.
constexpr std::size_t kPathBuffer = 2 * FILENAME_MAX + 64;

// The names a profile call lists, '\0'-separated in `buffer`, ended by an empty one.
std::vector<std::string> Names(const std::vector<char>& buffer, int length) {
    std::vector<std::string> names;
    for (int at = 0; at < length && buffer[at] != '\0';) {
        names.emplace_back(&buffer[at]);
        at += static_cast<int>(names.back().size()) + 1;
    }
    return names;
}

bool HasName(const std::vector<std::string>& names, const std::string& wanted) {
    for (const std::string& name : names)
        if (strcasecmp(name.c_str(), wanted.c_str()) == 0) return true;
    return false;
}

// The sections of `file` (odbcinst.ini's when file is "ODBCINST.INI").
std::vector<std::string> Sections(const char* file) {
    std::vector<char> buffer(64 * 1024, '\0');
    const int got = SQLGetPrivateProfileString(nullptr, nullptr, nullptr, buffer.data(),
                                               static_cast<int>(buffer.size()) - 1, file);
    return got > 0 ? Names(buffer, got) : std::vector<std::string>{};
}

}  // namespace

OdbcFiles FindOdbcFiles() {
    OdbcFiles files;
    std::vector<char> path(kPathBuffer, '\0');
    if (_odbcinst_UserINI(path.data(), 0)) files.userDataSources = path.data();
    const char* odbcIni = std::getenv("ODBCINI");
    files.userFromOdbcIni = odbcIni && *odbcIni;
    path.assign(kPathBuffer, '\0');
    if (_odbcinst_SystemINI(path.data(), 0)) files.systemDataSources = path.data();
    std::vector<char> folder(kPathBuffer, '\0'), name(kPathBuffer, '\0');
    const char* folderText = odbcinst_system_file_path(folder.data());
    const char* nameText = odbcinst_system_file_name(name.data());
    if (folderText && nameText) files.drivers = std::string(folderText) + "/" + nameText;
    return files;
}

std::string DataSourceFile(const OdbcFiles& files, const std::string& dataSource) {
    for (const std::string* file : {&files.userDataSources, &files.systemDataSources}) {
        // A full path is read as it is; a missing file would be made empty.
        if (file->empty() || file->front() != '/' || access(file->c_str(), R_OK) != 0) continue;
        if (HasName(Sections(file->c_str()), dataSource)) return *file;
    }
    return "";
}

bool DriverInstalled(const std::string& driver) {
    return HasName(Sections("ODBCINST.INI"), driver);
}

}  // namespace kv::module
