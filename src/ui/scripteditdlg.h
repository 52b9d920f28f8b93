#pragma once
// A plain multi-line editor for the lines of a script. The script language's
// own editor (keywords, checks) can replace it through the hooks of the
// dialogs that open it.
#include <QDialog>
#include <QStringList>
#include <optional>

class QPlainTextEdit;

namespace kordan::ui {

class ScriptEditDlg : public QDialog {
    Q_OBJECT
public:
    explicit ScriptEditDlg(QWidget* parent = nullptr);

    void setLines(const QStringList& lines);
    QStringList lines() const;

    // Edits the comma text of a script: starts from " " when it is empty (so
    // the editor never opens on nothing); the new comma text when "OK".
    static std::optional<QString> editCommaText(QWidget* parent, const QString& commaText,
                                                const QString& caption);

private:
    QPlainTextEdit* memo_;
};

} // namespace kordan::ui
