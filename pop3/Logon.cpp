// The logon methods of the POP3 client, one function each: USER and PASS,
// APOP (RFC 1939), the SASL mechanisms of GNU SASL over AUTH (RFC 5034), and
// XOAUTH2 and OAUTHBEARER (RFC 7628), which send an access token.
//
// AUTH: the client's first message goes on the AUTH line when the line stays
// within 255 octets, else after the server's empty challenge "+ ". Each
// challenge "+ base64" is answered with one line; "*" breaks the exchange
// off. The exchange ends with +OK or -ERR.

#include <gsasl.h>
#include <nettle/md5.h>

#include <algorithm>
#include <memory>
#include <optional>

#include "Pop3Client.h"
#include "Pop3Texts.h"

namespace skarrow {

namespace {

constexpr char kCrLf[] = "\r\n";
// RFC 5034: an AUTH command with its initial response stays within this.
constexpr std::size_t kMaxAuthLine = 255;

using namespace pop3codes;

std::string Md5Hex(const std::string& text) {
    md5_ctx ctx;
    md5_init(&ctx);
    md5_update(&ctx, text.size(), reinterpret_cast<const std::uint8_t*>(text.data()));
    std::uint8_t digest[MD5_DIGEST_SIZE];
    md5_digest(&ctx, sizeof digest, digest);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    for (std::uint8_t byte : digest) {
        hex += kHex[byte >> 4];
        hex += kHex[byte & 15];
    }
    return hex;
}

// The one GNU SASL library context of the process.
Gsasl* SaslContext() {
    static Gsasl* const context = [] {
        Gsasl* c = nullptr;
        return gsasl_init(&c) == GSASL_OK ? c : nullptr;
    }();
    return context;
}

struct SaslSessionDeleter {
    void operator()(Gsasl_session* session) const { gsasl_finish(session); }
};
using SaslSession = std::unique_ptr<Gsasl_session, SaslSessionDeleter>;

// One step of the mechanism: the base64 challenge in, the base64 answer out.
int SaslStep(Gsasl_session* session, const std::string& challenge, std::string& answer) {
    char* out = nullptr;
    const int rc = gsasl_step64(session, challenge.c_str(), &out);
    answer = out ? out : "";
    if (out) {
        // The answer may carry the password (LOGIN, PLAIN): not left in freed memory.
        std::fill_n(out, answer.size(), '\0');
        gsasl_free(out);
    }
    return rc;
}

std::string Base64(const std::string& text) {
    char* out = nullptr;
    std::size_t length = 0;
    if (gsasl_base64_to(text.data(), text.size(), &out, &length) != GSASL_OK) return {};
    std::string encoded(out, length);
    gsasl_free(out);
    return encoded;
}

// A user name as RFC 5801 writes it in the GS2 header: "," and "=" escaped.
std::string SaslName(const std::string& user) {
    std::string name;
    for (char c : user) {
        if (c == ',')
            name += "=2C";
        else if (c == '=')
            name += "=3D";
        else
            name += c;
    }
    return name;
}

bool IsScram(LogonMethod method) {
    return method == LogonMethod::kScramSha1 || method == LogonMethod::kScramSha256;
}

std::string Trimmed(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= 32) s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= 32) s.remove_suffix(1);
    return std::string(s);
}

}  // namespace

bool Pop3Client::LogonStep(const std::string& line) {
    if (SendCommand(line + kCrLf)) ReadReply();
    return !lost_;
}

bool Pop3Client::Continued() const {
    return !lost_ && (replyLine_ == "+" || replyLine_.rfind("+ ", 0) == 0);
}

void Pop3Client::LogonUserPass() {
    if (SendCommand("USER " + options_.user + kCrLf)) ReadReply();
    if (failed_) {
        ReportError(kLogin);
        return;
    }
    if (SendCommand("PASS " + options_.password + kCrLf)) ReadSingleLine();
    if (failed_) ReportError(kLogin);
}

void Pop3Client::LogonApop() {
    const std::string digest = Md5Hex(ApopTimestamp(greeting_) + options_.password);
    if (SendCommand("APOP " + options_.user + " " + digest + kCrLf)) ReadSingleLine();
    if (failed_) ReportError(kLogin);
}

void Pop3Client::LogonSasl(LogonMethod method) {
    const std::string mechanism(LogonMethodName(method));
    Gsasl_session* started = nullptr;
    if (!SaslContext() || gsasl_client_start(SaslContext(), mechanism.c_str(), &started) != GSASL_OK) {
        result_ = {Pop3Error::kNotOffered, 0, pop3texts::SaslMissingText(mechanism)};
        return;
    }
    const SaslSession session(started);
    gsasl_property_set(session.get(), GSASL_AUTHID, options_.user.c_str());
    gsasl_property_set(session.get(), GSASL_PASSWORD, options_.password.c_str());

    // Breaks the exchange off ("*", which the server refuses) and ends the
    // session with the reason.
    auto breakOff = [&](Pop3Error why, const char* text) {
        LogonStep("*");
        failure_ = why;
        replyText_ = text;
        ReportError(kLogin);
    };

    // True once the mechanism has said its last word; for SCRAM, once the
    // server's signature has been verified.
    bool finished = false;
    int challenges = 0;
    std::optional<std::string> first;
    if (method == LogonMethod::kPlain || IsScram(method)) {
        std::string answer;
        const int rc = SaslStep(session.get(), "", answer);
        if (rc != GSASL_OK && rc != GSASL_NEEDS_MORE) {
            result_ = {Pop3Error::kNotOffered, 0, pop3texts::SaslMissingText(mechanism)};
            return;
        }
        finished = rc == GSASL_OK;
        first = answer.empty() ? "=" : answer;
    }
    std::string command = "AUTH " + mechanism;
    if (first && command.size() + 1 + first->size() + 2 <= kMaxAuthLine) {
        command += " " + *first;
        first.reset();
    }
    if (!LogonStep(command)) {
        ReportError(kLogin);
        return;
    }
    while (Continued()) {
        std::string answer;
        if (first) {
            answer = *first;
            first.reset();
        } else if (finished) {
            // More challenges than the mechanism has.
            breakOff(IsScram(method) ? Pop3Error::kServerNotProven : Pop3Error::kRefused,
                     IsScram(method) ? pop3texts::kServerNotProven : pop3texts::kBadChallenge);
            return;
        } else {
            const int rc = SaslStep(session.get(), Trimmed(std::string_view(replyLine_).substr(1)), answer);
            ++challenges;
            if (rc == GSASL_OK) {
                finished = true;
            } else if (rc != GSASL_NEEDS_MORE) {
                // SCRAM's second challenge is the server's final message: a
                // signature that is wrong, or an error in its place.
                const bool proof = IsScram(method) && challenges == 2;
                breakOff(proof ? Pop3Error::kServerNotProven : Pop3Error::kRefused,
                         proof ? pop3texts::kServerNotProven : pop3texts::kBadChallenge);
                return;
            }
        }
        if (!LogonStep(answer)) {
            ReportError(kLogin);
            return;
        }
    }
    if (failed_) {
        ReportError(kLogin);
        return;
    }
    if (IsScram(method) && !finished) {
        // Accepted before the server proved that it knows the password: a
        // server that may not be the account's; nothing more is said to it.
        failure_ = Pop3Error::kServerNotProven;
        replyText_ = pop3texts::kServerNotProven;
        ReportError(kLogin);
        return;
    }
    if (!ReplyEnded()) ReportError(kLogin);
}

void Pop3Client::LogonBearer(LogonMethod method) {
    const bool xoauth2 = method == LogonMethod::kXoauth2;
    const std::string& token = options_.password;
    const std::string response =
        Base64(xoauth2 ? "user=" + options_.user + "\x01" "auth=Bearer " + token + "\x01\x01"
                       : "n,a=" + SaslName(options_.user) + ",\x01" "host=" + options_.host +
                             "\x01" "port=" + std::to_string(options_.port) +
                             "\x01" "auth=Bearer " + token + "\x01\x01");
    const std::string command = "AUTH " + std::string(LogonMethodName(method));
    bool responseSent = command.size() + 1 + response.size() + 2 <= kMaxAuthLine;
    if (!LogonStep(responseSent ? command + " " + response : command)) {
        ReportError(kLogin);
        return;
    }
    if (responseSent && failed_) {
        // A server that takes no initial response (Microsoft's): the same in
        // two steps, the response after its "+ ".
        responseSent = false;
        if (!LogonStep(command)) {
            ReportError(kLogin);
            return;
        }
    }
    for (int round = 0; Continued(); ++round) {
        std::string answer;
        if (!responseSent) {
            answer = response;
            responseSent = true;
        } else if (round < 3) {
            // An error challenge (a JSON text saying why the token was refused):
            // answered as RFC 7628 asks, so that the server ends the exchange
            // with its refusal instead of waiting for the client.
            answer = xoauth2 ? "" : "AQ==";
        } else {
            LogonStep("*");
            failure_ = Pop3Error::kRefused;
            replyText_ = pop3texts::kBadChallenge;
            ReportError(kLogin);
            return;
        }
        if (!LogonStep(answer)) {
            ReportError(kLogin);
            return;
        }
    }
    if (failed_) {
        ReportError(kLogin);
        return;
    }
    if (!ReplyEnded()) ReportError(kLogin);
}

}  // namespace skarrow
