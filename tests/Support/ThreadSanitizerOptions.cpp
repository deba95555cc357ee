// The ThreadSanitizer test program's sanitizer options, read before main(). Other test programs
// compile this file to nothing.
#ifdef TRELK_TSAN_SUPPRESSIONS
extern "C" const char* __tsan_default_options()
{
    return "halt_on_error=1:second_deadlock_stack=1:suppressions=" TRELK_TSAN_SUPPRESSIONS;
}
#endif
