#pragma once
// Wall-clock and steady milliseconds and the date-time texts the API speaks: the ones the studio
// and the screens share.
#include "common/time.h"

namespace cloud {

using vansig::iso_time;
using vansig::now_ms;
using vansig::parse_iso_time;
using vansig::steady_ms;

}  // namespace cloud
