// The ThreadSanitizer test program's sanitizer options, read before main(). Other test programs
// compile this file to nothing. Each option, and why:
// - halt_on_error=1: the first race fails the test that made it, instead of a report in a log that
//   a passing test leaves behind.
// - die_after_fork=0: some tests start a tool (qpdf) while background threads run; the child only
//   starts the tool.
// - second_deadlock_stack=1: a lock-order report shows where both locks were taken.
// - suppressions: races inside Qt's own handoffs only, each with its reason in the file (and main()
//   leaves Qt's pool threads out).
// Calls into Qt and the engine's libraries, which are not built with the sanitizer, stay checked:
// their copies and frees race with the program's own reads and writes like any other access.
#ifdef TRELK_TSAN_SUPPRESSIONS
extern "C" const char* __tsan_default_options()
{
    return "halt_on_error=1:die_after_fork=0:second_deadlock_stack=1:suppressions=" TRELK_TSAN_SUPPRESSIONS;
}
#endif
