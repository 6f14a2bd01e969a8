// Text measures depend on the face; every test in this program sets text in
// one installed face so that its numbers are the same on every machine.

#include "document/SystemFont.h"

#include <gtest/gtest.h>

namespace {

class PinnedFont : public testing::Environment {
public:
    void SetUp() override { SystemFont::setFamily(QStringLiteral("DejaVu Sans")); }
};

[[maybe_unused]] testing::Environment* const pinnedFont = testing::AddGlobalTestEnvironment(new PinnedFont);

} // namespace
