// The program's version: logged in its start records and, on Windows, carried
// in the .exe's version resource (resources.rc). Changed here and nowhere else.
#pragma once

#define CONVERTER_VERSION_MAJOR 0
#define CONVERTER_VERSION_MINOR 6
#define CONVERTER_VERSION_PATCH 0

#define CONVERTER_STRINGIFY_(x) #x
#define CONVERTER_STRINGIFY(x) CONVERTER_STRINGIFY_(x)
// "0.6.0"
#define CONVERTER_VERSION_TEXT                                                            \
  CONVERTER_STRINGIFY(CONVERTER_VERSION_MAJOR) "." CONVERTER_STRINGIFY(CONVERTER_VERSION_MINOR) "." \
      CONVERTER_STRINGIFY(CONVERTER_VERSION_PATCH)
