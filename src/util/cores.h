// How many cores the process may run threads on at once.
#pragma once

#include <cstddef>

namespace converter::util {

// The cores this process may use now, at least 1: the smaller of the count
// the standard library reports (std::thread::hardware_concurrency, which the
// C library's processor count sets) and those in the process's affinity mask
// (a taskset, a container's cpuset, a job object on Windows), where each is
// known. Asked anew at each call: a mask can change while the process runs.
size_t usable_cores();

}  // namespace converter::util
