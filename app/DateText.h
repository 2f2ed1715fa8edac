#pragma once
// How the message list shows a message's date: in the user's time zone and
// locale, short enough for the 105-pixel Date column.

#include <QLocale>
#include <QString>
#include <QTimeZone>

namespace skarrow {

/// The time (seconds since 1970 UTC) in `zone`, in the locale's short date
/// and time form ("6/1/26 12:00 PM", "01.06.26 12:00"); as "2026-06-01 12:00"
/// for the C locale, whose short form is long and English-only.
QString ShortDateText(qint64 utcSeconds, const QLocale& locale = QLocale(),
                      const QTimeZone& zone = QTimeZone::systemTimeZone());

}  // namespace skarrow
