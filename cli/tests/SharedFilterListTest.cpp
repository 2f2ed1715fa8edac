// Several skarrow-check runs learning into one filter list while the window's
// Setup Filter model adds and learns into it too: nobody's entry is lost.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "DovecotServer.h"
#include "ToolProcess.h"
#include "filter/FilterListFile.h"
#include "filter/SetupFilterModel.h"
#include "settings/SettingsStore.h"

namespace skarrow {
namespace {

namespace fs = std::filesystem;
using test::ChildResult;
using test::RunTool;
using test::TempDir;
using testsupport::DovecotServer;

TEST(DovecotLearnersTest, RunsAndTheWindowLearningAtOnceLoseNothing) {
    if (DovecotServer::FindBinary().empty()) GTEST_SKIP() << "dovecot is not installed";
    constexpr int kRuns = 4;
    constexpr int kMessages = 10;
    // One mailbox per run, so that each run learns senders of its own.
    std::vector<std::unique_ptr<DovecotServer>> servers;
    std::vector<std::string> senders;
    for (int i = 0; i < kRuns; ++i) {
        servers.push_back(std::make_unique<DovecotServer>("mailer", "s3cret"));
        for (const auto& m : servers.back()->Generate(kMessages, 100 + i))
            senders.push_back(m.address);
        std::string error;
        ASSERT_TRUE(servers.back()->Start(&error)) << error;
    }
    TempDir dir;
    const fs::path list = dir.path() / "Spamers.txt";
    // In every message: every row is ticked, deleted and its sender learned.
    std::ofstream(list, std::ios::binary) << "Return-Path: <\r\n";

    std::vector<ChildResult> results(kRuns);
    std::atomic<int> running = kRuns;
    std::vector<std::thread> runs;
    for (int i = 0; i < kRuns; ++i) {
        runs.emplace_back([&, i] {
            results[i] = RunTool({"--host", servers[i]->Host(), "--port",
                                  std::to_string(servers[i]->Port()), "--user", "mailer",
                                  "--filter", list.string(), "--delete-ticked", "--learn"},
                                 {{"SKARROW_PASSWORD", "s3cret"}});
            --running;
        });
    }

    // The window learns and adds for as long as the runs go on, at a pace a
    // person could keep up (a loop that retakes the lock at once can starve
    // the runs past their lock timeout on a loaded machine).
    SettingsStore store((dir.path() / "settings.sqlite").string());
    SetupFilterModel window(store, EntryCollator::ForLocale("en_US"));
    window.SetWorkDir(dir.path().string());
    ASSERT_TRUE(window.ReloadFilterList());
    std::vector<std::string> windowEntries;
    for (int n = 0; n < 10 || running > 0; ++n) {
        const std::string learned = "window" + std::to_string(n) + "@spam.test";
        EXPECT_TRUE(window.LearnSender(learned));
        const std::string added = "added" + std::to_string(n);
        window.AddEntry(added);
        EXPECT_TRUE(window.FinishAdd());
        windowEntries.insert(windowEntries.end(), {learned, added});
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    for (std::thread& run : runs) run.join();
    EXPECT_TRUE(window.Close());
    for (const ChildResult& r : results) EXPECT_EQ(r.exit, 0) << r.err;

    const auto file = ReadFilterListFile(list.string());
    ASSERT_TRUE(file);
    auto holds = [&file](const std::string& entry) {
        return std::find(file->begin(), file->end(), entry) != file->end();
    };
    int lost = 0;
    for (const std::string& sender : senders) lost += holds(sender) ? 0 : 1;
    EXPECT_EQ(lost, 0) << "of " << senders.size() << " senders learned by the runs";
    lost = 0;
    for (const std::string& entry : windowEntries) lost += holds(entry) ? 0 : 1;
    EXPECT_EQ(lost, 0) << "of " << windowEntries.size() << " entries of the window";
}

}  // namespace
}  // namespace skarrow
