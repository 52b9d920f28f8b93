/*
 * A dialog for choosing which variables the scheme records to Excel, and how. It lists the
 * workstation's variables and the scheme's used drawn elements as check items, pre-checked from
 * the scheme's saved list. accept() collects the choices and hands them to applyExcelRecording.
 * The dialog closes only when that call succeeds; otherwise the error is shown and the dialog
 * stays open.
 */
#include "ui/texcel.h"

#include "archives/excel/excelsettings.h"
#include "host/workstation.h"
#include "model/schemes/scheme.h"
#include "ui/okcancel.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QRadioButton>
#include <QVBoxLayout>

namespace kordan::ui {

Ttexcel::Ttexcel(Workstation& ws, Scheme& scheme, QWidget* parent)
    : QDialog(parent), CheckBox(new QListWidget(this)),
      RadioButton1(new QRadioButton(QStringLiteral("Заданный промежуток"), this)),
      RadioButton2(new QRadioButton(QStringLiteral("При изменении значения переменной"), this)),
      Interv(new QComboBox(this)), ws_(ws), scheme_(scheme) {
    setObjectName(QStringLiteral("texcel"));
    setWindowTitle(QStringLiteral("Сохранение значений переменных в EXCEL"));
    CheckBox->setObjectName(QStringLiteral("CheckBox"));
    RadioButton1->setObjectName(QStringLiteral("RadioButton1"));
    RadioButton2->setObjectName(QStringLiteral("RadioButton2"));
    Interv->setObjectName(QStringLiteral("Interv"));
    Interv->setEditable(true);
    // The interval is editable, so any text can be typed besides these presets.
    Interv->addItems({"1000", "2000", "3000", "5000", "10000", "50000"});

    const QStringList& listed = scheme.recording.excelVariables;
    auto add = [&](const QString& text) {
        auto* it = new QListWidgetItem(text, CheckBox);
        it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
        // An item is checked when its name is already in the scheme's recording list.
        it->setCheckState(listed.contains(text) ? Qt::Checked : Qt::Unchecked);
    };
    const VariableTable& t = ws.vars();
    // Variables are numbered from 1 to PeremCount inclusive; those without a name or with slot 0
    // are left out.
    for (int i = 1; i <= t.PeremCount(); ++i)
        if (!t.perem(i).Perem.isEmpty() && t.perem(i).slot != 0) add(t.perem(i).Perem);
    for (const DrawnElement& e : scheme.elements)
        if (e.used) add(e.name);
    // Mode 0 or 1 selects the timed option and mode 2 the on-change option; any other value leaves
    // both unchecked, and accept() then sends mode 0.
    RadioButton1->setChecked(scheme.recording.excelMode == 1 || scheme.recording.excelMode == 0);
    RadioButton2->setChecked(scheme.recording.excelMode == 2);
    Interv->setEditText(QString::number(scheme.recording.excelInterval));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Список переменных"), this));
    layout->addWidget(CheckBox);
    auto* modes = new QGroupBox(this);
    auto* ml = new QVBoxLayout(modes);
    ml->addWidget(RadioButton1);
    ml->addWidget(RadioButton2);
    layout->addWidget(modes);
    auto* il = new QHBoxLayout;
    il->addWidget(new QLabel(QStringLiteral("Интервал обновления  данных"), this));
    il->addWidget(Interv);
    il->addWidget(new QLabel(QStringLiteral("(в милисекундах)"), this));
    layout->addLayout(il);
    layout->addWidget(okCancelButtons(this));
}

void Ttexcel::accept() {
    ExcelRecordingChoice c;
    for (int i = 0; i < CheckBox->count(); ++i)
        if (CheckBox->item(i)->checkState() == Qt::Checked) c.checked << CheckBox->item(i)->text();
    c.mode = RadioButton1->isChecked() ? 1 : RadioButton2->isChecked() ? 2 : 0;
    // The interval is passed on as typed text.
    c.interval = Interv->currentText();
    QString error;
    if (!applyExcelRecording(ws_, scheme_, c, &error)) {
        // On failure the message is shown through the message hook, and the dialog stays open with
        // the choices as they were.
        showMessage(message, this, error);
        return;
    }
    QDialog::accept();
}

} // namespace kordan::ui
