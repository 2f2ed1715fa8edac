// skarrow-check: one check of one POP3 mailbox from the terminal.

#include <QCoreApplication>
#include <cstdlib>
#include <iostream>

#include "CheckToolTexts.h"
#include "ToolRun.h"
#include "VolumeKey.h"
#include "pop3/TcpConnection.h"
#include "settings/SettingsStore.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::vector<std::string> args(argv + 1, argv + argc);
    const auto parsed = skarrow::ParseToolArguments(args);
    if (const auto* error = std::get_if<std::string>(&parsed)) {
        std::cerr << "skarrow-check: " << *error << "\n\n" << skarrow::tooltexts::kUsage;
        return 1;
    }
    const auto& options = std::get<skarrow::ToolOptions>(parsed);
    if (options.help) {
        std::cout << skarrow::tooltexts::kUsage;
        return 0;
    }
    const char* password = std::getenv(std::string(skarrow::tooltexts::kPasswordVariable).c_str());
    skarrow::ToolEnvironment env{
        std::cout,
        std::cerr,
        password ? password : "",
        [] { QCoreApplication::processEvents(); },
        skarrow::SettingsStore::DefaultPath(),
        [] { return skarrow::BuildVolumeKey(); },
        std::make_unique<skarrow::TcpConnection>(),
    };
    return skarrow::RunCheckTool(options, env);
}
