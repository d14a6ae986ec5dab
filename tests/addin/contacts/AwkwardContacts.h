#pragma once
// Contacts whose values trip a careless vCard writer: separators, line breaks, escapes,
// non-ASCII, "=" and many numbers. Both the client's reader and a standard parser must read
// every one back from the export.
#include <string>
#include <utility>
#include <vector>

namespace addintest {

struct AwkwardPerson {
  std::string name, email;
  std::vector<std::pair<std::string, std::string>> phones;  // field, number
};

inline std::vector<AwkwardPerson> AwkwardPeople() {
  return {
      {"Weber, Jonas", "jonas.weber@example.de", {{"BusinessTelephoneNumber", "+49 30 1234567"}}},
      {"Line one\r\nline two", "two.lines@example.com", {}},
      {"Semi;colon \\ back\\slash \\n", "odd;addr@example.com", {{"HomeTelephoneNumber", "+44 20 7946 0000"}}},
      {"\u00c5sa \u00d6berg = Stra\u00dfe \u4e2d\u6587", "\u00e5sa@exempel.se", {{"MobileTelephoneNumber", "+46 70, ext. 5"}}},
      {"Tab\there, comma=3D", "tab,comma@example.com", {}},
      {"Many Phones", "",
       {{"BusinessTelephoneNumber", "+1 555 0100"}, {"HomeTelephoneNumber", "+1 555 0101"},
        {"MobileTelephoneNumber", "+1 555 0102"}, {"CarTelephoneNumber", "+1 555 0103"},
        {"OtherTelephoneNumber", "+1 555 0104"}, {"Business2TelephoneNumber", "+1 555 0105"},
        {"AssistantTelephoneNumber", "+1 555 0106"}, {"PrimaryTelephoneNumber", "+1 555 0107"}}},
  };
}

// The vCard kind the export gives a phone field.
inline std::string VCardKind(const std::string& field) {
  return field == "BusinessTelephoneNumber" ? "WORK" : field == "HomeTelephoneNumber" ? "HOME" : "CELL";
}

}  // namespace addintest
