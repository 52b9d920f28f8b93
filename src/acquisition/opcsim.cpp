/*
 * Implements the simulated address spaces, the model that holds one space per served name, and the
 * per-connection session state machine. A SimSpace keeps items and branches in vectors addressed
 * by index, with hashes from dotted id to index. SimModel owns one space per name and is shared by
 * every session, so a change made through one session is seen by all sessions of that name. A
 * SimSession feeds incoming bytes through its FrameReader and answers each frame in handle. It
 * also builds data frames from due, or right after a subscription is turned on. The caller
 * supplies the clock in ms since the epoch and sends the returned frames.
 */
#include "acquisition/opcsim.h"

#include "common/numbers.h"

#include <QStringList>
#include <cmath>

namespace kordan::opc {

// ---------------------------------------------------------------- space

SimSpace::SimSpace() {
    // Branch 0 is the root with the empty id, so branchFor's recursion always ends at a lookup
    // that succeeds.
    branches_.push_back(SimBranch{});
    branchIndex_.insert(QString(), 0);
}

// Finds or makes the branch for a dotted id, making its parents first by recursion. For "A.B.C"
// with none existing, "A" is made under the root, then "A.B" under it, then "A.B.C". Each is
// appended to branches_ and listed as its parent's child.
int SimSpace::branchFor(const QString& id) {
    if (const int b = branchIndex_.value(id, -1); b >= 0) return b;
    const qsizetype dot = id.lastIndexOf(u'.');
    const int parent = dot < 0 ? 0 : branchFor(id.left(dot));
    SimBranch b;
    b.id = id;
    b.name = dot < 0 ? id : id.mid(dot + 1);
    branches_.push_back(b);
    const int index = int(branches_.size()) - 1;
    branches_[size_t(parent)].branches.push_back(index);
    branchIndex_.insert(id, index);
    return index;
}

int SimSpace::addItem(const QString& id, Value::Type type, SimItem::Behaviour b, bool writeable,
                      const QString& accessPath, const Value& initial) {
    // Refuses empty ids, duplicates and the Empty type. The Empty check also ensures the fallback
    // conversion of 0 below always yields a value.
    if (id.isEmpty() || itemIndex_.contains(id) || type == Value::Empty) return -1;
    SimItem it;
    it.id = id;
    const qsizetype dot = id.lastIndexOf(u'.');
    it.name = dot < 0 ? id : id.mid(dot + 1);
    it.accessPath = accessPath;
    it.type = type;
    it.behaviour = b;
    it.writeable = writeable;
    // With no initial value the item starts from 0 converted to its type; an initial value that
    // does not convert falls back to the same.
    const auto v = convert(initial.type == Value::Empty ? Value::ofInt(0) : initial, type);
    it.value = v ? *v : *convert(Value::ofInt(0), type);
    // An id without a dot puts the leaf in the root branch; otherwise the branches of its dotted
    // prefix are made as needed.
    const int branch = dot < 0 ? 0 : branchFor(id.left(dot));
    items_.push_back(std::move(it));
    const int index = int(items_.size()) - 1;
    branches_[size_t(branch)].leaves.push_back(index);
    itemIndex_.insert(id, index);
    return index;
}

bool SimSpace::linkBranch(const QString& parent, const QString& name, const QString& target) {
    // Only existing branches can be linked; nothing is created here. The target becomes another
    // child of the parent, so the tree can loop: linking the root under "A" makes "A" list the
    // root among its children.
    const int p = findBranch(parent), t = findBranch(target);
    if (p < 0 || t < 0) return false;
    (void)name; // the link shows the target's own name
    branches_[size_t(p)].branches.push_back(t);
    return true;
}

std::optional<Value> SimSpace::convert(const Value& v, Value::Type to) {
    // Reads the source as a double: booleans as 1 or 0, integers and doubles as they are, strings
    // through parseFloatOrBool. Empty yields no number, so an Empty source converts only to
    // String.
    auto number = [&]() -> std::optional<double> {
        switch (v.type) {
        case Value::Bool: return v.b ? 1.0 : 0.0;
        case Value::Int: return double(v.i);
        case Value::Double: return v.d;
        case Value::String: return parseFloatOrBool(v.s);
        case Value::Empty: return std::nullopt;
        }
        return std::nullopt;
    };
    switch (to) {
    case Value::Empty: return std::nullopt;
    case Value::String: return Value::ofString(v.toText());
    case Value::Bool: {
        const auto n = number();
        if (!n) return std::nullopt;
        // Any non-zero number is true: 0.2 gives true, 0 gives false.
        return Value::ofBool(*n != 0);
    }
    case Value::Int: {
        const auto n = number();
        // Non-finite values and magnitudes above 9.2e18, just under the int64 limit, fail. Others
        // round to the nearest integer with halves away from zero, so 2.5 gives 3 and -2.5 gives
        // -3.
        if (!n || !std::isfinite(*n) || std::fabs(*n) > 9.2e18) return std::nullopt;
        return Value::ofInt(int64_t(std::llround(*n)));
    }
    case Value::Double: {
        const auto n = number();
        if (!n) return std::nullopt;
        return Value::ofDouble(*n);
    }
    }
    return std::nullopt;
}

bool SimSpace::set(int index, const Value& v, uint16_t quality, int64_t now) {
    // An out-of-range index, including the -1 that findItem gives for an unknown id, changes
    // nothing. On success the time and version change too, so the next data pass sends the item
    // even when the value is unchanged.
    if (index < 0 || index >= itemCount()) return false;
    SimItem& it = items_[size_t(index)];
    const auto c = convert(v, it.type);
    if (!c) return false;
    it.value = *c;
    it.quality = quality;
    it.time = now;
    ++it.version;
    return true;
}

// Advances every non-constant item by its behaviour and stamps it with `now` and a new version.
// Constant items keep their version, so only set makes them send again.
void SimSpace::step(int64_t now, std::mt19937& random) {
    for (SimItem& it : items_) {
        switch (it.behaviour) {
        case SimItem::Constant: continue;
        case SimItem::Ramp:
            // Ramp: a double climbs by 0.5 and wraps at 100 (99.5 becomes 0), and an integer
            // climbs by 1 and wraps at 1000 (999 becomes 0). A bool flips, and a string becomes
            // the text of one more than strToIntDef(s, 0).
            if (it.type == Value::Double) it.value.d = std::fmod(it.value.d + 0.5, 100.0);
            else if (it.type == Value::Int) it.value.i = (it.value.i + 1) % 1000;
            else if (it.type == Value::Bool) it.value.b = !it.value.b;
            else it.value.s = QString::number(strToIntDef(it.value.s, 0) + 1);
            break;
        case SimItem::Toggle:
            // Toggle: bools flip; integers and doubles go to 0 when non-zero and to 1 when zero.
            // Strings alternate between "True" and "False", and any other text becomes "True".
            if (it.type == Value::Bool) it.value.b = !it.value.b;
            else if (it.type == Value::Int) it.value.i = it.value.i ? 0 : 1;
            else if (it.type == Value::Double) it.value.d = it.value.d != 0 ? 0 : 1;
            else it.value.s = it.value.s == u"True" ? QStringLiteral("False") : QStringLiteral("True");
            break;
        case SimItem::Random: {
            // One draw from 0 to 9999 feeds every type. For example, r = 4237 gives 42.37 for a
            // double, 37 for an integer, true for a bool (odd r) and "37" for a string.
            const int r = int(random() % 10000);
            if (it.type == Value::Double) it.value.d = r / 100.0;
            else if (it.type == Value::Int) it.value.i = r % 100;
            else if (it.type == Value::Bool) it.value.b = r % 2;
            else it.value.s = QString::number(r % 100);
            break;
        }
        }
        it.time = now;
        ++it.version;
    }
}

// ---------------------------------------------------------------- model

SimSpace& SimModel::addSpace(const QString& name) {
    // operator[] makes an empty slot for a new name; an existing space is returned as it is,
    // keeping its items.
    auto& s = spaces_[name];
    if (!s) s = std::make_unique<SimSpace>();
    return *s;
}

SimSpace* SimModel::space(const QString& name) {
    const auto it = spaces_.find(name);
    return it == spaces_.end() ? nullptr : it->second.get();
}

// Names come out in std::map order, sorted by QString comparison.
QStringList SimModel::names() const {
    QStringList n;
    for (const auto& [name, s] : spaces_)
        n << name;
    return n;
}

// Only the constants are writeable here, except "Simulation.Const.ReadOnly", which starts at 42.
// In a space that already has these ids, each addItem returns -1 and leaves the existing item as
// it is.
void SimModel::fillDefault(SimSpace& s) {
    using V = Value;
    s.addItem(QStringLiteral("Simulation.Ramp.Int1"), V::Int, SimItem::Ramp, false);
    s.addItem(QStringLiteral("Simulation.Ramp.Float1"), V::Double, SimItem::Ramp, false);
    s.addItem(QStringLiteral("Simulation.Toggle.Bool1"), V::Bool, SimItem::Toggle, false);
    s.addItem(QStringLiteral("Simulation.Random.Int1"), V::Int, SimItem::Random, false);
    s.addItem(QStringLiteral("Simulation.Random.Float1"), V::Double, SimItem::Random, false);
    s.addItem(QStringLiteral("Simulation.Const.Int1"), V::Int, SimItem::Constant, true);
    s.addItem(QStringLiteral("Simulation.Const.Float1"), V::Double, SimItem::Constant, true);
    s.addItem(QStringLiteral("Simulation.Const.Bool1"), V::Bool, SimItem::Constant, true);
    s.addItem(QStringLiteral("Simulation.Const.String1"), V::String, SimItem::Constant, true, QString(),
              V::ofString(QStringLiteral("text")));
    s.addItem(QStringLiteral("Simulation.Const.ReadOnly"), V::Int, SimItem::Constant, false, QString(),
              V::ofInt(42));
    s.addItem(QStringLiteral("Device1.Voltage"), V::Double, SimItem::Random, false, QStringLiteral("Line1"));
    s.addItem(QStringLiteral("Device1.Breaker"), V::Bool, SimItem::Constant, true, QStringLiteral("Line1"));
}

// Parses the items file line by line and stops at the first bad line; items added from earlier
// lines stay in the space. For example, "Tank.Level;float;ramp;rw;Line1;12.5" adds a writeable
// double under branch "Tank" with access path "Line1" that ramps from 12.5.
bool SimModel::loadItems(SimSpace& s, const QString& text, QString* error) {
    const QStringList lines = text.split(u'\n');
    for (int n = 0; n < lines.size(); ++n) {
        const QString line = lines[n].trimmed();
        // Blank and '#' lines are skipped but still counted, so error line numbers (1-based) match
        // the text.
        if (line.isEmpty() || line.startsWith(u'#')) continue;
        const QStringList f = line.split(u';');
        auto fail = [&](const QString& why) {
            if (error) *error = QStringLiteral("line %1: %2").arg(n + 1).arg(why);
            return false;
        };
        if (f.size() < 3 || f.size() > 6) return fail(QStringLiteral("expected ID;TYPE;BEHAVIOUR[;ACCESS[;PATH[;INITIAL]]]"));
        const QString type = f[1].trimmed().toLower(), beh = f[2].trimmed().toLower();
        Value::Type t;
        if (type == u"int") t = Value::Int;
        else if (type == u"float") t = Value::Double;
        else if (type == u"bool") t = Value::Bool;
        else if (type == u"string") t = Value::String;
        else return fail(QStringLiteral("unknown type \"%1\"").arg(f[1]));
        SimItem::Behaviour b;
        if (beh == u"const") b = SimItem::Constant;
        else if (beh == u"ramp") b = SimItem::Ramp;
        else if (beh == u"toggle") b = SimItem::Toggle;
        else if (beh == u"random") b = SimItem::Random;
        else return fail(QStringLiteral("unknown behaviour \"%1\"").arg(f[2]));
        bool rw = false;
        // A missing or empty access field means read-only; matching ignores case and surrounding
        // spaces.
        if (f.size() > 3) {
            const QString a = f[3].trimmed().toLower();
            if (a == u"rw") rw = true;
            else if (!a.isEmpty() && a != u"ro") return fail(QStringLiteral("access must be rw or ro"));
        }
        const QString path = f.size() > 4 ? f[4].trimmed() : QString();
        Value initial;
        // The initial value stays a string for addItem to convert. It is checked here so that a
        // misfit is reported instead of silently becoming 0.
        if (f.size() > 5 && !f[5].trimmed().isEmpty()) {
            initial = Value::ofString(f[5].trimmed());
            if (!SimSpace::convert(initial, t)) return fail(QStringLiteral("initial value does not fit the type"));
        }
        const QString id = f[0].trimmed();
        // A leading or trailing dot or an empty segment would make branches with empty names, so
        // such ids are refused.
        if (id.isEmpty() || id.startsWith(u'.') || id.endsWith(u'.') || id.contains(QStringLiteral("..")))
            return fail(QStringLiteral("bad item id \"%1\"").arg(id));
        // Id and type are valid by now, so -1 from addItem can only mean a duplicate id.
        if (s.addItem(id, t, b, rw, path, initial) < 0)
            return fail(QStringLiteral("item \"%1\" given twice").arg(id));
    }
    return true;
}

// ---------------------------------------------------------------- session

SimSession::SimSession(SimModel& model, QStringList served, std::function<void(const QString&)> log)
    : model_(model), served_(std::move(served)), log_(std::move(log)) {}

QByteArray SimSession::error(uint32_t id, uint32_t code, const QString& text) {
    return frame(Msg::Error, id, encode(ErrorRep{code, text}));
}

SimSession::Group* SimSession::group(uint32_t handle) {
    for (Group& g : groups_)
        if (g.handle == handle) return &g;
    return nullptr;
}

// Appends the bytes and handles each complete frame in order, collecting the replies. While the
// model holds replies, frames are consumed and dropped unanswered. A close returns at once, and
// frames still buffered behind it are not handled. A reader failure also asks for a close, after
// any replies already collected.
SimSession::Out SimSession::onBytes(QByteArrayView bytes, int64_t now) {
    Out out;
    reader_.append(bytes);
    while (auto f = reader_.next()) {
        if (model_.holdReplies) continue;
        bool close = false;
        const QByteArray reply = handle(*f, now, &close);
        if (!reply.isEmpty()) out.frames << reply;
        if (close) {
            out.close = true;
            return out;
        }
        // A subscription sends every item at once, right behind its answer.
        if (f->type == Msg::Subscribe) {
            // The request is decoded again because handle returns only bytes. Nothing extra is
            // sent when switching off or for an unknown group, and dataFrames adds nothing for an
            // inactive or empty group.
            if (auto req = decodeSubscribeReq(f->body); req && req->on)
                if (Group* g = group(req->group)) out.frames << dataFrames(*g, true, now);
        }
    }
    if (reader_.failed()) {
        if (log_) log_(reader_.error() + QStringLiteral(": connection closed"));
        out.close = true;
    }
    return out;
}

QByteArray SimSession::handle(const Frame& f, int64_t now, bool* close) {
    // A body that does not decode closes the connection without a reply.
    auto bad = [&](const char* what) {
        if (log_) log_(QStringLiteral("malformed %1 request: connection closed").arg(QLatin1String(what)));
        *close = true;
        return QByteArray();
    };
    switch (f.type) {
    // Only ListServers and Hello are answered before greeting, and ListServers must carry an empty
    // body.
    case Msg::ListServers:
        if (!f.body.isEmpty()) return bad("server list");
        return frame(Msg::Servers, f.id, encode(ServersRep{served_}));
    case Msg::Hello: {
        const auto r = decodeHelloReq(f.body);
        if (!r) return bad("hello");
        // The name must be served by this endpoint and exist in the model. Otherwise the error
        // reply is still returned, so it can go out before the close.
        if (!served_.contains(r->progId) || !model_.space(r->progId)) {
            if (log_) log_(QStringLiteral("unknown server \"%1\" asked for: connection closed").arg(r->progId));
            *close = true;
            return error(f.id, kUnknownServer, QStringLiteral("no server \"%1\" here").arg(r->progId));
        }
        // A later Hello replaces the chosen space; groups made before it are kept.
        progId_ = r->progId;
        space_ = model_.space(progId_);
        return frame(Msg::HelloOk, f.id);
    }
    default: break;
    }
    // Any other request before a successful Hello gets an error reply and closes the connection.
    if (!space_) {
        if (log_) log_(QStringLiteral("request before greeting: connection closed"));
        *close = true;
        return error(f.id, kNoHello, QStringLiteral("no server chosen"));
    }
    switch (f.type) {
    case Msg::Status: {
        if (!f.body.isEmpty()) return bad("status");
        StatusRep s;
        s.state = 1;
        // The state and version numbers are fixed; both the start and the current time report
        // `now`.
        s.startTime = now;
        s.currentTime = now;
        s.major = 1;
        s.minor = 0;
        s.build = 11;
        s.vendor = QStringLiteral("kordan simulation server");
        return frame(Msg::StatusReply, f.id, encode(s));
    }
    case Msg::AddGroup: {
        const auto r = decodeAddGroupReq(f.body);
        if (!r) return bad("group");
        Group g;
        // Group handles count up from 1 per session and are not reused after removal. Rates below
        // kMinRate are raised, so 50 ms becomes 100.
        g.handle = nextGroup_++;
        g.clientHandle = r->clientHandle;
        g.rate = qMax(r->rate, kMinRate);
        g.active = r->active;
        g.nextDue = now + g.rate;
        groups_.push_back(g);
        return frame(Msg::Group, f.id, encode(GroupRep{g.handle, g.rate}));
    }
    case Msg::RemoveGroup: {
        const auto r = decodeGroupReq(f.body);
        if (!r) return bad("remove group");
        // Removing a group drops its items and subscriptions with it. An unknown handle gets an
        // error reply, not a close.
        for (size_t i = 0; i < groups_.size(); ++i)
            if (groups_[i].handle == r->group) {
                groups_.erase(groups_.begin() + qsizetype(i));
                return frame(Msg::Ok, f.id);
            }
        return error(f.id, kUnknownGroup, QStringLiteral("no such group"));
    }
    case Msg::AddItems: {
        const auto r = decodeAddItemsReq(f.body);
        if (!r) return bad("items");
        Group* g = group(r->group);
        if (!g) return error(f.id, kUnknownGroup, QStringLiteral("no such group"));
        ItemsRep rep;
        for (const ItemDef& d : r->items) {
            // An access path may be given as the item's own or left empty.
            const int i = space_->findItem(d.itemId);
            ItemResult res;
            // An unknown id, or a non-empty access path that differs from the item's, fails that
            // entry only. The server handle is the position plus one, so the first good item of a
            // new group gets 1, and the same item added twice gets two handles.
            if (i < 0 || (!d.accessPath.isEmpty() && d.accessPath != space_->item(i).accessPath)) {
                res.error = kUnknownItem;
            } else {
                g->items.push_back(GroupItem{i, d.clientHandle, 0});
                res.serverHandle = uint32_t(g->items.size());
                res.canonicalType = uint8_t(space_->item(i).type);
                res.writeable = space_->item(i).writeable;
            }
            rep.items.push_back(res);
        }
        return frame(Msg::Items, f.id, encode(rep));
    }
    case Msg::Read: {
        const auto r = decodeReadReq(f.body);
        if (!r) return bad("read");
        Group* g = group(r->group);
        if (!g) return error(f.id, kUnknownGroup, QStringLiteral("no such group"));
        ValuesRep rep;
        for (uint32_t h : r->handles) {
            ItemState st;
            // Handle 0 and handles beyond the group's size are reported per entry; the reply
            // always has one state per handle asked.
            if (h == 0 || h > g->items.size()) {
                st.error = kUnknownItem;
            } else {
                const SimItem& it = space_->item(g->items[h - 1].item);
                st.quality = it.quality;
                st.time = it.time;
                st.value = it.value;
            }
            rep.values.push_back(st);
        }
        return frame(Msg::Values, f.id, encode(rep));
    }
    case Msg::Write: {
        const auto r = decodeWriteReq(f.body);
        if (!r) return bad("write");
        Group* g = group(r->group);
        if (!g) return error(f.id, kUnknownGroup, QStringLiteral("no such group"));
        WriteRep rep;
        for (const WriteEntry& e : r->items) {
            // Checks run in order: unknown handle, read-only item, then a value that set cannot
            // convert. A good write stamps good quality and `now` and raises the version, so the
            // next data pass sends the item.
            uint32_t code = kOk;
            if (e.handle == 0 || e.handle > g->items.size()) code = kUnknownItem;
            else {
                const int i = g->items[e.handle - 1].item;
                if (!space_->item(i).writeable) code = kNotWriteable;
                else if (!space_->set(i, e.value, kQualityGood, now)) code = kBadType;
            }
            rep.errors.push_back(code);
        }
        return frame(Msg::WriteResults, f.id, encode(rep));
    }
    case Msg::Subscribe: {
        const auto r = decodeSubscribeReq(f.body);
        if (!r) return bad("subscribe");
        Group* g = group(r->group);
        if (!g) return error(f.id, kUnknownGroup, QStringLiteral("no such group"));
        // sub[0] is advise and sub[1] callback. The period restarts only when the group goes from
        // no subscription to one, so turning on the second kind keeps the running period.
        const bool wasOn = g->sub[0] || g->sub[1];
        g->sub[r->kind == SubKind::Advise ? 0 : 1] = r->on;
        if (!wasOn && r->on) g->nextDue = now + g->rate;
        return frame(Msg::Ok, f.id);
    }
    case Msg::Browse: {
        const auto r = decodeBrowseReq(f.body);
        // `what` 1 lists child branches and 2 lists leaves; any other value is treated as
        // malformed and closes the connection.
        if (!r || (r->what != 1 && r->what != 2)) return bad("browse");
        const int b = space_->findBranch(r->branch);
        // Unknown and refused branches get the same error. Only one level is listed, so a looping
        // tree does not recurse here.
        if (b < 0 || space_->branch(b).refused)
            return error(f.id, kUnknownBranch, QStringLiteral("no branch \"%1\"").arg(r->branch));
        BrowseRep rep;
        const SimBranch& br = space_->branch(b);
        if (r->what == 1) {
            for (int c : br.branches)
                rep.entries.push_back(BrowseEntry{space_->branch(c).name, space_->branch(c).id, QString()});
        } else {
            for (int l : br.leaves) {
                const SimItem& it = space_->item(l);
                rep.entries.push_back(BrowseEntry{it.name, it.id, it.accessPath});
            }
        }
        return frame(Msg::BrowseReply, f.id, encode(rep));
    }
    default:
        // Replies and data only travel from the server: a client that sends
        // them is not speaking this protocol.
        if (log_) log_(QStringLiteral("unexpected message 0x%1: connection closed").arg(int(f.type), 2, 16, QLatin1Char('0')));
        *close = true;
        return QByteArray();
    }
}

// Builds one message from the group's items and sends it once per kind that is on, with frame id
// 0. With `all` false, only items whose version differs from the last sent are included. Because
// sent starts at 0 and versions at 1, an item's first pass always includes it. With both kinds on,
// two frames carry the same items.
QList<QByteArray> SimSession::dataFrames(Group& g, bool all, int64_t now) {
    (void)now;
    QList<QByteArray> out;
    // Nothing goes out before greeting or for an inactive group.
    if (!space_ || !g.active) return out;
    DataMsg d;
    d.group = g.clientHandle;
    for (GroupItem& gi : g.items) {
        const SimItem& it = space_->item(gi.item);
        if (!all && gi.sent == it.version) continue;
        gi.sent = it.version;
        d.items.push_back(DataItem{gi.clientHandle, it.quality, it.time, it.value});
    }
    if (d.items.empty()) return out;
    for (int k = 0; k < 2; ++k) {
        if (!g.sub[k]) continue;
        d.kind = k == 0 ? SubKind::Advise : SubKind::Callback;
        out << frame(Msg::Data, 0, encode(d));
    }
    return out;
}

QList<QByteArray> SimSession::due(int64_t now) {
    QList<QByteArray> out;
    if (model_.holdReplies) return out;
    for (Group& g : groups_) {
        // Groups without a subscription, or not yet due, are skipped.
        if (!(g.sub[0] || g.sub[1]) || now < g.nextDue) continue;
        out << dataFrames(g, false, now);
        // The next period follows the last one on schedule; when that is already past, it restarts
        // from now. For example, rate 100, due 1000 and now 1350 give 1100, which is still past,
        // so 1450.
        g.nextDue += g.rate;
        if (g.nextDue <= now) g.nextDue = now + g.rate; // a missed period is not made up
    }
    return out;
}

int64_t SimSession::nextDue() const {
    // The earliest due time among subscribed groups only; OpcSimServer uses it to arm its timer.
    int64_t next = -1;
    for (const Group& g : groups_)
        if ((g.sub[0] || g.sub[1]) && (next < 0 || g.nextDue < next)) next = g.nextDue;
    return next;
}

} // namespace kordan::opc
