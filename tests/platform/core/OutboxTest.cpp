// The outbox table: what each event keeps, durability across a SIGKILL, the bound, and a
// closed store.
#include <regex>

#include <nlohmann/json.hpp>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/Outbox.h"
#include "support/SceneTest.h"

namespace ps {
namespace {

class OutboxTest : public test::SceneTest {
protected:
    static bool Level(int n) { return Outbox::Append("social", "fb_mobile_level_achieved", static_cast<float>(n), {}); }
    static std::vector<double> Values() {
        std::vector<double> out;
        for (const OutboxEvent& e : Outbox::Oldest(100)) out.push_back(nlohmann::json::parse(e.json)["value"]);
        return out;
    }
};

TEST_F(OutboxTest, EachEventKeepsAnIdItsTimeAndItsValuesInOrder) {
    ASSERT_TRUE(Level(7));
    ASSERT_TRUE(Outbox::Append("attribution", "af_purchase", nullptr,
                               {{"af_revenue", "300"}, {"af_content_type", "category_a"}, {"af_currency", "USD"}}));
    const std::vector<OutboxEvent> events = Outbox::Oldest(10);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_LT(events[0].seq, events[1].seq);
    EXPECT_NE(events[0].id, events[1].id);
    const std::regex uuid("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    const std::regex utc(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)");

    const auto level = nlohmann::ordered_json::parse(events[0].json);
    EXPECT_TRUE(std::regex_match(events[0].id, uuid)) << events[0].id;
    EXPECT_EQ(level["id"], events[0].id);
    EXPECT_TRUE(std::regex_match(level["time"].get<std::string>(), utc)) << level["time"];
    EXPECT_EQ(level["source"], "social");
    EXPECT_EQ(level["name"], "fb_mobile_level_achieved");
    EXPECT_EQ(level["value"], 7.0);
    EXPECT_TRUE(level["values"].empty());

    const auto purchase = nlohmann::ordered_json::parse(events[1].json);
    EXPECT_FALSE(purchase.contains("value"));
    std::vector<std::string> keys;
    for (const auto& [k, v] : purchase["values"].items()) keys.push_back(k + "=" + v.get<std::string>());
    EXPECT_EQ(keys, (std::vector<std::string>{"af_revenue=300", "af_content_type=category_a", "af_currency=USD"}));

    Outbox::Remove({events[0].id, "not-an-id"});
    ASSERT_EQ(Outbox::Count(), 1);
    EXPECT_EQ(Outbox::Oldest(10)[0].id, events[1].id);
}

// A run that must repeat (the bot's players) takes its ids from a seed and its times from a
// clock of its own; afterwards the system's randomness and clock are back.
TEST_F(OutboxTest, SeededIdsAndAGivenClockRepeatARunExactly) {
    std::vector<std::string> runs[2];
    for (auto& ids : runs) {
        for (const OutboxEvent& e : Outbox::Oldest(10)) Outbox::Remove({e.id});  // ids are unique in a store
        Outbox::UseSeededIds(42);
        Outbox::UseClock([] { return 1767225600.5; });  // 2026-01-01T00:00:00.5Z
        ids = {Outbox::NewId(), Outbox::NewId()};
        ASSERT_TRUE(Level(1));
        const auto rec = nlohmann::json::parse(Outbox::Oldest(10).back().json);
        EXPECT_EQ(rec["time"], "2026-01-01T00:00:00.500Z");
        ids.push_back(rec["id"]);
        Outbox::UseClock(nullptr);
        Outbox::UseSeededIds(std::nullopt);
    }
    EXPECT_EQ(runs[0], runs[1]);
    EXPECT_NE(runs[0][0], runs[0][1]);
    EXPECT_NE(Outbox::NewId(), runs[0][0]);
    ASSERT_TRUE(Level(2));
    EXPECT_NE(nlohmann::json::parse(Outbox::Oldest(10).back().json)["time"], "2026-01-01T00:00:00.500Z");
}

// The browser copies the file to its persistent store from the store's write hook: an event
// kept, or sent and removed, must run it as a preference write does, or a closed tab loses it.
TEST_F(OutboxTest, KeepingAndRemovingEventsRunTheStoresWriteHook) {
    int writes = 0;
    Prefs::OnWritten([&] { ++writes; });
    ASSERT_TRUE(Level(1));
    EXPECT_EQ(writes, 1) << "an event kept";
    Outbox::Remove({Outbox::Oldest(1).at(0).id});
    EXPECT_EQ(writes, 2) << "a delivered event removed";
    Outbox::Remove({});
    EXPECT_EQ(writes, 2) << "nothing removed, nothing written";
    Prefs::OnWritten(nullptr);
}

TEST_F(OutboxTest, AnEventSurvivesTheProcessBeingKilledRightAfterItWasRaised) {
    Prefs::Close();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (!Prefs::Open(PrefsPath())) _exit(3);
        if (!Level(1) || !Level(2)) _exit(5);
        kill(getpid(), SIGKILL);  // no clean shutdown of any kind
        _exit(4);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "child exited with " << WEXITSTATUS(status);
    ASSERT_TRUE(Prefs::Open(PrefsPath()));
    EXPECT_EQ(Values(), (std::vector<double>{1, 2}));
}

TEST_F(OutboxTest, PastTheLimitTheOldestAreDroppedWithOneLineEachTime) {
    Outbox::SetLimit(3);
    for (int n = 1; n <= 5; ++n) ASSERT_TRUE(Level(n));
    EXPECT_EQ(Values(), (std::vector<double>{3, 4, 5}));
    EXPECT_EQ(LoggedCount("Outbox: more than 3 events waiting; dropped the oldest 1"), 2);

    // A lower limit drops several at once, still with one line.
    Outbox::SetLimit(1);
    ASSERT_TRUE(Level(6));
    EXPECT_EQ(Values(), (std::vector<double>{6}));
    EXPECT_EQ(LoggedCount("Outbox: more than 1 events waiting; dropped the oldest 3"), 1);

    // The limit is per run: a fresh run starts at the default.
    Engine::Reset();
    EXPECT_EQ(Outbox::Limit(), Outbox::kDefaultLimit);
}

TEST_F(OutboxTest, AClosedStoreKeepsNothingAndSaysSo) {
    Prefs::Close();
    EXPECT_FALSE(Level(1));
    EXPECT_TRUE(Logged("Outbox: the preferences store is not open; event \"fb_mobile_level_achieved\" is not kept"));
    EXPECT_EQ(Outbox::Count(), 0);
    EXPECT_TRUE(Outbox::Oldest(5).empty());
    Outbox::Remove({"x"});  // harmless
}

}  // namespace
}  // namespace ps
