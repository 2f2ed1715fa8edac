// How much the main window adds to a check, and how it keeps painting: the
// same private Dovecot mailbox (20,480 messages unless told otherwise) is
// checked with skarrow-check and through the window (offscreen), and the
// figures are printed:
//   - both check times and their ratio, and the window check's own CPU time;
//   - the longest gap between two paints of the window, and between two runs
//     of a zero-interval timer (how long input would wait), during the check,
//     from the first row on, and up to the first paint of the list that shows
//     the last row (after it the check stores what it fetched);
//   - the time to scroll the message list from top to bottom, a page at a
//     time, painting each page.
// With --gaps, every gap between paints over 40 ms is listed with what
// happened in it: rows shown and made, progress, status, bytes read, runs of
// the timer and CPU time, to tell a silent server from a paint held back.
// With --far-tls [MS], the window checks a far server over POP3S instead: the
// Dovecot on TLS, by the name localhost, behind a proxy that holds every chunk
// MS ms (50 unless told) each way, its certificate verified with a CA file
// (with --pinned: trusted by its fingerprint); every round prints the longest
// gaps from Check Mail to the first row, where the name lookup, the connect
// and the TLS handshake are (skarrow-check is not run).
// Run by hand: bench_window [MESSAGES [--far-tls [MS] [--pinned]] [--gaps]]. Not a test.

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QElapsedTimer>
#include <QProcess>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "DelayProxy.h"
#include "DovecotServer.h"
#include "ListViews.h"
#include "MessageListModel.h"
#include "TestCertificates.h"
#include "settings/AccountCommands.h"
#include "WindowTestKit.h"

using namespace skarrow;
using testsupport::DovecotServer;
using testsupport::TestCertificates;

namespace {

// Notes the time of every paint of a widget of the watched window.
class PaintClock : public QObject {
public:
    explicit PaintClock(QWidget* window) : window_(window) { clock_.start(); }
    void Start() {
        running_ = true;
        last_ = clock_.nsecsElapsed();
        started_ = last_;
        longest_ = 0;
        paints_ = 0;
    }
    void Stop() { running_ = false; }
    double LongestGapMs() const { return static_cast<double>(longest_) / 1e6; }
    // When the last paint was (the start, before any), on the clock of Start.
    qint64 LastPaintNs() const { return last_ - started_; }
    int Paints() const { return paints_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (running_ && event->type() == QEvent::Paint) {
            auto* widget = qobject_cast<QWidget*>(watched);
            if (widget && widget->window() == window_) {
                const qint64 now = clock_.nsecsElapsed();
                longest_ = std::max(longest_, now - last_);
                last_ = now;
                ++paints_;
            }
        }
        return false;
    }

private:
    QWidget* window_;
    QElapsedTimer clock_;
    bool running_ = false;
    qint64 started_ = 0;
    qint64 last_ = 0;
    qint64 longest_ = 0;
    int paints_ = 0;
};

double CliCheckSeconds(const DovecotServer& server, const QString& configHome) {
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("SKARROW_PASSWORD"), QString::fromStdString(server.Password()));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    tool.setProcessEnvironment(env);
    tool.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    tool.start(QStringLiteral(SKARROW_CHECK_BINARY),
               {QStringLiteral("--host"), QString::fromStdString(server.Host()),
                QStringLiteral("--port"), QString::number(server.Port()), QStringLiteral("--user"),
                QString::fromStdString(server.User()),
                // A full check every round, as the window's (which remembers
                // nothing here), and nothing left in the user's cache.
                QStringLiteral("--no-cache")});
    if (!tool.waitForFinished(600000) || tool.exitCode() != 0) {
        std::fprintf(stderr, "skarrow-check failed (exit code %d): %s\n", tool.exitCode(),
                     tool.readAllStandardError().constData());
        std::exit(1);
    }
    return static_cast<double>(clock.nsecsElapsed()) / 1e9;
}

struct WindowFigures {
    double checkSeconds = 0;
    double checkCpuSeconds = 0;  // this thread's CPU time during the check
    double longestPaintGapMs = 0;
    double longestTimerGapMs = 0;
    double rowsPaintGapMs = 0;  // from the first listed row on
    double rowsTimerGapMs = 0;
    double toLastRowPaintGapMs = -1;  // from the click to the first paint of the last row
    double toLastRowTimerGapMs = -1;
    double toLastRowTimerCpuMs = -1;  // the most CPU time of this thread between two timer runs
    double afterLastRowMs = -1;       // from that paint until the check returned
    double toFirstRowPaintGapMs = -1;  // from the click to the first listed row
    double toFirstRowTimerGapMs = -1;
    double firstRowMs = -1;             // when the first row was listed, from the click
    double longestTimerGapEndMs = 0;  // when the longest wait ended, from the click
    int longestTimerGapRows = 0;      // rows the model showed then
    int paints = 0;
    double scrollSeconds = 0;
    int pages = 0;
    int rows = 0;
};

qint64 ThreadCpuNs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<qint64>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Runs `seen` at every paint of one widget.
class PaintWatch : public QObject {
public:
    PaintWatch(QWidget* widget, std::function<void()> seen) : seen_(std::move(seen)) {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) seen_();
        return false;
    }

private:
    std::function<void()> seen_;
};


// Bytes this process has read so far (sockets included): how much of the
// server's replies arrived.
long long BytesRead() {
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly)) return -1;
    const QByteArray text = io.readAll();
    const qsizetype at = text.indexOf("rchar:");
    return at < 0 ? -1 : text.mid(at + 6, text.indexOf('\n', at) - at - 6).trimmed().toLongLong();
}

// What the window showed at each paint and at each run of the timer, so that
// a long gap between paints can be told apart: the server was silent (no
// bytes came), or rows, progress or status changed and no paint showed them.
class GapLog : public QObject {
public:
    struct Sample {
        qint64 at;           // ns since the click
        bool paint;          // a paint (else a run of the timer)
        const char* widget;  // the painted widget's class
        int rows;            // rows of the model (shown)
        int tableRows;       // rows the check has made
        int progress;
        int progressMax;  // 0 while the bar runs as busy
        size_t statusHash;
        long long bytes;
        qint64 cpu;  // this thread's CPU time, ns
    };
    GapLog(MainWindow& form, const QElapsedTimer& clock) : form_(form), clock_(clock) {
        samples_.reserve(1 << 16);
    }
    void Tick() { Note(false, nullptr); }
    void Report(double overMs) const {
        const Sample* last = nullptr;
        int ticks = 0;
        qint64 longestTick = 0;
        qint64 lastTickAt = 0;
        for (const Sample& s : samples_) {
            if (!s.paint) {
                ++ticks;
                longestTick = std::max(longestTick, s.at - lastTickAt);
                lastTickAt = s.at;
                continue;
            }
            longestTick = std::max(longestTick, s.at - lastTickAt);
            if (last && static_cast<double>(s.at - last->at) / 1e6 > overMs) {
                std::printf("  gap %5.1f ms at %6.0f ms (%s then %s): rows shown %d->%d, made %d->%d, "
                            "progress %d->%d of %d%s, status %s, %lld bytes read, %d timer runs "
                            "(longest wait %.1f ms), %.1f ms CPU\n",
                            static_cast<double>(s.at - last->at) / 1e6,
                            static_cast<double>(last->at) / 1e6, last->widget, s.widget, last->rows,
                            s.rows, last->tableRows, s.tableRows, last->progress, s.progress,
                            s.progressMax, last->progressMax == 0 ? " (busy)" : "",
                            last->statusHash == s.statusHash ? "same" : "changed",
                            s.bytes - last->bytes, ticks, static_cast<double>(longestTick) / 1e6,
                            static_cast<double>(s.cpu - last->cpu) / 1e6);
            }
            last = &s;
            ticks = 0;
            longestTick = 0;
            lastTickAt = s.at;
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            auto* widget = qobject_cast<QWidget*>(watched);
            if (widget && widget->window() == &form_) Note(true, watched->metaObject()->className());
        }
        return false;
    }

private:
    void Note(bool paint, const char* widget) {
        if (!clock_.isValid() || samples_.size() == samples_.capacity()) return;
        samples_.push_back({clock_.nsecsElapsed(), paint, widget, form_.Model().rowCount(),
                            form_.Table().RowCount(), form_.Progress()->value(),
                            form_.Progress()->maximum(),
                            std::hash<QString>()(form_.StatusLine()->text()), BytesRead(),
                            ThreadCpuNs()});
    }
    MainWindow& form_;
    const QElapsedTimer& clock_;
    std::vector<Sample> samples_;
};

// Where the window's check goes: the server itself, or the far POP3S
// server by the name localhost, its certificate verified with caFile or, when
// that is empty, taken as the one the user trusts (pinned).
struct Far {
    int port = 0;
    std::string caFile;
    std::string pinned;
};

WindowFigures WindowCheck(const DovecotServer& server, int expected, bool showGaps,
                          const Far* far = nullptr) {
    test::TestHome home;
    if (far) {
        Account account{"bench", "localhost", server.User(), server.Password()};
        account.port = far->port;
        account.security = ConnectionSecurity::kTls;
        if (!SaveAccount(home.Store(), account, test::kTestVolumeKey) ||
            (!far->pinned.empty() &&
             !TrustAccountCertificate(home.Store(), account.name, far->pinned))) {
            std::fprintf(stderr, "the account could not be saved\n");
            std::exit(1);
        }
    } else {
        home.AddAccount("bench", server.Host(), server.User(), server.Password());
    }
    home.SetSelAccount(0);
    test::PromptLog prompts;
    auto program = test::MakeProgram(home, prompts, far ? far->port : server.Port());
    MainWindow& form = program->Window();
    if (far) form.Session().ConnectDefaults().security.caFile = far->caFile;
    form.show();
    QApplication::processEvents();

    WindowFigures figures;
    bool lastRowPainted = false;
    qint64 lastRowPaintedAt = 0;
    PaintClock paints(&form);
    qApp->installEventFilter(&paints);
    // The logon and STAT wait on the server (Dovecot opens the mailbox then);
    // from the first row on, the figures are the window's own.
    PaintClock rowPaints(&form);
    qApp->installEventFilter(&rowPaints);
    bool rowsFlowing = false;
    QElapsedTimer timerClock;
    qint64 lastTick = 0;
    qint64 longestTick = 0;
    qint64 longestTickEnd = 0;
    int longestTickRows = 0;
    qint64 rowsLongestTick = 0;
    QTimer ticker;
    ticker.setInterval(0);
    GapLog gaps(form, timerClock);
    if (showGaps) qApp->installEventFilter(&gaps);
    // The thread's own CPU time between two runs of the timer: the part of a
    // wait that is this program's work, whatever else the machine runs.
    qint64 lastCpu = ThreadCpuNs();
    qint64 longestCpu = 0;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 cpu = ThreadCpuNs();
        if (!lastRowPainted) longestCpu = std::max(longestCpu, cpu - lastCpu);
        lastCpu = cpu;
        const qint64 now = timerClock.nsecsElapsed();
        if (now - lastTick > longestTick) {
            longestTick = now - lastTick;
            longestTickEnd = now;
            longestTickRows = form.Model().rowCount();
        }
        if (rowsFlowing) rowsLongestTick = std::max(rowsLongestTick, now - lastTick);
        lastTick = now;
        if (showGaps) gaps.Tick();
    });
    QObject::connect(&form.Model(), &QAbstractItemModel::rowsInserted, [&] {
        if (rowsFlowing) return;
        rowsFlowing = true;
        const qint64 now = timerClock.nsecsElapsed();
        figures.firstRowMs = static_cast<double>(now) / 1e6;
        figures.toFirstRowPaintGapMs = std::max(
            paints.LongestGapMs(), static_cast<double>(now - paints.LastPaintNs()) / 1e6);
        figures.toFirstRowTimerGapMs =
            static_cast<double>(std::max(longestTick, now - lastTick)) / 1e6;
        rowPaints.Start();
        lastTick = timerClock.nsecsElapsed();
    });
    // The figures up to the last row are taken at the first paint of the list
    // that shows it: what follows is the check's bookkeeping (storing what it
    // fetched), no longer the listing.
    PaintWatch lastRowWatch(form.MessageList()->viewport(), [&] {
        if (lastRowPainted || form.Model().rowCount() < expected) return;
        lastRowPainted = true;
        lastRowPaintedAt = timerClock.nsecsElapsed();
        figures.toLastRowPaintGapMs = paints.LongestGapMs();
        figures.toLastRowTimerGapMs = static_cast<double>(longestTick) / 1e6;
    });

    QElapsedTimer clock;
    timerClock.start();
    lastCpu = ThreadCpuNs();
    ticker.start();
    paints.Start();
    clock.start();
    const qint64 cpuAtClick = ThreadCpuNs();
    form.CheckMailButton()->click();
    figures.checkSeconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    figures.checkCpuSeconds = static_cast<double>(ThreadCpuNs() - cpuAtClick) / 1e9;
    figures.toLastRowTimerCpuMs = static_cast<double>(longestCpu) / 1e6;
    figures.afterLastRowMs =
        lastRowPainted ? static_cast<double>(timerClock.nsecsElapsed() - lastRowPaintedAt) / 1e6 : -1;
    paints.Stop();
    rowPaints.Stop();
    ticker.stop();
    figures.rowsPaintGapMs = rowPaints.LongestGapMs();
    figures.rowsTimerGapMs = static_cast<double>(rowsLongestTick) / 1e6;
    qApp->removeEventFilter(&rowPaints);
    if (showGaps) {
        qApp->removeEventFilter(&gaps);
        gaps.Report(40);
    }
    figures.longestPaintGapMs = paints.LongestGapMs();
    figures.longestTimerGapMs = static_cast<double>(longestTick) / 1e6;
    figures.longestTimerGapEndMs = static_cast<double>(longestTickEnd) / 1e6;
    figures.longestTimerGapRows = longestTickRows;
    figures.paints = paints.Paints();
    QApplication::processEvents();
    figures.rows = form.Model().rowCount();

    // Scroll from top to bottom a page at a time, painting every page.
    QScrollBar* bar = form.MessageList()->verticalScrollBar();
    bar->setValue(0);
    QApplication::processEvents();
    clock.restart();
    while (bar->value() < bar->maximum()) {
        bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
        form.MessageList()->viewport()->repaint();
        ++figures.pages;
    }
    figures.scrollSeconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    qApp->removeEventFilter(&paints);
    return figures;
}

// Rounds of the window's check of the far POP3S server, each through a proxy
// of its own; every round's figures are printed, not only the best.
int FarTlsRounds(const DovecotServer& server, const TestCertificates& certificates, int count,
                 int oneWayMs, bool pinned, bool showGaps) {
    constexpr int kRounds = 5;
    std::printf("messages %d, POP3S by name through a proxy of %d ms each way, %s\n", count,
                oneWayMs,
                pinned ? "the certificate pinned" : "verified with a CA file beside the system's");
    std::printf("round  first row  gap to it: paints  timer   whole check  paints gap  rows\n");
    for (int round = 0; round <= kRounds; ++round) {
        testsupport::DelayProxy proxy(server.TlsPort(), std::chrono::milliseconds(oneWayMs));
        const Far far = pinned ? Far{proxy.Port(), "", certificates.Server().sha256}
                               : Far{proxy.Port(), certificates.CaFile(), ""};
        const WindowFigures f = WindowCheck(server, count, showGaps, &far);
        if (f.rows != count) {
            std::fprintf(stderr, "the window listed %d of %d messages\n", f.rows, count);
            return 1;
        }
        // The first round builds Dovecot's index; it is not counted.
        if (round == 0) continue;
        std::printf("%5d  %7.0f ms  %9.1f ms  %5.1f ms  %8.2f s  %7.1f ms  %5d\n", round,
                    f.firstRowMs, f.toFirstRowPaintGapMs, f.toFirstRowTimerGapMs, f.checkSeconds,
                    f.longestPaintGapMs, f.rows);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 20480;
    // --gaps: every gap between paints over 40 ms, with what the window and
    // the connection did meanwhile; --far-tls [MS] [--pinned]: the far POP3S server.
    bool showGaps = false;
    bool farTls = false;
    bool pinned = false;
    int oneWayMs = 50;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--gaps") showGaps = true;
        if (arg == "--pinned") pinned = true;
        if (arg == "--far-tls") {
            farTls = true;
            if (i + 1 < argc && std::atoi(argv[i + 1]) > 0) oneWayMs = std::atoi(argv[++i]);
        }
    }
    if (DovecotServer::FindBinary().empty()) {
        std::fprintf(stderr, "dovecot is not installed\n");
        return 1;
    }
    DovecotServer server;
    server.Generate(count, 11);
    std::optional<TestCertificates> certificates;
    if (farTls) {
        certificates.emplace();
        server.EnableTls(certificates->Server().certificate, certificates->Server().key);
    }
    std::string error;
    if (!server.Start(&error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    if (farTls) return FarTlsRounds(server, *certificates, count, oneWayMs, pinned, showGaps);
    QTemporaryDir cliHome;

    // Dovecot builds its index on the first visit; neither side pays for it.
    CliCheckSeconds(server, cliHome.path());

    double best = 1e9;
    double bestCli = 1e9;
    WindowFigures figures;
    for (int round = 0; round < 2; ++round) {
        bestCli = std::min(bestCli, CliCheckSeconds(server, cliHome.path()));
        const WindowFigures f = WindowCheck(server, count, showGaps);
        if (f.checkSeconds < best) {
            best = f.checkSeconds;
            figures = f;
        }
    }
    if (figures.rows != count) {
        std::fprintf(stderr, "the window listed %d of %d messages\n", figures.rows, count);
        return 1;
    }

    std::printf("messages                         %d\n", count);
    std::printf("skarrow-check                    %.2f s\n", bestCli);
    std::printf("window check                     %.2f s\n", figures.checkSeconds);
    std::printf("ratio window / skarrow-check     %.2f\n", figures.checkSeconds / bestCli);
    std::printf("window check's own CPU           %.2f s\n", figures.checkCpuSeconds);
    std::printf("paints during the check          %d\n", figures.paints);
    std::printf("longest gap between paints       %.1f ms\n", figures.longestPaintGapMs);
    std::printf("longest wait of a 0 ms timer     %.1f ms (ended %.0f ms after the click, %d rows shown)\n",
                figures.longestTimerGapMs, figures.longestTimerGapEndMs, figures.longestTimerGapRows);
    std::printf("  the same from the first row on: %.1f ms between paints, %.1f ms timer wait\n",
                figures.rowsPaintGapMs, figures.rowsTimerGapMs);
    std::printf("  up to the paint of the last row: %.1f ms between paints, %.1f ms timer wait\n"
                "  (of it at most %.1f ms of this program's CPU); then %.0f ms until the check returned\n",
                figures.toLastRowPaintGapMs, figures.toLastRowTimerGapMs,
                figures.toLastRowTimerCpuMs, figures.afterLastRowMs);
    std::printf("scroll top to bottom             %.3f s (%d pages, %.2f ms a page)\n",
                figures.scrollSeconds, figures.pages,
                figures.pages ? figures.scrollSeconds * 1000 / figures.pages : 0.0);
    return 0;
}
