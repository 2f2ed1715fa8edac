/*
 * Checks the autostart entry against a temporary folder. The entry builds its desktop file path
 * inside the folder it is given. Enable writes that file, Disable removes it, and Enabled reports
 * whether the file is there. The second test also covers the default folder taken from
 * XDG_CONFIG_HOME, and a folder that cannot be created.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "settings/AutostartEntry.h"
#include "settings/tests/TempDir.h"

namespace skarrow {
namespace {

TEST(AutostartEntryTest, EnableWritesTheEntryAndDisableRemovesIt) {
    test::TempDir dir;
    const AutostartEntry entry(dir / "autostart");
    EXPECT_EQ(entry.Path(), dir / "autostart/com.quorvane.Skarrow.desktop");
    EXPECT_FALSE(entry.Enabled());
    // Disable succeeds even before any entry exists, so callers need not check Enabled first.
    EXPECT_TRUE(entry.Disable()) << "removing a missing entry is no error";

    ASSERT_TRUE(entry.Enable("/opt/my apps/skarrow"));
    EXPECT_TRUE(entry.Enabled());
    const std::string text = test::ReadBytes(entry.Path());
    EXPECT_EQ(text.rfind("[Desktop Entry]\n", 0), 0u);
    EXPECT_NE(text.find("\nType=Application\n"), std::string::npos);
    EXPECT_NE(text.find("\nName=Skarrow\n"), std::string::npos);
    // A path containing a space is written quoted in the Exec line, while the plain path written
    // next appears without quotes.
    EXPECT_NE(text.find("\nExec=\"/opt/my apps/skarrow\"\n"), std::string::npos);

    // Written again: replaced, never appended to.
    ASSERT_TRUE(entry.Enable("/usr/bin/skarrow"));
    const std::string again = test::ReadBytes(entry.Path());
    EXPECT_NE(again.find("\nExec=/usr/bin/skarrow\n"), std::string::npos);
    EXPECT_EQ(again.find("my apps"), std::string::npos);

    ASSERT_TRUE(entry.Disable());
    EXPECT_FALSE(entry.Enabled());
}

TEST(AutostartEntryTest, FollowsXdgConfigHomeAndReportsAFolderItCannotMake) {
    test::TempDir dir;
    const char* old = std::getenv("XDG_CONFIG_HOME");
    // The old value and whether it was set are both kept, so the environment can be restored
    // exactly, by unsetting it if it was absent.
    const std::string saved = old ? old : "";
    ::setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
    EXPECT_EQ(AutostartEntry().Path(), dir / "autostart/com.quorvane.Skarrow.desktop");
    old ? ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1) : ::unsetenv("XDG_CONFIG_HOME");

    test::WriteBytes(dir / "file", "x");
    // A regular file sits where a parent folder would have to be, so the folder cannot be created,
    // Enable must return false, and no entry may appear.
    const AutostartEntry blocked(dir / "file/autostart");
    EXPECT_FALSE(blocked.Enable("/usr/bin/skarrow"));
    EXPECT_FALSE(blocked.Enabled());
}

}  // namespace
}  // namespace skarrow
