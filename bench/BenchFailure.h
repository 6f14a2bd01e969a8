#pragma once

#include <QString>

#include <chrono>
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>

// Why a benchmark cannot measure, as the sentence its program prints. Thrown
// rather than qFatal, so the owners of the programs it started end them on
// the way to main.
class BenchFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    explicit BenchFailure(const QString& sentence) : std::runtime_error(sentence.toStdString()) {}

    // A wait that passed its bound: what it waited for and how long.
    static BenchFailure gaveUp(const QString& what, std::chrono::milliseconds bound) {
        return BenchFailure(
            QStringLiteral("gave up waiting for %1 after %2 s").arg(what).arg(double(bound.count()) / 1000));
    }
};

// Runs a benchmark program's body. A failure, once the body's owners have
// ended what it started, is one line on standard error and exit status 1.
template <typename Body>
int benchMain(const char* program, Body body) {
    try {
        body();
        return 0;
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "%s: %s\n", program, failure.what());
        return 1;
    }
}
