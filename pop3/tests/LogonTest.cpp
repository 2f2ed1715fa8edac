// The logon methods against scripted servers: the exact lines of each
// exchange, the automatic choice, a method the server does not offer, the
// two-step XOAUTH2 and the error challenges of a refused token, a refusal
// half way through AUTH; and SCRAM against a live GNU SASL server side whose
// final signature can be made wrong.

#include <gsasl.h>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "FakeConnection.h"
#include "pop3/Pop3Client.h"
#include "pop3/Pop3Texts.h"

namespace skarrow {
namespace {

using testsupport::FakeConnection;
using Lines = std::vector<std::string>;

// One scripted logon case: the method asked for, the credentials, the whole script, the error
// Login must return and the method LogonUsed must report afterwards.
struct Exchange {
    const char* name;
    LogonMethod method;
    std::string user;
    std::string secret;
    Lines script;  // from the greeting on
    Pop3Error error;
    // kAuto in the cases where the requested method is not offered and no AUTH or USER command was
    // started.
    LogonMethod used;
};

// Runs Connect and Login over the script; every line the script expects must
// have been sent, and nothing else.
Pop3Result RunLogon(const Exchange& e, Pop3Client** out = nullptr, FakeConnection** fakeOut = nullptr) {
    // Static so that the client handed out through out outlives this call; each call's assignment
    // destroys the previous client, so a pointer from an earlier call must not be used after the
    // next one.
    static std::unique_ptr<Pop3Client> keep;
    auto connection = std::make_unique<FakeConnection>(e.script);
    // Taken before the move, so the test can still read the writes once the client owns the
    // connection.
    FakeConnection* fake = connection.get();
    keep = std::make_unique<Pop3Client>(std::move(connection));
    int waits = 0;
    // Past 100 waits the throw turns a script that has run dry into a test failure instead of a
    // hang.
    keep->ProcessMessages = [&waits] {
        if (++waits > 100) throw std::runtime_error("waited for a reply that never comes");
    };
    ConnectOptions options;
    options.host = "10.1.1.1";
    options.user = e.user;
    options.password = e.secret;
    options.logon = e.method;
    // A failed Connect is reported with the case name, but Login still runs so the remaining
    // checks show what went wrong.
    EXPECT_TRUE(keep->Connect(options)) << e.name;
    const Pop3Result result = keep->Login();
    // The handler captures the local waits by reference, so it is cleared before RunLogon returns
    // and that variable goes away.
    keep->ProcessMessages = nullptr;
    if (out) *out = keep.get();
    if (fakeOut) *fakeOut = fake;
    return result;
}

// 300 octets make the XOAUTH2 response 323 bytes, which is 432 characters of base64: far past the
// 255-octet bound on an AUTH line.
const std::string kLongToken(300, 'x');

TEST(Logon, EachExchangeSendsExactlyItsLines) {
    // One multi-line CAPA reply offering USER and every SASL mechanism, so that each fixed-method
    // case below is offered.
    const std::string capaAll =
        "S: +OK\r\nUSER\r\nSASL PLAIN LOGIN CRAM-MD5 XOAUTH2 OAUTHBEARER\r\n.\r\n";
    const std::vector<Exchange> cases = {
        {"user-pass", LogonMethod::kUser, "bob", "pw",
         {"S: +OK ready\r\n", "C: CAPA\r\n", "S: -ERR\r\n", "C: USER bob\r\n", "S: +OK\r\n",
          "C: PASS pw\r\n", "S: +OK in\r\n"},
         Pop3Error::kNone, LogonMethod::kUser},
        // RFC 1939's own example.
        {"apop", LogonMethod::kApop, "mrose", "tanstaaf",
         {"S: +OK POP3 server ready <1896.697170952@dbc.mtview.ca.us>\r\n", "C: CAPA\r\n",
          "S: -ERR\r\n", "C: APOP mrose c4c9334bac560ecc979e58001b3e22fb\r\n", "S: +OK\r\n"},
         Pop3Error::kNone, LogonMethod::kApop},
        // RFC 2195's example; automatic takes it over APOP, PLAIN and USER.
        {"auto cram-md5", LogonMethod::kAuto, "tim", "tanstaaftanstaaf",
         {"S: +OK <1.2@host>\r\n", "C: CAPA\r\n", capaAll, "C: AUTH CRAM-MD5\r\n",
          "S: + PDE4OTYuNjk3MTcwOTUyQHBvc3RvZmZpY2UucmVzdG9uLm1jaS5uZXQ+\r\n",
          "C: dGltIGI5MTNhNjAyYzdlZGE3YTQ5NWI0ZTZlNzMzNGQzODkw\r\n", "S: +OK\r\n"},
         Pop3Error::kNone, LogonMethod::kCramMd5},
        // A server with nothing but PLAIN on a plain connection: automatic
        // sends the password in PLAIN, as USER and PASS would.
        {"auto plain only", LogonMethod::kAuto, "bob", "pw",
         {"S: +OK ready\r\n", "C: CAPA\r\n", "S: +OK\r\nSASL PLAIN\r\n.\r\n",
          "C: AUTH PLAIN AGJvYgBwdw==\r\n", "S: +OK\r\n"},
         Pop3Error::kNone, LogonMethod::kPlain},
        {"login", LogonMethod::kLogin, "bob", "pw",
         {"S: +OK ready\r\n", "C: CAPA\r\n", capaAll, "C: AUTH LOGIN\r\n", "S: + VXNlcm5hbWU6\r\n",
          "C: Ym9i\r\n", "S: + UGFzc3dvcmQ6\r\n", "C: cHc=\r\n", "S: +OK\r\n"},
         Pop3Error::kNone, LogonMethod::kLogin},
        // Refused half way: the password is never sent, the session ends.
        {"refused half way", LogonMethod::kLogin, "bob", "pw",
         {"S: +OK ready\r\n", "C: CAPA\r\n", capaAll, "C: AUTH LOGIN\r\n", "S: + VXNlcm5hbWU6\r\n",
          "C: Ym9i\r\n", "S: -ERR no such user\r\n"},
         Pop3Error::kRefused, LogonMethod::kLogin},
        {"xoauth2 initial response", LogonMethod::kXoauth2, "bob@example.com", "tok",
         {"S: +OK ready\r\n", "C: CAPA\r\n", capaAll,
          "C: AUTH XOAUTH2 dXNlcj1ib2JAZXhhbXBsZS5jb20BYXV0aD1CZWFyZXIgdG9rAQE=\r\n", "S: +OK\r\n"},
         Pop3Error::kNone, LogonMethod::kXoauth2},
        // A server that refuses the initial response: the same in two steps.
        {"xoauth2 two steps", LogonMethod::kXoauth2, "bob@example.com", "tok",
         {"S: +OK ready\r\n", "C: CAPA\r\n", capaAll,
          "C: AUTH XOAUTH2 dXNlcj1ib2JAZXhhbXBsZS5jb20BYXV0aD1CZWFyZXIgdG9rAQE=\r\n",
          "S: -ERR initial response not supported\r\n", "C: AUTH XOAUTH2\r\n", "S: + \r\n",
          "C: dXNlcj1ib2JAZXhhbXBsZS5jb20BYXV0aD1CZWFyZXIgdG9rAQE=\r\n", "S: +OK\r\n"},
         Pop3Error::kNone, LogonMethod::kXoauth2},
        // A refused token: the error challenge is answered with an empty line.
        {"xoauth2 error challenge", LogonMethod::kXoauth2, "bob@example.com", "tok",
         {"S: +OK ready\r\n", "C: CAPA\r\n", capaAll,
          "C: AUTH XOAUTH2 dXNlcj1ib2JAZXhhbXBsZS5jb20BYXV0aD1CZWFyZXIgdG9rAQE=\r\n",
          "S: + eyJzdGF0dXMiOiI0MDEiLCJzY2hlbWVzIjoiYmVhcmVyIn0=\r\n", "C: \r\n",
          "S: -ERR authentication failed\r\n"},
         Pop3Error::kRefused, LogonMethod::kXoauth2},
        {"oauthbearer error challenge", LogonMethod::kOauthBearer, "bob@example.com", "tok",
         {"S: +OK ready\r\n", "C: CAPA\r\n", capaAll,
          "C: AUTH OAUTHBEARER "
          "bixhPWJvYkBleGFtcGxlLmNvbSwBaG9zdD0xMC4xLjEuMQFwb3J0PTExMAFhdXRoPUJlYXJlciB0b2sBAQ==\r\n",
          "S: + eyJzdGF0dXMiOiI0MDEifQ==\r\n", "C: AQ==\r\n", "S: -ERR authentication failed\r\n"},
         Pop3Error::kRefused, LogonMethod::kOauthBearer},
    };
    // Each case runs on its own client; a refused case must also carry the login error code and
    // leave the client disconnected.
    for (const Exchange& e : cases) {
        FakeConnection* fake = nullptr;
        Pop3Client* client = nullptr;
        const Pop3Result result = RunLogon(e, &client, &fake);
        EXPECT_EQ(result.error, e.error) << e.name << ": " << result.text;
        EXPECT_EQ(client->LogonUsed(), e.used) << e.name;
        // The C: lines of the script and the bytes actually written must match exactly, so no
        // extra or missing line passes.
        EXPECT_EQ(fake->Writes(), fake->ExpectedWrites()) << e.name;
        if (e.error == Pop3Error::kRefused) {
            EXPECT_EQ(result.code, pop3codes::kLogin) << e.name;
            EXPECT_FALSE(client->Connected()) << e.name;
        }
    }
}

TEST(Logon, LongTokenGoesAfterTheServersEmptyChallenge) {
    // With its response the AUTH line would pass 255 octets (RFC 5034).
    const std::string raw = "user=bob\x01" "auth=Bearer " + kLongToken + "\x01\x01";
    char* encoded = nullptr;
    std::size_t length = 0;
    // The expected response is encoded here with GNU SASL rather than by the client's own code;
    // the buffer it allocates is released with gsasl_free.
    ASSERT_EQ(gsasl_base64_to(raw.data(), raw.size(), &encoded, &length), GSASL_OK);
    const std::string response(encoded, length);
    gsasl_free(encoded);
    // With only XOAUTH2 offered, the client must send a bare AUTH XOAUTH2, wait for the server's
    // empty challenge, and only then send the 432-character response on a line of its own.
    const Exchange e{"long token", LogonMethod::kXoauth2, "bob", kLongToken,
                     {"S: +OK ready\r\n", "C: CAPA\r\n", "S: +OK\r\nSASL XOAUTH2\r\n.\r\n",
                      "C: AUTH XOAUTH2\r\n", "S: + \r\n", "C: " + response + "\r\n", "S: +OK\r\n"},
                     Pop3Error::kNone, LogonMethod::kXoauth2};
    FakeConnection* fake = nullptr;
    const Pop3Result result = RunLogon(e, nullptr, &fake);
    // ASSERT stops here on a failed logon, so the write comparison is only made for a completed
    // exchange.
    ASSERT_TRUE(result) << result.text;
    EXPECT_EQ(fake->Writes(), fake->ExpectedWrites());
}

TEST(Logon, FixedMethodTheServerDoesNotOfferSendsNothing) {
    // CRAM-MD5 is asked for, but CAPA lists only USER, PLAIN and LOGIN: only CAPA goes out, and
    // unlike a refusal the session stays connected.
    const Exchange e{"not offered", LogonMethod::kCramMd5, "bob", "pw",
                     {"S: +OK ready\r\n", "C: CAPA\r\n", "S: +OK\r\nUSER\r\nSASL PLAIN LOGIN\r\n.\r\n"},
                     Pop3Error::kNotOffered, LogonMethod::kAuto};
    FakeConnection* fake = nullptr;
    Pop3Client* client = nullptr;
    const Pop3Result result = RunLogon(e, &client, &fake);
    EXPECT_EQ(result.error, Pop3Error::kNotOffered);
    // The text names the requested method and, in this order, the methods that were offered.
    EXPECT_EQ(result.text, pop3texts::NotOfferedText("CRAM-MD5", "PLAIN, LOGIN, USER"));
    EXPECT_EQ(fake->Writes(), Lines{"CAPA\r\n"});
    EXPECT_TRUE(client->Connected());
    // APOP needs the greeting's timestamp whatever CAPA says.
    const Exchange apop{"apop without stamp", LogonMethod::kApop, "bob", "pw",
                        {"S: +OK ready\r\n", "C: CAPA\r\n", "S: -ERR\r\n"},
                        Pop3Error::kNotOffered, LogonMethod::kAuto};
    // This call replaces the static client, so client and fake from the first half must not be
    // used after it.
    EXPECT_EQ(RunLogon(apop).error, Pop3Error::kNotOffered);
}

TEST(Logon, AutomaticChoiceByStrength) {
    // Builds Capabilities from CAPA lines as a server would send them; an empty list stands for a
    // refused CAPA.
    auto caps = [](const Lines& lines) {
        Capabilities c;
        for (const std::string& line : lines) c.AddLine(line);
        return c;
    };
    struct Case {
        Lines capa;
        std::string greeting;
        LogonMethod chosen;
    } cases[] = {
        {{"USER", "SASL PLAIN LOGIN CRAM-MD5 SCRAM-SHA-1 SCRAM-SHA-256"}, "<a@b>", LogonMethod::kScramSha256},
        {{"USER", "SASL PLAIN SCRAM-SHA-1 CRAM-MD5"}, "<a@b>", LogonMethod::kScramSha1},
        {{"USER", "SASL PLAIN LOGIN"}, "ready <a@b>", LogonMethod::kApop},
        {{"USER", "SASL LOGIN PLAIN"}, "ready", LogonMethod::kPlain},
        {{"USER", "SASL XOAUTH2"}, "ready", LogonMethod::kUser},
        {{}, "ready", LogonMethod::kUser},  // CAPA refused
        {{"SASL XOAUTH2 OAUTHBEARER"}, "ready", LogonMethod::kUser},
    };
    // OfferedLogonMethods combines the capabilities with the greeting, whose angle-bracket stamp
    // alone makes APOP available; the rows expect SCRAM-SHA-256, then SCRAM-SHA-1, CRAM-MD5, APOP,
    // PLAIN, and otherwise USER, with XOAUTH2 and OAUTHBEARER never chosen even when nothing else
    // is listed.
    for (const Case& c : cases)
        EXPECT_EQ(ChooseLogonMethod(OfferedLogonMethods(caps(c.capa), c.greeting)), c.chosen)
            << c.capa.size() << " " << c.greeting;
}

// A server side of SCRAM from GNU SASL, in process, that can spoil its final
// message: a wrong signature, or +OK in its place.
class ScramServer : public Connection {
public:
    // kRight leaves GNU SASL untouched; kWrongSignature replaces the final signature; kSkipped
    // answers the client's final message with +OK instead of a signature; kNonsenseFirst replaces
    // the first challenge.
    enum class Final { kRight, kWrongSignature, kSkipped, kNonsenseFirst };
    // The callback lambda captures nothing, so it converts to the plain function pointer the C API
    // takes; it supplies only GSASL_PASSWORD, which must equal the password the test logs on with.
    ScramServer(std::string mechanism, Final final) : mechanism_(std::move(mechanism)), final_(final) {
        gsasl_init(&context_);
        gsasl_callback_set(context_, [](Gsasl*, Gsasl_session* session, Gsasl_property prop) {
            if (prop != GSASL_PASSWORD) return static_cast<int>(GSASL_NO_CALLBACK);
            gsasl_property_set(session, GSASL_PASSWORD, "s3cret");
            return static_cast<int>(GSASL_OK);
        });
    }
    // The session exists only once an AUTH line has arrived, so it is finished only if set; the
    // context is released last.
    ~ScramServer() override {
        if (session_) gsasl_finish(session_);
        gsasl_done(context_);
    }
    // Host, TLS flag and timeout are ignored; the greeting is queued so that the first read finds
    // it.
    void Open(const std::string&, bool, int) override {
        open_ = true;
        if (OnConnected) OnConnected();
        out_ = "+OK ready\r\n";
    }
    void Close() override {
        if (!open_) return;
        open_ = false;
        if (OnDisconnected) OnDisconnected();
    }
    bool IsOpen() const override { return open_; }
    // No real waiting happens: readable exactly when replies are queued, so an empty queue reports
    // false at once.
    bool WaitReadable(int) override { return !out_.empty(); }
    // Hands over every queued byte in one read, ignoring maxBytes, and empties the queue.
    std::string Read(std::size_t, int) override { return std::exchange(out_, std::string()); }
    bool PeerClosed() const override { return false; }
    // Each write is taken as one line: the last two bytes, the CRLF, are dropped, and the answer
    // is queued before Write returns, so it is ready for the next WaitReadable.
    std::size_t Write(const std::string& bytes, int) override {
        received.push_back(bytes);
        out_ += Answer(bytes.substr(0, bytes.size() - 2));
        return bytes.size();
    }
    // Every line the client wrote, CRLF included.
    std::vector<std::string> received;

private:
    // gsasl_step64 takes and returns base64; OK or NEEDS_MORE becomes a "+ " challenge (empty if
    // there is no output), and any other code becomes -ERR carrying that code.
    std::string Step(const std::string& in) {
        char* out = nullptr;
        const int rc = gsasl_step64(session_, in.c_str(), &out);
        std::string answer = out ? out : "";
        gsasl_free(out);
        if (rc != GSASL_OK && rc != GSASL_NEEDS_MORE) return "-ERR scram " + std::to_string(rc) + "\r\n";
        return "+ " + answer + "\r\n";
    }
    std::string Answer(const std::string& line) {
        // CAPA lists this one mechanism only, so it is the method the client ends up using.
        if (line == "CAPA") return "+OK\r\nSASL " + mechanism_ + "\r\n.\r\n";
        // A lone "*" is the client breaking off the exchange.
        if (line == "*") return "-ERR cancelled\r\n";
        // Every AUTH line starts a new server session with a fixed iteration count and salt.
        if (line.rfind("AUTH ", 0) == 0) {
            gsasl_server_start(context_, mechanism_.c_str(), &session_);
            gsasl_property_set(session_, GSASL_SCRAM_ITER, "4096");
            gsasl_property_set(session_, GSASL_SCRAM_SALT, "c2FsdHNhbHQ=");
            // The text after the second space is the initial response, e.g. "AUTH SCRAM-SHA-256
            // abc" gives "abc"; with no second space find returns npos, and npos + 1 wraps to 0,
            // so the whole line is passed.
            const std::string reply = Step(line.substr(line.find(' ', 5) + 1));
            // Step still runs, so the server session advances even when its challenge is thrown
            // away.
            return final_ == Final::kNonsenseFirst ? "+ bm9uc2Vuc2U=\r\n" : reply;
        }
        // The first line after AUTH is the client's final message; its answer is the server's
        // signature.
        if (++steps_ == 1) {
            std::string reply = Step(line);
            // Step ran all the same; the client gets +OK where the signature should be.
            if (final_ == Final::kSkipped) return "+OK logged in\r\n";
            if (final_ == Final::kWrongSignature) {
                // "v=" and a signature of as many bytes, all zero.
                const std::size_t length = reply.size() - 4;
                char* encoded = nullptr;
                std::size_t n = 0;
                gsasl_base64_from(reply.data() + 2, length, &encoded, &n);
                std::string wrong = "v=" + std::string(n - 2 == 32 ? "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=" : "AAAAAAAAAAAAAAAAAAAAAAAAAAA=");
                gsasl_free(encoded);
                // The replaced message is encoded again and sent as an ordinary "+ " challenge.
                char* b64 = nullptr;
                gsasl_base64_to(wrong.data(), wrong.size(), &b64, &n);
                reply = "+ " + std::string(b64, n) + "\r\n";
                gsasl_free(b64);
            }
            return reply;
        }
        // After the signature, only an empty line, the client's acceptance, completes the logon; a
        // "*" was already answered above.
        return line.empty() ? "+OK logged in\r\n" : "-ERR unexpected\r\n";
    }

    Gsasl* context_ = nullptr;
    // Null until an AUTH line arrives.
    Gsasl_session* session_ = nullptr;
    std::string mechanism_;
    Final final_;
    bool open_ = false;
    std::string out_;
    // Counts the lines after AUTH; only the first of them is treated as the client's final
    // message.
    int steps_ = 0;
};

TEST(Logon, ScramVerifiesTheServersSignature) {
    using Final = ScramServer::Final;
    const struct {
        const char* mechanism;
        Final final;
        Pop3Error error;
    } cases[] = {
        {"SCRAM-SHA-256", Final::kRight, Pop3Error::kNone},
        {"SCRAM-SHA-1", Final::kRight, Pop3Error::kNone},
        {"SCRAM-SHA-256", Final::kWrongSignature, Pop3Error::kServerNotProven},
        {"SCRAM-SHA-1", Final::kWrongSignature, Pop3Error::kServerNotProven},
        {"SCRAM-SHA-256", Final::kSkipped, Pop3Error::kServerNotProven},
        // Not the final message: no question of proof, a challenge it cannot read.
        {"SCRAM-SHA-256", Final::kNonsenseFirst, Pop3Error::kRefused},
    };
    for (const auto& c : cases) {
        // Raw pointer kept before the move, to read received once the client owns the server.
        auto connection = std::make_unique<ScramServer>(c.mechanism, c.final);
        ScramServer* server = connection.get();
        Pop3Client client(std::move(connection));
        ConnectOptions options;
        options.host = "10.1.1.1";
        options.user = "alice";
        options.password = "s3cret";
        ASSERT_TRUE(client.Connect(options));
        const Pop3Result result = client.Login();
        EXPECT_EQ(result.error, c.error) << c.mechanism << " " << int(c.final) << ": " << result.text;
        // Even a failed exchange must report the mechanism it started.
        EXPECT_EQ(client.LogonUsed(), *ParseLogonMethod(c.mechanism));
        if (c.error == Pop3Error::kNone) {
            EXPECT_TRUE(client.Connected());
            continue;
        }
        EXPECT_EQ(result.code, pop3codes::kLogin);
        EXPECT_EQ(result.text, c.final == Final::kNonsenseFirst ? pop3texts::kBadChallenge
                                                                : pop3texts::kServerNotProven);
        EXPECT_FALSE(client.Connected());
        // A wrong signature is answered by breaking off, never by the empty
        // line that would complete the logon.
        if (c.final != Final::kSkipped) {
            // kSkipped is left out: there the server sent +OK and no signature, so the client's
            // last line is its final message.
            EXPECT_EQ(server->received.back(), "*\r\n");
        }
    }
}

}  // namespace
}  // namespace skarrow
