#include "TestBrowser.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace skarrow::testsupport {

TestBrowser::TestBrowser(std::function<std::string(const std::string&)> rewrite)
    : rewrite_(std::move(rewrite)) {}

void TestBrowser::Open(const std::string& url) {
    opened = url;
    QNetworkRequest request(QUrl(QString::fromStdString(url)));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply* reply = network_.get(request);
    QObject::connect(reply, &QNetworkReply::finished, reply, [this, reply] {
        reply->deleteLater();
        std::string location = reply->rawHeader("Location").toStdString();
        if (location.empty()) return;  // the provider refused: nothing to follow
        if (rewrite_) location = rewrite_(location);
        followed = location;
        QNetworkReply* back = network_.get(QNetworkRequest(QUrl(QString::fromStdString(location))));
        QObject::connect(back, &QNetworkReply::finished, back, &QObject::deleteLater);
    });
}

}  // namespace skarrow::testsupport
