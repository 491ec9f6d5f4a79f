#pragma once
// Start-up marks for finding where the time before the first drawn page goes.
// VANSIG_STARTUP_TRACE=1 prints "startup: <ms since the process started> <what>" to stderr.
namespace vansig {

bool startup_tracing();
void trace_startup(const char* what);

}  // namespace vansig
