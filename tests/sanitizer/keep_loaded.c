/* Preloaded into the sanitizer run (tests/extra.sh): dlclose keeps every library mapped until
   the process ends, so that LeakSanitizer can still name the frames of memory allocated by a
   library that was unloaded (an ODBC driver after its last connection, the module after a
   host unloaded it). Without it those frames show as "<unknown module>". */
#include <dlfcn.h>

int dlclose(void* handle) {
    (void)handle;
    return 0;
}
