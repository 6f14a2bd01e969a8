#include "platform/XcbConnection.h"

#include <gtest/gtest.h>

namespace {

// A busy server drops the requests it has not read yet from a connection
// that closes, so a message sent just before, as an activation is, would be
// lost; once a connection is gone, the server has handled all it was sent.
TEST(XcbConnection, ClosingWaitsUntilTheServerHasHandledWhatWasSent) {
    const XcbConnection reader;
    const xcb_atom_t property = reader.atom("VANTREL_TEST_LAST_SENT");
    for (quint32 sent = 1; sent <= 200; ++sent) {
        {
            const XcbConnection sender;
            xcb_change_property(sender.get(), XCB_PROP_MODE_REPLACE, sender.root(), property, XCB_ATOM_CARDINAL, 32, 1,
                                &sent);
            xcb_flush(sender.get());
        }
        ASSERT_EQ(reader.property32(reader.root(), property, XCB_ATOM_CARDINAL), QList<quint32>{sent});
    }
    xcb_delete_property(reader.get(), reader.root(), property);
}

} // namespace
