#pragma once
// The terminal tool's own texts, in one place.

#include <string>
#include <string_view>

#include "check/CheckOptions.h"

namespace skarrow::tooltexts {

inline constexpr std::string_view kUsage =
    "Usage: skarrow-check --host HOST [--port PORT] --user USER [--security MODE]\n"
    "                     [--cafile PATH] [--fingerprint SHA256] [--lines N]\n"
    "                     [--filter PATH] [--delete-ticked | --delete LIST] [--learn]\n"
    "                     [--learned on|off] [--why]\n"
    "                     [--raw | --decoded] [--match-decoded]\n"
    "                     [--pipelining auto|off] [--timeout SECONDS] [--auth METHOD]\n"
    "                     [--new-only | --no-cache]\n"
    "       skarrow-check [--account NAME] [--port PORT] [--security MODE]\n"
    "                     [--cafile PATH] [--fingerprint SHA256] [--lines N]\n"
    "                     [--filter PATH] [--delete-ticked | --delete LIST] [--learn]\n"
    "                     [--learned on|off] [--why]\n"
    "                     [--raw | --decoded] [--match-decoded]\n"
    "                     [--pipelining auto|off] [--timeout SECONDS] [--auth METHOD]\n"
    "                     [--new-only | --no-cache]\n"
    "       skarrow-check --sign-in [--oauth2 google|microsoft|custom]\n"
    "                     [--oauth2-authorize-url URL] [--oauth2-token-url URL]\n"
    "                     [--oauth2-scope SCOPE] [--oauth2-client-id ID]\n"
    "                     [--oauth2-client-secret SECRET] [--no-browser]\n"
    "                     (--host HOST --user USER | [--account NAME]) [options above]\n"
    "       skarrow-check --train-spam PATH... --train-ham PATH... [--lines N]\n"
    "                     [--filter PATH]\n"
    "\n"
    "Checks one POP3 mailbox without downloading the mail: lists every message as\n"
    "tick, From, Subject, Date, Attachment and Size, separated by tabs, one per line on\n"
    "standard output; status texts and messages go to standard error.\n"
    "\n"
    "  --host HOST       POP3 server\n"
    "  --port PORT       TCP port, 1 to 65535 (default the account's, else 110, or\n"
    "                    995 with --security tls)\n"
    "  --security MODE   none: plain text; starttls: plain until STLS, then TLS;\n"
    "                    tls: TLS from the first byte (POP3S). Default the account's,\n"
    "                    else none\n"
    "  --cafile PATH     CA certificates (PEM) trusted besides the system's\n"
    "  --fingerprint SHA256\n"
    "                    trust exactly the certificate with this SHA-256\n"
    "                    fingerprint (hex, colons optional) even if it does not verify\n"
    "  --user USER       user name; the password is read from the environment\n"
    "                    variable SKARROW_PASSWORD, never from the command line\n"
    "  --account NAME    take host, user, password, port, security and trusted\n"
    "                    certificate from the account NAME of the program's settings;\n"
    "                    with none of --account, --host and --user, the account chosen\n"
    "                    in the program is used, and its filter options and\n"
    "                    Spamers.txt in its work directory\n"
    "  --lines N         body lines fetched per message, 1 to 30 (default 15, or the\n"
    "                    program's setting)\n"
    "  --filter PATH     tick messages that the filter list file PATH marks as spam\n"
    "  --delete-ticked   delete the ticked messages on the server, without asking\n"
    "  --delete LIST     delete the messages with these numbers (\"3,5,9-12\") after\n"
    "                    the check, and no others; a malformed list exits 2 before\n"
    "                    connecting, a number not listed deletes nothing\n"
    "  --learn           with --delete-ticked or --delete: add the senders of deleted\n"
    "                    messages to the filter list file (not a sender of kept mail\n"
    "                    nor a mailing list), and teach the learned filter the\n"
    "                    deleted as spam and the other messages as good mail\n"
    "  --learned on|off  whether messages that look like the spam learned are\n"
    "                    ticked too (default on, or the program's setting)\n"
    "  --train-spam PATH, --train-ham PATH\n"
    "                    teach the learned filter the mail at PATH (a message file,\n"
    "                    a folder of them such as a maildir, or an mbox file) as\n"
    "                    spam or as good mail; each may repeat. Without --host or\n"
    "                    --account nothing is checked afterwards\n"
    "  --pipelining auto|off\n"
    "                    auto: send the TOP commands ahead of their replies when\n"
    "                    the server lists PIPELINING; off: one command at a time\n"
    "                    (default auto, or the account's setting)\n"
    "  --auth METHOD     how to log on: auto (the strongest method the server\n"
    "                    offers), user, apop, plain, login, cram-md5, scram-sha-1,\n"
    "                    scram-sha-256, xoauth2 or oauthbearer (default the\n"
    "                    account's, else auto); for xoauth2 and oauthbearer\n"
    "                    SKARROW_PASSWORD holds the access token\n"
    "  --timeout SECONDS how long the server may send nothing, 1 to 3600 (default\n"
    "                    60, or the program's \"Server timeout\")\n"
    "  --new-only        print only the messages not seen at an earlier check of\n"
    "                    the account (at its first check, all); standard error says\n"
    "                    how many are new. With --delete-ticked only the ticked\n"
    "                    messages printed are deleted\n"
    "  --no-cache        fetch every message and remember nothing (by default the\n"
    "                    messages of a server that gives unique ids are remembered\n"
    "                    in $XDG_CACHE_HOME/Quorvane/Skarrow/seen.sqlite, and a\n"
    "                    later check fetches only those it has not seen)\n"
    "  --why             add a seventh field: why the row is ticked (Ticked: contains\n"
    "                    \"entry\", or Ticked: looks like spam (0.99: \"word\", ...)), or\n"
    "                    the learned score of a row not ticked\n"
    "  --raw             print From and Subject as received (no decoding)\n"
    "  --decoded         print From and Subject decoded, and Date as an ISO 8601\n"
    "                    UTC time where it parses (default: with --host and\n"
    "                    --user every field as received; for an account of the\n"
    "                    program's settings From and Subject decoded unless its\n"
    "                    setting turns that off, Date as received)\n"
    "  --match-decoded   let filter entries also match the decoded From and Subject\n"
    "  --sign-in         sign in with OAuth2 in the browser first, keep the sign-in\n"
    "                    (its refresh token like a password) and check with it;\n"
    "                    later checks of this host and user renew the access\n"
    "                    token on their own\n"
    "  --oauth2 PROVIDER google, microsoft or custom (default: the kept sign-in's)\n"
    "  --oauth2-authorize-url URL, --oauth2-token-url URL, --oauth2-scope SCOPE\n"
    "                    the provider's addresses and scope (for custom, or over\n"
    "                    a preset)\n"
    "  --oauth2-client-id ID, --oauth2-client-secret SECRET\n"
    "                    the client registered with the provider (default the\n"
    "                    one built in, if any)\n"
    "  --no-browser      print the sign-in address instead of starting the browser\n"
    "  --help            show this text\n"
    "  --version         show the version\n"
    "\n"
    "Exit status: 0 the check completed, 1 it was abandoned or the arguments are\n"
    "wrong, 2 connecting failed, the --delete list is malformed or the OAuth2\n"
    "provider did not answer, 3 the logon was refused or the server does not\n"
    "offer the logon method asked for, or the OAuth2 sign-in failed, is missing\n"
    "or is no longer accepted, 4 no\n"
    "secure connection could be made (the message names the certificate's SHA-256\n"
    "fingerprint when the server showed one), 5 the server asks for more time\n"
    "between logons (LOGIN-DELAY) than has passed since the last one; nothing was\n"
    "sent.\n";

inline constexpr std::string_view kPasswordVariable = "SKARROW_PASSWORD";
inline constexpr std::string_view kOAuth2Values = "--oauth2 must be google, microsoft or custom";
inline constexpr std::string_view kOAuth2NeedsSignIn =
    "--oauth2, the --oauth2-* options and --no-browser go with --sign-in";
inline constexpr std::string_view kSignedInAs = "Signed in as ";
inline constexpr std::string_view kSignInNeedsTokenMethod =
    "--sign-in logs on with --auth xoauth2 or oauthbearer, not another method";
inline constexpr std::string_view kLinesRange = "--lines must be a number from 1 to 30";
inline constexpr std::string_view kTimeoutRange = "--timeout must be a number from 1 to 3600";
// The usage and the range texts spell out the bounds and defaults of the options.
static_assert(options::kLines.min == 1 && options::kLines.max == 30 &&
                  options::kLines.defaultValue == 15,
              "kUsage and kLinesRange name the bounds of Lines");
static_assert(options::kTimeout.min == 1 && options::kTimeout.max == 3600 &&
                  options::kTimeout.defaultValue == 60,
              "kUsage and kTimeoutRange name the bounds of Timeout");
inline constexpr std::string_view kAuthValues =
    "--auth must be auto, user, apop, plain, login, cram-md5, scram-sha-1, scram-sha-256, "
    "xoauth2 or oauthbearer";
inline constexpr std::string_view kPipeliningValues = "--pipelining must be auto or off";
inline constexpr std::string_view kDeleted = "Deleted message ";
inline constexpr std::string_view kCannotOpen = "Cannot open file ";
inline constexpr std::string_view kNoStore = "No settings store at ";
inline constexpr std::string_view kNoAccount = "No such account: ";
inline constexpr std::string_view kNoChosenAccount = "No account is chosen.";
inline constexpr std::string_view kStoreFailed = "Cannot read the settings: ";
inline constexpr std::string_view kNotAllDeleted = "Not every ticked message was deleted.";
inline constexpr std::string_view kQuitFailed =
    "The session did not end cleanly; the server may keep the deleted messages.";
/// The session ended without QUIT after messages were marked deleted: the
/// server keeps them all.
inline constexpr std::string_view kNoneDeleted =
    "The session ended without QUIT; the server kept every message marked above.";
inline constexpr std::string_view kNewOnlyNoCache =
    "--new-only and --no-cache exclude each other: without the remembered ids every message is new";
/// "3 new messages" on standard error with --new-only.
inline std::string NewCountText(int count) {
    return std::to_string(count) + (count == 1 ? " new message" : " new messages");
}
inline constexpr std::string_view kLearnedValues = "--learned must be on or off";
/// --delete named a number the check did not list.
inline std::string NotListedText(int number, int listed) {
    return "No message " + std::to_string(number) + " in the listing (" + std::to_string(listed) +
           " listed)";
}
inline constexpr std::string_view kNothingDeleted =
    "Nothing was deleted: --delete names messages that are not listed.";
inline constexpr std::string_view kLearnNeedsFile =
    "--learn needs a filter list file (--filter PATH, or the program's settings).";

}  // namespace skarrow::tooltexts
