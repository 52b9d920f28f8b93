#pragma once
// One QApplication for every desktop test of this program.
#include "schemes/printers.h" // readable Qt strings in failures

#include <QApplication>
#include <QColor>
#include <QDialog>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>
#include <ostream>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QColor& c, std::ostream* os) {
    *os << "QColor(" << c.red() << ", " << c.green() << ", " << c.blue() << ", " << c.alpha() << ")";
}
QT_END_NAMESPACE

namespace kordan::uitest {

inline QApplication& app() {
    static int argc = 1;
    static char name[] = "test_ui";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication* a = new QApplication(argc, argv);
    return *a;
}

inline QString u8(const char* s) {
    return QString::fromUtf8(s);
}

// First member of a fixture that holds widgets: the application exists before them.
struct AppGuard {
    AppGuard() { app(); }
};

// Runs `act` on the next modal dialog that opens (from inside exec()). Keep
// the returned watch alive until the dialog has been handled:
//   auto m = uitest::onNextModal([](QWidget* w) { ... });
//   button->click(); // opens the dialog
// A dialog that does not open within `limitMs`, or by the end of the watch's
// scope, fails the test and the watch ends, so it can neither hang the binary
// nor act on a later test's dialog. A dialog that `act` left open (an ASSERT
// stopped it early) is closed.
class ModalAction {
public:
    ModalAction(std::function<void(QWidget*)> act, int limitMs) : act_(std::move(act)), limitMs_(limitMs) {
        timer_.setInterval(10);
        clock_.start();
        QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
        timer_.start();
    }
    ~ModalAction() {
        timer_.stop();
        if (!ran_ && !failed_) ADD_FAILURE() << "the expected modal dialog never opened";
    }
    ModalAction(const ModalAction&) = delete;
    ModalAction& operator=(const ModalAction&) = delete;

private:
    void poll() {
        QWidget* w = QApplication::activeModalWidget();
        if (!w) {
            if (clock_.elapsed() > limitMs_) {
                timer_.stop();
                failed_ = true;
                ADD_FAILURE() << "no modal dialog opened within " << limitMs_ << " ms";
            }
            return;
        }
        timer_.stop();
        ran_ = true;
        const QPointer<QWidget> dialog(w);
        act_(w);
        if (dialog && dialog->isVisible() && QApplication::activeModalWidget() == dialog) {
            if (auto* d = qobject_cast<QDialog*>(dialog.data()))
                d->reject();
            else
                dialog->close();
        }
    }

    std::function<void(QWidget*)> act_;
    int limitMs_;
    QTimer timer_;
    QElapsedTimer clock_;
    bool ran_ = false;
    bool failed_ = false;
};

[[nodiscard]] inline ModalAction onNextModal(std::function<void(QWidget*)> act, int limitMs = 10000) {
    return ModalAction(std::move(act), limitMs);
}

// A mouse event as the window system would deliver it; moves carry no button.
inline void sendMouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button = Qt::LeftButton) {
    const Qt::MouseButtons buttons =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)),
                  type == QEvent::MouseMove ? Qt::NoButton : button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

} // namespace kordan::uitest
