/*
 * Shows an object's text lines in a fixed-width, non-wrapping editor and, on OK, passes the whole
 * text to SchemeEditor::setObjectText. accept closes the dialog only when apply succeeds, so a
 * text that does not read keeps the dialog open with the error shown below it.
 */
#include "ui/editor/objecttextdialog.h"

#include "ui/okcancel.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QVBoxLayout>

namespace kordan::ui {

ObjectTextDialog::ObjectTextDialog(SchemeEditor& editor, SchemeObject* object, QWidget* parent)
    : QDialog(parent), editor_(editor), object_(object), text_(new QPlainTextEdit(this)),
      error_(new QLabel(this)) {
    setWindowTitle(QStringLiteral("Общие свойства"));
    text_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    text_->setLineWrapMode(QPlainTextEdit::NoWrap);
    // A null object leaves the editor empty.
    if (object_) text_->setPlainText(object_->toTextLines().join(u'\n'));
    error_->setObjectName(QStringLiteral("error"));
    error_->setStyleSheet(QStringLiteral("color: #b00000"));
    error_->setWordWrap(true);
    auto* buttons = okCancelButtons(this);
    auto* lay = new QVBoxLayout(this);
    lay->addWidget(text_, 1);
    lay->addWidget(error_);
    lay->addWidget(buttons);
    resize(520, 480);
}

QString ObjectTextDialog::errorText() const {
    return error_->text();
}

bool ObjectTextDialog::apply() {
    ObjectTextError err;
    if (editor_.setObjectText(object_, text_->toPlainText(), &err)) {
        error_->clear();
        return true;
    }
    // With a line number the label shows err.text(); without one it shows only the message.
    error_->setText(err.line > 0 ? err.text() : err.message);
    // Put the cursor on the line that failed.
    if (err.line > 0) {
        const QTextBlock block = text_->document()->findBlockByNumber(err.line - 1);
        if (block.isValid()) {
            QTextCursor c(block);
            text_->setTextCursor(c);
        }
    }
    return false;
}

void ObjectTextDialog::accept() {
    if (apply()) QDialog::accept();
}

} // namespace kordan::ui
