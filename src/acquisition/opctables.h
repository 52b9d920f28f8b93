#pragma once
// The client's live tables, rebuilt at every connection: one connection per
// distinct server and one item per OPC-sourced variable (its 1-based index is
// the item's client handle).
#include "model/config/opcserverentry.h"

#include <QString>
#include <cstdint>
#include <vector>

namespace kordan {

class VariableTable;

struct OpcConnectionEntry {
    QString ProgID;
    QString ComputerName;
    QString ObjectName; // empty when variables named the ProgID directly
    int32_t UpdateRate = 0;
    bool connected = false;
    bool groupAdded = false;
    uint32_t group = 0; // the server's group handle
};

struct OpcItemEntry {
    QString name;        // variable name
    int varIndex = 0;    // variable index
    bool active = true;
    QString itemId;      // TopicName
    int connection = 0;  // 1-based connection index
    uint32_t serverHandle = 0;
    uint8_t canonicalType = 0;
    bool added = false;  // the server took the item
    bool readOk = false; // the last synchronous read succeeded
};

struct OpcTables {
    std::vector<OpcConnectionEntry> connections; // [0] is connection 1
    std::vector<OpcItemEntry> items;             // [0] is item 1
};

// Builds the tables from the variables of kind 14 in table order and sets
// each one's OPC_Item. A variable names a configured entry (the last of that
// name) or a ProgID with its computer in Path; an existing connection serves
// it when its ProgID and computer match or its object name is the AppName
// (the last such connection). `defaultRate` is the rate of connections made
// from a ProgID.
OpcTables buildOpcTables(VariableTable& vars, const std::vector<OPCservertype>& configured, int defaultRate);

} // namespace kordan
