#pragma once
// The lines field of the Setup Filter window: a spin box of at most two
// characters that lets an out-of-range number stand while it is typed and
// brings it to the nearer bound when the field loses the focus (or Enter is
// pressed). Text that is not a whole number reads as the lowest value.

#include <QSpinBox>

namespace skarrow {

class LinesSpinBox : public QSpinBox {
    Q_OBJECT

public:
    explicit LinesSpinBox(QWidget* parent = nullptr);

    /// Returns Acceptable for a number within the range, Intermediate for an
    /// empty text, a sign or a number outside it, Invalid for anything else.
    QValidator::State validate(QString& input, int& pos) const override;
    /// Replaces input by the value it reads as, within the range.
    void fixup(QString& input) const override;

protected:
    int valueFromText(const QString& text) const override;

private:
    int ReadAs(const QString& text) const;
};

}  // namespace skarrow
