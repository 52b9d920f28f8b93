/*
 * Connects the desktop to the OPC client. The history form is reused per parent window, the server
 * list comes straight from the client service, and the item browser comes from a shared library
 * that is loaded for each browse and unloaded afterwards.
 */
#include "ui/opcdesktop.h"

#include "acquisition/opcclientservice.h"
#include "common/cp1251.h"
#include "host/workstation.h"
#include "ui/tformopc.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>
#include <QWidget>

namespace kordan::ui {

void showOpcHistory(Workstation& ws, QWidget* parent) {
    // The OPC slot of the services is cast to the client service; when it is empty or of another
    // kind, nothing is shown.
    auto* opc = dynamic_cast<OpcClientService*>(ws.services().opc);
    if (!opc) return;
    // Only a direct child of parent is looked up, so repeated calls on the same parent raise the
    // same form.
    auto* form = parent->findChild<TFormOPC*>(QString(), Qt::FindDirectChildrenOnly);
    if (!form) form = new TFormOPC(*opc, parent);
    form->show();
    form->raise();
}

std::optional<QStringList> opcServerNames(const QString& computer) {
    return OpcClientService::serverNames(computer);
}

QString tagpickerPath() {
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("libtagpicker.so"));
}

std::optional<QString> browseOpcItemWithLibrary(const QString& server, const QString& computer, QString* problem) {
    // By full path from the program's folder: never a library of that name
    // found somewhere else on the search path.
    QLibrary lib(tagpickerPath());
    if (!lib.load()) {
        if (problem) *problem = QStringLiteral("Не удалось загрузить ") + tagpickerPath() + QStringLiteral(": ") + lib.errorString();
        return std::nullopt;
    }
    using Fn = const char* (*)(const char*, const char*);
    auto fn = reinterpret_cast<Fn>(lib.resolve("EditOPCConnection"));
    if (!fn) {
        if (problem) *problem = QStringLiteral("В ") + tagpickerPath() + QStringLiteral(" нет EditOPCConnection");
        lib.unload();
        return std::nullopt;
    }
    // Both names cross the library boundary as CP1251 bytes, and the answer is read back the same
    // way.
    const QByteArray s = toCp1251(server), c = toCp1251(computer);
    const char* r = fn(s.constData(), c.constData());
    // The returned text belongs to the library, so it is turned into a QString while the library
    // is still loaded.
    const QString item = r ? fromCp1251(QByteArrayView(r)) : QString(); // copied before the unload
    lib.unload();
    // An empty answer counts as nothing chosen, like a null one, and leaves *problem untouched.
    if (item.isEmpty()) return std::nullopt;
    return item;
}

} // namespace kordan::ui
