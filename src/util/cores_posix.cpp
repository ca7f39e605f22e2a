#include <sched.h>

#include <algorithm>
#include <thread>

#include "util/cores.h"

namespace converter::util {

size_t usable_cores() {
  size_t cores = std::thread::hardware_concurrency();  // 0: not known
  cpu_set_t mask;
  CPU_ZERO(&mask);
  // A mask of more than CPU_SETSIZE cores fails here (EINVAL): the count alone then.
  if (::sched_getaffinity(0, sizeof mask, &mask) == 0) {
    const auto in_mask = static_cast<size_t>(CPU_COUNT(&mask));
    if (in_mask > 0) cores = cores == 0 ? in_mask : std::min(cores, in_mask);
  }
  return std::max<size_t>(cores, 1);
}

}  // namespace converter::util
