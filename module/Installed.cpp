#include "module/Installed.h"

#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace kv::module {

std::string CreateHotelCommand() {
    Dl_info self{};
    // The file this code was loaded from: libkolvisar.so.1, or a program that links the module.
    if (dladdr(reinterpret_cast<void*>(&CreateHotelCommand), &self) != 0 && self.dli_fname &&
        *self.dli_fname) {
        // Its real folder: on a merged /usr the loader may name /lib/... for /usr/lib/....
        std::error_code error;
        const std::filesystem::path library = std::filesystem::canonical(self.dli_fname, error);
        const std::filesystem::path tool =
            (library.parent_path() / KOLVISAR_LIBRARY_TO_CREATE_HOTEL).lexically_normal();
        if (!error && std::filesystem::is_regular_file(tool, error) &&
            access(tool.c_str(), X_OK) == 0)
            return tool.string();
    }
    return "schema/create-hotel";
}

}  // namespace kv::module
