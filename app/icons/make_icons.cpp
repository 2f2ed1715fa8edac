// Draws the program's own icon set with QPainter and writes it as PNG files
// (each at its plain size and at twice that size, named "<name>@2x.png", which
// QIcon picks on high-density screens). The PNGs are committed beside this file
// and listed in icons.qrc; run this again only to change a picture:
//   skarrow_make_icons <output folder>
// It also draws the program icon that the desktop shows for the installed
// program, in the layout of the hicolor icon theme:
//   <output folder>/hicolor/<N>x<N>/apps/com.quorvane.Skarrow.png

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>
#include <functional>

namespace {

using Draw = std::function<void(QPainter&)>;

// Every picture is drawn on a 32 x 32 canvas; the painter is scaled to the size asked.
constexpr double kCanvas = 32.0;

const QColor kInk(0x33, 0x3a, 0x44);
const QColor kPaper(0xfb, 0xf8, 0xee);
const QColor kFlap(0xe3, 0xdc, 0xc6);
const QColor kRed(0xcc, 0x2a, 0x2a);
const QColor kGreen(0x2e, 0x9b, 0x3c);
const QColor kBlue(0x2f, 0x6d, 0xb5);
const QColor kAmber(0xf2, 0xb1, 0x1f);
const QColor kSteel(0x7d, 0x8a, 0x99);

QPen Pen(const QColor& c, double w) {
    QPen p(c, w);
    p.setCapStyle(Qt::RoundCap);
    p.setJoinStyle(Qt::RoundJoin);
    return p;
}

void Envelope(QPainter& p, const QRectF& r) {
    p.setPen(Pen(kInk, 1.4));
    p.setBrush(kPaper);
    p.drawRoundedRect(r, 1.5, 1.5);
    QPainterPath flap;
    flap.moveTo(r.left() + 0.8, r.top() + 0.8);
    flap.lineTo(r.center().x(), r.top() + r.height() * 0.58);
    flap.lineTo(r.right() - 0.8, r.top() + 0.8);
    p.setBrush(kFlap);
    p.drawPath(flap);
}

void Person(QPainter& p, const QPointF& at, double scale) {
    p.setPen(Pen(kInk, 1.3));
    p.setBrush(QColor(0x6f, 0x9f, 0xd8));
    QPainterPath body;
    const double w = 11 * scale, h = 9 * scale;
    body.moveTo(at.x() - w, at.y() + h + 8 * scale);
    body.cubicTo(at.x() - w, at.y() + 2 * scale, at.x() + w, at.y() + 2 * scale, at.x() + w,
                 at.y() + h + 8 * scale);
    body.closeSubpath();
    p.drawPath(body);
    p.setBrush(QColor(0xf1, 0xc2, 0x95));
    p.drawEllipse(QPointF(at.x(), at.y() - 1 * scale), 5.5 * scale, 5.5 * scale);
}

void Badge(QPainter& p, const QColor& fill, const QPointF& c, double r) {
    p.setPen(Pen(Qt::white, 1.2));
    p.setBrush(fill);
    p.drawEllipse(c, r, r);
}

void Plus(QPainter& p, const QPointF& c, double r) {
    Badge(p, kGreen, c, r);
    p.setPen(Pen(Qt::white, 2.2));
    p.drawLine(QPointF(c.x() - r * 0.5, c.y()), QPointF(c.x() + r * 0.5, c.y()));
    p.drawLine(QPointF(c.x(), c.y() - r * 0.5), QPointF(c.x(), c.y() + r * 0.5));
}

void Cross(QPainter& p, const QPointF& c, double r) {
    Badge(p, kRed, c, r);
    p.setPen(Pen(Qt::white, 2.2));
    const double d = r * 0.42;
    p.drawLine(QPointF(c.x() - d, c.y() - d), QPointF(c.x() + d, c.y() + d));
    p.drawLine(QPointF(c.x() + d, c.y() - d), QPointF(c.x() - d, c.y() + d));
}

void Pencil(QPainter& p) {
    p.save();
    p.translate(24, 22);
    p.rotate(45);
    p.setPen(Pen(kInk, 1.1));
    p.setBrush(kAmber);
    p.drawRect(QRectF(-2.6, -10, 5.2, 14));
    p.setBrush(QColor(0xe8, 0x8f, 0x9b));
    p.drawRect(QRectF(-2.6, -12.5, 5.2, 2.5));
    QPainterPath tip;
    tip.moveTo(-2.6, 4);
    tip.lineTo(2.6, 4);
    tip.lineTo(0, 9);
    tip.closeSubpath();
    p.setBrush(QColor(0xf3, 0xdd, 0xb5));
    p.drawPath(tip);
    p.restore();
}

void Paperclip(QPainter& p, double scale) {
    p.setPen(Pen(kSteel.darker(130), 2.0 * scale));
    p.setBrush(Qt::NoBrush);
    QPainterPath clip;
    // An open loop of three straight runs joined by half circles.
    clip.moveTo(12 * scale, 22 * scale);
    clip.lineTo(12 * scale, 9 * scale);
    clip.arcTo(QRectF(12 * scale, 5 * scale, 8 * scale, 8 * scale), 180, -180);
    clip.lineTo(20 * scale, 25 * scale);
    clip.arcTo(QRectF(8 * scale, 20 * scale, 12 * scale, 10 * scale), 0, -180);
    clip.lineTo(8 * scale, 11 * scale);
    p.drawPath(clip);
}

const std::vector<std::pair<const char*, Draw>>& Pictures() {
    static const std::vector<std::pair<const char*, Draw>> pictures = {
        // Toolbar: check mail is an envelope under a magnifying glass.
        {"check-mail",
         [](QPainter& p) {
             Envelope(p, QRectF(2, 7, 22, 16));
             p.setPen(Pen(kInk, 3.2));
             p.drawLine(QPointF(25, 25), QPointF(30, 30));
             p.setPen(Pen(kBlue, 2.2));
             p.setBrush(QColor(0xcf, 0xe4, 0xfa, 200));
             p.drawEllipse(QPointF(21, 20), 6, 6);
         }},
        {"delete-msgs",
         [](QPainter& p) {
             Envelope(p, QRectF(2, 5, 24, 17));
             Cross(p, QPointF(24, 24), 7);
         }},
        {"new-account",
         [](QPainter& p) {
             Person(p, QPointF(13, 11), 1.0);
             Plus(p, QPointF(25, 24), 6.5);
         }},
        {"edit-account",
         [](QPainter& p) {
             Person(p, QPointF(12, 11), 1.0);
             Pencil(p);
         }},
        {"delete-account",
         [](QPainter& p) {
             Person(p, QPointF(13, 11), 1.0);
             Cross(p, QPointF(25, 24), 6.5);
         }},
        // Setup filter: a funnel with mail dropping into it.
        {"setup-filter",
         [](QPainter& p) {
             Envelope(p, QRectF(9, 1, 14, 9));
             QPainterPath funnel;
             funnel.moveTo(3, 12);
             funnel.lineTo(29, 12);
             funnel.lineTo(19, 22);
             funnel.lineTo(19, 30);
             funnel.lineTo(13, 27);
             funnel.lineTo(13, 22);
             funnel.closeSubpath();
             p.setPen(Pen(kInk, 1.4));
             p.setBrush(kBlue);
             p.drawPath(funnel);
         }},
        // Exit: the panic button, a red knob with a power mark.
        {"exit",
         [](QPainter& p) {
             QRadialGradient g(QPointF(13, 12), 16);
             g.setColorAt(0, QColor(0xff, 0x7a, 0x6e));
             g.setColorAt(1, kRed.darker(120));
             p.setPen(Pen(kInk, 1.4));
             p.setBrush(g);
             p.drawEllipse(QPointF(16, 16), 13.5, 13.5);
             p.setPen(Pen(Qt::white, 2.6));
             p.setBrush(Qt::NoBrush);
             p.drawArc(QRectF(9.5, 9.5, 13, 13), 125 * 16, 290 * 16);
             p.drawLine(QPointF(16, 7.5), QPointF(16, 15));
         }},
        // Picture list, position 0: a message (also every account row).
        {"message", [](QPainter& p) { Envelope(p, QRectF(2, 7, 28, 19)); }},
        // Position 2: a message deleted on the server.
        {"deleted",
         [](QPainter& p) {
             p.setOpacity(0.55);
             Envelope(p, QRectF(1, 5, 26, 18));
             p.setOpacity(1.0);
             Cross(p, QPointF(23, 23), 8);
         }},
        // Position 3: a message without subject.
        {"no-subject",
         [](QPainter& p) {
             QPainterPath sign;
             sign.moveTo(16, 3);
             sign.lineTo(30, 28);
             sign.lineTo(2, 28);
             sign.closeSubpath();
             p.setPen(Pen(kInk, 1.6));
             p.setBrush(kAmber);
             p.drawPath(sign);
             p.setPen(Pen(kInk, 3.2));
             p.drawLine(QPointF(16, 11), QPointF(16, 19));
             p.drawPoint(QPointF(16, 24));
         }},
        // Position 5: a message with an attachment.
        {"attachment", [](QPainter& p) { Paperclip(p, 1.0); }},
    };
    return pictures;
}

// The program icon: an envelope on a blue tile, stopped by a red sign.
void ProgramIcon(QPainter& p) {
    QLinearGradient tile(QPointF(0, 1), QPointF(0, 31));
    tile.setColorAt(0, QColor(0x4a, 0x8c, 0xdb));
    tile.setColorAt(1, kBlue.darker(125));
    p.setPen(Pen(kBlue.darker(160), 1.0));
    p.setBrush(tile);
    p.drawRoundedRect(QRectF(1.5, 1.5, 29, 29), 6, 6);
    Envelope(p, QRectF(4.5, 7, 21, 15));
    Badge(p, kRed, QPointF(23.5, 23.5), 6.5);
    p.setPen(Pen(Qt::white, 2.6));
    p.drawLine(QPointF(20.2, 23.5), QPointF(26.8, 23.5));
}

// The sizes of the program icon in the hicolor theme.
constexpr int kProgramIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

bool Write(const QString& folder, const char* name, const Draw& draw, int size,
           const char* suffix) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / kCanvas, size / kCanvas);
    draw(painter);
    painter.end();
    const QString path = QDir(folder).filePath(QString::fromLatin1(name) + suffix + ".png");
    if (!image.save(path, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);
    for (const auto& [name, draw] : Pictures()) {
        // Toolbar pictures are shown at 32 pixels, list pictures at 16.
        const bool small =
            std::string_view(name) == "message" || std::string_view(name) == "deleted" ||
            std::string_view(name) == "no-subject" || std::string_view(name) == "attachment";
        const int size = small ? 16 : 32;
        if (!Write(folder, name, draw, size, "") || !Write(folder, name, draw, size * 2, "@2x")) {
            return 1;
        }
    }
    for (int size : kProgramIconSizes) {
        const QString apps = QDir(folder).filePath(QStringLiteral("hicolor/%1x%1/apps").arg(size));
        QDir().mkpath(apps);
        if (!Write(apps, "com.quorvane.Skarrow", &ProgramIcon, size, "")) return 1;
    }
    return 0;
}
