#pragma once
// The Setup Filter window: shows the filter list split into the Spamers and
// Friends lists, runs Add, Edit and Delete through the Add Spamer dialog, and
// holds the four filter options, each stored the moment it changes. The state
// and the file work belong to SetupFilterModel; the window reads its controls,
// calls the model and shows what it returns.
//
// It is created once, when the program starts (reading the options from the
// store then), hidden between uses, and shown modally by ShowModal().

#include <QDialog>
#include <optional>
#include <string>

#include "FilterPrompts.h"
#include "filter/SetupFilterModel.h"

class QCheckBox;
class QPushButton;
class QToolButton;

namespace skarrow {

class FilterListWidget;
class LinesSpinBox;
class TForm6;

class TForm9 : public QDialog {
    Q_OBJECT

public:
    /// model and form6 must outlive the window. Reads the options from the
    /// store into the model and the controls.
    TForm9(SetupFilterModel& model, TForm6& form6, QWidget* parent = nullptr,
           FilterPrompts prompts = FilterPrompts::Standard());

    /// Shows the window modally; returns its result. Every way of closing it
    /// writes the master list to the file.
    int ShowModal();

    /// Reloads the master list from the file and rebuilds the Spamers and
    /// Friends lists. Returns the model's failure ("Cannot open file ...")
    /// without showing it; the visible lists are then empty.
    FilterStatus ReloadFilterList();

    FilterListWidget* ListBox1() const { return listBox1_; }
    FilterListWidget* ListBox2() const { return listBox2_; }
    FilterListWidget* ListBox3() const { return listBox3_; }
    LinesSpinBox* SpinEdit1() const { return spinEdit1_; }
    QCheckBox* CheckBox1() const { return checkBox1_; }
    QCheckBox* CheckBox13() const { return checkBox13_; }
    QCheckBox* CheckBox14() const { return checkBox14_; }
    QToolButton* AddButton() const { return speedButton1_; }
    QToolButton* EditButton() const { return speedButton2_; }
    QToolButton* DeleteButton() const { return speedButton3_; }
    QPushButton* OkButton() const { return okButton_; }
    QPushButton* CancelButton() const { return cancelButton_; }

public slots:
    /// Closing by OK, Cancel, Esc or the close box: writes the master list; a
    /// failed write is shown, and the window closes all the same.
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private slots:
    void SpeedButton1Click();
    void SpeedButton2Click();
    void SpeedButton3Click();
    void CheckBox14Click(bool checked);
    void CheckBox1Click(bool checked);
    void CheckBox13Click(bool checked);
    void SpinEdit1Change(int value);
    void ListBox1KeyDown(int key);
    void ListBox2MouseDown();
    void ListBox3MouseDown();

private:
    void BuildControls();
    void ShowOptions();
    /// Puts the model's lists into the list boxes.
    void ShowLists();
    /// Whether the list boxes show what the model holds now.
    bool ListsMatchModel() const;
    void ShowFailure(const FilterStatus& status);
    /// The entry Edit and Delete act on, from the two lists' selections.
    std::optional<std::string> SelectedEntry() const;

    SetupFilterModel& model_;
    TForm6& form6_;
    FilterPrompts prompts_;

    FilterListWidget* listBox1_ = nullptr;
    FilterListWidget* listBox2_ = nullptr;
    FilterListWidget* listBox3_ = nullptr;
    LinesSpinBox* spinEdit1_ = nullptr;
    QCheckBox* checkBox1_ = nullptr;
    QCheckBox* checkBox13_ = nullptr;
    QCheckBox* checkBox14_ = nullptr;
    QToolButton* speedButton1_ = nullptr;
    QToolButton* speedButton2_ = nullptr;
    QToolButton* speedButton3_ = nullptr;
    QPushButton* okButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
};

}  // namespace skarrow
