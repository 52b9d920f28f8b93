#pragma once
// The trend window "График изменения значений переменных во времени": a
// check list of the variables whose channels the trend shows. It stays on
// top, hides instead of closing and is shown with Ctrl+G from the main window.
#include <QDialog>

class QListWidget;

namespace kordan {
class TrendService;
class Scheme;
} // namespace kordan

namespace kordan::ui {

class TMain;

class TGrafik : public QDialog {
    Q_OBJECT
public:
    TGrafik(TrendService& trends, QWidget* parent = nullptr);
    // Shows the window with the items of the active scheme's trend list checked.
    void showFor(const Scheme* active);
    QListWidget* list() const { return list_; }
    // "Показать переменные".
    void showVariables();

protected:
    void closeEvent(QCloseEvent* e) override;
    void reject() override { hide(); }

private:
    void fill();

    TrendService& trends_;
    QListWidget* list_;
    bool filling_ = false;
};

// The trend window of the main window and the chart pictures of the script
// commands, drawn as the scheme windows show the charts.
TGrafik* installTrends(TMain& main, TrendService& trends);

} // namespace kordan::ui
