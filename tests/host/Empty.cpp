// A shared library without the module's exports, for the host's missing-symbol test.
extern "C" __attribute__((visibility("default"))) int kolvisar_fixture_nothing() {
    return 0;
}
