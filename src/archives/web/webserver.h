#pragma once
// The built-in web server as a service of the workstation. It listens from
// the start of run mode (when the project switches it on) to the return to
// edit mode, on its own thread with a bounded pool of workers. The engine
// thread publishes what the pages show as one immutable snapshot, at most
// ten times a second; the workers read only snapshots and files, and never
// wait for the engine, so stopping cannot deadlock.
#include "archives/web/websnapshot.h"

#include <QObject>
#include <QTimer>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace kordan {

class Engine;

class WebServer : public QObject {
    Q_OBJECT
public:
    struct Options {
        int workers = 8;           // requests served at once
        int queueLimit = 32;       // accepted connections waiting for a worker
        int readTimeoutMs = 5000;  // a request must arrive within this
        int writeTimeoutMs = 5000; // a client must take the answer within this
        int keepAliveSeconds = 5;  // an idle kept-alive connection is closed after this
        int keepAliveMaxCount = 100;
        int publishIntervalMs = 100; // snapshots at most this often
        // The pages installed with the program, served when the program
        // folder has no web/ of its own; empty: web/ beside the executable.
        QString installedWebFolder;
    };

    explicit WebServer(Engine& ws);
    WebServer(Engine& ws, Options options);
    ~WebServer() override;

    // Start of run mode: listens when the project switches the server on.
    // A port that cannot be opened is logged and noted; run mode goes on.
    void StartWebServer();
    // Return to edit mode: stops listening whatever the switch says now.
    void StopWebServer();
    // The groups and the rows of the pages, from the table as it stands now,
    // and the first snapshot.
    void BuildObjectGroups();
    // Takes a snapshot of the values and alarms and publishes it.
    void publish();

    bool listening() const { return current_ != nullptr; }
    int port() const { return port_; } // the port listened on, 0 when not listening
    // web/ of the program folder, else the installed pages.
    QString webFolder() const;
    // The snapshot the pages read now (tests, benchmarks).
    std::shared_ptr<const web::WebSnapshot> snapshot() const;

    // A note for the status bar (the port could not be opened).
    std::function<void(const QString&)> onNote;

private:
    struct Instance;
    // The program folder, or the current one when none is set.
    QString programFolder() const;
    void note(const QString& text);
    void reapRetired(bool wait);

    Engine& ws_;
    Options options_;
    std::shared_ptr<WebServer*> self_;
    std::unique_ptr<Instance> current_;
    std::vector<std::unique_ptr<Instance>> retired_; // stopped, their last connections ending
    std::shared_ptr<const web::WebLayout> layout_;
    QTimer publishTimer_;
    int port_ = 0;
};

} // namespace kordan
