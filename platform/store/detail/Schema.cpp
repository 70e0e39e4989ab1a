/*
 * Builds, for each entity of a model, the SQL strings that create, read and change its table. One
 * pass over the attributes and then the to-one relationships grows the column list, and the index
 * vectors record where each property landed in it. The statements are then assembled from that
 * same list, so the order of bound parameters and of selected results follows it. Nothing here
 * runs SQL.
 */
#include "store/detail/Schema.h"

#include "store/Model.h"

namespace store::detail {
namespace {

// Dates share REAL with doubles, and booleans share INTEGER with the integers, so the declared
// type alone does not tell them apart when reading back.
const char* columnType(AttributeType type) {
    switch (type) {
        case AttributeType::String:
            return "TEXT";
        case AttributeType::Integer32:
        case AttributeType::Integer64:
        case AttributeType::Boolean:
            return "INTEGER";
        case AttributeType::Double:
        case AttributeType::Date:
            return "REAL";
        case AttributeType::Binary:
        case AttributeType::Transformable:
            return "BLOB";
    }
    return "BLOB";
}

}  // namespace

std::string quoteIdentifier(const std::string& name) {
    // Model names are checked identifiers; doubling quotes keeps this safe for any text regardless.
    std::string out = "\"";
    for (char c : name) {
        out += c;
        // A quote inside the name is written twice: a"b becomes "a""b".
        if (c == '"') out += '"';
    }
    return out + "\"";
}

std::vector<EntitySQL> generateSchema(const Model& model) {
    std::vector<EntitySQL> all;
    for (const auto& entityPtr : model.entities()) {
        const EntityDescription& entity = *entityPtr;
        EntitySQL s;
        s.table = quoteIdentifier(entity.name());
        std::vector<std::string> definitions;
        for (const auto& a : entity.attributes()) {
            // Taken before the push, so it is the index the new column is about to get.
            s.attributeColumn.push_back(static_cast<int>(s.columns.size()));
            s.columns.push_back(quoteIdentifier(a.name()));
            definitions.push_back(s.columns.back() + " " + columnType(a.type()));
            if (a.isIndexed()) {
                s.createIndexes.push_back(std::string("CREATE ") + (a.isUnique() ? "UNIQUE " : "") +
                                          "INDEX " + quoteIdentifier(entity.name() + "_" + a.name()) +
                                          " ON " + s.table + " (" + s.columns.back() + ")");
            }
        }
        for (const auto& r : entity.relationships()) {
            if (r.isToMany()) {
                // To-many relationships have no column here, but still take a place in each vector
                // so that relationship indexes stay aligned.
                s.foreignKeyColumn.push_back(-1);
                s.orderColumn.push_back(-1);
                s.selectMembers.emplace_back();
                s.maxOrder.emplace_back();
                continue;
            }
            std::string fk = quoteIdentifier(r.name());
            std::string order = quoteIdentifier("Z_" + r.name() + "_ORDER");
            // With two attributes and one to-one relationship, the key is column 2 and its order
            // column 3.
            s.foreignKeyColumn.push_back(static_cast<int>(s.columns.size()));
            s.columns.push_back(fk);
            definitions.push_back(fk + " INTEGER");
            s.orderColumn.push_back(static_cast<int>(s.columns.size()));
            s.columns.push_back(order);
            definitions.push_back(order + " INTEGER");
            s.createIndexes.push_back("CREATE INDEX " + quoteIdentifier(entity.name() + "_Z_" + r.name()) +
                                      " ON " + s.table + " (" + fk + ", " + order + ")");
            // Holds just the quoted key column for now; an empty string marks a to-many.
            s.selectMembers.push_back(fk);  // completed below, once the select list is known
            // The maximum runs over the whole table, not one owner's members, and is NULL when
            // there are no rows.
            s.maxOrder.push_back("SELECT MAX(" + order + ") FROM " + s.table);
        }
        s.createTable = "CREATE TABLE " + s.table + " (Z_PK INTEGER PRIMARY KEY";
        for (const auto& d : definitions) s.createTable += ", " + d;
        s.createTable += ")";

        std::string names = "Z_PK";
        std::string marks = "?";
        std::string assignments;
        s.selectList = "t0.Z_PK";
        // Z_PK comes first, so column i is result i + 1 of a select and parameter i + 2 of the
        // insert.
        for (std::size_t i = 0; i < s.columns.size(); ++i) {
            names += ", " + s.columns[i];
            marks += ", ?";
            assignments += (i ? ", " : "") + s.columns[i] + " = ?";
            s.selectList += ", t0." + s.columns[i];
        }
        s.insert = "INSERT INTO " + s.table + " (" + names + ") VALUES (" + marks + ")";
        // Without columns the SET list would be empty, which is not valid SQL, so the update is
        // left empty. Otherwise Z_PK is the last parameter.
        s.update = s.columns.empty() ? std::string()
                                     : "UPDATE " + s.table + " SET " + assignments + " WHERE Z_PK = ?";
        s.deleteByPK = "DELETE FROM " + s.table + " WHERE Z_PK = ?";
        s.selectByPK = "SELECT " + s.selectList + " FROM " + s.table + " t0 WHERE t0.Z_PK = ?";
        s.selectByPKs = "SELECT " + s.selectList + " FROM " + s.table + " t0 WHERE t0.Z_PK IN (?";
        // Starts at 1 because the first placeholder is already written, which gives kKeysPerLoad
        // in total.
        for (int k = 1; k < kKeysPerLoad; ++k) s.selectByPKs += ", ?";
        s.selectByPKs += ")";
        s.selectAllPKs = "SELECT Z_PK FROM " + s.table;
        s.deleteAll = "DELETE FROM " + s.table;
        s.maxPK = "SELECT MAX(Z_PK) FROM " + s.table;
        for (auto& members : s.selectMembers) {
            if (members.empty()) {
                s.selectByForeignKeys.emplace_back();
                continue;
            }
            // Copied because the next line overwrites the entry, while the key is needed again
            // after it.
            std::string fk = members;
            members = "SELECT " + s.selectList + " FROM " + s.table + " t0 WHERE t0." + fk + " = ?";
            // Ends after IN; the parenthesised list has to be appended before use.
            s.selectByForeignKeys.push_back("SELECT " + s.selectList + " FROM " + s.table + " t0 WHERE t0." +
                                            fk + " IN ");
        }
        all.push_back(std::move(s));
    }
    return all;
}

}  // namespace store::detail
