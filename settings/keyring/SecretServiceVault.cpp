#include "settings/keyring/SecretServiceVault.h"

// GLib names a struct member "signals", which Qt defines as a keyword.
#undef signals
#include <libsecret/secret.h>

#include <QByteArray>
#include <optional>

#include "settings/SettingsTexts.h"

namespace skarrow {

namespace {

// The items as earlier versions kept them (through QtKeychain): the service
// in "server", the account's name in "user", the password base64-encoded
// with "type" = "base64". The same form keeps those items readable.
const SecretSchema* Schema() {
    static const SecretSchema schema = {
        "org.qt.keychain",
        SECRET_SCHEMA_DONT_MATCH_NAME,
        {{"user", SECRET_SCHEMA_ATTRIBUTE_STRING},
         {"server", SECRET_SCHEMA_ATTRIBUTE_STRING},
         {"type", SECRET_SCHEMA_ATTRIBUTE_STRING},
         {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &schema;
}

// Account names are the store's bytes; the keyring keeps them as UTF-8 text
// of their Latin-1 reading, so every byte maps to one character and back.
std::string Utf8Of(const std::string& bytes) {
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()))
        .toUtf8()
        .toStdString();
}

struct Attributes {
    explicit Attributes(const std::string& account, const std::string& service,
                        const char* type = nullptr)
        : table(g_hash_table_new(g_str_hash, g_str_equal)), user(Utf8Of(account)),
          server(service) {
        g_hash_table_insert(table, const_cast<char*>("user"), user.data());
        g_hash_table_insert(table, const_cast<char*>("server"), server.data());
        if (type) g_hash_table_insert(table, const_cast<char*>("type"), const_cast<char*>(type));
    }
    ~Attributes() { g_hash_table_unref(table); }
    Attributes(const Attributes&) = delete;
    Attributes& operator=(const Attributes&) = delete;

    GHashTable* table;
    std::string user;
    std::string server;
};

// One call to the keyring: what it returned, or why it failed.
struct Outcome {
    bool failed = false;
    std::string why;
};

// The Secret Service with a session open: asking for one is what finds out
// whether a keyring answers at all (a lookup without one just finds nothing).
SecretService* OpenService(GError** error) {
    return secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, error);
}

// Runs call once; when the keyring does not answer, drops the connection to
// the Secret Service (a keyring that restarted has forgotten its sessions)
// and runs it once more on a new one.
template <typename Call>
Outcome Twice(Call&& call) {
    Outcome outcome;
    for (int attempt = 0; attempt < 2; ++attempt) {
        GError* error = nullptr;
        if (SecretService* service = OpenService(&error)) {
            call(service, &error);
            g_object_unref(service);
        }
        if (!error) return {};
        outcome = {true, error->message ? error->message : ""};
        g_error_free(error);
        secret_service_disconnect();
    }
    return outcome;
}

Status Unanswered(const Outcome& outcome) {
    std::string text(texts::kKeyringUnanswered);
    if (!outcome.why.empty()) text += " (" + outcome.why + ")";
    return Status::Error(std::move(text));
}

}  // namespace

SecretServiceVault::SecretServiceVault(QString service) : service_(std::move(service)) {
}

Status SecretServiceVault::Write(const std::string& account, const std::string& password) {
    return WriteLabelled(account, password, std::string());
}

Status SecretServiceVault::WriteLabelled(const std::string& account, const std::string& password,
                                         const std::string& label) {
    const std::string service = service_.toStdString();
    const std::string encoded = QByteArray::fromStdString(password).toBase64().toStdString();
    const std::string shown = label.empty() ? service : label;
    const Outcome outcome = Twice([&](SecretService* secrets, GError** error) {
        Attributes attributes(account, service, "base64");
        SecretValue* value = secret_value_new(encoded.c_str(), -1, "text/plain");
        secret_service_store_sync(secrets, Schema(), attributes.table, SECRET_COLLECTION_DEFAULT,
                                  shown.c_str(), value, nullptr, error);
        secret_value_unref(value);
    });
    if (outcome.failed) return Unanswered(outcome);
    return {};
}

Result<std::string> SecretServiceVault::Read(const std::string& account) {
    const std::string service = service_.toStdString();
    std::optional<QByteArray> found;
    const Outcome outcome = Twice([&](SecretService* secrets, GError** error) {
        Attributes attributes(account, service);
        SecretValue* value =
            secret_service_lookup_sync(secrets, Schema(), attributes.table, nullptr, error);
        if (!value) return;
        gsize length = 0;
        const gchar* bytes = secret_value_get(value, &length);
        found = QByteArray(bytes, static_cast<qsizetype>(length));
        secret_value_unref(value);
    });
    if (outcome.failed) return Unanswered(outcome);
    if (!found) return Status::Error(std::string(texts::kKeyringNotFound));
    return QByteArray::fromBase64(*found).toStdString();
}

Status SecretServiceVault::Remove(const std::string& account) {
    const std::string service = service_.toStdString();
    const Outcome outcome = Twice([&](SecretService* secrets, GError** error) {
        Attributes attributes(account, service);
        secret_service_clear_sync(secrets, Schema(), attributes.table, nullptr, error);
    });
    if (outcome.failed) return Unanswered(outcome);
    return {};
}

}  // namespace skarrow
