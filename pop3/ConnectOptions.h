#pragma once
// Everything a POP3 session is opened with, as one value handed to
// Pop3Client::Connect: where the server is, who logs on, how the connection
// is secured, whether commands may go out ahead of their replies, and how
// long the server may stay silent.

#include <chrono>
#include <string>

#include "ConnectionSecurity.h"
#include "LogonMethod.h"

namespace skarrow {

struct ConnectOptions {
    /// Server host name, or a dotted numeric address.
    std::string host;
    /// TCP port, from 1 to 65535.
    int port = kPlainPort;
    /// User name and password (for XOAUTH2 and OAUTHBEARER: the access token)
    /// that the logon method sends or proves.
    std::string user;
    std::string password;
    /// How to log on; automatic takes the strongest method the server offers.
    LogonMethod logon = LogonMethod::kAuto;
    SecurityOptions security;
    /// Whether TOP commands may go out ahead of their replies when the
    /// server's capabilities list PIPELINING ("Pipelining" of the account).
    bool allowPipelining = true;
    /// How long the server may send nothing while a reply is awaited; also the
    /// bound on opening the connection. Taken as at least one millisecond.
    std::chrono::milliseconds timeout{60000};
};

}  // namespace skarrow
