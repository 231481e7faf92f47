// Linked into every ThreadSanitizer test program: the options are part of
// the program, so they hold however the test is started (CTest, by hand, a
// debugger), with no environment to hand them on.
extern "C" const char* __tsan_default_options() { return "halt_on_error=1"; }
