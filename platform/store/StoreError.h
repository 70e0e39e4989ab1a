#pragma once
// Errors of the object store. SQLite failures carry the SQLite result code and message in the user
// info ("SQLiteCode", "SQLiteMessage"); an invalidated stack answers every queued block with
// StoreError::Invalidated ("store invalidated").

#include <string>

#include "foundation/Error.h"

namespace store {

inline constexpr const char* kStoreErrorDomain = "VLStoreErrorDomain";
inline constexpr const char* kSQLiteCodeKey = "SQLiteCode";
inline constexpr const char* kSQLiteMessageKey = "SQLiteMessage";
inline constexpr const char* kInvalidatedDescription = "store invalidated";

namespace StoreError {
inline constexpr int SQLite = 1;           // the database refused a statement or could not be opened
inline constexpr int Invalidated = 2;      // the stack or context was invalidated
inline constexpr int InvalidModel = 3;     // the model does not describe a usable schema
inline constexpr int InvalidFetch = 4;     // unknown entity or key path, unsupported comparison
inline constexpr int MissingValue = 5;     // a non-optional attribute is nil at save
inline constexpr int IndexOutOfRange = 6;  // an index path outside the fetched results
inline constexpr int FileOperation = 7;    // creating folders or removing store files failed
}  // namespace StoreError

[[nodiscard]] fnd::ErrorPtr makeError(int code, std::string description);
[[nodiscard]] fnd::ErrorPtr invalidatedError();

}  // namespace store
