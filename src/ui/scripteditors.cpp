/*
 * Script editing dialogs and the memo they share. ScriptMemo is a fixed-width text edit with a
 * word completer and a ScriptHighlighter, and its setWords feeds both from the keyword and name
 * lists. TRedScriptTX edits a script kept as comma text, and TRedScripts2 edits one kept as CRLF
 * text. TRedScripttim is the plain timer script editor. TRedTimer lists the ScriptTimers by name,
 * adds and deletes timers, and opens TRedScripttim on one to change its script and interval.
 * Deleting uses the list row as the timer index, so refill rebuilds the list after a removal.
 */
#include "ui/scripteditors.h"

#include "common/commatext.h"
#include "engine/prompts.h"
#include "scripts/scriptline.h"
#include "scripts/scripttimers.h"
#include "ui/okcancel.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSpinBox>
#include <QStringListModel>
#include <QVBoxLayout>

namespace kordan::ui {

namespace {

// The shared OK/Cancel pair with the Cancel caption in Russian; its signals are already wired to
// accept and reject.
QDialogButtonBox* okOtmena(QDialog* d) {
    auto* box = okCancelButtons(d);
    box->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    return box;
}

// One trailing empty line is dropped, so text ending in a newline gains no blank script line:
// "a\n\n" gives "a" and "", while both "" and "\n" give a single empty line.
QStringList memoLines(const QPlainTextEdit* memo) {
    QStringList out = memo->toPlainText().split(u'\n');
    if (out.size() > 1 && out.last().isEmpty()) out.removeLast();
    return out;
}

} // namespace

// ------------------------------------------------------------------ highlighting

ScriptHighlighter::ScriptHighlighter(QTextDocument* doc) : QSyntaxHighlighter(doc) {}

void ScriptHighlighter::setWords(const QStringList& keywords, const QStringList& names) {
    // Only the keywords are coloured; the names serve the completer in ScriptMemo, not the
    // highlighting.
    Q_UNUSED(names);
    keywords_ = keywords;
    keywords_.removeDuplicates();
    rehighlight();
}

void ScriptHighlighter::highlightBlock(const QString& text) {
    QTextCharFormat keyword, comment, string, constant;
    keyword.setForeground(QColor(Qt::blue));
    comment.setForeground(QColor(0, 128, 0));
    string.setForeground(QColor(0, 0, 128));
    constant.setForeground(QColor(128, 0, 128));

    // A line whose first non-blank text is // is coloured as a comment as a whole, and nothing
    // else runs on it, not even the line check below; a // after code is not treated as a comment.
    const qsizetype commentAt = text.indexOf(u"//");
    if (commentAt >= 0 && text.left(commentAt).trimmed().isEmpty()) {
        setFormat(int(commentAt), int(text.size() - commentAt), comment);
        return;
    }
    // Whole numbers and decimals such as 12 or 3.5 get the constant colour; later passes can paint
    // over them.
    static const QRegularExpression number(QStringLiteral("\\b\\d+(\\.\\d+)?\\b"));
    for (auto it = number.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        setFormat(int(m.capturedStart()), int(m.capturedLength()), constant);
    }
    for (const QString& w : keywords_) {
        // Every occurrence is searched, but only one with no letter, digit or underscore on either
        // side is coloured: with keyword "if", "ifx" and "a_if" stay plain while "if (" turns
        // blue.
        for (qsizetype at = text.indexOf(w); at >= 0; at = text.indexOf(w, at + w.size())) {
            const bool startOk = at == 0 || !(text[at - 1].isLetterOrNumber() || text[at - 1] == u'_');
            const qsizetype end = at + w.size();
            const bool endOk = end >= text.size() || !(text[end].isLetterOrNumber() || text[end] == u'_');
            if (startOk && endOk) setFormat(int(at), int(w.size()), keyword);
        }
    }
    // Quoted arguments over everything else; keywords inside them stay blue.
    for (qsizetype open = text.indexOf(u'"'); open >= 0;) {
        const qsizetype close = text.indexOf(u'"', open + 1);
        // An unclosed quote runs to the end of the line, so in a "b" c "d the spans are "b" with
        // both quotes and "d to the end; the blue test is on the colour already set.
        const qsizetype end = close < 0 ? text.size() : close + 1;
        for (qsizetype i = open; i < end; ++i)
            if (format(int(i)).foreground().color() != QColor(Qt::blue)) setFormat(int(i), 1, string);
        if (close < 0) break;
        open = text.indexOf(u'"', close + 1);
    }
    // When the line check reports a problem, each character keeps its colour and gains a red wavy
    // underline, set one character at a time so the earlier formats survive.
    if (!scriptLineProblem(text).isEmpty()) {
        for (int i = 0; i < text.size(); ++i) {
            QTextCharFormat f = format(i);
            f.setUnderlineStyle(QTextCharFormat::WaveUnderline);
            f.setUnderlineColor(Qt::red);
            setFormat(i, 1, f);
        }
    }
}

// ------------------------------------------------------------------ memo

ScriptMemo::ScriptMemo(QWidget* parent)
    : QPlainTextEdit(parent), completer_(new QCompleter(this)),
      highlighter_(new ScriptHighlighter(document())) {
    setObjectName(QStringLiteral("Memo1"));
    QFont f(QStringLiteral("Courier New"));
    f.setStyleHint(QFont::Monospace);
    f.setPixelSize(13);
    setFont(f);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    // The completer pops up over this memo; its model is a string list owned by the completer, and
    // setWords fills it.
    completer_->setWidget(this);
    completer_->setCaseSensitivity(Qt::CaseInsensitive);
    completer_->setCompletionMode(QCompleter::PopupCompletion);
    completer_->setModel(new QStringListModel(completer_));
    connect(completer_, qOverload<const QString&>(&QCompleter::activated), this,
            [this](const QString& w) { insertCompletion(w); });
}

void ScriptMemo::setWords(const QStringList& keywords, const QStringList& names) {
    QStringList all = keywords + names;
    all.removeDuplicates();
    all.sort(Qt::CaseInsensitive);
    // The cast relies on the model set in the constructor; the word list is deduplicated and
    // sorted ignoring case, so the popup shows each word once in alphabetical order.
    static_cast<QStringListModel*>(completer_->model())->setStringList(all);
    highlighter_->setWords(keywords, names);
}

QString ScriptMemo::wordUnderCursor() const {
    QTextCursor c = textCursor();
    const QString line = c.block().text();
    int at = c.positionInBlock();
    // Walks back from the cursor over letters, digits, underscores and hyphens, so in "x =
    // Gl-Tim|" the word is "Gl-Tim"; text after the cursor is not included.
    int start = at;
    while (start > 0 &&
           (line[start - 1].isLetterOrNumber() || line[start - 1] == u'_' || line[start - 1] == u'-'))
        --start;
    return line.mid(start, at - start);
}

void ScriptMemo::insertCompletion(const QString& word) {
    QTextCursor c = textCursor();
    const QString prefix = wordUnderCursor();
    // The typed prefix is selected backwards and replaced by the whole word, so typing "gl_t" and
    // choosing "Gl_Timer1" leaves the case of the chosen word.
    c.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor, int(prefix.size()));
    c.insertText(word);
    setTextCursor(c);
}

void ScriptMemo::keyPressEvent(QKeyEvent* e) {
    // While the popup is open these keys are ignored here, so they do not edit the text while the
    // completer's popup deals with them.
    if (completer_->popup()->isVisible()) {
        switch (e->key()) {
        case Qt::Key_Enter:
        case Qt::Key_Return:
        case Qt::Key_Escape:
        case Qt::Key_Tab:
            e->ignore();
            return;
        default:
            break;
        }
    }
    // Ctrl+Space asks for completion at any prefix length and is not typed into the text.
    // Otherwise the popup appears only after a key that types text, and only when the word before
    // the cursor has at least three characters: after "Gl_" but not after "Gl".
    const bool asked = e->key() == Qt::Key_Space && (e->modifiers() & Qt::ControlModifier);
    if (!asked) QPlainTextEdit::keyPressEvent(e);
    const QString prefix = wordUnderCursor();
    if (!asked && (e->text().isEmpty() || prefix.size() < 3)) {
        completer_->popup()->hide();
        return;
    }
    completer_->setCompletionPrefix(prefix);
    // The first match is preselected, and the popup is placed at the cursor rectangle, as wide as
    // its first column plus a scroll bar.
    completer_->popup()->setCurrentIndex(completer_->completionModel()->index(0, 0));
    QRect r = cursorRect();
    r.setWidth(completer_->popup()->sizeHintForColumn(0) +
               completer_->popup()->verticalScrollBar()->sizeHint().width());
    completer_->complete(r);
}

// ------------------------------------------------------------------ TRedScriptTX

TRedScriptTX::TRedScriptTX(QWidget* parent) : QDialog(parent), memo_(new ScriptMemo(this)) {
    setObjectName(QStringLiteral("TRedScriptTX"));
    auto* lay = new QVBoxLayout(this);
    lay->addWidget(memo_);
    lay->addWidget(okOtmena(this));
    resize(640, 440);
}

void TRedScriptTX::setLines(const QStringList& lines) {
    memo_->setPlainText(lines.join(u'\n'));
}

// Reading goes through memoLines, so a trailing newline adds no empty line, unlike
// ScriptEditDlg::lines.
QStringList TRedScriptTX::lines() const {
    return memoLines(memo_);
}

std::optional<QString> TRedScriptTX::editCommaText(QWidget* parent, const QString& commaText,
                                                   const QString& caption, const QStringList& names) {
    TRedScriptTX dlg(parent);
    dlg.setWindowTitle(caption);
    // Keywords come from the script language's list and names from the caller; both fill the
    // completer, and only the keywords set colours.
    dlg.memo()->setWords(keywordList(), names);
    // As in ScriptEditDlg, an empty comma text opens as one line holding a space.
    dlg.setLines(commaText.isEmpty() ? QStringList{QStringLiteral(" ")} : fromCommaText(commaText));
    if (dlg.exec() != QDialog::Accepted) return std::nullopt;
    return toCommaText(dlg.lines());
}

// ------------------------------------------------------------------ TRedScripts2

TRedScripts2::TRedScripts2(QWidget* parent) : QDialog(parent), memo_(new ScriptMemo(this)) {
    setObjectName(QStringLiteral("TRedScripts2"));
    setWindowTitle(QStringLiteral("Редактор сценариев"));
    auto* lay = new QVBoxLayout(this);
    lay->addWidget(new QLabel(QStringLiteral("Редактор сценариев"), this));
    lay->addWidget(memo_);
    lay->addWidget(okOtmena(this));
    resize(640, 440);
}

void TRedScripts2::reject() {
    // The memo is told too, so a completion list it shows closes with the dialog.
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(memo_, &esc);
    QDialog::reject();
}

std::optional<QString> TRedScripts2::editText(QWidget* parent, const QString& text,
                                              const QStringList& names) {
    TRedScripts2 dlg(parent);
    dlg.memo()->setWords(keywordList(), names);
    QString shown = text;
    // CRLF line ends are shown as plain newlines, and the result joins lines with CRLF, so input
    // "a\nb" comes back as "a\r\nb" after OK.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    dlg.memo()->setPlainText(shown);
    if (dlg.exec() != QDialog::Accepted) return std::nullopt;
    // Lines are joined without a final CRLF, and one trailing newline typed in the memo is
    // dropped.
    return memoLines(dlg.memo()).join(QStringLiteral("\r\n"));
}

// ------------------------------------------------------------------ TRedScripttim

TRedScripttim::TRedScripttim(QWidget* parent)
    : QDialog(parent), memo_(new QPlainTextEdit(this)), words_(new QPlainTextEdit(this)),
      interval_(new QSpinBox(this)) {
    setObjectName(QStringLiteral("TRedScripttim"));
    setWindowTitle(QStringLiteral("Редактор скриптов таймера"));
    memo_->setObjectName(QStringLiteral("Memo1"));
    memo_->setLineWrapMode(QPlainTextEdit::NoWrap);
    words_->setObjectName(QStringLiteral("Memo2"));
    words_->setLineWrapMode(QPlainTextEdit::NoWrap);
    interval_->setObjectName(QStringLiteral("Interval"));
    // The box takes any int, so the interval read from a timer is never clamped by setValue.
    interval_->setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    auto* lay = new QVBoxLayout(this);
    lay->addWidget(memo_, 3);
    lay->addWidget(new QLabel(QStringLiteral("Процедуры и переменные для копирования"), this));
    lay->addWidget(words_, 1);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Интервал"), this));
    row->addWidget(interval_);
    row->addWidget(new QLabel(QStringLiteral("милисекунд"), this));
    row->addStretch(1);
    lay->addLayout(row);
    lay->addWidget(okOtmena(this));
    resize(640, 520);
}

// ------------------------------------------------------------------ TRedTimer

TRedTimer::TRedTimer(ScriptTimers& timers, Prompts& prompts, QWidget* parent)
    : QDialog(parent), timers_(timers), prompts_(prompts), list_(new QListWidget(this)) {
    setObjectName(QStringLiteral("TRedTimer"));
    setWindowTitle(QStringLiteral("Список таймеров"));
    list_->setObjectName(QStringLiteral("ListBox1"));
    auto* buttons = new QVBoxLayout;
    // Each button is named, added to the right-hand column in call order, and returned for wiring.
    auto button = [&](const QString& text, const char* name) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        buttons->addWidget(b);
        return b;
    };
    auto* ok = button(QStringLiteral("OK"), "OK");
    auto* cancel = button(QStringLiteral("Cancel"), "Cancel");
    buttons->addSpacing(12);
    connect(button(QStringLiteral("Добавить"), "Add"), &QPushButton::clicked, this, &TRedTimer::addTimer);
    connect(button(QStringLiteral("Удалить"), "Delete"), &QPushButton::clicked, this,
            &TRedTimer::deleteTimer);
    connect(button(QStringLiteral("Програм-ть"), "Program"), &QPushButton::clicked, this,
            &TRedTimer::programTimer);
    buttons->addStretch(1);
    // OK and Cancel only close the dialog; adding, deleting and programming change timers_ at
    // once, so Cancel does not undo them.
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(list_, &QListWidget::itemDoubleClicked, this, [this] { programTimer(); });
    auto* lay = new QHBoxLayout(this);
    lay->addWidget(list_, 1);
    lay->addLayout(buttons);
    resize(420, 320);
    // The list starts as the timers' names in their order, row i naming timer i.
    refill();
}

void TRedTimer::refill() {
    // Rebuilt from scratch, so after a removal the rows again match the timer indexes.
    list_->clear();
    for (int i = 0; i < timers_.count(); ++i)
        list_->addItem(timers_.at(i).Name);
}

void TRedTimer::addTimer() {
    // The suggested name counts the rows: with two timers listed it offers "Gl_Timer3", and if
    // that name is taken, add refuses it below.
    const auto name = prompts_.input(QStringLiteral("Введите имя нового таймера"), QString(),
                                     QStringLiteral("Gl_Timer%1").arg(list_->count() + 1));
    // A cancelled box or an empty name adds nothing.
    if (!name || name->isEmpty()) return;
    // When add refuses the name, the same-name message is shown and the list is left as it was.
    if (!timers_.add(*name)) {
        prompts_.message(QStringLiteral("Уже есть таймер с таким именем"));
        return;
    }
    list_->addItem(*name);
}

void TRedTimer::deleteTimer() {
    const int row = list_->currentRow();
    // Only a current row that is also selected is deleted; a current row without selection is
    // ignored.
    if (row < 0 || !list_->item(row)->isSelected()) return;
    // The row is used as the timer index, so it is checked against the count and the timer's name
    // first; on a mismatch nothing is removed.
    if (row >= timers_.count() || timers_.at(row).Name != list_->item(row)->text()) {
        prompts_.message(QStringLiteral("Что-то не то. Ошибка!!!"));
        return;
    }
    timers_.remove(row);
    refill();
}

void TRedTimer::programTimer() {
    const int row = list_->currentRow();
    if (row < 0) return;
    // Unlike deleting, programming finds the timer by its listed name, not by row.
    const int i = timers_.indexOf(list_->item(row)->text());
    if (i < 0) return;
    if (names) names(); // the name list is rebuilt before an editor opens
    TRedScripttim dlg(this);
    // The stored comma text is shown one item per line, and the side box lists the keywords for
    // copying.
    dlg.memo()->setPlainText(fromCommaText(timers_.at(i).Script).join(u'\n'));
    dlg.words()->setPlainText(keywordList().join(u'\n'));
    dlg.interval()->setValue(timers_.at(i).Interval);
    if (dlg.exec() != QDialog::Accepted) return;
    // Script and interval are written back only on OK, the script again as comma text without a
    // trailing empty line.
    timers_.setScript(i, toCommaText(memoLines(dlg.memo())));
    timers_.setInterval(i, dlg.interval()->value());
}

} // namespace kordan::ui
