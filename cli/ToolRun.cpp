#include "ToolRun.h"

#include <algorithm>
#include <filesystem>

#include "CheckToolTexts.h"
#include "TerminalText.h"
#include "check/LearnedMail.h"
#include "check/MailboxConversation.h"
#include "check/SqliteSeenStore.h"
#include "check/MessageNumbers.h"
#include "filter/FilterListFile.h"
#include "oauth/OAuthTexts.h"
#include "oauth/TokenService.h"
#include "pop3/CaFile.h"
#include "settings/AccountCommands.h"
#include "settings/SettingsStore.h"
#include "settings/SignInStore.h"
#include "settings/StoreLayout.h"
#include "settings/StoredOptions.h"

namespace skarrow {

namespace {

class GivenAccount : public AccountSource {
public:
    explicit GivenAccount(Account account) : account_(std::move(account)) {}
    std::optional<Account> ChosenAccount() override { return account_; }

private:
    Account account_;
};

// What a run uses: the account, the options and the filter list file.
struct RunSettings {
    Account account;
    CheckOptions options;
    std::string filterPath;
    bool filterRequired = false;  // a named file that must be readable
};

std::string StoreError(const std::string& message) {
    return std::string(tooltexts::kStoreFailed) + message;
}

// Reads the account and the options from the program's settings store,
// without writing to it. Returns the reason on failure.
std::variant<RunSettings, std::string> FromStore(const ToolOptions& options, ToolEnvironment& env) {
    std::error_code ec;
    if (!std::filesystem::exists(env.storePath, ec))
        return std::string(tooltexts::kNoStore) + env.storePath;
    SettingsStore store(env.storePath);
    if (!store.Notice().empty()) env.err << ForTerminal(store.Notice()) << '\n';
    // A damaged or unreadable file is said as such, not as a missing account.
    if (Status usable = store.Verify(); !usable) return usable.message();
    RunSettings run;

    std::string workDir;
    if (auto optionsKey = store.OpenKey(layout::kOptionsKey, false)) {
        // The options as far as they read; the rest keep their defaults.
        (void)ReadStoredOptions(optionsKey.value(), run.options);
        if (auto dir = optionsKey.value().ReadString(layout::kWorkDir)) workDir = dir.value();
    }

    std::string name;
    if (options.account) {
        name = *options.account;
    } else {
        auto chosen = ChosenAccountName(store);
        if (!chosen) return StoreError(chosen.status().message());
        if (!chosen.value()) return std::string(tooltexts::kNoChosenAccount);
        name = *chosen.value();
    }
    auto account = ReadAccount(store, name, env.volumeKey ? env.volumeKey() : "", env.vault);
    if (!account) return StoreError(account.status().message());
    if (!account.value()) return std::string(tooltexts::kNoAccount) + name;
    run.account = std::move(*account.value());

    run.filterPath = FilterListPath(workDir);
    if (options.filter) {
        run.filterPath = *options.filter;
        run.options.useFilter = true;
        run.filterRequired = true;
    }
    run.options.learn = run.options.learn || options.learn;
    if (options.lines) run.options.lines = *options.lines;
    return run;
}

RunSettings FromArguments(const ToolOptions& options, const ToolEnvironment& env) {
    RunSettings run;
    run.account = Account{"", *options.host, *options.user, env.password};
    run.options.useFilter = options.filter.has_value();
    run.filterRequired = run.options.useFilter;
    run.filterPath = options.filter.value_or("");
    run.options.learn = options.learn;
    if (options.lines) run.options.lines = *options.lines;
    // No settings to follow: the fields as received, as scripts have always
    // read them, unless --decoded asks otherwise.
    run.options.decodeHeaders = false;
    return run;
}

// --security, --port and --fingerprint over what the account holds. A security
// other than the account's brings its own usual port unless --port names one.
void ApplyConnectionOptions(const ToolOptions& options, Account& account) {
    if (options.security) {
        const ConnectionSecurity chosen = ParseSecurity(*options.security).value();
        if (chosen != account.security) account.port = DefaultPort(chosen);
        account.security = chosen;
    }
    if (options.port) account.port = std::stoi(*options.port);
    if (options.fingerprint) account.certSha256 = *options.fingerprint;
}

// The provider of --sign-in: the preset --oauth2 names, else the one kept for
// this host and user, else Google's; the --oauth2-* options over it.
OAuthProvider SignInProvider(const ToolOptions& options, const std::optional<OAuthProvider>& kept) {
    OAuthProvider provider =
        options.oauth2 ? PresetProvider(*ParseProviderKind(*options.oauth2))
                       : kept.value_or(PresetProvider(ProviderKind::kGoogle));
    if (kept && options.oauth2 && kept->kind == provider.kind) {
        // The same provider signed in again keeps the client it had.
        if (!kept->clientId.empty()) provider.clientId = kept->clientId;
        if (!kept->clientSecret.empty()) provider.clientSecret = kept->clientSecret;
        if (provider.kind == ProviderKind::kCustom) provider = *kept;
    }
    if (options.oauth2AuthorizeUrl) provider.authorizeUrl = *options.oauth2AuthorizeUrl;
    if (options.oauth2TokenUrl) provider.tokenUrl = *options.oauth2TokenUrl;
    if (options.oauth2Scope) provider.scope = *options.oauth2Scope;
    if (options.oauth2ClientId) provider.clientId = *options.oauth2ClientId;
    if (options.oauth2ClientSecret) provider.clientSecret = *options.oauth2ClientSecret;
    return provider;
}

// --sign-in, and the access token of an account that logs on with one: the
// token goes into the account in place of the password. 0 when the account
// is ready, else the exit status (the reason is said on standard error).
int PrepareOAuth2(const ToolOptions& options, ToolEnvironment& env, Account& account,
                  bool passwordGiven) {
    const bool takesToken = TakesAccessToken(account.logon);
    if (!options.signIn && (!takesToken || passwordGiven)) return 0;
    SettingsStore store(env.storePath);
    if (Status usable = store.Verify(); !usable) {
        env.err << ForTerminal(usable.message()) << '\n';
        return 1;
    }
    const int timeout = options.timeout.value_or(options::kTimeout.defaultValue);
    TokenService tokens(store, env.volumeKey, env.vault, timeout);
    if (options.signIn) {
        const OAuthProvider provider =
            SignInProvider(options, tokens.KeptProvider(account.host, account.user));
        // A provider without addresses or client is the arguments' fault.
        if (std::string refusal = ValidateProvider(provider); !refusal.empty()) {
            env.err << ForTerminal(refusal) << '\n';
            return 1;
        }
        SignInOptions signIn;
        signIn.loginHint = account.user;
        signIn.openUrl = [&](const std::string& url) {
            if (options.noBrowser || !env.openBrowser || !env.openBrowser(url))
                env.err << oauthtexts::kOpenAddress << ForTerminal(url) << std::endl;
        };
        auto who = tokens.SignIn(account.host, account.user, provider, signIn,
                                 SignInPlaceFor(store, account.host, account.user));
        if (!who) {
            env.err << ForTerminal(who.status().message()) << '\n';
            return 3;
        }
        env.err << tooltexts::kSignedInAs << ForTerminal(who.value()) << '\n';
        // Signed in to log on with it: XOAUTH2 unless a token method is named.
        if (!TakesAccessToken(account.logon)) account.logon = LogonMethod::kXoauth2;
    }
    const AccessTokenAnswer answer = tokens.AccessToken(account.host, account.user);
    if (!answer.status) {
        env.err << ForTerminal(answer.status.message()) << '\n';
        return answer.signInNeeded ? 3 : 2;
    }
    account.password = answer.token;
    return 0;
}

int ExitStatus(CheckOutcome outcome) {
    switch (outcome) {
        case CheckOutcome::kCompleted:
            return 0;
        case CheckOutcome::kConnectFailed:
            return 2;
        case CheckOutcome::kUnauthorized:
            return 3;
        case CheckOutcome::kInsecure:
            return 4;
        case CheckOutcome::kDelayed:
            return 5;
        default:
            return 1;
    }
}

// The work folder, where the learned filter keeps its counts beside the
// filter list: the folder of --filter's file, else the stored WorkDir, else
// the current folder.
std::string WorkFolder(const ToolOptions& options, ToolEnvironment& env) {
    if (options.filter) {
        const std::string parent = std::filesystem::path(*options.filter).parent_path().string();
        return parent.empty() ? "." : parent;
    }
    std::error_code ec;
    if (std::filesystem::exists(env.storePath, ec)) {
        SettingsStore store(env.storePath);
        if (auto optionsKey = store.OpenKey(layout::kOptionsKey, false))
            if (auto dir = optionsKey.value().ReadString(layout::kWorkDir); dir && !dir.value().empty())
                return dir.value();
    }
    return ".";
}

// --train-spam and --train-ham: the messages learned, with progress on
// standard error. 0 when every path was read and learned, else 1.
int Train(const ToolOptions& options, ToolEnvironment& env) {
    LearnedMail learned(WorkFolder(options, env));
    const int lines = options.lines.value_or(options::kLines.defaultValue);
    LearnOutcome total;
    int counted[2] = {0, 0};
    for (const MailKind kind : {MailKind::kSpam, MailKind::kGood}) {
        const auto& paths = kind == MailKind::kSpam ? options.trainSpam : options.trainHam;
        if (paths.empty()) continue;
        const char* what = kind == MailKind::kSpam ? "spam" : "good mail";
        auto imported = learned.Import(paths, kind, lines, [&](std::size_t done) {
            env.err << "Learning " << what << ": " << done << " messages\n";
        });
        if (!imported) {
            env.err << ForTerminal(imported.status().message()) << '\n';
            return 1;
        }
        counted[kind == MailKind::kSpam ? 0 : 1] += static_cast<int>(imported.value().messages);
        total.added += imported.value().learned.added;
        total.moved += imported.value().learned.moved;
        total.unchanged += imported.value().learned.unchanged;
    }
    env.err << LearnedText(counted[0], counted[1], total) << '\n';
    return 0;
}

int Run(const ToolOptions& options, ToolEnvironment& env) {
    // A list that cannot be right is refused before anything is learned or
    // any server is asked; whether its numbers are listed is known only after
    // the check.
    std::vector<int> toDelete;
    if (options.deleteList) {
        auto numbers = ParseMessageNumbers(*options.deleteList, kMaxMessages);
        if (!numbers) {
            env.err << "skarrow-check: --delete: " << ForTerminal(numbers.status().message())
                    << '\n';
            return 2;
        }
        toDelete = std::move(numbers.value());
    }
    if (options.Training()) {
        // Learning alone needs no server: without an account or a host it
        // ends here.
        const int trained = Train(options, env);
        if (trained != 0 || (!options.host && !options.account)) return trained;
    }
    RunSettings run;
    if (options.FromStore()) {
        auto found = FromStore(options, env);
        if (auto* error = std::get_if<std::string>(&found)) {
            env.err << ForTerminal(*error) << '\n';
            return 1;
        }
        run = std::get<RunSettings>(std::move(found));
    } else {
        run = FromArguments(options, env);
    }

    ApplyConnectionOptions(options, run.account);
    if (options.auth) run.account.logon = *options.auth;
    // SKARROW_PASSWORD holds the access token where given; an account of the
    // store keeps none, only the sign-in.
    if (int status = PrepareOAuth2(options, env, run.account,
                                   !options.FromStore() && !env.password.empty());
        status != 0)
        return status;
    if (options.pipelining) run.account.pipelining = *options.pipelining;
    if (options.timeout) run.options.timeoutSeconds = *options.timeout;
    if (options.caFile) {
        // Read as the connection reads it; a FIFO or a folder is refused, not waited on.
        std::string refusal;
        if (!ReadCaFile(*options.caFile, &refusal)) {
            std::string message = std::string(tooltexts::kCannotOpen) + *options.caFile;
            if (!refusal.empty()) message += ": " + refusal;
            env.err << ForTerminal(message) << '\n';
            return 1;
        }
    }

    // --raw and --decoded choose the printed form over the stored option.
    CheckOptions& chosen = run.options;
    chosen.decodeHeaders = options.decoded || (!options.raw && chosen.decodeHeaders);
    chosen.matchDecoded = chosen.matchDecoded || options.matchDecoded;
    if (options.learnedFilter) chosen.learnedFilter = *options.learnedFilter;
    const bool deleting = options.deleteTicked || options.deleteList.has_value();
    // Learning asked for without deleting still wants a readable list.
    const bool learnAsked = chosen.learn;
    const bool learn = deleting && learnAsked;
    chosen.learn = learn;
    // Nobody is there to ask.
    chosen.noConfirmation = true;
    ToolFilter filter(EntryCollator::ForUserLocale(), chosen, run.filterPath,
                      WorkFolder(options, env));
    const RowFormat format{chosen.decodeHeaders, options.decoded, options.why};
    // Leftovers of writes that kill -9 cut short go before this run writes.
    if (learn) RemoveStaleTemporaryFiles(run.filterPath);
    std::string refusal;
    if ((chosen.useFilter || learnAsked) && !filter.Load(&refusal)) {
        // The program itself treats an unreadable list as an empty one; a
        // file named on the command line must be there, and a file refused
        // (not regular, too large) is never taken for an empty list.
        std::string message = std::string(tooltexts::kCannotOpen) + run.filterPath;
        if (!refusal.empty()) message += ": " + refusal;
        env.err << ForTerminal(message) << '\n';
        if (run.filterRequired || !refusal.empty()) return 1;
    }

    StreamView view(env.err, env.pump);
    std::optional<SqliteSeenStore> seen;
    if (!options.noCache && !env.seenStorePath.empty()) seen.emplace(env.seenStorePath);
    GivenAccount accounts(run.account);
    MailboxConversation conversation(std::move(env.connection), view, accounts, filter);
    // Nothing to paint: the connection is opened in one blocking wait a step.
    conversation.Client().SetTurnsWhileOpening(false);
    if (options.caFile) conversation.Session().ConnectDefaults().security.caFile = *options.caFile;
    if (!env.logonDelaysPath.empty())
        conversation.SetLogonDelays(std::make_unique<LogonDelayFile>(env.logonDelaysPath));
    if (seen) conversation.SetSeenStore(&*seen);
    MessageTable& table = conversation.Table();

    const CheckOutcome outcome = conversation.Check();
    int status = ExitStatus(outcome);
    for (int r = 0; r < table.RowCount(); ++r)
        if (!options.newOnly || table.View(r).IsNew()) env.out << FormatRow(table.View(r), format) << '\n';
    env.out.flush();
    if (options.newOnly && outcome == CheckOutcome::kCompleted) {
        env.err << tooltexts::NewCountText(conversation.NewCount()) << '\n';
        // What was not printed is not deleted either.
        for (int r = 0; r < table.RowCount(); ++r)
            if (!table.View(r).IsNew()) table.SetChecked(r, false);
    }

    std::size_t deleted = 0;
    bool deleteNow = outcome == CheckOutcome::kCompleted && deleting;
    if (deleteNow && options.deleteList) {
        // The rows named, and only they, are ticked, as a user would tick them.
        MessageTable& rows = conversation.Table();
        for (int n : toDelete)
            if (n > rows.RowCount()) {
                env.err << tooltexts::NotListedText(n, rows.RowCount()) << '\n';
                deleteNow = false;
            }
        if (!deleteNow) {
            env.err << tooltexts::kNothingDeleted << '\n';
            status = 1;
        }
        for (int r = 0; deleteNow && r < rows.RowCount(); ++r)
            rows.SetChecked(r, std::binary_search(toDelete.begin(), toDelete.end(), r + 1));
    }
    if (deleteNow) {
        const auto ticked = static_cast<std::size_t>(conversation.TickedCount());
        const std::vector<int> numbers = conversation.DeleteTicked();
        deleted = numbers.size();
        for (int n : numbers) env.err << tooltexts::kDeleted << n << '\n';
        if (deleted != ticked) {
            env.err << tooltexts::kNotAllDeleted << '\n';
            status = 1;
        }
    }

    // QUIT makes the server carry out the deletions.
    const Pop3Client& client = conversation.Client();
    const bool wasConnected = client.Connected();
    const Pop3Result quit = conversation.End();
    if (quit.error == Pop3Error::kSocketFailed) env.err << ForTerminal(quit.text) << '\n';
    if (deleted > 0 && !wasConnected) {
        // The deletes were accepted, but the session ended before QUIT (bytes
        // nobody asked for, a refused DELE, a server gone): the lines above
        // would say what did not happen.
        env.err << tooltexts::kNoneDeleted << '\n';
        status = 1;
    } else if (wasConnected && (client.Connected() || !quit) && deleted > 0) {
        env.err << tooltexts::kQuitFailed << '\n';
        status = 1;
    }
    return status;
}

}  // namespace

int RunCheckTool(const ToolOptions& options, ToolEnvironment& env) {
    try {
        return Run(options, env);
    } catch (const std::exception& e) {
        env.err << ForTerminal(e.what()) << '\n';
    } catch (...) {
        env.err << "Unknown error.\n";
    }
    return 1;
}

}  // namespace skarrow
