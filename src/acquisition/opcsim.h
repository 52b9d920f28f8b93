#pragma once
// The simulation server's model and its per-connection session, without any
// socket: an address space per served name (branches and items that ramp,
// toggle, change at random or stay constant), and the state machine of one
// client (greeting, groups, items, reads, writes, subscriptions, browsing).
// The session is driven by bytes and by the time it is given, so the update
// periods can be tested under a test clock.
#include "acquisition/opcwire.h"

#include <QHash>
#include <QList>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <vector>

namespace kordan::opc {

struct SimItem {
    enum Behaviour { Constant, Ramp, Toggle, Random };
    QString id;   // fully qualified item id
    QString name; // the leaf's name in its branch
    QString accessPath;
    Value::Type type = Value::Int;
    Behaviour behaviour = Constant;
    bool writeable = false;
    Value value;
    uint16_t quality = kQualityGood;
    int64_t time = 0;     // ms since the epoch of the last change
    uint64_t version = 1; // raised on every change
};

struct SimBranch {
    QString id;   // "" is the root
    QString name;
    std::vector<int> branches; // children (may point back up: a looping tree)
    std::vector<int> leaves;   // items
    bool refused = false;      // browsing it fails
};

// The address space of one served name.
class SimSpace {
public:
    SimSpace();
    // Adds an item; its dotted id makes the branches on the way. Returns its
    // index, or -1 when the id is taken or empty.
    int addItem(const QString& id, Value::Type type, SimItem::Behaviour b, bool writeable,
                const QString& accessPath = QString(), const Value& initial = Value());
    // Adds a child named `name` under branch `parent` that is branch `target`
    // itself (for looping address spaces). False when either is unknown.
    bool linkBranch(const QString& parent, const QString& name, const QString& target);
    int findItem(const QString& id) const { return itemIndex_.value(id, -1); }
    int findBranch(const QString& id) const { return branchIndex_.value(id, -1); }
    SimItem& item(int i) { return items_[size_t(i)]; }
    const SimItem& item(int i) const { return items_[size_t(i)]; }
    int itemCount() const { return int(items_.size()); }
    SimBranch& branch(int i) { return branches_[size_t(i)]; }
    const SimBranch& branch(int i) const { return branches_[size_t(i)]; }

    // Sets an item's value and quality (the value is converted to its type
    // when it can be; otherwise false and nothing changes).
    bool set(int item, const Value& v, uint16_t quality, int64_t now);
    // One step of every simulated item.
    void step(int64_t now, std::mt19937& random);

    // Converts to the item's type; nullopt when the value does not fit.
    static std::optional<Value> convert(const Value& v, Value::Type to);

private:
    int branchFor(const QString& id); // makes the branches of a dotted id
    std::vector<SimItem> items_;
    std::vector<SimBranch> branches_;
    QHash<QString, int> itemIndex_;
    QHash<QString, int> branchIndex_;
};

// Every served name, as the sessions of one server share them.
class SimModel {
public:
    SimSpace& addSpace(const QString& name);
    SimSpace* space(const QString& name);
    QStringList names() const;
    bool holdReplies = false; // a test makes the server hang

    static void fillDefault(SimSpace& s);
    // Items file: one item a line, "ID;TYPE;BEHAVIOUR;ACCESS;PATH;INITIAL"
    // (see docs/opc.md). False and *error naming the line on a bad one.
    static bool loadItems(SimSpace& s, const QString& text, QString* error);

private:
    std::map<QString, std::unique_ptr<SimSpace>> spaces_;
};

// One client connection of the simulation server.
class SimSession {
public:
    // `served`: the names this endpoint answers for.
    SimSession(SimModel& model, QStringList served, std::function<void(const QString&)> log);

    struct Out {
        QList<QByteArray> frames;
        bool close = false;
    };
    Out onBytes(QByteArrayView bytes, int64_t now);
    // Data frames of the groups whose update period has ended by `now`.
    QList<QByteArray> due(int64_t now);
    // When the next period ends (ms since the epoch), -1 when nothing waits.
    int64_t nextDue() const;
    const QString& progId() const { return progId_; }

    static constexpr uint32_t kMinRate = 100;

private:
    struct GroupItem {
        int item;
        uint32_t clientHandle;
        uint64_t sent = 0;
    };
    struct Group {
        uint32_t handle = 0;
        uint32_t clientHandle = 0;
        uint32_t rate = 0;
        bool active = true;
        std::vector<GroupItem> items; // server handle = position + 1
        bool sub[2] = {false, false}; // advise, callback
        int64_t nextDue = 0;
    };
    QByteArray handle(const Frame& f, int64_t now, bool* close);
    QByteArray error(uint32_t id, uint32_t code, const QString& text);
    Group* group(uint32_t handle);
    QList<QByteArray> dataFrames(Group& g, bool all, int64_t now);

    SimModel& model_;
    QStringList served_;
    std::function<void(const QString&)> log_;
    FrameReader reader_;
    QString progId_;
    SimSpace* space_ = nullptr;
    std::vector<Group> groups_;
    uint32_t nextGroup_ = 1;
};

} // namespace kordan::opc
