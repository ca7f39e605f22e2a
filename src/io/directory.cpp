#include "io/directory.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace converter::io {
namespace {

// The values of the Windows SDK (winnt.h), spelt out so that this builds everywhere.
constexpr uint32_t kAttributeDirectory = 0x10;
constexpr uint32_t kAttributeDevice = 0x40;
constexpr uint32_t kAttributeReparsePoint = 0x400;
constexpr uint32_t kTagNameSurrogateBit = 0x20000000;

#ifdef _WIN32
static_assert(kAttributeDirectory == FILE_ATTRIBUTE_DIRECTORY);
static_assert(kAttributeDevice == FILE_ATTRIBUTE_DEVICE);
static_assert(kAttributeReparsePoint == FILE_ATTRIBUTE_REPARSE_POINT);
static_assert(IsReparseTagNameSurrogate(kTagNameSurrogateBit) && !IsReparseTagNameSurrogate(~kTagNameSurrogateBit));
#endif

}  // namespace

EntryType windows_entry_type(uint32_t attributes, uint32_t reparse_tag) {
  if (attributes & kAttributeReparsePoint) {
    if (reparse_tag == 0 || (reparse_tag & kTagNameSurrogateBit)) return EntryType::Other;
  }
  if (attributes & kAttributeDirectory) return EntryType::Directory;
  if (attributes & kAttributeDevice) return EntryType::Other;
  return EntryType::File;
}

}  // namespace converter::io
