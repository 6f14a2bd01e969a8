#pragma once

#include <QString>

// What this build of the application is, fixed when it was configured: the
// stand-in for a bundle's version and build number.
namespace BuildInfo {

// The version people see, such as "0.1.0".
QString version();

// The build number, such as "57".
QString buildNumber();

// Whether this is the copy a Debian package installs (VANTREL_DEBIAN_PACKAGE
// when it was configured), updated with the system's packages; any other
// copy was built from source and is updated from it.
bool debianPackage();

} // namespace BuildInfo
