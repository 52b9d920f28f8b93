#pragma once
// Which peers may connect to the slave servers (Modbus TCP and IEC 60870-5-104).
// The peer's IP address is compared, never a name resolved back from it: the
// owner of an address chooses its reverse name. Host names in the table are
// resolved forward once, when the server starts.
#include "model/config/modbusslaveconfig.h"

#include <QHostAddress>
#include <QString>
#include <functional>
#include <vector>

namespace kordan {

class AllowedPeers {
public:
    // Takes the switch and the table; names that do not resolve are logged.
    void build(const ModbusSlaveConfig& config, const std::function<void(const QString&)>& log);
    // Only these addresses, from now on (none: nobody).
    void restrictTo(const std::vector<QHostAddress>& addresses);
    bool allows(const QHostAddress& peer) const;
    bool restricted() const { return restricted_; }

    // An IPv4 address reached through an IPv6 socket compares as IPv4.
    static QHostAddress normalized(const QHostAddress& a);

private:
    bool restricted_ = false;
    std::vector<QHostAddress> addresses_;
};

} // namespace kordan
