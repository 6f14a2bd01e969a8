/*
 * Sets both values through QCoreApplication's static setters, taking the version from BuildInfo.
 */
#include "app/ApplicationIdentity.h"

#include "platform/BuildInfo.h"

#include <QCoreApplication>

void setApplicationIdentity() {
    QCoreApplication::setApplicationName(QStringLiteral("Vantrel"));
    QCoreApplication::setApplicationVersion(BuildInfo::version());
}
