#include "platform/SessionManagerClient.h"

#include "tests/support/FakeSessionManager.h"
#include "tests/support/MainLoopWait.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace tvrn2 {
namespace {

using namespace std::chrono_literals;
using Asking = SessionManagerClient::Asking;

class SessionManagerClientTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(bus.failure(), "");
        ASSERT_EQ(manager.failure(), "");
        client = std::make_unique<SessionManagerClient>("tvrn2",
            SessionManagerClient::Handlers {
                .queryEnd =
                    [this](Asking asking, SessionManagerClient::Answer answer) {
                        asked.push_back(asking);
                        answers.push_back(std::move(answer));
                    },
                .end = [this] { ++ends; },
            });
        ASSERT_TRUE(test::runUntil([&] { return !manager.calls().empty(); }, 30s));
        EXPECT_EQ(manager.calls(), std::vector<std::string> { "RegisterClient tvrn2" });
    }

    // Runs the loop until the manager has had `count` calls; the last one.
    std::string call(std::size_t count)
    {
        if (!test::runUntil([&] { return manager.calls().size() >= count; }, 30s))
            return "<" + std::to_string(manager.calls().size()) + " calls>";
        return manager.calls()[count - 1];
    }

    test::PrivateSessionBus bus;
    test::FakeSessionManager manager { bus.address() };
    std::vector<Asking> asked;
    std::vector<SessionManagerClient::Answer> answers;
    int ends { 0 };
    std::unique_ptr<SessionManagerClient> client;
};

const std::string firstClient = "/org/gnome/SessionManager/Client1";
const std::string responseAt = " at " + firstClient;

TEST_F(SessionManagerClientTest, AnswersEachQueryOnceAsTheProgramDecides)
{
    // A query the program may ask its user about, answered later: "no".
    manager.send(firstClient, "QueryEndSession", g_variant_new("(u)", 0u));
    ASSERT_TRUE(test::runUntil([&] { return asked.size() == 1; }, 30s));
    EXPECT_EQ(asked[0], Asking::Allowed);
    answers[0](false, "A download is still being saved.");
    EXPECT_EQ(call(2), "EndSessionResponse false A download is still being saved." + responseAt);

    // A forced end lets nobody ask. The first query's answer, given again,
    // is not sent: the next call is the second query's answer.
    manager.send(firstClient, "QueryEndSession", g_variant_new("(u)", SessionManagerClient::forcefulFlag));
    ASSERT_TRUE(test::runUntil([&] { return asked.size() == 2; }, 30s));
    EXPECT_EQ(asked[1], Asking::NotAllowed);
    answers[0](false, "stale");
    answers[1](true, {});
    EXPECT_EQ(call(3), "EndSessionResponse true" + responseAt);

    // Nothing is open: the client unregisters as it goes.
    client.reset();
    EXPECT_EQ(call(4), "UnregisterClient " + firstClient);
    EXPECT_EQ(ends, 0);
}

TEST_F(SessionManagerClientTest, TheEndClosesAndIsAnsweredWhenTheClientGoes)
{
    for (const char* request : { "EndSession", "Stop" }) {
        SCOPED_TRACE(request);
        const int before = ends;
        manager.send(
            firstClient, request, std::string(request) == "Stop" ? nullptr : g_variant_new("(u)", 0u));
        ASSERT_TRUE(test::runUntil([&] { return ends == before + 1; }, 30s));
    }
    // The program has closed when the client goes: the end is answered then,
    // and only then.
    EXPECT_EQ(manager.calls().size(), 1U);
    client.reset();
    // A later client's registration is the marker after which nothing of the first can come.
    SessionManagerClient next("later", {});
    EXPECT_EQ(call(3), "RegisterClient later");
    EXPECT_EQ(manager.calls(),
        (std::vector<std::string> {
            "RegisterClient tvrn2", "EndSessionResponse true" + responseAt, "RegisterClient later" }))
        << "answered once, and not unregistered besides";
}

} // namespace
} // namespace tvrn2
