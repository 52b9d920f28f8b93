#pragma once
// The window "Идет загрузка проекта", shown while a project opens. The project
// opened at start (load.ini or the command line) also hides the main window
// meanwhile, so the user does not watch its schemes being rebuilt.
#include <QObject>
#include <QPointer>
#include <memory>

class QWidget;

namespace kordan {
class Workstation;
}

namespace kordan::ui {

class LoadingWindow : public QObject {
    Q_OBJECT
public:
    static inline const QString kText = QStringLiteral("Идет загрузка проекта");

    // mainWindow (may be null) is hidden during the first open and owns this object.
    LoadingWindow(Workstation& ws, QWidget* mainWindow);
    ~LoadingWindow() override;

    QWidget* window() const { return window_.get(); }

private:
    void opening();
    void opened();

    std::unique_ptr<QWidget> window_;
    QPointer<QWidget> main_;
    bool first_ = true;
    bool mainHidden_ = false;
};

} // namespace kordan::ui
