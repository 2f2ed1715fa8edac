#pragma once
// The test in the role of the user's browser: it opens the authorize address,
// takes the provider's redirect and follows it to the program's loopback
// address, as a browser does after the user agreed. Asynchronous, so that it
// runs inside the sign-in's own event loop.

#include <QNetworkAccessManager>
#include <functional>
#include <string>

namespace skarrow::testsupport {

class TestBrowser {
public:
    /// rewrite: changes the redirect address before it is followed (a
    /// forged answer); empty: followed as given.
    explicit TestBrowser(std::function<std::string(const std::string&)> rewrite = {});

    /// For SignInOptions::openUrl.
    void Open(const std::string& url);

    /// The authorize address opened last, and the address followed back.
    std::string opened;
    std::string followed;

private:
    QNetworkAccessManager network_;
    std::function<std::string(const std::string&)> rewrite_;
};

}  // namespace skarrow::testsupport
