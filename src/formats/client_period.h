// The grouping key of both CSS eGecko formats: each format's EntryHeader is a ClientPeriod.
#pragma once

#include <compare>
#include <string>

namespace converter::formats {

// A client number and an accounting period, compared byte for byte in that order.
struct ClientPeriod {
  std::string mandantennummer;
  std::string abrechnungszeitraum;

  auto operator<=>(const ClientPeriod&) const = default;

  // "Mandantennummer: {}; Abrechnungszeitraum: {}"
  std::string display() const {
    return "Mandantennummer: " + mandantennummer + "; Abrechnungszeitraum: " + abrechnungszeitraum;
  }
};

}  // namespace converter::formats
