#include "ui/ByteText.h"

#include <QStringDecoder>

namespace skarrow {

QString FromBytes(std::string_view bytes) {
    const auto size = static_cast<qsizetype>(bytes.size());
    bool ascii = true;
    for (const char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii) return QString::fromLatin1(bytes.data(), size);
    // The decoder would drop a leading byte-order mark; keep it, so that text
    // shown in an editor and accepted unchanged is stored as the same bytes.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                  QStringDecoder::Flag::ConvertInitialBom);
    QString text = utf8.decode(QByteArrayView(bytes.data(), size));
    if (utf8.hasError()) return QString::fromLatin1(bytes.data(), size);
    return text;
}

std::string ToBytes(const QString& text) {
    return text.toStdString();
}

}  // namespace skarrow
