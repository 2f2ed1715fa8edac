// Shows one of the filter and account windows with sample content and saves a
// picture of it, for the screenshots in docs/ (run it under Xvfb):
//   skarrow_ui_shots AccountEditor|AccountEditorOAuth|SetupFilterDialog|FilterEntryDialog|LearnFromFolderDialog out.png [seconds to stay open]
// Everything it writes goes to a temporary folder.

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <memory>

#include "filter/SetupFilterModel.h"
#include "filter/ui/FilterEntryDialog.h"
#include "filter/ui/LearnFromFolderDialog.h"
#include "filter/ui/SetupFilterDialog.h"
#include "settings/SettingsStore.h"
#include "settings/ui/AccountEditor.h"
#include "settings/ui/LogonFields.h"

using namespace skarrow;

// Every window is built on each run, but only the one named by argv[1] is shown and grabbed.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // The window name and output path are required; a missing one ends the run with status 2
    // before any window is built.
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s AccountEditor|AccountEditorOAuth|SetupFilterDialog|FilterEntryDialog|LearnFromFolderDialog out.png [seconds]\n", argv[0]);
        return 2;
    }
    const QString which = QString::fromLocal8Bit(argv[1]);
    const QString out = QString::fromLocal8Bit(argv[2]);
    // With no third argument, or one that atoi cannot read (giving 0), the program quits right
    // after the picture is saved.
    const int seconds = argc > 3 ? std::atoi(argv[3]) : 0;

    // The settings database and the model's work directory both sit in this folder, which is
    // removed when dir is destroyed at the end of main.
    QTemporaryDir dir;
    SettingsStore store((dir.path() + "/settings.sqlite").toStdString());
    SetupFilterModel model(store);
    model.SetWorkDir(dir.path().toStdString());
    {
        QFile f(dir.path() + "/Spamers.txt");
        // If the sample list cannot be created, the run ends with status 1 and no picture.
        if (!f.open(QIODevice::WriteOnly)) return 1;
        f.write(
            "bulk-offers.example\r\n*anna@mailservice.example\r\nlottery\r\n"
            "deals@shop.example\r\n*friends.example\r\nwinner\r\n");
    }

    FilterEntryDialog entryDialog(model);
    // entryDialog has to be built first because setupFilter takes it by reference.
    SetupFilterDialog setupFilter(model, entryDialog);
    AccountEditor editor;
    LearnFromFolderDialog learnFromFolder;
    QWidget* shown = nullptr;
    if (which == "SetupFilterDialog") {
        setupFilter.ReloadFilterList();
        shown = &setupFilter;
    } else if (which == "LearnFromFolderDialog") {
        learnFromFolder.PathEdit()->setText("/home/anna/Maildir/.Junk");
        shown = &learnFromFolder;
    } else if (which == "FilterEntryDialog") {
        entryDialog.setWindowTitle("Add Item");
        entryDialog.EntryEdit()->setText("newsletter@shop.example");
        shown = &entryDialog;
    } else if (which == "AccountEditorOAuth") {
        editor.setWindowTitle("Account Properties");
        Account account{"Outlook", "outlook.office365.com", "anna@outlook.example", ""};
        account.port = kTlsPort;
        account.security = ConnectionSecurity::kTls;
        account.logon = LogonMethod::kXoauth2;
        editor.FillForEdit(account);
        OAuthProvider kept = PresetProvider(ProviderKind::kMicrosoft);
        kept.clientId = "00000000-0000-0000-0000-000000000000";
        // The logon widget gets the XOAUTH2 method, a Microsoft preset with its client ID filled
        // in, and the signed-in address.
        editor.Logon()->SetLogon(account.logon, kept, QStringLiteral("anna@outlook.example"));
        shown = &editor;
    } else {
        editor.setWindowTitle("Account Properties");
        Account account{"Home", "pop.mailservice.example", "anna", "secret"};
        account.port = kTlsPort;
        account.security = ConnectionSecurity::kTls;
        editor.FillForEdit(account);
        shown = &editor;
    }
    shown->show();
    // The 800 ms delay gives the window time to lay out and paint before grab(). A failed save is
    // only reported, and the exit status still comes from exec.
    QTimer::singleShot(800, [&] {
        if (!shown->grab().save(out)) std::fprintf(stderr, "cannot save %s\n", argv[2]);
        // The lambda captures by reference; the locals it uses all live until app.exec() returns.
        QTimer::singleShot(seconds * 1000, &app, &QApplication::quit);
    });
    return app.exec();
}
