// The headers most of our tests include, parsed once per build.
#include "Library.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>
