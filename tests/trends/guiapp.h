#pragma once
// One QApplication for the tests of this program: chart pictures are drawn
// with fonts, which need a GUI application.
#include <QApplication>

namespace kordan::test {

inline void ensureGuiApp() {
    if (QCoreApplication::instance()) return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "test_trends";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

} // namespace kordan::test
