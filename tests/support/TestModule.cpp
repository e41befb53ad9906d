// A module for the tests of platform::LoadableModule, built beside the test executables.
extern "C" __attribute__((visibility("default"))) int KestrelonTestModuleAnswer() {
    return 42;
}
