/*
 * Converts UTC seconds into the given zone, then formats them with a fixed pattern for the C
 * locale, or else in the locale's short form.
 */
#include "DateText.h"

#include <QDateTime>

namespace skarrow {

QString ShortDateText(qint64 utcSeconds, const QLocale& locale, const QTimeZone& zone) {
    const QDateTime local = QDateTime::fromSecsSinceEpoch(utcSeconds, zone);
    if (locale.language() == QLocale::C) return local.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    return locale.toString(local, QLocale::ShortFormat);
}

}  // namespace skarrow
