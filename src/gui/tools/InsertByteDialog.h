#pragma once

#include <QDialog>
#include <optional>

class QLineEdit;

namespace orv::gui {

// "Insert Byte": a character code typed in decimal (wrapped into 0-255) with its character shown
// between double quotes.
class InsertByteDialog : public QDialog
{
    Q_OBJECT
public:
    explicit InsertByteDialog(QWidget *parent = nullptr);

    int code() const;

    // The code chosen, or none when the dialog was closed without "&Okay".
    static std::optional<int> ask(QWidget *parent);

private:
    void byteChanged();

    QLineEdit *m_byte;
    QLineEdit *m_ascii;
};

// Puts the character of code in place of the box's selection (at the caret without one); code 0
// only removes the selection, since the box cannot hold a zero character. A code of 128 or more
// goes in as the character that stands for that one byte (tools::byteChar).
void insertByte(QLineEdit *box, int code);

// The "Insert Byte" button's work on a box: ask for a code, then insert it.
void askAndInsertByte(QLineEdit *box);

} // namespace orv::gui
