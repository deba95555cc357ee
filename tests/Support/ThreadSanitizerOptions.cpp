// The ThreadSanitizer test program's sanitizer options, read before main(). Other test programs
// compile this file to nothing. Qt is not built with ThreadSanitizer: copies it makes itself (its
// posted-event list, grown by a worker's queued call and emptied by the main thread under Qt's own
// futex-based mutex, which the sanitizer cannot see) are left out; the program's own code is checked. Some tests
// start a tool (qpdf) while background threads run; its child process only starts the tool.
#ifdef TRELK_TSAN_SUPPRESSIONS
extern "C" const char* __tsan_default_options()
{
    return "halt_on_error=1:die_after_fork=0:second_deadlock_stack=1:ignore_noninstrumented_modules=1:suppressions=" TRELK_TSAN_SUPPRESSIONS;
}
#endif
