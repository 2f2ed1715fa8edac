#include "check/CheckSession.h"

#include <algorithm>
#include <exception>
#include <string>
#include <vector>

#include "check/CheckTexts.h"
#include "check/HeaderScan.h"
#include "check/SpamFilter.h"
#include "check/StoredText.h"

namespace skarrow {

namespace {

// Thrown inside the session when it must stop writing: a stop was asked for,
// or another command emptied the table while the window processed messages.
struct CheckInterruptedError {};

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

void CheckSession::RequestStop() {
    if (running_) stopRequested_ = true;
}

void CheckSession::ProcessMessages() {
    const std::uint64_t before = table_.Generation();
    view_.ProcessMessages();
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

CheckOutcome CheckSession::Check() {
    if (Busy()) return CheckOutcome::kBusy;
    running_ = true;
    stopRequested_ = false;
    interrupted_ = false;
    CheckOutcome outcome = CheckOutcome::kAbandoned;
    try {
        Reset();
        outcome = Run();
    } catch (...) {
        const bool stopped = stopRequested_ || interrupted_;
        Ignoring([&] { view_.SetProgress(0); });
        Ignoring([&] { view_.SetStatusText(std::string()); });
        try {
            client_.Quit();
        } catch (const std::exception& e) {
            Ignoring([&] { view_.ShowError(e.what()); });
        } catch (...) {
            Ignoring([&] { view_.ShowError(std::string(texts::kUnknownError)); });
        }
        outcome = stopped ? CheckOutcome::kStopped : CheckOutcome::kAbandoned;
    }
    running_ = false;
    stopRequested_ = false;
    interrupted_ = false;
    return outcome;
}

CheckOutcome CheckSession::Run() {
    const std::optional<Account> account = accounts_.ChosenAccount();
    if (!account) return CheckOutcome::kNoAccount;
    CheckInterrupted();

    table_.ClearRows();
    table_.ClearSlots();
    client_.Host = account->host;
    client_.UserId = account->user;
    client_.Passwd = account->password;
    client_.Security.mode = account->security;
    client_.Security.trustedSha256 = account->certSha256;

    view_.SetStatusText(std::string(texts::kWaitAMoment));
    if (const std::optional<CheckOutcome> refused = Connect(*account)) return *refused;

    std::uint64_t generation = table_.Generation();
    if (!client_.Login()) {
        view_.ShowMessage(std::string(texts::kUnauthorized));
        view_.SetStatusText(std::string());
        return CheckOutcome::kUnauthorized;
    }
    AfterClientCall(generation);

    generation = table_.Generation();
    const unsigned newCount = client_.Stat();
    const unsigned total = client_.MsgCount();
    AfterClientCall(generation);
    // The table has no slot past kMaxMessages: a larger mailbox is listed up
    // to that message, and the status line still tells the whole count.
    const int listed = static_cast<int>(std::min<unsigned>(total, kMaxMessages));
    view_.SetStatusText(texts::CountText(newCount, total));
    view_.SetProgressMax(listed);
    table_.ReserveRows(listed);

    if (total == 0) {
        client_.Quit();
        view_.SetStatusText(std::string(texts::kNoNewMsgs));
        return CheckOutcome::kCompleted;
    }

    std::string listing;
    generation = table_.Generation();
    client_.List(listing);
    AfterClientCall(generation);
    const std::vector<std::string_view> listingLines = SplitLines(listing);

    std::string top;
    for (int n = 1; n <= listed; ++n) {
        top.clear();
        generation = table_.Generation();
        client_.Top(static_cast<std::uint16_t>(n), filter_.Lines(), top);
        AfterClientCall(generation);
        table_.SetSlot(n, MakeStoredText(top));
        const auto index = static_cast<std::size_t>(n);
        AddRow(n, table_.Slot(n),
               index < listingLines.size() ? std::optional(listingLines[index]) : std::nullopt);
    }

    view_.SetProgress(0);
    return CheckOutcome::kCompleted;
}

std::optional<CheckOutcome> CheckSession::Connect(const Account& account) {
    // The account's port serves this connection only: the client's own Port
    // stays the one for accounts that name none.
    struct PortScope {
        Pop3Client& client;
        std::string saved = client.Port;
        ~PortScope() { client.Port = saved; }
    } portScope{client_};
    if (account.port) client_.Port = std::to_string(*account.port);

    std::uint64_t generation = table_.Generation();
    client_.Connect();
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
        client_.Security.trustedSha256 = certificate.sha256;
        generation = table_.Generation();
        client_.Connect();
        refusal = client_.SecurityRefusal();
    }
    if (refusal) return RefuseInsecure(*refusal);
    if (client_.Failed()) {
        view_.ShowError(std::string(texts::kConnectFailed));
        view_.SetStatusText(std::string());
        return CheckOutcome::kConnectFailed;
    }
    AfterClientCall(generation);
    return std::nullopt;
}

CheckOutcome CheckSession::RefuseInsecure(const SecureConnectionError& refusal) {
    std::string text = refusal.what();
    if (refusal.certificate()) {
        text += '\n';
        text += texts::kFingerprintLine;
        text += refusal.certificate()->sha256;
    }
    view_.ShowError(text);
    view_.SetStatusText(std::string());
    return CheckOutcome::kInsecure;
}

void CheckSession::AddRow(int n, const std::string& stored,
                          std::optional<std::string_view> listingLine) {
    ScanHooks hooks;
    hooks.processMessages = [this] {
        ProcessMessages();
        CheckInterrupted();
    };
    hooks.setProgress = [this](int position) { view_.SetProgress(position); };
    hooks.decode = filter_.DecodeHeaders() || filter_.MatchDecoded();
    hooks.matchDecoded = filter_.MatchDecoded();
    if (filter_.UseFilter()) {
        hooks.spamEntry = [this](std::string_view text) -> std::optional<std::string> {
            spamFilter_->Update(filter_.Entries(), filter_.EntriesGeneration());
            const std::optional<std::size_t> entry = spamFilter_->SpamEntry(text);
            if (!entry || *entry >= filter_.Entries().size()) return std::nullopt;
            return filter_.Entries()[*entry];
        };
    }
    MakeMessageRow(table_, n, stored, listingLine, hooks);
}

}  // namespace skarrow
