#pragma once
// Where an account that logs on with OAuth2 gets the access token it sends
// instead of a password. An interface, so that the account logic stays free
// of the network; the sign-in service (oauth/TokenService) is the real one.

#include <string>

#include "common/Status.h"

namespace skarrow {

struct AccessTokenAnswer {
    Status status;
    /// True when only a new sign-in helps: none was ever made, or the
    /// provider refused the kept refresh token.
    bool signInNeeded = false;
    std::string token;
};

class AccessTokenSource {
public:
    virtual ~AccessTokenSource() = default;
    /// An access token for user at host that works now, renewed first when it
    /// has run out.
    virtual AccessTokenAnswer AccessToken(const std::string& host, const std::string& user) = 0;
    /// The server refused the token AccessToken gave last: the next call
    /// renews it instead of handing it out again.
    virtual void Refused(const std::string& host, const std::string& user) = 0;
};

}  // namespace skarrow
