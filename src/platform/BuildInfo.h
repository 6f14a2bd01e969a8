#pragma once

#include <QString>

// What this build of the application is, fixed when it was configured: the
// stand-in for a bundle's version and build number.
namespace BuildInfo {

// The version people see, such as "0.1.0".
QString version();

// The build number, such as "57".
QString buildNumber();

} // namespace BuildInfo
