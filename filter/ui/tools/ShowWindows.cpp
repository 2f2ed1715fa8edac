// Shows one of the filter and account windows with sample content and saves a
// picture of it, for the screenshots in docs/ (run it under Xvfb):
//   skarrow_ui_shots TForm8|TForm9|TForm6 out.png [seconds to stay open]
// Everything it writes goes to a temporary folder.

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <memory>

#include "filter/SetupFilterModel.h"
#include "filter/ui/TForm6.h"
#include "filter/ui/TForm9.h"
#include "settings/SettingsStore.h"
#include "settings/ui/TForm8.h"

using namespace skarrow;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s TForm8|TForm9|TForm6 out.png [seconds]\n", argv[0]);
        return 2;
    }
    const QString which = QString::fromLocal8Bit(argv[1]);
    const QString out = QString::fromLocal8Bit(argv[2]);
    const int seconds = argc > 3 ? std::atoi(argv[3]) : 0;

    QTemporaryDir dir;
    SettingsStore store((dir.path() + "/settings.sqlite").toStdString());
    SetupFilterModel model(store);
    model.SetWorkDir(dir.path().toStdString());
    {
        QFile f(dir.path() + "/Spamers.txt");
        if (!f.open(QIODevice::WriteOnly)) return 1;
        f.write(
            "bulk-offers.example\r\n*anna@mailservice.example\r\nlottery\r\n"
            "deals@shop.example\r\n*friends.example\r\nwinner\r\n");
    }

    TForm6 form6(model);
    TForm9 form9(model, form6);
    TForm8 form8;
    QWidget* shown = nullptr;
    if (which == "TForm9") {
        form9.ReloadFilterList();
        shown = &form9;
    } else if (which == "TForm6") {
        form6.setWindowTitle("Add Item");
        form6.edtDomain()->setText("newsletter@shop.example");
        shown = &form6;
    } else {
        form8.setWindowTitle("Account Properties");
        form8.FillForEdit(Account{"Home", "pop.mailservice.example", "anna", "secret"});
        shown = &form8;
    }
    shown->show();
    QTimer::singleShot(800, [&] {
        if (!shown->grab().save(out)) std::fprintf(stderr, "cannot save %s\n", argv[2]);
        QTimer::singleShot(seconds * 1000, &app, &QApplication::quit);
    });
    return app.exec();
}
