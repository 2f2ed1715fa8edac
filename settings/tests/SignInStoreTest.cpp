/*
 * Checks that SaveSignIn and ReadSignIn round-trip a sign-in record for one user at one host, and
 * that the refresh token and client secret never sit in the settings store in readable form.
 * SaveSignIn returns where the token ended up. It is enciphered in the store, or kept in the
 * PasswordVault when the keyring is asked for and answers. When the keyring fails, it falls back
 * to the enciphered form. Each test works on a fresh store file in its own TempDir. MapVault keeps
 * secrets in a map so a test can see what was kept and make the keyring fail.
 */
#include <gtest/gtest.h>

#include <map>

#include "settings/SignInStore.h"
#include "settings/StoreLayout.h"
#include "settings/tests/TempDir.h"

namespace skarrow {
namespace {

namespace L = layout;
// Passed unchanged to every save and read in this file, so values are always read with the key
// they were saved with.
const std::string kKey = "1A2B3C4D";

// An in-memory PasswordVault that keeps secrets by name in kept; with answers set to false, Write
// and Read fail while Remove still erases and succeeds.
class MapVault : public PasswordVault {
public:
    bool answers = true;
    std::map<std::string, std::string> kept;
    Status Write(const std::string& name, const std::string& secret) override {
        if (!answers) return Status::Error("no keyring");
        kept[name] = secret;
        return Status();
    }
    Result<std::string> Read(const std::string& name) override {
        auto found = kept.find(name);
        // A refusing keyring and an unknown name give the same error, so a caller cannot tell them
        // apart.
        if (!answers || found == kept.end()) return Status::Error("not found");
        return found->second;
    }
    Status Remove(const std::string& name) override {
        kept.erase(name);
        return Status();
    }
};

// Builds a full record whose refresh token has tokenLength characters cycling through the 90
// characters from '!' onward: i = 0 gives '!', i = 89 gives 'z', and i = 90 starts again at '!'.
SignInRecord Record(std::size_t tokenLength) {
    SignInRecord record;
    record.provider = "microsoft";
    record.authorizeUrl = "https://login.example/authorize";
    record.tokenUrl = "https://login.example/token";
    record.scope = "pop offline_access";
    record.clientId = "client";
    record.clientSecret = "shh";
    for (std::size_t i = 0; i < tokenLength; ++i) record.refreshToken += char('!' + i % 90);
    record.signedInAs = "me@example.org";
    return record;
}

class SignInStoreTest : public ::testing::Test {
protected:
    std::string StoredValue(std::string_view name) {
        return store_.OpenKey(L::SignInKey("me@example.org@pop.example.org"), false)
            .value()
            .ReadString(name)
            .value();
    }

    test::TempDir dir_;
    SettingsStore store_{dir_ / "settings.sqlite"};
    MapVault vault_;
};

TEST_F(SignInStoreTest, LongRefreshTokensComeBackWholeAndNeverLieInTheStoreInPlain) {
    // A Microsoft refresh token runs to well over a thousand characters; the
    // cipher alone would cut it at 183.
    for (std::size_t length : {1u, 180u, 181u, 1800u}) {
        SCOPED_TRACE(length);
        const SignInRecord record = Record(length);
        auto place = SaveSignIn(store_, "pop.example.org", "me@example.org", record, kKey,
                                PasswordPlace::kEnciphered, &vault_);
        ASSERT_TRUE(place) << place.status().message();
        EXPECT_EQ(place.value(), PasswordPlace::kEnciphered);
        const std::string stored = StoredValue(L::kRefreshToken);
        // Probes with the first 40 characters of the token, or the whole token when it is shorter;
        // with length 1 the stored text must not contain the single '!' at all.
        EXPECT_EQ(stored.find(record.refreshToken.substr(0, 40)), std::string::npos);
        EXPECT_EQ(StoredValue(L::kSignInClientSecret).find("shh"), std::string::npos);

        auto read = ReadSignIn(store_, "pop.example.org", "me@example.org", kKey, &vault_);
        ASSERT_TRUE(read && read.value());
        EXPECT_EQ(read.value()->refreshToken, record.refreshToken);
        EXPECT_EQ(read.value()->clientSecret, "shh");
        EXPECT_EQ(read.value()->tokenUrl, record.tokenUrl);
        EXPECT_EQ(read.value()->signedInAs, "me@example.org");
    }
    // When asked for the enciphered place, SaveSignIn never writes to the vault, across all four
    // saves.
    EXPECT_TRUE(vault_.kept.empty());
}

TEST_F(SignInStoreTest, TheKeyringKeepsTheTokenWhereAskedAndTheStoreWhenItFails) {
    const SignInRecord record = Record(300);
    auto place = SaveSignIn(store_, "pop.example.org", "me@example.org", record, kKey,
                            PasswordPlace::kKeyring, &vault_);
    ASSERT_TRUE(place);
    EXPECT_EQ(place.value(), PasswordPlace::kKeyring);
    // In the keyring the token is filed under "oauth2:" followed by user@host, and the store keeps
    // an empty refresh token in its place.
    EXPECT_EQ(vault_.kept.at("oauth2:me@example.org@pop.example.org"), record.refreshToken);
    EXPECT_EQ(StoredValue(L::kRefreshToken), "");
    EXPECT_EQ(ReadSignIn(store_, "pop.example.org", "me@example.org", kKey, &vault_)
                  .value()
                  ->refreshToken,
              record.refreshToken);

    // From here on the keyring refuses every write and read; the save still succeeds but reports
    // kEnciphered, and the token is then read back from the store instead of the vault.
    vault_.answers = false;
    place = SaveSignIn(store_, "pop.example.org", "me@example.org", record, kKey,
                       PasswordPlace::kKeyring, &vault_);
    ASSERT_TRUE(place);
    EXPECT_EQ(place.value(), PasswordPlace::kEnciphered);
    EXPECT_EQ(ReadSignIn(store_, "pop.example.org", "me@example.org", kKey, &vault_)
                  .value()
                  ->refreshToken,
              record.refreshToken);
}

// Sign-ins are keyed by host and user together: another host or another user reads as a successful
// empty result, and after ForgetSignIn the saved sign-in reads the same way.
TEST_F(SignInStoreTest, EachHostAndUserHasItsOwnSignInUntilForgotten) {
    ASSERT_TRUE(SaveSignIn(store_, "pop.example.org", "me@example.org", Record(10), kKey,
                           PasswordPlace::kEnciphered, nullptr));
    EXPECT_FALSE(ReadSignIn(store_, "other.example.org", "me@example.org", kKey, nullptr).value());
    EXPECT_FALSE(ReadSignIn(store_, "pop.example.org", "you@example.org", kKey, nullptr).value());
    ASSERT_TRUE(ForgetSignIn(store_, "pop.example.org", "me@example.org", nullptr));
    EXPECT_FALSE(ReadSignIn(store_, "pop.example.org", "me@example.org", kKey, nullptr).value());
    // A host containing a backslash makes SaveSignIn fail instead of saving under it.
    EXPECT_FALSE(SaveSignIn(store_, "pop\\x", "me", Record(1), kKey, PasswordPlace::kEnciphered,
                            nullptr));
}

}  // namespace
}  // namespace skarrow
