/*
 * Keeps the lines field to two characters and splits the checking of its text. validate rejects
 * only text that can never become a number, and leaves an empty text, a lone sign or an
 * out-of-range number as Intermediate so typing can go on. ReadAs, shared by fixup and
 * valueFromText, clamps a number into the range and reads anything else as the minimum.
 */
#include "LinesSpinBox.h"

#include <QLineEdit>
#include <algorithm>

namespace skarrow {

namespace {

constexpr int kMaxChars = 2;

bool IsSignedDigits(const QString& text) {
    qsizetype i = 0;
    // One leading sign is skipped. An empty text or a lone sign passes, because no character is
    // left to fail the digit test.
    if (i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+'))) ++i;
    for (; i < text.size(); ++i) {
        if (!text[i].isDigit()) return false;
    }
    return true;
}

}  // namespace

LinesSpinBox::LinesSpinBox(QWidget* parent) : QSpinBox(parent) {
    // The editor refuses a third character, so a signed entry holds one digit at most.
    lineEdit()->setMaxLength(kMaxChars);
}

QValidator::State LinesSpinBox::validate(QString& input, int& /*pos*/) const {
    if (input.size() > kMaxChars || !IsSignedDigits(input)) return QValidator::Invalid;
    bool ok = false;
    const int value = input.toInt(&ok);
    if (ok && value >= minimum() && value <= maximum()) return QValidator::Acceptable;
    return QValidator::Intermediate;
}

void LinesSpinBox::fixup(QString& input) const {
    input = QString::number(ReadAs(input));
}

int LinesSpinBox::valueFromText(const QString& text) const {
    return ReadAs(text);
}

int LinesSpinBox::ReadAs(const QString& text) const {
    bool ok = false;
    const int value = text.toInt(&ok);
    // For example, "-" and "" read as minimum().
    if (!ok) return minimum();
    return std::clamp(value, minimum(), maximum());
}

}  // namespace skarrow
