/*
 * A plain-text dialog in a fixed-width font without wrapping. Its lines are set and read as a
 * list, joined and split on newlines. editCommaText turns a comma text into lines and back around
 * one modal run.
 */
#include "ui/scripteditdlg.h"

#include "common/commatext.h"
#include "ui/okcancel.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace kordan::ui {

ScriptEditDlg::ScriptEditDlg(QWidget* parent) : QDialog(parent), memo_(new QPlainTextEdit(this)) {
    setObjectName(QStringLiteral("ScriptEditDlg"));
    memo_->setObjectName(QStringLiteral("Memo1"));
    memo_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    memo_->setLineWrapMode(QPlainTextEdit::NoWrap);
    auto* buttons = okCancelButtons(this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(memo_);
    layout->addWidget(buttons);
    resize(560, 420);
}

void ScriptEditDlg::setLines(const QStringList& lines) {
    memo_->setPlainText(lines.join(QLatin1Char('\n')));
}

QStringList ScriptEditDlg::lines() const {
    // Splitting keeps a trailing empty line, so text that ends in a newline gives one more line,
    // and that line is empty.
    return memo_->toPlainText().split(QLatin1Char('\n'));
}

std::optional<QString> ScriptEditDlg::editCommaText(QWidget* parent, const QString& commaText,
                                                    const QString& caption) {
    ScriptEditDlg dlg(parent);
    dlg.setWindowTitle(caption);
    // An empty comma text opens as the single line " ", and that line is what comes back if OK is
    // pressed without changes.
    dlg.setLines(commaText.isEmpty() ? QStringList{QStringLiteral(" ")} : fromCommaText(commaText));
    if (dlg.exec() != QDialog::Accepted) return std::nullopt;
    return toCommaText(dlg.lines());
}

} // namespace kordan::ui
