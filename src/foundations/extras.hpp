// Facts fixed when the program is built, for the banner and `inf`.
#pragma once
#include <string>

namespace extras {

// "<version> (<compiler>, <build type>)"
std::string version();
// The program's version number alone.
std::string version_number();
// The maker's notice shown on the banner's third line.
std::string maker();
// The operating system the program runs on, as shown on the banner.
std::string os_name();

}  // namespace extras
