#pragma once

#include <QProcessEnvironment>
#include <QString>

namespace TestSupport {

// Turns LeakSanitizer's check at the end off for a program started with
// environment, in a sanitizer build (elsewhere nothing reads it). The check
// stops every thread of the program with ptrace first: it fails under a
// tracer of its own, and waits for a thread inside a call to a file system
// that does not answer until that answers.
inline void withoutLeakCheck(QProcessEnvironment& environment) {
    const QString sanitizer = environment.value(QStringLiteral("ASAN_OPTIONS"));
    environment.insert(QStringLiteral("ASAN_OPTIONS"), sanitizer.isEmpty()
                                                           ? QStringLiteral("detect_leaks=0")
                                                           : sanitizer + QStringLiteral(":detect_leaks=0"));
}

} // namespace TestSupport
