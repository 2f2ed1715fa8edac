#include "EntryText.h"

#include <QByteArray>

namespace skarrow {

QString EntryToDisplay(std::string_view bytes) {
    const auto size = static_cast<qsizetype>(bytes.size());
    QString text = QString::fromUtf8(bytes.data(), size);
    // Invalid sequences decode to U+FFFD and do not encode back to the same bytes.
    if (text.toUtf8() == QByteArray::fromRawData(bytes.data(), size)) return text;
    return QString::fromLatin1(bytes.data(), size);
}

std::string EntryFromDisplay(const QString& text) {
    return text.toStdString();
}

}  // namespace skarrow
