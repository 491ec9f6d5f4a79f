/* GCC's -fsanitize-coverage=trace-pc calls this at every edge; record it in AFL++'s shared map
   so afl-fuzz gets coverage feedback from a g++ build (the C++ core needs g++ for std::expected). */
#include <stdint.h>

extern uint8_t* __afl_area_ptr;
static __thread uintptr_t prev_location;

void __sanitizer_cov_trace_pc(void) {
  uintptr_t location = (uintptr_t)__builtin_return_address(0);
  location = ((location >> 4) ^ (location << 8)) & 0xFFFF;
  __afl_area_ptr[location ^ prev_location]++;
  prev_location = location >> 1;
}
