/*
 * Tests the account commands against a real SettingsStore kept in a temporary directory: saving,
 * validating, deleting, picking, reading passwords, connection and timer values, trusted
 * certificates, whole-account reads and fingerprint normalizing. Each fixture test gets its own
 * store file, so nothing carries over from one test to the next. A second part pairs
 * StoredAccounts with MapVault, an in-memory PasswordVault that can lose its entries or stop
 * answering. It uses this to drive ChosenAccount through the paths where the keyring fails and the
 * user is asked for a password.
 */
#include <gtest/gtest.h>

#include <map>
#include <variant>

#include "register/client/RegisterClient.h"
#include "settings/AccountCommands.h"
#include "settings/SettingsTexts.h"
#include "settings/StartupSettings.h"
#include "settings/StoreLayout.h"
#include "settings/StoredAccounts.h"
#include "settings/tests/TempDir.h"

namespace skarrow {
namespace {

namespace L = layout;
// One volume key for every save and read, so whatever a test enciphers it can decipher again;
// ReadingAPasswordBack also uses it as the start of an over-long key.
const std::string kKey = "1A2B3C4D";

class AccountCommandsTest : public ::testing::Test {
protected:
    // Returns the subkey names under Accounts in the case the store keeps them, or an empty list
    // when the Accounts key does not exist yet.
    std::vector<std::string> AccountNames() {
        auto accounts = store_.OpenKey(L::kAccountsKey, false);
        if (!accounts) return {};
        return accounts.value().SubkeyNames().value();
    }

    // dir_ is declared before store_ so that the directory exists when the store opens a file
    // inside it, because members are built in declaration order.
    test::TempDir dir_;
    SettingsStore store_{dir_ / "settings.sqlite"};
};

TEST_F(AccountCommandsTest, SaveStoresHostUserAndTheEncipheredPassword) {
    ASSERT_TRUE(SaveAccount(store_, {"Work", "pop.work.test", "me", "s3cret"}, kKey));
    auto key = store_.OpenKey(L::AccountKey("Work"), false);
    ASSERT_TRUE(key);
    EXPECT_EQ(key.value().ReadString(L::kHost).value(), "pop.work.test");
    EXPECT_EQ(key.value().ReadString(L::kUser).value(), "me");
    const std::string stored = key.value().ReadString(L::kPassword).value();
    EXPECT_EQ(stored, reg::EncryptString("s3cret", kKey));
    EXPECT_NE(stored, "s3cret");

    auto plain = ReadAccountPassword(store_, "Work", kKey);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain.value(), "s3cret");
    // A wrong key still deciphers to something, just not the password, so ReadAccountPassword
    // cannot tell that the key was wrong.
    EXPECT_NE(ReadAccountPassword(store_, "Work", "FFFFFFFF").value(), "s3cret");
}

TEST_F(AccountCommandsTest, SavingANameInAnotherCaseReplacesTheAccountAndKeepsItsKeyName) {
    ASSERT_TRUE(SaveAccount(store_, {"Work", "old.test", "old", "pw1"}, kKey));
    ASSERT_TRUE(SaveAccount(store_, {"WORK", "new.test", "new", "pw2"}, kKey));
    // The key keeps the spelling of the first save, "Work", while host, user and password come
    // from the "WORK" save, and a read under "work" finds it too.
    EXPECT_EQ(AccountNames(), std::vector<std::string>{"Work"});
    StartupSettings s = LoadStartupSettings(store_, "/cwd");
    ASSERT_EQ(s.accounts.size(), 1u);
    EXPECT_EQ(s.accounts[0].name, "Work");
    EXPECT_EQ(s.accounts[0].host, "new.test");
    EXPECT_EQ(s.accounts[0].user, "new");
    EXPECT_EQ(ReadAccountPassword(store_, "work", kKey).value(), "pw2");
}

TEST_F(AccountCommandsTest, AccountsThatCannotBeStoredWhole) {
    struct Case {
        Account account;
        std::string_view refusal;
    };
    // 183 characters is the longest password accepted and 184 the shortest refused; a name with a
    // trailing space and an empty host, user and password is accepted.
    const Case cases[] = {
        {{"", "h", "u", "p"}, texts::kAccountNameEmpty},
        {{"home\\work", "h", "u", "p"}, texts::kAccountNameBackslash},
        {{"\\", "h", "u", "p"}, texts::kAccountNameBackslash},
        {{"long", "h", "u", std::string(184, 'p')}, texts::kPasswordTooLong},
        {{"longer", "h", "u", std::string(300, 'p')}, texts::kPasswordTooLong},
        {{"limit", "h", "u", std::string(183, 'p')}, ""},
        {{"blank ", "", "", ""}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.account.name);
        EXPECT_EQ(ValidateAccount(c.account), c.refusal);
        // Each case is both validated and saved, to show that SaveAccount refuses with the message
        // ValidateAccount gives.
        Status saved = SaveAccount(store_, c.account, kKey);
        EXPECT_EQ(saved.ok(), c.refusal.empty());
        if (!c.refusal.empty()) {
            EXPECT_EQ(saved.message(), c.refusal);
        }
    }
    // Only the accepted ones reached the store, and the longest password
    // still deciphers to itself.
    EXPECT_EQ(AccountNames(), (std::vector<std::string>{"blank ", "limit"}));
    EXPECT_EQ(ReadAccountPassword(store_, "limit", kKey).value(), std::string(183, 'p'));
}

TEST_F(AccountCommandsTest, DeleteRemovesOnlyThatAccount) {
    ASSERT_TRUE(SaveAccount(store_, {"a", "h", "u", "p"}, kKey));
    ASSERT_TRUE(SaveAccount(store_, {"b", "h", "u", "p"}, kKey));
    // Deleting "A" removes "a", so names are matched without regard to case; a second delete fails
    // because the account is already gone.
    ASSERT_TRUE(DeleteAccount(store_, "A"));
    EXPECT_EQ(AccountNames(), std::vector<std::string>{"b"});
    EXPECT_FALSE(store_.KeyExists(L::AccountKey("a")).value());
    EXPECT_FALSE(DeleteAccount(store_, "a"));
    EXPECT_FALSE(DeleteAccount(store_, "")) << "must not take Accounts with it";
    EXPECT_TRUE(store_.KeyExists(L::kAccountsKey).value());
}

TEST_F(AccountCommandsTest, PickStoresThePositionThatStartUpTicks) {
    ASSERT_TRUE(SaveAccount(store_, {"Work", "h", "u", "p"}, kKey));
    ASSERT_TRUE(SaveAccount(store_, {"mail", "h", "u", "p"}, kKey));
    StartupSettings s = LoadStartupSettings(store_, "/cwd");
    ASSERT_EQ(s.accounts.size(), 2u);
    ASSERT_EQ(s.accounts[1].name, "Work");

    // PickAccount stores a position, not a name: here 1, the row where LoadStartupSettings lists
    // Work, after mail.
    ASSERT_TRUE(PickAccount(store_, 1));
    EXPECT_EQ(store_.OpenKey(L::kOptionsKey, false).value().ReadInteger(L::kSelAccount).value(), 1);
    EXPECT_EQ(LoadStartupSettings(store_, "/cwd").tickedRow, 1);

    // Adding 'a' moves the tick with the stored position, onto 'mail'.
    ASSERT_TRUE(SaveAccount(store_, {"a", "h", "u", "p"}, kKey));
    StartupSettings after = LoadStartupSettings(store_, "/cwd");
    ASSERT_EQ(after.tickedRow, 1);
    EXPECT_EQ(after.accounts[1].name, "mail");
}

TEST_F(AccountCommandsTest, ReadingAPasswordBack) {
    // Creating the key with no values gives an account whose Password value is absent, which reads
    // back as an empty password, not as a failure.
    auto key = store_.OpenKey(L::AccountKey("nopw"), true);
    ASSERT_TRUE(key);
    auto empty = ReadAccountPassword(store_, "nopw", kKey);
    ASSERT_TRUE(empty) << "a missing Password reads as empty";
    EXPECT_EQ(empty.value(), "");

    // An integer where the enciphered text belongs makes the read fail, and so does an account
    // with no key at all, such as ghost.
    ASSERT_TRUE(key.value().WriteInteger(L::kPassword, 1));
    EXPECT_FALSE(ReadAccountPassword(store_, "nopw", kKey));
    EXPECT_FALSE(ReadAccountPassword(store_, "ghost", kKey));

    // A stored text longer than the cipher takes is cut to 255 before it is
    // deciphered, as is the key.
    const std::string stored = reg::EncryptString("pw", kKey);
    ASSERT_TRUE(key.value().WriteString(L::kPassword, stored));
    EXPECT_EQ(ReadAccountPassword(store_, "nopw", kKey + std::string(300, 'k')).value(),
              reg::DecryptString(stored, (kKey + std::string(300, 'k')).substr(0, 255)));
}

// Takes the account by value and returns a copy with port and security replaced, leaving the
// caller's Account unchanged.
Account WithConnection(Account account, std::optional<int> port, ConnectionSecurity security) {
    account.port = port;
    account.security = security;
    return account;
}

TEST_F(AccountCommandsTest, PortAndSecurityAreStoredOnlyWhenTheyAreNotTheDefaults) {
    const Account plain{"Plain", "pop.test", "me", "pw"};
    // Port 995 and TLS both differ from the defaults, so both are written: the port as an integer
    // and the security as the word "tls".
    ASSERT_TRUE(SaveAccount(store_, WithConnection(plain, 995, ConnectionSecurity::kTls), kKey));
    auto key = store_.OpenKey(L::AccountKey("Plain"), false);
    EXPECT_EQ(key.value().ReadInteger(L::kPort).value(), 995);
    EXPECT_EQ(key.value().ReadString(L::kSecurity).value(), "tls");
    Account read{"Plain", "", "", ""};
    ASSERT_TRUE(ReadAccountConnection(store_, read));
    EXPECT_EQ(read.port, 995);
    EXPECT_EQ(read.security, ConnectionSecurity::kTls);

    // Back on 110 and plain text the account holds exactly what it always held.
    ASSERT_TRUE(
        SaveAccount(store_, WithConnection(plain, std::nullopt, ConnectionSecurity::kNone), kKey));
    EXPECT_FALSE(key.value().ValueExists(L::kPort).value());
    EXPECT_FALSE(key.value().ValueExists(L::kSecurity).value());
    ASSERT_TRUE(ReadAccountConnection(store_, read));
    EXPECT_EQ(read.port, std::nullopt);
    EXPECT_EQ(read.security, ConnectionSecurity::kNone);
    // No certificate was trusted, so certSha256 reads back empty.
    EXPECT_EQ(read.certSha256, "");
}

TEST_F(AccountCommandsTest, TheTimerValuesGoAndComeWithTheAccount) {
    // Written only while they say something, read back by both readers; a
    // value that makes no sense keeps the account checkable on the common
    // interval.
    Account timed{"Timed", "pop.test", "me", "pw"};
    timed.checkOnTimer = true;
    timed.timerMinutes = 15;
    ASSERT_TRUE(SaveAccount(store_, timed, kKey));
    auto key = store_.OpenKey(L::AccountKey("Timed"), false);
    EXPECT_EQ(key.value().ReadString(L::kCheckOnTimer).value(), "1");
    EXPECT_EQ(key.value().ReadInteger(L::kTimerInterval).value(), 15);
    Account read{"Timed", "", "", ""};
    ASSERT_TRUE(ReadAccountConnection(store_, read));
    EXPECT_TRUE(read.checkOnTimer);
    EXPECT_EQ(read.timerMinutes, 15);

    // A 0 interval written directly to the store, bypassing SaveAccount, reads back as no interval
    // while checkOnTimer stays on.
    ASSERT_TRUE(key.value().WriteInteger(L::kTimerInterval, 0));
    auto whole = ReadAccount(store_, "Timed", kKey);
    ASSERT_TRUE(whole && whole.value());
    EXPECT_TRUE(whole.value()->checkOnTimer);
    EXPECT_EQ(whole.value()->timerMinutes, std::nullopt);

    // Saving with the timer off and no minutes removes both values instead of writing them.
    ASSERT_TRUE(SaveAccount(store_, Account{"Timed", "pop.test", "me", "pw"}, kKey));
    EXPECT_FALSE(key.value().ValueExists(L::kCheckOnTimer).value());
    EXPECT_FALSE(key.value().ValueExists(L::kTimerInterval).value());
    ASSERT_TRUE(ReadAccountConnection(store_, read));
    EXPECT_FALSE(read.checkOnTimer);
    EXPECT_EQ(read.timerMinutes, std::nullopt);
}

TEST_F(AccountCommandsTest, ATrustedCertificateStaysUntilTheServerChanges) {
    const std::string sha(64, 'a');
    // The fingerprint in the form the store keeps after normalizing; the reads are compared with
    // this form, not with the 64-character input.
    const std::string stored = *NormalizeFingerprint(sha);
    Account account =
        WithConnection({"Box", "pop.test", "me", "pw"}, 995, ConnectionSecurity::kTls);
    ASSERT_TRUE(SaveAccount(store_, account, kKey));
    // Trusting under "box" finds "Box"; a malformed fingerprint and an unknown account are both
    // refused.
    ASSERT_TRUE(TrustAccountCertificate(store_, "box", sha));
    EXPECT_FALSE(TrustAccountCertificate(store_, "Box", "not a fingerprint"));
    EXPECT_FALSE(TrustAccountCertificate(store_, "Nobody", sha));

    auto trusted = [&] {
        Account read{"Box", "", "", ""};
        EXPECT_TRUE(ReadAccountConnection(store_, read));
        return read.certSha256;
    };
    EXPECT_EQ(trusted(), stored);
    // Changing the user and the security keeps the trust; changing the port, or the host after
    // trusting again, clears it.
    account.user = "other user";
    account.security = ConnectionSecurity::kStartTls;
    ASSERT_TRUE(SaveAccount(store_, account, kKey));
    EXPECT_EQ(trusted(), stored);
    account.port = 1995;
    ASSERT_TRUE(SaveAccount(store_, account, kKey));
    EXPECT_EQ(trusted(), "");
    ASSERT_TRUE(TrustAccountCertificate(store_, "Box", sha));
    account.host = "pop.elsewhere.test";
    ASSERT_TRUE(SaveAccount(store_, account, kKey));
    EXPECT_EQ(trusted(), "");
}

TEST_F(AccountCommandsTest, ConnectionValuesThatMakeNoSenseAreRefused) {
    ASSERT_TRUE(SaveAccount(store_, {"Odd", "pop.test", "me", "pw"}, kKey));
    auto key = store_.OpenKey(L::AccountKey("Odd"), false);
    struct Case {
        std::string_view name;
        std::variant<std::string, std::int32_t> value;
        std::string_view refusal;
    };
    // Both wrong words and wrong types are refused: a port stored as text, and a security or logon
    // stored as an integer.
    const std::vector<Case> cases = {
        {L::kSecurity, std::string("ssl"), texts::kUnknownSecurity},
        {L::kSecurity, 1, texts::kUnknownSecurity},
        {L::kPort, 0, texts::kPortOutOfRange},
        {L::kPort, 70000, texts::kPortOutOfRange},
        {L::kPort, std::string("995"), texts::kPortOutOfRange},
        {L::kCertSha256, std::string("AB:CD"), texts::kBadFingerprint},
        {L::kLogon, std::string("ntlm"), texts::kUnknownLogon},
        {L::kLogon, 3, texts::kUnknownLogon},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name));
        if (const auto* text = std::get_if<std::string>(&c.value)) {
            ASSERT_TRUE(key.value().WriteString(c.name, *text));
        } else {
            ASSERT_TRUE(key.value().WriteInteger(c.name, std::get<std::int32_t>(c.value)));
        }
        Account read{"Odd", "", "", ""};
        const Status status = ReadAccountConnection(store_, read);
        EXPECT_FALSE(status);
        EXPECT_EQ(status.message(), c.refusal);
        // Removing the bad value before the next case means each case fails only on its own value.
        ASSERT_TRUE(key.value().DeleteValue(c.name));
    }
    // Any case of the words is taken.
    ASSERT_TRUE(key.value().WriteString(L::kSecurity, "STARTTLS"));
    Account read{"Odd", "", "", ""};
    ASSERT_TRUE(ReadAccountConnection(store_, read));
    EXPECT_EQ(read.security, ConnectionSecurity::kStartTls);
    // ValidateAccount refuses port 0 before anything is stored, with the same message the reader
    // gives for a stored 0.
    EXPECT_EQ(ValidateAccount(WithConnection({"Odd", "h", "u", "p"}, 0, ConnectionSecurity::kNone)),
              texts::kPortOutOfRange);
}

TEST_F(AccountCommandsTest, ReadAccountReadsTheWholeAccountFromItsKey) {
    Account saved = WithConnection({"Box", "pop.box.test", "me", "s3cret"}, 995,
                                   ConnectionSecurity::kTls);
    ASSERT_TRUE(SaveAccount(store_, saved, kKey));
    ASSERT_TRUE(TrustAccountCertificate(store_, "Box", std::string(64, 'b')));
    // Pipelining is written in capitals and is expected to read back as off.
    ASSERT_TRUE(store_.OpenKey(L::AccountKey("Box"), false)
                    .value()
                    .WriteString(L::kPipelining, "OFF"));

    // Found under another case, as every account name is.
    auto read = ReadAccount(store_, "box", kKey);
    ASSERT_TRUE(read) << read.status().message();
    ASSERT_TRUE(read.value());
    const Account& account = *read.value();
    // The name comes back as it was asked for, "box", not as the key spells it, "Box".
    EXPECT_EQ(account.name, "box");
    EXPECT_EQ(account.host, "pop.box.test");
    EXPECT_EQ(account.user, "me");
    EXPECT_EQ(account.password, "s3cret");
    EXPECT_EQ(account.port, 995);
    EXPECT_EQ(account.security, ConnectionSecurity::kTls);
    EXPECT_EQ(account.certSha256, *NormalizeFingerprint(std::string(64, 'b')));
    EXPECT_FALSE(account.pipelining);

    EXPECT_EQ(account.logon, LogonMethod::kAuto);

    // The logon method goes to the store as its word and comes back;
    // automatic leaves no value.
    for (LogonMethod method : kLogonMethods) {
        Account withMethod = saved;
        withMethod.logon = method;
        ASSERT_TRUE(SaveAccount(store_, withMethod, kKey));
        const auto word = store_.OpenKey(L::AccountKey("Box"), false).value().ReadString(L::kLogon);
        EXPECT_EQ(word.value(), method == LogonMethod::kAuto ? "" : LogonMethodKey(method));
        EXPECT_EQ(ReadAccount(store_, "Box", kKey).value()->logon, method);
    }

    // No such account is no failure; a value that makes no sense is.
    auto ghost = ReadAccount(store_, "Ghost", kKey);
    ASSERT_TRUE(ghost);
    EXPECT_FALSE(ghost.value());
    // An empty name also reads as no account rather than as a failure.
    EXPECT_FALSE(ReadAccount(store_, "", kKey).value());
    ASSERT_TRUE(store_.OpenKey(L::AccountKey("Box"), false)
                    .value()
                    .WriteString(L::kSecurity, "ssl"));
    // One bad security word turns the whole read into a failure with the same message
    // ReadAccountConnection gives.
    auto refused = ReadAccount(store_, "Box", kKey);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.status().message(), texts::kUnknownSecurity);
}

TEST_F(AccountCommandsTest, TheChosenAccountIsTheOneSelAccountPicks) {
    EXPECT_EQ(ChosenAccountName(store_).value(), std::nullopt) << "an empty store";
    ASSERT_TRUE(SaveAccount(store_, {"Work", "h", "u", "p"}, kKey));
    ASSERT_TRUE(SaveAccount(store_, {"mail", "h", "u", "p"}, kKey));
    EXPECT_EQ(ChosenAccountName(store_).value(), std::nullopt) << "nothing picked yet";
    struct Case {
        int position;
        std::optional<std::string> name;
    };
    // Positions follow the listed order, mail then Work; a position past the end, or a negative
    // one, is stored without error and chooses nothing.
    for (const Case& c : {Case{0, "mail"}, Case{1, "Work"}, Case{2, std::nullopt},
                          Case{-1, std::nullopt}}) {
        SCOPED_TRACE(c.position);
        ASSERT_TRUE(PickAccount(store_, c.position));
        EXPECT_EQ(ChosenAccountName(store_).value(), c.name);
    }
}

TEST(Fingerprint, TakesHexPairsWithOrWithoutColonsInEitherCase) {
    // 32 upper-case hex pairs joined by colons: the form NormalizeFingerprint returns.
    const std::string stored =
        "0F:1E:2D:3C:4B:5A:69:78:87:96:A5:B4:C3:D2:E1:F0:0F:1E:2D:3C:4B:5A:69:78:87:96:A5:B4:C3:D2:"
        "E1:F0";
    std::string bare = stored;
    std::erase(bare, ':');
    std::string lower = bare;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Bare, lower-case and whitespace-padded forms all normalize to the stored one.
    for (const std::string& given : {stored, bare, lower, " " + lower + "\n"}) {
        EXPECT_EQ(NormalizeFingerprint(given), stored) << given;
    }
    // Refused: empty input, one pair too few or too many, a leading or trailing colon, a colon
    // inside a pair, a doubled colon and a character that is not hex.
    for (const std::string& wrong :
         {std::string(), bare.substr(2), bare + "00", ":" + bare, bare + ":",
          "0:F1" + bare.substr(4), "0F::1E" + bare.substr(4), "G" + bare.substr(1)}) {
        EXPECT_EQ(NormalizeFingerprint(wrong), std::nullopt) << wrong;
    }
    // Raw digest bytes, two here, come out as upper-case hex pairs joined by colons.
    EXPECT_EQ(FingerprintFromDigest(std::string("\x0f\xa0", 2)), "0F:A0");
}

}  // namespace
}  // namespace skarrow

namespace skarrow {
namespace {

// The keyring as a map that can lose its entries or stop answering.
class MapVault : public PasswordVault {
public:
    // Keyed by the exact account name passed in; the pair holds the password and then the label,
    // so a test can check what WriteLabelled filed.
    std::map<std::string, std::pair<std::string, std::string>> entries;  // password, label
    // When false, reads fail with kKeyringUnanswered and writes with an error of their own, while
    // Remove ignores the flag and always succeeds.
    bool answers = true;

    Status Write(const std::string& account, const std::string& password) override {
        return WriteLabelled(account, password, "");
    }
    Status WriteLabelled(const std::string& account, const std::string& password,
                         const std::string& label) override {
        if (!answers) return Status::Error("no keyring");
        entries[account] = {password, label};
        return {};
    }
    // The failure texts matter: ChosenAccount hands a failed read's message to the asker as its
    // reason, and the cases compare against these two texts.
    Result<std::string> Read(const std::string& account) override {
        if (!answers) return Status::Error(std::string(texts::kKeyringUnanswered));
        auto it = entries.find(account);
        if (it == entries.end()) return Status::Error(std::string(texts::kKeyringNotFound));
        return it->second.first;
    }
    Status Remove(const std::string& account) override {
        entries.erase(account);
        return {};
    }
};

// When the keyring cannot give the chosen account's password, the user is
// asked; "Remember" puts it back, labelled, and a cancel fails the read.
TEST(StoredAccountsPasswordTest, AsksForAPasswordTheKeyringCannotGive) {
    // Builds its own store, because this test is not part of the AccountCommandsTest fixture.
    test::TempDir dir;
    SettingsStore store{dir / "settings.sqlite"};
    MapVault vault;
    ASSERT_TRUE(SaveAccount(store, {"Work", "pop.test", "me", "kept"}, kKey,
                            PasswordPlace::kKeyring, &vault)
                    .status);
    // A keyring save files the password with a label built from name, user and host, and a typed
    // password put back must carry the same label.
    ASSERT_EQ(vault.entries["Work"].second, "Skarrow: Work (me@pop.test)");
    // The chosen-name and volume-key callbacks are fixed, so every ChosenAccount call reads Work
    // with kKey.
    StoredAccounts accounts(store, [] { return std::optional<std::string>("Work"); },
                            [] { return kKey; }, &vault);
    std::vector<std::string> asked;
    std::optional<StoredAccounts::PasswordAnswer> answer;
    // The asker records each account and reason it is called with and returns whatever answer
    // holds at that moment, so each case sets answer before reading.
    accounts.SetPasswordAsker([&](const std::string& account, const std::string& why) {
        asked.push_back(account + ": " + why);
        return answer;
    });

    EXPECT_EQ(accounts.ChosenAccount()->password, "kept");
    EXPECT_TRUE(asked.empty()) << "the keyring gave it: nobody is asked";

    struct Case {
        const char* name;
        bool answers;
        std::optional<StoredAccounts::PasswordAnswer> answer;
        std::string why;
        std::optional<std::string> kept;  // what the keyring holds afterwards
    };
    // Only a remembered answer given while the keyring answers is written back; when the keyring
    // does not answer, the write-back fails as well, yet the typed password is still used.
    const Case cases[] = {
        {"gone, remembered", true, StoredAccounts::PasswordAnswer{"typed", true},
         std::string(texts::kKeyringNotFound), "typed"},
        {"gone, this once", true, StoredAccounts::PasswordAnswer{"once", false},
         std::string(texts::kKeyringNotFound), std::nullopt},
        {"no answer, remembered", false, StoredAccounts::PasswordAnswer{"typed", true},
         std::string(texts::kKeyringUnanswered), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptying the map makes every read miss, so the asker runs each time.
        vault.entries.clear();
        vault.answers = c.answers;
        asked.clear();
        answer = c.answer;
        const std::optional<Account> account = accounts.ChosenAccount();
        ASSERT_TRUE(account);
        EXPECT_EQ(account->password, c.answer->password);
        // The asker is called exactly once, with the vault's read failure as the reason.
        EXPECT_EQ(asked, std::vector<std::string>{"Work: " + c.why});
        if (c.kept) {
            EXPECT_EQ(vault.entries["Work"].first, *c.kept);
            // The entry written back carries the same label the first save gave it, built from the
            // account as read from the store.
            EXPECT_EQ(vault.entries["Work"].second, "Skarrow: Work (me@pop.test)");
        } else {
            EXPECT_EQ(vault.entries.count("Work"), 0u);
        }
    }

    vault.answers = true;
    vault.entries.clear();
    // With no answer the asker cancels, so the keyring's not-found failure is returned to the read
    // and ChosenAccount throws.
    answer.reset();  // cancelled
    EXPECT_THROW(accounts.ChosenAccount(), std::runtime_error);
}

}  // namespace
}  // namespace skarrow
