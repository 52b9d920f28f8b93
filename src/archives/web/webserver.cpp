/*
 * Runs the workstation's HTTP server on cpp-httplib. StartWebServer binds the address from
 * load.ini and the project's port, then listens on a thread of its own, with a BoundedPool of
 * workers taking the accepted connections. Each request goes through Instance::handle, which
 * refuses anything but body-less GET and HEAD, routes the rest by path, and turns the WebReply
 * into a plain body, a file sent in pieces, or a chunked stream. BuildObjectGroups builds the page
 * layout and starts the timer whose ticks publish fresh snapshots into the running Instance.
 * StopWebServer moves the Instance to retired_, where it stays until its listening thread has
 * ended and reapRetired joins it.
 */
#include "archives/web/webserver.h"

#include "archives/web/webroute.h"
#include "common/clock.h"
#include "common/inifile.h"
#include "engine/engine.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <httplib.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace kordan {
namespace {

// A fixed number of workers and a bounded queue of accepted connections:
// when every worker is busy and the queue is full, the accepting thread
// waits, and further clients wait in the system's listen queue.
class BoundedPool : public httplib::TaskQueue {
public:
    // A worker count or limit of zero is raised to one, so there is always a thread to take jobs
    // and the queue can hold at least one.
    BoundedPool(size_t workers, size_t limit) : limit_(limit ? limit : 1) {
        for (size_t i = 0; i < (workers ? workers : 1); ++i)
            threads_.emplace_back([this] { work(); });
    }
    // Called by the accepting thread: it blocks while limit_ jobs are waiting, which holds back
    // accept. After shutdown it no longer blocks and still queues the job.
    void enqueue(std::function<void()> fn) override {
        std::unique_lock lock(m_);
        notFull_.wait(lock, [this] { return jobs_.size() < limit_ || shutdown_; });
        jobs_.push_back(std::move(fn));
        notEmpty_.notify_one();
    }
    // Sets the flag under the lock, wakes every waiter, then joins every worker; workers return
    // only once the queue is empty, so jobs already queued still run first.
    void shutdown() override {
        {
            std::lock_guard lock(m_);
            shutdown_ = true;
        }
        notEmpty_.notify_all();
        notFull_.notify_all();
        for (std::thread& t : threads_)
            t.join();
        threads_.clear();
    }

private:
    // Each worker takes one job under the lock and runs it outside the lock, so a long request
    // holds neither the other workers nor enqueue. Taking a job frees one place and wakes one
    // waiting enqueue.
    void work() {
        for (;;) {
            std::function<void()> fn;
            {
                std::unique_lock lock(m_);
                notEmpty_.wait(lock, [this] { return !jobs_.empty() || shutdown_; });
                if (jobs_.empty()) return;
                fn = std::move(jobs_.front());
                jobs_.pop_front();
                notFull_.notify_one();
            }
            fn();
        }
    }

    const size_t limit_;
    std::mutex m_;
    std::condition_variable notEmpty_, notFull_;
    std::deque<std::function<void()>> jobs_;
    std::vector<std::thread> threads_;
    // Written only under m_, and read by the predicates of both waits.
    bool shutdown_ = false;
};

// A picture file, sent in pieces from where the client has got to.
struct OpenFile {
    // Closed when the last copy of the shared pointer held by the content provider goes away.
    int fd = -1;
    ~OpenFile() {
        if (fd >= 0) ::close(fd);
    }
};

// A request counts as carrying a body when it has Transfer-Encoding, or a Content-Length with any
// character other than '0': "0" and "000" mean no body, "10" means a body.
bool carriesBody(const httplib::Request& req) {
    if (req.has_header("Transfer-Encoding")) return true;
    if (!req.has_header("Content-Length")) return false;
    const std::string n = req.get_header_value("Content-Length");
    return n.find_first_not_of('0') != std::string::npos;
}

void refuse(httplib::Response& res, int status, const char* text) {
    res.status = status;
    res.set_header("Content-Type", "text/plain");
    res.body = text;
    // Whatever the client still sends on this connection is not a request.
    res.set_header("Connection", "close");
}

} // namespace

// One listening server with what its workers read. A stopped instance lives
// on until its last connections have ended.
struct WebServer::Instance {
    httplib::Server server;
    std::thread thread;
    // Set by the listening thread when listen_after_bind returns; reapRetired joins the thread
    // only once this is set, unless it is told to wait.
    std::atomic<bool> finished{false};
    // Cleared by StopWebServer before the server is stopped, so requests already handed to a
    // worker answer 503.
    std::atomic<bool> serving{true};
    web::SnapshotBox snapshots;
    QString webFolder;

    void handle(const httplib::Request& req, httplib::Response& res) {
        // The checks run in this order, so a stopped server answers 503 to any method, and the
        // method is refused before any body is looked at.
        if (!serving) return refuse(res, 503, "The web server is stopped.\r\n");
        if (req.method != "GET" && req.method != "HEAD") {
            res.set_header("Allow", "GET, HEAD");
            return refuse(res, 405, "Only GET and HEAD are served.\r\n");
        }
        if (carriesBody(req)) return refuse(res, 413, "Requests with a body are not accepted.\r\n");

        // The query as received: the raw target after "?".
        const std::string_view target = req.target;
        const size_t q = target.find('?');
        const std::string_view query =
            q == std::string_view::npos ? std::string_view() : target.substr(q + 1);
        // Each request takes the current snapshot once, so its whole page comes from one published
        // state even if a newer one is published meanwhile; req.path is already decoded, while the
        // query stays raw.
        const web::WebSite site{webFolder, snapshots.current(), Clock::instance().now().date()};
        web::WebReply reply = web::RouteRequest(site, req.path, query);

        res.status = reply.status;
        if (!reply.cacheControl.empty()) res.set_header("Cache-Control", reply.cacheControl);
        // Replies other than 200 go out as they are, never from a file or a stream.
        if (reply.status != 200) {
            if (!reply.contentType.empty()) res.set_header("Content-Type", reply.contentType);
            res.body = std::move(reply.body);
            return;
        }
        if (!reply.file.isEmpty()) {
            // The file is opened here, after routing; if it is gone or cannot be read by then, the
            // answer is a 404 with no body.
            auto f = std::make_shared<OpenFile>();
            f->fd = ::open(QFile::encodeName(reply.file).constData(), O_RDONLY | O_CLOEXEC);
            struct stat st {};
            if (f->fd < 0 || ::fstat(f->fd, &st) != 0) {
                res.status = 404;
                return;
            }
            // The size comes from fstat on the same descriptor. Each call reads at most 64 KiB
            // with pread at the offset asked for, so the provider keeps no position of its own; a
            // read that gives nothing ends the reply.
            res.set_content_provider(size_t(st.st_size), reply.contentType,
                                     [f](size_t offset, size_t length, httplib::DataSink& sink) {
                                         char buf[64 * 1024];
                                         const ssize_t n =
                                             ::pread(f->fd, buf, std::min(length, sizeof buf), off_t(offset));
                                         if (n <= 0) return false;
                                         return sink.write(buf, size_t(n));
                                     });
            return;
        }
        // A reply with no stream is sent in one piece, with its length known.
        if (!reply.more) {
            res.set_header("Content-Type", reply.contentType);
            res.body = std::move(reply.body);
            return;
        }
        struct Streamed {
            std::string first;
            web::BodyStream more;
            bool started = false;
        };
        auto s = std::make_shared<Streamed>(Streamed{std::move(reply.body), std::move(reply.more)});
        // The first call sends the body already built; each later call asks the stream for one
        // piece, and closes the sink once the stream reports its end. An empty piece writes
        // nothing but keeps the reply going.
        res.set_chunked_content_provider(reply.contentType, [s](size_t, httplib::DataSink& sink) {
            if (!s->started) {
                s->started = true;
                return sink.write(s->first.data(), s->first.size());
            }
            std::string piece;
            if (!s->more(piece)) {
                sink.done();
                return true;
            }
            return piece.empty() || sink.write(piece.data(), piece.size());
        });
    }
};

WebServer::WebServer(Engine& ws) : WebServer(ws, Options{}) {}

WebServer::WebServer(Engine& ws, Options options)
    : ws_(ws), options_(options), self_(std::make_shared<WebServer*>(this)) {
    // The run sequence may outlive this service: its parts check it is still there.
    std::weak_ptr<WebServer*> weak = self_;
    const QString me = QStringLiteral("web server");
    // Each step locks the weak pointer and then checks the stored pointer, which the destructor
    // sets to null before anything else.
    ws_.runSequence().attach(StartStep::StartServers, me, [weak] {
        if (auto p = weak.lock(); p && *p) (*p)->StartWebServer();
    });
    ws_.runSequence().attach(StartStep::BuildGroups, me, [weak] {
        if (auto p = weak.lock(); p && *p) (*p)->BuildObjectGroups();
    });
    ws_.runSequence().attach(StopStep::StopServers, me, [weak] {
        if (auto p = weak.lock(); p && *p) (*p)->StopWebServer();
    });
    publishTimer_.setInterval(options_.publishIntervalMs);
    connect(&publishTimer_, &QTimer::timeout, this, &WebServer::publish);
}

// Clearing the shared pointer first turns any later run-sequence step into a no-op. The live
// server is then stopped, and every retired one is joined, waiting for its listening thread to
// end.
WebServer::~WebServer() {
    *self_ = nullptr;
    StopWebServer();
    reapRetired(true);
}

QString WebServer::programFolder() const {
    const QString& f = ws_.settings().programFolder;
    return f.isEmpty() ? QDir::currentPath() : f;
}

QString WebServer::webFolder() const {
    const QString own = programFolder() + QStringLiteral("/web");
    if (QFileInfo(own).isDir()) return own;
    // A project kept in a folder of its own (--home) still gets the pages,
    // style sheets and help that come with the program.
    const QString installed = options_.installedWebFolder.isEmpty()
                                  ? QCoreApplication::applicationDirPath() + QStringLiteral("/web")
                                  : options_.installedWebFolder;
    // When neither folder exists, the own path is still returned, and staticFile then refuses
    // every file under it.
    return QFileInfo(installed).isDir() ? installed : own;
}

void WebServer::note(const QString& text) {
    if (onNote) onNote(text);
}

void WebServer::StartWebServer() {
    // Instances that have finished are joined first. A server that is already listening, or is
    // switched off in the project, starts nothing.
    reapRetired(false);
    if (current_ || !ws_.project().Web.On) return;
    const int port = ws_.project().Web.Port;
    const QString folder = programFolder();
    const IniFile ini(folder + QStringLiteral("/load.ini"));
    QString address = ini.readString(u"Web", u"Address");
    // No Address in the [Web] section of load.ini means every interface.
    if (address.isEmpty()) address = QStringLiteral("0.0.0.0");

    // Each failure is both logged and noted for the status bar, and leaves current_ empty, so
    // listening() stays false.
    auto fail = [&](const QString& reason) {
        ws_.log(QStringLiteral("web: cannot listen on %1 port %2: %3").arg(address).arg(port).arg(reason));
        note(QStringLiteral("Web-сервер не запущен: порт %1 не открыт (%2)").arg(port).arg(reason));
    };
    if (port < 0 || port > 65535) return fail(QStringLiteral("the port is outside 1..65535"));
    // Only a literal address or "localhost" passes; other host names are refused here.
    if (QHostAddress(address).isNull() && address != u"localhost")
        return fail(QStringLiteral("\"%1\" is not an address of this machine").arg(address));

    auto inst = std::make_unique<Instance>();
    inst->webFolder = webFolder();
    httplib::Server& svr = inst->server;
    // The options are copied into the task-queue factory, so the pool never reads this object
    // later.
    const Options o = options_;
    svr.new_task_queue = [o] { return new BoundedPool(size_t(o.workers), size_t(o.queueLimit)); };
    // Milliseconds are split into seconds and microseconds: 5000 gives 5 s and 0 µs, 1500 gives 1
    // s and 500000 µs.
    svr.set_read_timeout(o.readTimeoutMs / 1000, (o.readTimeoutMs % 1000) * 1000);
    svr.set_write_timeout(o.writeTimeoutMs / 1000, (o.writeTimeoutMs % 1000) * 1000);
    svr.set_keep_alive_timeout(o.keepAliveSeconds);
    svr.set_keep_alive_max_count(size_t(std::max(1, o.keepAliveMaxCount)));
    svr.set_payload_max_length(0);
    Instance* raw = inst.get();
    // Every request is handled before httplib's own routing and marked handled, so no route is
    // registered. The handler reaches the Instance through a raw pointer, and the Instance lives
    // on in retired_ until its thread is joined.
    svr.set_pre_routing_handler([raw](const httplib::Request& req, httplib::Response& res) {
        raw->handle(req, res);
        return httplib::Server::HandlerResponse::Handled;
    });

    const std::string host = address.toStdString();
    // errno is cleared so that a failed bind reports its own error; when none is set, the reason
    // falls back to the port being in use.
    errno = 0;
    int bound = 0;
    // Port 0 lets the system choose, and the chosen port becomes port_.
    if (port == 0) {
        bound = svr.bind_to_any_port(host);
    } else {
        bound = svr.bind_to_port(host, port) ? port : -1;
    }
    if (bound <= 0) {
        const int err = errno;
        QString reason =
            err ? QString::fromLocal8Bit(std::strerror(err)) : QStringLiteral("the port is in use");
        if (err == EACCES && port < 1024) reason += QStringLiteral("; ports below 1024 need privileges");
        return fail(reason);
    }
    inst->thread = std::thread([raw] {
        raw->server.listen_after_bind();
        raw->finished = true;
    });
    // stop() only acts on a server that runs: wait until it does.
    for (int i = 0; i < 2000 && !svr.is_running() && !raw->finished; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // From here listening() is true and port_ holds the port actually bound.
    current_ = std::move(inst);
    port_ = bound;
    ws_.log(QStringLiteral("web: listening on %1:%2, pages from %3")
                .arg(address)
                .arg(bound)
                .arg(current_->webFolder));
    // When a layout already exists, the new instance gets a snapshot at once rather than at the
    // next timer tick.
    if (layout_) publish();
}

void WebServer::BuildObjectGroups() {
    if (!current_) return;
    const QString& project = ws_.project().fileName;
    const QString folder = programFolder();
    // Refresh comes from the [Web] section of load.ini and is 0 when absent; a negative value
    // becomes 0 below.
    const int refresh = IniFile(folder + QStringLiteral("/load.ini")).readInteger(u"Web", u"Refresh", 0);
    // History files are looked for beside the project file, or in the program folder when the
    // project has no file name.
    layout_ = web::buildLayout(ws_.vars(), project.isEmpty() ? folder : QFileInfo(project).absolutePath(),
                               std::max(0, refresh));
    publish();
    publishTimer_.start();
}

void WebServer::publish() {
    // Does nothing until a server runs and a layout is built; alarms stay empty when the
    // workstation has no alarm service.
    if (!current_ || !layout_) return;
    std::vector<ActiveAlarmRow> alarms;
    if (ws_.services().alarms) alarms = ws_.services().alarms->activeAlarms();
    current_->snapshots.publish(web::takeSnapshot(ws_.vars(), layout_, std::move(alarms)));
}

std::shared_ptr<const web::WebSnapshot> WebServer::snapshot() const {
    return current_ ? current_->snapshots.current() : nullptr;
}

// The timer stops and the layout goes first, so no publish reaches an instance being stopped;
// serving is cleared before stop() so that requests still in the pool answer 503.
void WebServer::StopWebServer() {
    publishTimer_.stop();
    layout_.reset();
    port_ = 0;
    if (!current_) return;
    current_->serving = false;
    current_->server.stop(); // closes the listening socket: new connections are refused from here on
    retired_.push_back(std::move(current_));
    ws_.log(QStringLiteral("web: stopped"));
    reapRetired(false);
}

// With wait false, only instances whose listening thread has ended are joined and dropped; with
// wait true, every one is joined, blocking until each thread ends.
void WebServer::reapRetired(bool wait) {
    for (auto it = retired_.begin(); it != retired_.end();) {
        if (wait || (*it)->finished) {
            if ((*it)->thread.joinable()) (*it)->thread.join();
            it = retired_.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace kordan
