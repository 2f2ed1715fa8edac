#include "ToolRun.h"

#include <filesystem>

#include "CheckToolTexts.h"
#include "TerminalText.h"
#include "check/CheckSession.h"
#include "check/MessageActions.h"
#include "filter/FilterListFile.h"
#include "pop3/CaFile.h"
#include "settings/AccountCommands.h"
#include "settings/SettingsStore.h"
#include "settings/StoreLayout.h"

namespace skarrow {

namespace {

constexpr int kDefaultLines = 15;

class GivenAccount : public AccountSource {
public:
    explicit GivenAccount(Account account) : account_(std::move(account)) {}
    std::optional<Account> ChosenAccount() override { return account_; }

private:
    Account account_;
};

// What a run uses: the account and the filter options.
struct RunSettings {
    Account account;
    bool useFilter = false;
    bool learn = false;
    int lines = kDefaultLines;
    int timeoutSeconds = FilterSettings::kDefaultTimeoutSeconds;
    bool decodeHeaders = true;
    bool matchDecoded = false;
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
    std::optional<std::int32_t> selected;
    auto optionsKey = store.OpenKey(layout::kOptionsKey, false);
    if (optionsKey) {
        const StoreKey& key = optionsKey.value();
        auto flag = [&](std::string_view name) {
            auto exists = key.ValueExists(name);
            return exists && exists.value();
        };
        run.useFilter = flag(layout::kUseFilter);
        run.learn = flag(layout::kLearn);
        run.matchDecoded = flag(layout::kMatchDecoded);
        // On unless stored as "0", as the program reads it.
        if (auto decode = key.ReadString(layout::kDecodeHeaders))
            run.decodeHeaders = decode.value() != layout::kFlagOff;
        if (auto lines = key.ReadInteger(layout::kLines))
            run.lines = std::clamp<int>(lines.value(), 1, 30);
        if (auto timeout = key.ReadInteger(layout::kTimeout))
            run.timeoutSeconds =
                std::clamp<int>(timeout.value(), FilterSettings::kMinTimeoutSeconds,
                                FilterSettings::kMaxTimeoutSeconds);
        if (auto dir = key.ReadString(layout::kWorkDir)) workDir = dir.value();
        if (auto sel = key.ReadInteger(layout::kSelAccount)) selected = sel.value();
    }

    std::string name;
    if (options.account) {
        name = *options.account;
    } else {
        auto accountsKey = store.OpenKey(layout::kAccountsKey, false);
        if (!accountsKey) return std::string(tooltexts::kNoChosenAccount);
        auto names = accountsKey.value().SubkeyNames();
        if (!names) return StoreError(names.status().message());
        if (!selected || *selected < 0 ||
            *selected >= static_cast<std::int32_t>(names.value().size()))
            return std::string(tooltexts::kNoChosenAccount);
        name = names.value()[static_cast<std::size_t>(*selected)];
    }
    auto accountKey = store.OpenKey(layout::AccountKey(name), false);
    if (!accountKey) return std::string(tooltexts::kNoAccount) + name;
    auto host = accountKey.value().ReadString(layout::kHost);
    auto user = accountKey.value().ReadString(layout::kUser);
    if (!host) return StoreError(host.status().message());
    if (!user) return StoreError(user.status().message());
    auto password =
        ReadAccountPassword(store, name, env.volumeKey ? env.volumeKey() : "", env.vault);
    if (!password) return StoreError(password.status().message());
    run.account = Account{name, host.value(), user.value(), password.value()};
    if (auto st = ReadAccountConnection(store, run.account); !st) return StoreError(st.message());
    run.account.pipelining = ReadAccountPipelining(store, name);

    run.filterPath = FilterListPath(workDir);
    if (options.filter) {
        run.filterPath = *options.filter;
        run.useFilter = true;
        run.filterRequired = true;
    }
    run.learn = run.learn || options.learn;
    if (options.lines) run.lines = *options.lines;
    return run;
}

RunSettings FromArguments(const ToolOptions& options, const ToolEnvironment& env) {
    RunSettings run;
    run.account = Account{"", *options.host, *options.user, env.password};
    run.useFilter = options.filter.has_value();
    run.filterRequired = run.useFilter;
    run.filterPath = options.filter.value_or("");
    run.learn = options.learn;
    run.lines = options.lines.value_or(kDefaultLines);
    // No settings to follow: the fields as received, as scripts have always
    // read them, unless --decoded asks otherwise.
    run.decodeHeaders = false;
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
        default:
            return 1;
    }
}

int Run(const ToolOptions& options, ToolEnvironment& env) {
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
    if (options.pipelining) run.account.pipelining = *options.pipelining;
    if (options.timeout) run.timeoutSeconds = *options.timeout;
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
    const bool decodeHeaders = options.decoded || (!options.raw && run.decodeHeaders);
    ToolFilter filter(EntryCollator::ForUserLocale(), run.useFilter, run.lines,
                      options.deleteTicked && run.learn, run.filterPath, run.timeoutSeconds,
                      decodeHeaders, run.matchDecoded || options.matchDecoded);
    const RowFormat format{decodeHeaders, options.decoded, options.why};
    // Leftovers of writes that kill -9 cut short go before this run writes.
    if (run.learn && options.deleteTicked) RemoveStaleTemporaryFiles(run.filterPath);
    std::string refusal;
    if ((run.useFilter || run.learn) && !filter.Load(&refusal)) {
        // The program itself treats an unreadable list as an empty one; a
        // file named on the command line must be there, and a file refused
        // (not regular, too large) is never taken for an empty list.
        std::string message = std::string(tooltexts::kCannotOpen) + run.filterPath;
        if (!refusal.empty()) message += ": " + refusal;
        env.err << ForTerminal(message) << '\n';
        if (run.filterRequired || !refusal.empty()) return 1;
    }

    Pop3Client client(std::move(env.connection));
    MessageTable table;
    StreamView view(env.err, env.pump);
    GivenAccount accounts(run.account);
    CheckSession session(client, table, view, accounts, filter);
    if (options.caFile) session.ConnectDefaults().security.caFile = *options.caFile;
    client.OnQuit = [&session](Pop3Client&) { session.OnSessionClosed(); };
    MessageActions actions(client, table, view, filter, session);

    const CheckOutcome outcome = session.Check();
    int status = ExitStatus(outcome);
    for (int r = 0; r < table.RowCount(); ++r) env.out << FormatRow(table.Row(r), format) << '\n';
    env.out.flush();

    std::size_t deleted = 0;
    if (outcome == CheckOutcome::kCompleted && options.deleteTicked) {
        std::size_t ticked = 0;
        for (int r = 0; r < table.RowCount(); ++r) ticked += table.Row(r).checked ? 1 : 0;
        const std::vector<int> numbers = actions.DeleteTicked();
        deleted = numbers.size();
        for (int n : numbers) env.err << tooltexts::kDeleted << n << '\n';
        if (deleted != ticked) {
            env.err << tooltexts::kNotAllDeleted << '\n';
            status = 1;
        }
    }

    // QUIT makes the server carry out the deletions.
    const bool wasConnected = client.Connected();
    const Pop3Result quit = client.Quit();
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
