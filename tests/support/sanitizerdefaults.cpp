// Linked into every program of a sanitizer build (KORDAN_ASAN): the runtime
// asks these hooks for its defaults, so ctest needs no environment.

extern "C" {

// fontconfig keeps its configuration for the life of the process; Qt's font
// database loads it in every GUI test. Our own leaks are still reported.
__attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}

// Undefined behaviour is reported with where it happened.
__attribute__((visibility("default"), used)) const char* __ubsan_default_options() {
    return "print_stacktrace=1";
}
}
