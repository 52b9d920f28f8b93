#pragma once
// "История обновления OPC": every line the OPC client logs, newest last,
// the last 5000 kept. Stays on top so it can be watched while working.
#include <QDialog>

class QListWidget;

namespace kordan {
class OpcClientService;
}

namespace kordan::ui {

class TFormOPC : public QDialog {
    Q_OBJECT
public:
    static constexpr int kMaxLines = 5000;
    TFormOPC(OpcClientService& opc, QWidget* parent = nullptr);
    QListWidget* list() const { return Writel; }

private:
    void append(const QString& line);
    QListWidget* Writel;
};

} // namespace kordan::ui
