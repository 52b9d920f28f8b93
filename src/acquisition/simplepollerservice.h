#pragma once
// The serial poller as a service of the workstation: at the start of run mode
// it copies at most 8 simple devices and the meters, builds the meter request
// list from the kind-12 variables and starts TModBusThread; the thread's
// results are applied here, in the main thread, to the variables and the
// drawn elements. Writes of kind-11 variables and drawn switches queue here
// for the thread. The return to edit mode stops the thread and waits for it.
#include "acquisition/simplepollerthread.h"
#include "engine/services.h"

#include <QObject>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace kordan {

class Engine;
class VariableTable;
class Scheme;

class SimplePollerService : public QObject, public SimplePollerLink {
    Q_OBJECT
public:
    explicit SimplePollerService(Engine& ws);
    ~SimplePollerService() override;

    void start();
    void stop();
    bool running() const { return thread_ != nullptr; }

    // The meter request list of a variable table: one pair of meter name and
    // parameter per distinct pair of the kind-12 variables, at most 50; the
    // pairs beyond are named in *refused.
    static std::vector<std::pair<QString, QString>> buildRequests(const VariableTable& vars,
                                                                  QStringList* refused);
    const std::vector<std::pair<QString, QString>>& requests() const { return run_.requests; }
    long long steps() const { return shared_->steps.load(); }
    size_t waitingWrites() const { return shared_->coils.size() + shared_->registers.size(); }

    // Tests: the waits of the dialogue on a fast clock, and no settle time.
    void setWait(std::function<bool(int ms)> w) { wait_ = std::move(w); }
    void setOpenPause(int ms) { openPauseMs_ = ms; }
    // Told of every drawn element whose state the poller changed.
    std::function<void(Scheme&, int element, int oldState, int newState)> elementChanged;

    // Applying results (main thread; the thread calls them through a hand-over).
    void publishDevice(const SimpleDeviceResult& r);
    void publishMeter(const MeterResult& r);

    // SimplePollerLink
    bool busy() const override { return shared_->busy.load(); }
    void setPause(bool on) override { shared_->pause = on; }
    int findDevice(const QString& name) const override;
    void setCurrentDevice(int device) override { currentDevice_ = device; }
    SimpleWriteMailbox& coilMailbox() override { return shared_->coilBox; }
    SimpleWriteMailbox& registerMailbox() override { return shared_->registerBox; }
    void postWrite(bool coil, int device, int reg, int value) override;

private:
    void log(const QString& line) const;

    Engine& ws_;
    std::shared_ptr<SimplePollerShared> shared_;
    SimplePollerRun run_;
    std::unique_ptr<TModBusThread> thread_;
    std::function<bool(int)> wait_;
    int openPauseMs_ = 10;
    int currentDevice_ = 0;
};

} // namespace kordan
