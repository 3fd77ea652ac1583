#include "foundations/extras.hpp"

#include <sys/utsname.h>

#ifndef KINDROVA_VERSION
#define KINDROVA_VERSION "0.0"
#endif
#ifndef KINDROVA_COMPILER
#define KINDROVA_COMPILER "unknown compiler"
#endif
#ifndef KINDROVA_BUILD_TYPE
#define KINDROVA_BUILD_TYPE "unknown build"
#endif

namespace extras {

std::string version_number() { return KINDROVA_VERSION; }

std::string version() {
  return std::string(KINDROVA_VERSION) + " (" + KINDROVA_COMPILER + ", " + KINDROVA_BUILD_TYPE + ")";
}

std::string maker() { return "The Kindrova developers"; }

std::string os_name() {
  struct utsname u;
  if (uname(&u) == 0) return u.sysname;
  return "POSIX";
}

}  // namespace extras
