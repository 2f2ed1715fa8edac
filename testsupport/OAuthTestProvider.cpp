#include "OAuthTestProvider.h"

#include <QCryptographicHash>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <QUrlQuery>
#include <map>
#include <set>

namespace skarrow::testsupport {

struct OAuthTestProvider::State {
    struct Code {
        std::string clientId;
        std::string redirectUri;
        std::string challenge;
    };
    mutable std::mutex mutex;
    std::string user;
    std::string clientId;
    std::map<std::string, Code> codes;
    std::set<std::string> liveAccess;
    std::set<std::string> liveRefresh;
    std::vector<std::string> issued;
    std::vector<std::string> grants;
    std::vector<std::string> refusals;
    int activeIntrospections = 0;
    bool rotate = false;
    int serial = 0;

    std::string NewText(const char* prefix) {
        QByteArray random;
        for (int i = 0; i < 12; ++i)
            random.append(static_cast<char>(QRandomGenerator::global()->bounded(256)));
        return prefix + std::to_string(++serial) + "/" +
               random.toBase64(QByteArray::Base64UrlEncoding).toStdString() + "+x";
    }
};

namespace {

using State = OAuthTestProvider::State;

QByteArray Response(int code, const QByteArray& reason, const QByteArray& body,
                    const QByteArray& extraHeaders = {}) {
    QByteArray out = "HTTP/1.1 " + QByteArray::number(code) + " " + reason + "\r\n" +
                     extraHeaders + "Content-Type: application/json\r\nContent-Length: " +
                     QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    return out;
}

QByteArray Json(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// A form or query value as sent: "+" is a blank, %XX a byte.
std::string FormValue(const QUrlQuery& query, const char* name) {
    QString raw = query.queryItemValue(QLatin1String(name), QUrl::FullyEncoded);
    raw.replace(QLatin1Char('+'), QLatin1Char(' '));
    return QUrl::fromPercentEncoding(raw.toLatin1()).toStdString();
}

QByteArray Refuse(State& s, const std::string& why) {
    s.refusals.push_back("invalid_grant: " + why);
    QJsonObject error{{"error", "invalid_grant"},
                      {"error_description", QString::fromStdString(why)}};
    return Response(400, "Bad Request", Json(error));
}

QByteArray IssueTokens(State& s, const std::string& grant, bool withRefresh) {
    const std::string access = s.NewText("at");
    s.liveAccess.insert(access);
    s.issued.push_back(access);
    QJsonObject answer{{"access_token", QString::fromStdString(access)},
                       {"token_type", "Bearer"},
                       {"expires_in", 3600}};
    if (withRefresh) {
        const std::string refresh = s.NewText("rt");
        s.liveRefresh.insert(refresh);
        s.issued.push_back(refresh);
        answer.insert("refresh_token", QString::fromStdString(refresh));
    }
    // An identity token as OpenID providers send it (unsigned: only read).
    const QByteArray claims =
        Json(QJsonObject{{"email", QString::fromStdString(s.user)}})
            .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    answer.insert("id_token", QString::fromLatin1("e30." + claims + ".sig"));
    s.grants.push_back(grant);
    return Response(200, "OK", Json(answer));
}

QByteArray Authorize(State& s, const QUrlQuery& query) {
    const std::string redirect = FormValue(query, "redirect_uri");
    if (FormValue(query, "response_type") != "code" || FormValue(query, "client_id") != s.clientId ||
        redirect.empty() || FormValue(query, "code_challenge_method") != "S256" ||
        FormValue(query, "code_challenge").empty() || FormValue(query, "state").empty()) {
        return Response(400, "Bad Request", Json(QJsonObject{{"error", "invalid_request"}}));
    }
    const std::string code = s.NewText("code");
    s.codes[code] = {s.clientId, redirect, FormValue(query, "code_challenge")};
    QUrl target(QString::fromStdString(redirect));
    QUrlQuery back;
    back.addQueryItem("code", QString::fromLatin1(QUrl::toPercentEncoding(QString::fromStdString(code))));
    back.addQueryItem("state", QString::fromLatin1(QUrl::toPercentEncoding(
                                   QString::fromStdString(FormValue(query, "state")))));
    target.setQuery(back.toString(QUrl::FullyEncoded), QUrl::StrictMode);
    return Response(302, "Found", {}, "Location: " + target.toEncoded() + "\r\n");
}

QByteArray Token(State& s, const QUrlQuery& form) {
    const std::string grant = FormValue(form, "grant_type");
    if (FormValue(form, "client_id") != s.clientId) return Refuse(s, "unknown client");
    if (grant == "authorization_code") {
        const auto found = s.codes.find(FormValue(form, "code"));
        if (found == s.codes.end()) return Refuse(s, "unknown or used code");
        const State::Code code = found->second;
        s.codes.erase(found);
        if (FormValue(form, "redirect_uri") != code.redirectUri)
            return Refuse(s, "redirect_uri differs");
        const QByteArray verifier = QByteArray::fromStdString(FormValue(form, "code_verifier"));
        const QByteArray challenge =
            QCryptographicHash::hash(verifier, QCryptographicHash::Sha256)
                .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
        if (verifier.isEmpty() || challenge.toStdString() != code.challenge)
            return Refuse(s, "code_verifier does not match");
        return IssueTokens(s, grant, true);
    }
    if (grant == "refresh_token") {
        const std::string refresh = FormValue(form, "refresh_token");
        if (!s.liveRefresh.count(refresh)) return Refuse(s, "refresh token revoked");
        if (s.rotate) s.liveRefresh.erase(refresh);
        return IssueTokens(s, grant, s.rotate);
    }
    return Response(400, "Bad Request", Json(QJsonObject{{"error", "unsupported_grant_type"}}));
}

QByteArray Introspect(State& s, const QUrlQuery& form) {
    const bool active = s.liveAccess.count(FormValue(form, "token")) > 0;
    if (!active) return Response(200, "OK", Json(QJsonObject{{"active", false}}));
    ++s.activeIntrospections;
    return Response(200, "OK",
                    Json(QJsonObject{{"active", true}, {"username", QString::fromStdString(s.user)}}));
}

// One HTTP request; the whole of it once the head and Content-Length bytes are there.
QByteArray Answer(State& s, const QByteArray& head, const QByteArray& body) {
    const QList<QByteArray> words = head.left(head.indexOf("\r\n")).split(' ');
    if (words.size() < 2) return Response(400, "Bad Request", {});
    const QUrl target(QString::fromLatin1(words[1]));
    std::lock_guard lock(s.mutex);
    if (words[0] == "GET" && target.path() == "/authorize")
        return Authorize(s, QUrlQuery(target.query(QUrl::FullyEncoded)));
    const QUrlQuery form(QString::fromLatin1(body));
    if (words[0] == "POST" && target.path() == "/token") return Token(s, form);
    if (words[0] == "POST" && target.path() == "/introspect") return Introspect(s, form);
    return Response(404, "Not Found", {});
}

void Serve(QTcpSocket* socket, const std::shared_ptr<State>& state) {
    auto buffer = std::make_shared<QByteArray>();
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, state, buffer] {
        buffer->append(socket->readAll());
        const qsizetype end = buffer->indexOf("\r\n\r\n");
        if (end < 0) return;
        const QByteArray head = buffer->left(end + 2);
        qsizetype length = 0;
        for (const QByteArray& line : head.split('\n')) {
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toLongLong();
        }
        if (buffer->size() < end + 4 + length) return;
        socket->write(Answer(*state, head, buffer->mid(end + 4, length)));
        socket->disconnectFromHost();
    });
    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
}

}  // namespace

OAuthTestProvider::OAuthTestProvider(std::string user, std::string clientId)
    : clientId_(std::move(clientId)), state_(std::make_shared<State>()) {
    state_->user = std::move(user);
    state_->clientId = clientId_;
    auto* server = new QTcpServer;
    server->listen(QHostAddress(QHostAddress::LocalHost), 0);
    port_ = server->serverPort();
    auto state = state_;
    QObject::connect(server, &QTcpServer::newConnection, server, [server, state] {
        while (QTcpSocket* socket = server->nextPendingConnection()) Serve(socket, state);
    });
    server->moveToThread(&thread_);
    QObject::connect(&thread_, &QThread::finished, server, &QObject::deleteLater);
    thread_.start();
}

OAuthTestProvider::~OAuthTestProvider() {
    thread_.quit();
    thread_.wait();
}

std::string OAuthTestProvider::BaseUrl() const {
    return "http://127.0.0.1:" + std::to_string(port_);
}

void OAuthTestProvider::ExpireAccessTokens() {
    std::lock_guard lock(state_->mutex);
    state_->liveAccess.clear();
}

void OAuthTestProvider::RevokeRefreshTokens() {
    std::lock_guard lock(state_->mutex);
    state_->liveRefresh.clear();
}

void OAuthTestProvider::SetRotateRefreshTokens(bool rotate) {
    std::lock_guard lock(state_->mutex);
    state_->rotate = rotate;
}

std::vector<std::string> OAuthTestProvider::Grants() const {
    std::lock_guard lock(state_->mutex);
    return state_->grants;
}

std::vector<std::string> OAuthTestProvider::Refusals() const {
    std::lock_guard lock(state_->mutex);
    return state_->refusals;
}

int OAuthTestProvider::ActiveIntrospections() const {
    std::lock_guard lock(state_->mutex);
    return state_->activeIntrospections;
}

std::vector<std::string> OAuthTestProvider::IssuedTokens() const {
    std::lock_guard lock(state_->mutex);
    return state_->issued;
}

}  // namespace skarrow::testsupport
