#pragma once
// A small OAuth2 provider on 127.0.0.1 for the sign-in tests, serving plain
// HTTP/1.1 from a thread of its own (so it answers while the test, or a child
// process, waits):
//
//   GET  /authorize   response_type=code, the known client_id, redirect_uri,
//                     state, code_challenge with code_challenge_method=S256;
//                     approves at once and answers 302 to
//                     redirect_uri?code=...&state=... (the state as given)
//   POST /token       grant_type=authorization_code (code once, the same
//                     client_id and redirect_uri, code_verifier whose S256 is
//                     the challenge) or grant_type=refresh_token; answers the
//                     RFC 6749 JSON, or 400 {"error":"invalid_grant"}
//   POST /introspect  token=...: {"active":true,"username":USER} while the
//                     access token is live, else {"active":false} (RFC 7662)
//
// Every code it issues holds "/" and "+", as real providers' codes do, so a
// client that forgets to decode or encode one is caught.

#include <QThread>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace skarrow::testsupport {

class OAuthTestProvider {
public:
    /// user: the name introspection reports for every token it issued.
    explicit OAuthTestProvider(std::string user, std::string clientId = "skarrow-test");
    ~OAuthTestProvider();
    OAuthTestProvider(const OAuthTestProvider&) = delete;
    OAuthTestProvider& operator=(const OAuthTestProvider&) = delete;

    /// "http://127.0.0.1:PORT"
    std::string BaseUrl() const;
    std::string AuthorizeUrl() const { return BaseUrl() + "/authorize"; }
    std::string TokenUrl() const { return BaseUrl() + "/token"; }
    std::string IntrospectionUrl() const { return BaseUrl() + "/introspect"; }
    const std::string& ClientId() const { return clientId_; }

    /// Every access token issued so far stops working.
    void ExpireAccessTokens();
    /// Every refresh token issued so far is refused from now on.
    void RevokeRefreshTokens();
    /// With rotate on, each refresh hands out a new refresh token and
    /// withdraws the one used.
    void SetRotateRefreshTokens(bool rotate);

    /// The grant_type of every token request that was answered with tokens.
    std::vector<std::string> Grants() const;
    /// Token requests refused, with their reason ("invalid_grant: ...").
    std::vector<std::string> Refusals() const;
    /// Introspection requests answered with active true.
    int ActiveIntrospections() const;
    /// Access and refresh tokens issued so far (to look for them in logs).
    std::vector<std::string> IssuedTokens() const;

    struct State;

private:
    std::string clientId_;
    std::shared_ptr<State> state_;
    QThread thread_;
    int port_ = 0;
};

}  // namespace skarrow::testsupport
