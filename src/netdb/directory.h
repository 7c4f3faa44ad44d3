// Directory queries over the node table: which namespaces list an address,
// and which networks' OVC for an application lists it. Repeated rows (one
// set per replayed block) are removed by grouping.
#ifndef YELT_NETDB_DIRECTORY_H
#define YELT_NETDB_DIRECTORY_H

#include <string>
#include <vector>

class CRPCCommandTable;
class SQLiteHelper;

using SQLiteRows = std::vector<std::vector<std::string>>;

// Appends the row (NULL as "") to the SQLiteRows at ctx; rows without
// columns and a null ctx are ignored. Always 0.
int CollectRowsCallback(void* ctx, int ncols, char** values, char** names);

// (id, display name) of every namespace with a row keyed address; distinct,
// ascending by id then name.
SQLiteRows QueryGroupsByNode(SQLiteHelper& helper, const std::string& address);
// (id, display name) per distinct display name of the namespaces whose
// listKey row names a namespace keyed address; ascending by name.
SQLiteRows QueryGroupsByOvc(SQLiteHelper& helper, const std::string& address, const std::string& listKey);

void RegisterNetdbDirectoryRpcCommands(CRPCCommandTable& table);

#endif
