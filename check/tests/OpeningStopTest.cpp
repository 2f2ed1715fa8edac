// A check asked to stop while its connection is still being opened, over a
// real socket: the server accepts and never answers the TLS handshake. Both
// ways of stopping end the check at once, as a stopped check, without an
// error box; a request to stop asks nothing of an open connection.

#include <gtest/gtest.h>

#include "Fakes.h"
#include "ScriptedServer.h"
#include "check/MailboxConversation.h"
#include "pop3/TcpConnection.h"

namespace skarrow {
namespace {

using testsupport::ParseScript;
using testsupport::ScriptedServer;

TEST(OpeningStop, StopWhileTheHandshakeHangsEndsTheCheck) {
    for (const bool now : {false, true}) {
        SCOPED_TRACE(now ? "StopNow" : "RequestStop");
        ScriptedServer server({ParseScript({"H"})});
        test::RecordingView view;
        test::FixedAccount accounts;
        accounts.account->port = server.Port();
        accounts.account->security = ConnectionSecurity::kTls;
        test::FakeFilter filter;
        MailboxConversation conversation(std::make_unique<TcpConnection>(), view, accounts,
                                         filter);
        // The handshake waits its 60 seconds unless the stop ends it.
        view.onPump = [&] {
            if (view.pumps != 3) return;
            if (now) {
                conversation.StopNow();
            } else {
                conversation.RequestStop();
            }
        };
        EXPECT_EQ(conversation.Check(), CheckOutcome::kStopped);
        EXPECT_EQ(view.pumps, 3);
        EXPECT_EQ(view.Only("error:"), std::vector<std::string>{});
        EXPECT_EQ(conversation.Table().RowCount(), 0);
        // The server's hang ends when it sees the connection closed.
        EXPECT_TRUE(server.WaitDone(5000));
    }
}

}  // namespace
}  // namespace skarrow
