#pragma once

#include "platform/DefaultsStore.h"

#include "TestSupport.h"

// A settings suite of its own for one test, deleted at the end of it.
class ScratchSuite {
public:
    ScratchSuite() : name(TestSupport::freshSuiteName()), store(DefaultsStore::suite(name)) {}
    ~ScratchSuite() { DefaultsStore::removeSuite(name); }

    ScratchSuite(const ScratchSuite&) = delete;
    ScratchSuite& operator=(const ScratchSuite&) = delete;

    const QString name;
    const std::shared_ptr<DefaultsStore> store;
};
