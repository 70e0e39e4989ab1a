#pragma once
// The SQL of one entity's table, generated once from the model. Names come from the model (checked
// identifiers, quoted); values are always bound.
//
// Table "<Entity>": Z_PK INTEGER PRIMARY KEY, one column per attribute (named after it), and for each
// to-one relationship "<name>" (the destination's Z_PK) and "Z_<name>_ORDER" (place among the inverse
// to-many's members).

#include <string>
#include <vector>

namespace store {
class EntityDescription;
class Model;
}  // namespace store

namespace store::detail {

struct EntitySQL {
    std::string table;                  // quoted
    std::vector<std::string> columns;   // quoted, without Z_PK, in storage order
    std::vector<int> attributeColumn;   // by attribute index
    std::vector<int> foreignKeyColumn;  // by relationship index, -1 for to-many
    std::vector<int> orderColumn;       // by relationship index, -1 for to-many
    std::string createTable;
    std::vector<std::string> createIndexes;
    std::string insert;  // Z_PK, then columns
    std::string update;  // columns, then Z_PK
    std::string deleteByPK;
    std::string selectList;  // t0.Z_PK, t0.<columns>...
    std::string selectByPK;
    std::string selectByPKs;  // rows WHERE Z_PK IN (kKeysPerLoad ?); unused places are bound to 0
    std::string selectAllPKs;
    std::string deleteAll;
    std::string maxPK;
    std::vector<std::string> selectMembers;  // by to-one relationship index: rows WHERE fk = ?
    std::vector<std::string> maxOrder;       // by to-one relationship index
    std::vector<std::string>
        selectByForeignKeys;  // by to-one relationship index: rows WHERE fk IN (?...), see inClause
};

inline constexpr int kKeysPerLoad = 128;

std::vector<EntitySQL> generateSchema(const Model& model);
std::string quoteIdentifier(const std::string& name);

}  // namespace store::detail
