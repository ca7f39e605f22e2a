#include <windows.h>

#include <algorithm>
#include <bit>
#include <thread>

#include "util/cores.h"

namespace converter::util {

size_t usable_cores() {
  size_t cores = std::thread::hardware_concurrency();  // 0: not known
  // The process's mask covers one processor group: a process whose threads
  // span several groups gets no mask (both 0) and keeps the count alone.
  DWORD_PTR process = 0, system = 0;
  if (::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) && process != 0) {
    const auto in_mask = static_cast<size_t>(std::popcount(static_cast<unsigned long long>(process)));
    cores = cores == 0 ? in_mask : std::min(cores, in_mask);
  }
  return std::max<size_t>(cores, 1);
}

}  // namespace converter::util
