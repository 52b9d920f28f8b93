#pragma once
// "Общие свойства": the object's text form in an editable window. Confirming
// reads the text back into the object (as one undoable edit); a text that
// does not read shows its line and the reason and leaves the object as it was.
#include "schemes/editing.h"

#include <QDialog>

class QLabel;
class QPlainTextEdit;

namespace kordan::ui {

class ObjectTextDialog : public QDialog {
    Q_OBJECT
public:
    ObjectTextDialog(SchemeEditor& editor, SchemeObject* object, QWidget* parent = nullptr);

    QPlainTextEdit* textEdit() const { return text_; }
    QString errorText() const;
    // Reads the text into the object; false with the error shown when it does not read.
    bool apply();

    void accept() override;

private:
    SchemeEditor& editor_;
    SchemeObject* object_;
    QPlainTextEdit* text_;
    QLabel* error_;
};

} // namespace kordan::ui
