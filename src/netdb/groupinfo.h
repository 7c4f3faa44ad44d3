// Group information: networks of the directory with their nodes and the
// records of the OVC and OVR namespaces tied to them.
#ifndef YELT_NETDB_GROUPINFO_H
#define YELT_NETDB_GROUPINFO_H

#include <netdb/directory.h>

#include <string>
#include <utility>
#include <vector>

class CRPCCommandTable;
class SQLiteHelper;

using RecordList = std::vector<std::pair<std::string, std::string>>;

// Appends the current records of the namespace named by idText, copied
// under cs_main. Nothing while catching up or for a text that is no id.
void ListNamespaceRecords(const std::string& idText, RecordList& out);

// (id, display name) per distinct display name of the networks whose OVC
// lists, under ovrKey, an OVR that holds a row keyed address.
SQLiteRows QueryGroupsByOvr(SQLiteHelper& helper, const std::string& address, const std::string& ovrKey);

void RegisterNetdbGroupInfoRpcCommands(CRPCCommandTable& table);

#endif
