// The tools installed with the module, found from the module's own library file, so that
// advice names the commands of the tree the module runs from.
#pragma once

#include <string>

namespace kv::module {

// The installed create-hotel (<prefix>/share/kolvisar/create-hotel beside the library's
// <prefix>/lib), as a normalised absolute path, when it is there and executable; otherwise
// "schema/create-hotel", the source tree's (a build tree's library, a test program).
std::string CreateHotelCommand();

}  // namespace kv::module
