/*
 * Keeps a switch and a list of permitted peer addresses, stored in normalized form, and answers
 * whether a peer may connect. build and restrictTo each replace the whole list. While
 * unrestricted, every peer is allowed.
 */
#include "engine/allowedpeers.h"

#include <QHostInfo>

namespace kordan {

QHostAddress AllowedPeers::normalized(const QHostAddress& a) {
    bool ok = false;
    const quint32 v4 = a.toIPv4Address(&ok);
    return ok ? QHostAddress(v4) : a;
}

void AllowedPeers::build(const ModbusSlaveConfig& config, const std::function<void(const QString&)>& log) {
    restricted_ = config.AllowedOnly;
    addresses_.clear();
    if (!restricted_) return;
    for (const AllowedAddress& entry : config.AllowedAddresses) {
        const QString text = entry.Ip.trimmed();
        if (text.isEmpty()) continue;
        QHostAddress a;
        // Literal addresses need no lookup. Anything else is resolved as a host name, and all its
        // addresses are kept.
        if (a.setAddress(text)) {
            addresses_.push_back(normalized(a));
            continue;
        }
        const QHostInfo info = QHostInfo::fromName(text);
        // A name that fails to resolve is skipped. If nothing is left, a restricted list refuses
        // every peer.
        if (info.error() != QHostInfo::NoError || info.addresses().isEmpty()) {
            if (log)
                log(QStringLiteral("allowed address %1 does not resolve: %2").arg(text, info.errorString()));
            continue;
        }
        for (const QHostAddress& r : info.addresses())
            addresses_.push_back(normalized(r));
    }
}

void AllowedPeers::restrictTo(const std::vector<QHostAddress>& addresses) {
    restricted_ = true;
    addresses_.clear();
    for (const QHostAddress& a : addresses)
        addresses_.push_back(normalized(a));
}

bool AllowedPeers::allows(const QHostAddress& peer) const {
    if (!restricted_) return true;
    const QHostAddress p = normalized(peer);
    for (const QHostAddress& a : addresses_)
        if (a == p) return true;
    return false;
}

} // namespace kordan
