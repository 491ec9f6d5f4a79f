#pragma once
// Start-up marks for finding where the time before the first drawn page goes.
// VANSIG_STARTUP_TRACE=1 prints "startup: <ms since the process started> <what>" to stderr.
namespace vansig {

// Seconds since the kernel started this process (so time spent loading libraries counts too).
double seconds_since_process_start();

void trace_startup(const char* what);

}  // namespace vansig
