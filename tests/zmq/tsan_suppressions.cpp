// Under ThreadSanitizer: libzmq is not instrumented, so the hand-over of
// message buffers between its I/O thread and the caller's thread (through
// its own lock-free queues) is invisible and reported as races on the
// buffers it allocates, fills and frees. Nothing is suppressed in our code.
extern "C" const char* __tsan_default_suppressions();
extern "C" const char* __tsan_default_suppressions()
{
    return "called_from_lib:libzmq.so.5\n";
}
