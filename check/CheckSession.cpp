#include "check/CheckSession.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <system_error>
#include <string>
#include <vector>

#include "check/CheckTexts.h"
#include "check/HeaderScan.h"
#include "check/LearnedMail.h"
#include "check/SpamFilter.h"
#include "check/StoredText.h"
#include "pop3/UidlListing.h"

namespace skarrow {

namespace {

// Thrown inside the session when it must stop writing: a stop was asked for,
// or another command emptied the table while the window processed messages.
struct CheckInterruptedError {};

// Thrown when a command failed and the client has ended the session: its
// report (kept by NoteClientError) says why.
struct CommandFailedError {};

// The reply buffer kept from one TOP to the next, at most.
constexpr std::size_t kKeptReplyBuffer = 64 * 1024;

// Thrown when the stored texts of the check pass their bound.
struct TextsTooLargeError {};

// Runs one reset step; a failure of one step does not skip the others.
template <typename Step>
void Ignoring(Step&& step) {
    try {
        step();
    } catch (...) {
    }
}

}  // namespace

CheckSession::CheckSession(Pop3Client& client, MessageTable& table, CheckView& view,
                           AccountSource& accounts, FilterSettings& filter)
    : client_(client),
      table_(table),
      view_(view),
      accounts_(accounts),
      filter_(filter),
      spamFilter_(std::make_unique<SpamFilter>()) {
    client_.ProcessMessages = [this] { ProcessMessages(); };
}

CheckSession::~CheckSession() {
    client_.ProcessMessages = nullptr;
}

void CheckSession::SetSeenStore(SeenStore* store) {
    // The store being read ahead is let go first.
    if (ahead_) ahead_->Stop();
    seen_ = store;
}

void CheckSession::NoteClientError(const Pop3Result& result) {
    if (!running_ || !clientError_.empty() || result) return;
    if (result.error == Pop3Error::kRefused) {
        clientError_ = texts::RefusedText(command_, result.text);
    } else if (result.code != 0) {
        // A session the client ended itself (closed, silent, a reply past its
        // bound) carries the client's sentence.
        clientError_ = result.text;
    } else {
        // The command never reached the server, or its reply made no sense.
        clientError_ = std::string(texts::kCheckAbandoned) + result.text;
    }
    if (clientError_.empty()) clientError_ = std::string(texts::kUnknownError);
}

void CheckSession::Expect(const Pop3Result& result) {
    NoteClientError(result);
    if (!result || !client_.Connected()) throw CommandFailedError{};
}

std::string CheckSession::FailureText(std::exception_ptr failure) const {
    if (!clientError_.empty()) return clientError_;
    try {
        std::rethrow_exception(failure);
    } catch (const TextsTooLargeError&) {
        return std::string(texts::kTextsTooLarge);
    } catch (const std::exception& e) {
        return std::string(texts::kCheckAbandoned) + e.what();
    } catch (...) {
    }
    return std::string(texts::kCheckAbandoned) + std::string(texts::kUnknownError);
}

std::string CheckSession::Where(const std::string& reason) const {
    return texts::WhereLine(accountName_, host_, port_, reason);
}

std::string CheckSession::ConnectReason(const Pop3Result& connected) const {
    if (connected.error == Pop3Error::kRefused) return "-ERR " + connected.text;
    if (connected.error != Pop3Error::kConnectFailed) return connected.text;
    // The socket's own words ("Host not found", "Connection refused") say
    // little to a user; the two cases that matter are told apart.
    if (connected.text.find("not found") != std::string::npos) return texts::UnknownHostText(host_);
    return texts::NothingAnsweredText(host_, port_);
}

namespace {

// OpenSSL's words when what came back is plain text, not TLS.
bool PlainTextForTls(const std::string& why) {
    for (const char* sign : {"wrong version number", "unknown protocol", "packet length too long",
                             "http request"}) {
        if (why.find(sign) != std::string::npos) return true;
    }
    return false;
}

}  // namespace

void CheckSession::RequestStop() {
    if (!running_) return;
    stopRequested_ = true;
    // No further TOP goes out; one already written is read before the QUIT.
    client_.CancelPlan();
    // A connection still being opened has nothing to finish: it ends now.
    client_.StopOpening();
}

void CheckSession::StopNow() {
    if (!running_) return;
    stopRequested_ = true;
    // A reply the client waits for (a silent server) is not waited out.
    client_.Stop();
}

void CheckSession::ProcessMessages(bool now) {
    const std::uint64_t before = table_.Generation();
    if (now) {
        view_.ProcessMessagesNow();
    } else {
        view_.ProcessMessages();
    }
    // A handler run just now emptied the table (a close, a failed command):
    // whatever the check holds no longer belongs in it.
    if (running_ && table_.Generation() != before) interrupted_ = true;
}

void CheckSession::CheckInterrupted() const {
    if (stopRequested_ || interrupted_) throw CheckInterruptedError{};
}

void CheckSession::AfterClientCall(std::uint64_t generationBefore) {
    // The client holds back a Quit asked for by a handler during its wait and
    // runs it once the command has ended; an emptying that no failure of the
    // command explains therefore came from another command.
    if (table_.Generation() != generationBefore && !client_.Failed()) interrupted_ = true;
    CheckInterrupted();
}

void CheckSession::OnSessionClosed() {
    Ignoring([&] { view_.SetProgress(0); });
    Ignoring([&] { view_.ClearPreview(); });
    Ignoring([&] { table_.ClearRows(); });
    Ignoring([&] { table_.ClearSlots(); });
    // The sender values belong to the rows just emptied. Kept, they would pair
    // the next row (the empty row of a refused TOP) with another message's
    // sender, and a delete with learning would learn that stranger's address.
    Ignoring([&] { table_.ClearSenders(); });
    Ignoring([&] { view_.SetStatusText(std::string()); });
}

void CheckSession::Reset() {
    Ignoring([&] { view_.SetProgress(0); });
    Ignoring([&] { view_.ClearPreview(); });
    Ignoring([&] { table_.ClearRows(); });
    Ignoring([&] { table_.ClearSlots(); });
    Ignoring([&] { view_.SetStatusText(std::string()); });
    Ignoring([&] { client_.Quit(); });
    Ignoring([&] { table_.ClearSenders(); });
}

CheckOutcome CheckSession::Check(CheckTrigger trigger) {
    if (Busy()) return CheckOutcome::kBusy;
    trigger_ = trigger;
    running_ = true;
    stopRequested_ = false;
    interrupted_ = false;
    clientError_.clear();
    command_.clear();
    CheckOutcome outcome = CheckOutcome::kAbandoned;
    try {
        const std::optional<Account> account = accounts_.ChosenAccount();
        // A check the server's delay holds back leaves the list and the open
        // session as they are.
        const std::optional<CheckOutcome> delayed =
            account ? Delayed(*account, trigger) : std::nullopt;
        if (delayed) {
            outcome = *delayed;
        } else {
            Reset();
            clientError_.clear();  // the previous session's end is no news
            outcome = Run(account);
        }
    } catch (...) {
        const bool stopped = stopRequested_ || interrupted_;
        const std::string why = stopped ? std::string() : FailureText(std::current_exception());
        Ignoring([&] { view_.SetProgress(0); });
        Ignoring([&] { view_.SetStatusText(std::string()); });
        Ignoring([&] {
            const Pop3Result quit = client_.Quit();
            if (quit.error == Pop3Error::kSocketFailed) view_.ShowError(quit.text);
        });
        // Said last, so that the end of the session does not wipe it.
        if (!why.empty()) Ignoring([&] { view_.SetStatusText(why); });
        outcome = stopped ? CheckOutcome::kStopped : CheckOutcome::kAbandoned;
    }
    running_ = false;
    stopRequested_ = false;
    interrupted_ = false;
    return outcome;
}

void CheckSession::SetLogonDelays(LogonDelays* delays, std::function<std::int64_t()> now) {
    delays_ = delays;
    now_ = std::move(now);
}

std::int64_t CheckSession::Now() const {
    if (now_) return now_();
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

LogonDelayKey CheckSession::DelayKey(const Account& account) const {
    return {account.host, account.port.value_or(connectDefaults_.port), account.user};
}

std::optional<CheckOutcome> CheckSession::Delayed(const Account& account, CheckTrigger trigger) {
    if (!delays_) return std::nullopt;
    const std::optional<LogonDelayRecord> record = delays_->Find(DelayKey(account));
    if (!record) return std::nullopt;
    const std::int64_t now = Now();
    // A clock set back is not waited out for longer than the delay itself.
    const std::int64_t next =
        std::min(record->lastLogon, now) + static_cast<std::int64_t>(record->delaySeconds);
    if (now >= next) return std::nullopt;
    if (trigger == CheckTrigger::kTimed) {
        view_.SetStatusText(texts::NextLogonText(next));
    } else {
        view_.ShowMessage(texts::LogonDelayText(record->delaySeconds, next - now, next));
    }
    return CheckOutcome::kDelayed;
}

void CheckSession::RememberLogon(const Account& account) {
    if (!delays_) return;
    const std::optional<int> delay = LoginDelaySeconds(client_.ServerCapabilities());
    const LogonDelayKey key = DelayKey(account);
    if (delay) {
        delays_->Remember(key, {*delay, Now()});
    } else if (delays_->Find(key)) {
        // The server no longer asks for one.
        delays_->Remember(key, {});
    }
}

bool CheckSession::IsLoginDelayRefusal(const std::string& text) {
    // RFC 2449's response code: "-ERR [LOGIN-DELAY] ...".
    constexpr std::string_view kCode = "[LOGIN-DELAY]";
    if (text.size() < kCode.size()) return false;
    for (std::size_t i = 0; i < kCode.size(); ++i) {
        const char c = text[i];
        if (((c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c) != kCode[i]) return false;
    }
    return true;
}

CheckOutcome CheckSession::RefusedTooSoon(const Account& account, int delaySeconds) {
    // Another client may have logged on: the delay is counted from now, so
    // that the next check does not ask too soon again.
    const std::int64_t now = Now();
    if (delays_ && delaySeconds > 0)
        Ignoring([&] { delays_->Remember(DelayKey(account), {delaySeconds, now}); });
    if (trigger_ == CheckTrigger::kTimed) {
        view_.SetStatusText(delaySeconds > 0 ? texts::NextLogonText(now + delaySeconds)
                                             : std::string(texts::kRefusedTooSoon));
    } else {
        view_.ShowMessage(delaySeconds > 0
                              ? texts::LogonDelayText(delaySeconds, delaySeconds, now + delaySeconds)
                              : std::string(texts::kRefusedTooSoon));
        view_.SetStatusText(std::string());
    }
    return CheckOutcome::kDelayed;
}

CheckOutcome CheckSession::Run(const std::optional<Account>& account) {
    if (!account) return CheckOutcome::kNoAccount;
    CheckInterrupted();

    table_.ClearRows();
    table_.ClearSlots();
    // The learned counts as they stand now, for every row of this check; a
    // file that cannot be read leaves the learned filter silent.
    if (LearnedMail* learned = filter_.Learned(); learned && filter_.Options().learnedFilter)
        (void)learned->Reload();
    ConnectOptions options = connectDefaults_;
    options.host = account->host;
    if (account->port) options.port = *account->port;
    options.user = account->user;
    options.password = account->password;
    options.logon = account->logon;
    options.allowPipelining = account->pipelining;
    options.timeout = std::chrono::seconds(filter_.Options().timeoutSeconds);
    options.security.mode = account->security;
    options.security.trustedSha256 = account->certSha256;
    accountName_ = account->name;
    host_ = options.host;
    port_ = options.port;

    // The remembered messages are read, and their rows made, while the server
    // is asked to log on; the lines count and the decoding are those of now,
    // and the rows are used only while the options still say the same.
    const SeenMailbox mailbox{options.host, options.port, options.user};
    struct DropAhead {
        std::unique_ptr<RememberedRows>& ahead;
        ~DropAhead() { ahead.reset(); }
    } dropAhead{ahead_};
    ahead_.reset();
    if (seen_) {
        const CheckOptions now = filter_.Options();
        try {
            ahead_ = std::make_unique<RememberedRows>(
                *seen_, mailbox,
                RememberedRows::Scan{now.lines, now.decodeHeaders || now.matchDecoded, now.matchDecoded},
                maxCheckTextBytes_);
        } catch (const std::system_error&) {
            // No thread to be had: the store is asked once the ids are known.
            ahead_.reset();
        }
    }

    view_.SetStatusText(std::string(texts::kWaitAMoment));
    command_ = "the connection";
    if (const std::optional<CheckOutcome> refused = Connect(*account, options)) return *refused;

    std::uint64_t generation = table_.Generation();
    command_ = "the logon";
    // Asked before: the capabilities go with a session that a refusal ends.
    const std::optional<int> announcedDelay = LoginDelaySeconds(client_.ServerCapabilities());
    const Pop3Result logon = client_.Login();
    if (logon.error == Pop3Error::kNotOffered || logon.error == Pop3Error::kServerNotProven) {
        // The account's method is not the server's, or the server is not the
        // one that knows the password: said as such, not as a wrong password.
        view_.ShowError(logon.text);
        Ignoring([&] { client_.Quit(); });
        view_.SetStatusText(std::string());
        return CheckOutcome::kUnauthorized;
    }
    if (!logon) {
        // A server that falls silent or goes away has not refused anyone, nor
        // has a command that never reached it.
        if (logon.ConnectionLost() || logon.code == 0) Expect(logon);
        if (logon.error == Pop3Error::kRefused && IsLoginDelayRefusal(logon.text))
            return RefusedTooSoon(*account, announcedDelay.value_or(0));
        Ignoring([&] { accounts_.LogonRefused(*account); });
        const std::string reason =
            logon.error == Pop3Error::kRefused ? "-ERR " + logon.text : logon.text;
        view_.ShowMessage(std::string(texts::kUnauthorized) + "\n" + Where(reason));
        view_.SetStatusText(std::string());
        return CheckOutcome::kUnauthorized;
    }
    Ignoring([&] { RememberLogon(*account); });
    AfterClientCall(generation);

    generation = table_.Generation();
    command_ = "STAT";
    const Pop3Result stat = client_.Stat();
    const unsigned newCount = client_.NewCount();
    const unsigned total = client_.MsgCount();
    AfterClientCall(generation);
    // A refused STAT ends the session: that is no empty mailbox.
    Expect(stat);
    // The table has no slot past kMaxMessages: a larger mailbox is listed up
    // to that message, and the status line still tells the whole count.
    const int listed = static_cast<int>(std::min<unsigned>(total, kMaxMessages));
    view_.SetStatusText(texts::CountText(newCount, total, static_cast<unsigned>(listed)));
    view_.SetProgressMax(listed);
    table_.ReserveRows(listed);

    if (total == 0) {
        command_ = "QUIT";
        client_.Quit();
        view_.SetStatusText(std::string(texts::kNoNewMsgs));
        return CheckOutcome::kCompleted;
    }

    std::string listing;
    generation = table_.Generation();
    command_ = "LIST";
    const Pop3Result list = client_.List(listing);
    AfterClientCall(generation);
    Expect(list);
    // The entry of message n is line n of the listing, read in step with the
    // messages: only the entries of listed messages are read, however many
    // lines come, and no list of them is made.
    LineCursor listingLines(listing);
    std::string_view listingLine;
    bool listingLeft = listingLines.Next(listingLine);  // the empty line after "+OK"

    // With unique ids, a message an earlier check fetched with the same lines
    // count is taken from the store, straight into its slot, and only the
    // others are fetched; its row is made again from the text all the same.
    const std::vector<std::string> ids = UniqueIds(listed);
    const int fixedLines = filter_.Options().lines;
    std::vector<char> seenBefore(static_cast<std::size_t>(listed) + 1, 0);
    std::vector<char> remembered(static_cast<std::size_t>(listed) + 1, 0);
    // The rows made ahead of remembered messages, by message number.
    std::vector<RememberedRows::Entry*> aheadOf;
    std::size_t storedBytes = 0;
    if (ids.empty()) {
        // Without ids nothing is taken from the store.
        ahead_.reset();
    } else {
        // Reading the ids and then the store each take a while on a large
        // mailbox: the window has its turn after each.
        ProcessMessages();
        CheckInterrupted();
        if (ahead_) {
            generation = table_.Generation();
            // The window goes on while the reading ends.
            while (ahead_ && !ahead_->Wait(std::chrono::milliseconds(20))) {
                ProcessMessages();
                CheckInterrupted();
            }
            AfterClientCall(generation);
            if (ahead_ && (!ahead_->Read() || ahead_->Made().lines != fixedLines)) ahead_.reset();
        }
        if (ahead_) {
            aheadOf.assign(static_cast<std::size_t>(listed) + 1, nullptr);
            for (std::size_t n = 1; n <= static_cast<std::size_t>(listed) && n < ids.size(); ++n) {
                RememberedRows::Entry* entry = ahead_->Find(ids[n]);
                if (!entry) continue;
                seenBefore[n] = 1;
                if (!entry->hasText) continue;
                storedBytes += entry->size;
                if (storedBytes > maxCheckTextBytes_) throw TextsTooLargeError{};
                aheadOf[n] = entry;
                remembered[n] = 1;
            }
            SayStoreNotice();
        } else {
            generation = table_.Generation();
            seen_->Recall(mailbox, ids, fixedLines, [&](std::size_t n, std::string* text) {
                seenBefore[n] = 1;
                if (!text) return;
                storedBytes += text->size();
                if (storedBytes > maxCheckTextBytes_) throw TextsTooLargeError{};
                table_.SetSlot(static_cast<int>(n), std::move(*text));
                remembered[n] = 1;
            });
            SayStoreNotice();
            AfterClientCall(generation);
        }
        ProcessMessages();
        CheckInterrupted();
    }
    std::vector<std::uint16_t> toFetch;
    toFetch.reserve(static_cast<std::size_t>(listed));
    for (int n = 1; n <= listed; ++n)
        if (!remembered[static_cast<std::size_t>(n)]) toFetch.push_back(static_cast<std::uint16_t>(n));
    // A check with nothing new sends no TOP at all.
    if (!toFetch.empty()) client_.PlanTops(std::move(toFetch));

    std::string top;
    for (int n = 1; n <= listed; ++n) {
        const auto index = static_cast<std::size_t>(n);
        if (!remembered[index]) {
            top.clear();
            generation = table_.Generation();
            command_ = "TOP " + std::to_string(n);
            // Lines are read once for a check that remembers, so that what is
            // kept is what the lines count says; else at each message.
            const int lines = ids.empty() ? filter_.Options().lines : fixedLines;
            const Pop3Result fetched = client_.Top(static_cast<std::uint16_t>(n), lines, top);
            AfterClientCall(generation);
            // A message the server would not or could not send gets no row:
            // the session has ended, and an empty row would pass for a message.
            Expect(fetched);
            std::string stored = MakeStoredText(top);
            // The reply's buffer serves the next reply too: grown again for
            // every message, it would leave a trail of freed pieces between
            // the stored texts. One past the size of mail headers is let go.
            top.clear();
            if (top.capacity() > kKeptReplyBuffer) top.shrink_to_fit();
            storedBytes += stored.size();
            if (storedBytes > maxCheckTextBytes_) throw TextsTooLargeError{};
            table_.SetSlot(n, std::move(stored));
        }
        listingLeft = listingLeft && listingLines.Next(listingLine);
        const std::optional<std::string_view> listingEntry =
            listingLeft ? std::optional(listingLine) : std::nullopt;
        RememberedRows::Entry* ahead = index < aheadOf.size() ? aheadOf[index] : nullptr;
        if (!ahead || !TakeRememberedRow(*ahead, n, listingEntry)) {
            if (ahead) table_.SetSlot(n, ahead_->Text(*ahead, table_));
            AddRow(n, table_.Slot(n), listingEntry);
        }
        const bool isNew = !seenBefore[index];
        const std::string noId;
        const std::string& id = index < ids.size() ? ids[index] : noId;
        table_.UpdateRow(table_.RowCount() - 1, [&](StoredRow& row) {
            row.isNew = isNew;
            table_.SetText(row, row.uid, id);
            return !isNew || !id.empty();
        });
    }
    // The last rows are shown before the fetched texts are stored.
    ProcessMessages(true);
    CheckInterrupted();
    // Every reply due has been read: anything more is a reply to nothing, and
    // the rows may already stand for the wrong messages.
    generation = table_.Generation();
    command_ = "the check";
    const Pop3Result quiet = client_.VerifyQuiet();
    AfterClientCall(generation);
    Expect(quiet);

    if (!ids.empty()) {
        // The whole mailbox was listed: ids it no longer holds are forgotten.
        std::vector<SeenText> fetched;
        for (int n = 1; n <= listed; ++n) {
            const auto index = static_cast<std::size_t>(n);
            if (!remembered[index] && !ids[index].empty())
                fetched.push_back({ids[index], table_.Slot(n), fixedLines});
        }
        const auto found = static_cast<std::size_t>(std::count(seenBefore.begin(), seenBefore.end(), 1));
        seen_->Remember(mailbox, ids, fetched, found);
        SayStoreNotice();
    }

    view_.SetProgress(0);
    return CheckOutcome::kCompleted;
}

std::vector<std::string> CheckSession::UniqueIds(int listed) {
    if (!seen_) return {};
    // A server whose capabilities leave UIDL out has none; one that did not
    // answer CAPA may have them all the same.
    const Capabilities& capabilities = client_.ServerCapabilities();
    if (!capabilities.Empty() && !capabilities.Has("UIDL")) return {};
    std::string listing;
    const std::uint64_t generation = table_.Generation();
    command_ = "UIDL";
    const Pop3Result uidl = client_.Uidl(listing);
    AfterClientCall(generation);
    Expect(uidl);
    if (listing.empty()) return {};
    return ParseUidlListing(listing, static_cast<std::size_t>(listed));
}

void CheckSession::SayStoreNotice() {
    const std::string notice = seen_->TakeNotice();
    if (!notice.empty()) view_.ShowNotice(notice);
}

std::optional<CheckOutcome> CheckSession::Connect(const Account& account,
                                                  ConnectOptions& options) {
    std::uint64_t generation = table_.Generation();
    Pop3Result connected = client_.Connect(options);
    if (connected.error == Pop3Error::kStopped) CheckInterrupted();
    const SecureConnectionError* refusal = client_.SecurityRefusal();
    if (refusal && refusal->CanTrust()) {
        // The user may trust the certificate the server showed; the check then
        // connects again with it, and asks no second time.
        const CertificateDetails certificate = *refusal->certificate();
        const CheckView::TrustAnswer answer = view_.AskTrustCertificate(*refusal);
        if (answer == CheckView::TrustAnswer::kNotAsked) return RefuseInsecure(*refusal);
        if (answer == CheckView::TrustAnswer::kCancelled) {
            // The box said it all.
            view_.SetStatusText(std::string());
            return CheckOutcome::kInsecure;
        }
        CheckInterrupted();
        // Not kept (a store failure): trusted for this connection all the same.
        accounts_.TrustCertificate(account, certificate.sha256);
        options.security.trustedSha256 = certificate.sha256;
        generation = table_.Generation();
        connected = client_.Connect(options);
        if (connected.error == Pop3Error::kStopped) CheckInterrupted();
        refusal = client_.SecurityRefusal();
    }
    if (refusal) return RefuseInsecure(*refusal);
    if (connected.error == Pop3Error::kConnectFailed || connected.code == pop3codes::kGreeting) {
        NoteClientError(connected);
        view_.ShowError(std::string(texts::kConnectFailed) + "\n" + Where(ConnectReason(connected)));
        // A server that fell silent is named; an unreachable one needs no more.
        view_.SetStatusText(connected.error == Pop3Error::kTimedOut ? clientError_
                                                                     : std::string());
        return CheckOutcome::kConnectFailed;
    }
    AfterClientCall(generation);
    // A CAPA the server closed on, or a connect refused before it began.
    Expect(connected);
    return std::nullopt;
}

CheckOutcome CheckSession::RefuseInsecure(const SecureConnectionError& refusal) {
    std::string text = refusal.what();
    const bool plain = refusal.reason() == SecureConnectionError::Reason::kHandshakeFailed &&
                       client_.Options().security.mode == ConnectionSecurity::kTls &&
                       PlainTextForTls(text);
    if (refusal.certificate()) {
        text += '\n';
        text += texts::kFingerprintLine;
        text += refusal.certificate()->sha256;
    }
    text += '\n';
    text += Where(plain ? texts::NoTlsText(port_) : std::string());
    view_.ShowError(text);
    view_.SetStatusText(std::string());
    return CheckOutcome::kInsecure;
}

void CheckSession::AddRow(int n, const std::string& stored,
                          std::optional<std::string_view> listingLine) {
    MakeMessageRow(table_, n, stored, listingLine, RowHooks(filter_.Options()));
}

bool CheckSession::TakeRememberedRow(RememberedRows::Entry& entry, int n,
                                     std::optional<std::string_view> listingLine) {
    // A listing line that will not do is said by the row made anew.
    if (!listingLine || !ahead_) return false;
    const CheckOptions options = filter_.Options();
    const RememberedRows::Scan& made = ahead_->Made();
    if (made.decode != (options.decodeHeaders || options.matchDecoded) ||
        made.matchDecoded != options.matchDecoded)
        return false;
    const int r = ahead_->TakeRow(entry, table_, n, *listingLine);
    if (r < 0) return false;
    // Nothing arrives from the server for a remembered text: the progress bar
    // moves once for the message, and the window has its turn.
    view_.SetProgress(n);
    ProcessMessages();
    CheckInterrupted();
    // The filters may have changed since the text was fetched: decided now,
    // when one of them is on.
    if (options.useFilter || (options.learnedFilter && filter_.Learned()))
        TickMessageRow(table_, r, table_.Slot(n), ahead_->Decoded(entry), RowHooks(options));
    return true;
}

ScanHooks CheckSession::RowHooks(const CheckOptions& options) {
    ScanHooks hooks;
    hooks.processMessages = [this] {
        ProcessMessages();
        CheckInterrupted();
    };
    hooks.setProgress = [this](int position) { view_.SetProgress(position); };
    hooks.lineScanned = [this](int position) {
        view_.SetProgress(position);
        ProcessMessages();
        CheckInterrupted();
    };
    hooks.decode = options.decodeHeaders || options.matchDecoded;
    hooks.matchDecoded = options.matchDecoded;
    if (options.useFilter) {
        hooks.spamEntry = [this](std::string_view text) -> std::optional<std::string> {
            spamFilter_->Update(filter_.Entries(), filter_.EntriesGeneration());
            const std::optional<std::size_t> entry = spamFilter_->SpamEntry(text);
            if (!entry || *entry >= filter_.Entries().size()) return std::nullopt;
            return std::string(filter_.Entries()[*entry]);
        };
    }
    if (LearnedMail* learned = options.learnedFilter ? filter_.Learned() : nullptr) {
        hooks.learnedScore = [learned](std::string_view text) { return learned->Score(text); };
        hooks.learnedThreshold = options.learnedThreshold / 100.0;
        // A trusted sender wins over the score, with filtering on or off.
        hooks.trusted = [this](std::string_view text) {
            spamFilter_->Update(filter_.Entries(), filter_.EntriesGeneration());
            return spamFilter_->Find(text).trusted;
        };
    }
    return hooks;
}

}  // namespace skarrow
