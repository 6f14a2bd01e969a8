/*
 * Hands out macros set at build time, the strings as static literals.
 */
#include "platform/BuildInfo.h"

namespace BuildInfo {

QString version() { return QStringLiteral(VANTREL_VERSION); }

QString buildNumber() { return QStringLiteral(VANTREL_BUILD_NUMBER); }

bool debianPackage() { return VANTREL_DEBIAN_PACKAGE; }

} // namespace BuildInfo
