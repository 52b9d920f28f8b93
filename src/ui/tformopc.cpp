/*
 * Shows the OPC client's log lines in a list. The constructor copies opc.history() and then
 * follows the logged signal, appending each new line and dropping the oldest once the list exceeds
 * kMaxLines.
 */
#include "ui/tformopc.h"

#include "acquisition/opcclientservice.h"

#include <QListWidget>
#include <QVBoxLayout>

namespace kordan::ui {

TFormOPC::TFormOPC(OpcClientService& opc, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormOPC"));
    setWindowTitle(QStringLiteral("История обновления OPC"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    Writel = new QListWidget(this);
    Writel->setObjectName(QStringLiteral("Writel"));
    Writel->setUniformItemSizes(true);
    auto* l = new QVBoxLayout(this);
    l->addWidget(Writel);
    resize(640, 360);
    for (const QString& line : opc.history())
        Writel->addItem(line);
    Writel->scrollToBottom();
    connect(&opc, &OpcClientService::logged, this, &TFormOPC::append);
}

void TFormOPC::append(const QString& line) {
    Writel->addItem(line);
    // At 5001 lines the first item is removed; takeItem returns ownership to the caller, hence the
    // delete.
    while (Writel->count() > kMaxLines)
        delete Writel->takeItem(0);
    // The list is scrolled to the newest line only while the window is visible.
    if (isVisible()) Writel->scrollToBottom();
}

} // namespace kordan::ui
