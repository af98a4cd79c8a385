// The study's SQLite file: its schema, its version and the migration that
// brings an empty file to it.
//
// Durability: the file is in WAL mode; every migration and every imported
// file is one transaction, so a crash leaves the database as it was before
// it, never half-migrated or half-imported.
#include <sqlite3.h>

#include <string>

#include "study/study.h"

namespace talvine::study {

namespace {

// Migrations: kMigrations[v] takes a database of version v to v + 1. Version
// 0 is an empty file.
constexpr const char* kMigrations[kSchemaVersion] = {
    // 0 → 1: sessions, rate intervals and magnitude distributions. `source`
    // and `source_id` key a row to where it came from (the VMDB's ids within
    // one folder, or a quick-look row's own content), so that a file imported
    // again adds nothing. Times are UT seconds since 1970; angles in degrees.
    R"sql(
CREATE TABLE source (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL UNIQUE          -- a folder of VMDB files, or "quick-look"
);
CREATE TABLE session (
  id INTEGER PRIMARY KEY,
  source INTEGER NOT NULL REFERENCES source(id),
  source_id TEXT NOT NULL,
  observer TEXT NOT NULL,            -- observer code or name
  latitude REAL NOT NULL CHECK (latitude BETWEEN -90 AND 90),
  longitude REAL NOT NULL,           -- east positive
  elevation REAL,                    -- as the file gives it
  UNIQUE (source, source_id)
);
CREATE TABLE rate (
  id INTEGER PRIMARY KEY,
  session_id INTEGER NOT NULL REFERENCES session(id),
  source INTEGER NOT NULL,           -- source(id), as the session's
  source_id TEXT NOT NULL,
  start_ut INTEGER NOT NULL,
  end_ut INTEGER NOT NULL CHECK (end_ut > start_ut),
  mid_ut REAL NOT NULL,
  sl_start REAL NOT NULL,            -- solar longitude, J2000
  sl_end REAL NOT NULL,
  teff REAL NOT NULL,                -- hours
  f REAL NOT NULL,
  lm REAL NOT NULL,
  shower TEXT NOT NULL,              -- IAU code, upper case; SPO for sporadics
  method TEXT,
  number INTEGER NOT NULL CHECK (number >= 0),
  radiant_alt REAL,                  -- at mid_ut; NULL: no radiant then
  UNIQUE (source, source_id)
);
CREATE INDEX rate_by_shower_time ON rate (shower, mid_ut);
CREATE TABLE magnitude (
  id INTEGER PRIMARY KEY,
  session_id INTEGER NOT NULL REFERENCES session(id),
  source INTEGER NOT NULL,           -- source(id), as the session's
  source_id TEXT NOT NULL,
  start_ut INTEGER NOT NULL,
  end_ut INTEGER NOT NULL CHECK (end_ut > start_ut),
  mid_ut REAL NOT NULL,
  shower TEXT NOT NULL,
  lm REAL,                           -- NULL: the session's rate rows give it
  mn6 REAL NOT NULL, mn5 REAL NOT NULL, mn4 REAL NOT NULL, mn3 REAL NOT NULL,
  mn2 REAL NOT NULL, mn1 REAL NOT NULL, m0 REAL NOT NULL, m1 REAL NOT NULL,
  m2 REAL NOT NULL, m3 REAL NOT NULL, m4 REAL NOT NULL, m5 REAL NOT NULL,
  m6 REAL NOT NULL, m7 REAL NOT NULL,
  UNIQUE (source, source_id)
);
CREATE INDEX magnitude_by_shower_time ON magnitude (shower, mid_ut);
)sql",
};

std::int64_t PragmaNumber(Database& db, const char* pragma) {
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db.handle(), pragma, -1, &st, nullptr) != SQLITE_OK)
    throw StudyError(sqlite3_errmsg(db.handle()));
  std::int64_t v = 0;
  const int rc = sqlite3_step(st);
  if (rc == SQLITE_ROW) v = sqlite3_column_int64(st, 0);
  const std::string message = sqlite3_errmsg(db.handle());
  sqlite3_finalize(st);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) throw StudyError(message);
  return v;
}

void Migrate(Database& db, int from) {
  Execute(db, "BEGIN IMMEDIATE");
  try {
    for (int v = from; v < kSchemaVersion; ++v) Execute(db, kMigrations[v]);
    const std::string stamp = "PRAGMA application_id = " + std::to_string(kApplicationId) +
                              "; PRAGMA user_version = " + std::to_string(kSchemaVersion);
    Execute(db, stamp.c_str());
    Execute(db, "COMMIT");
  } catch (...) {
    sqlite3_exec(db.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

}  // namespace

Database::~Database() { sqlite3_close_v2(db_); }

void Execute(Database& db, const char* sql) {
  char* message = nullptr;
  if (sqlite3_exec(db.handle(), sql, nullptr, nullptr, &message) != SQLITE_OK) {
    const std::string why = message ? message : "unknown SQLite error";
    sqlite3_free(message);
    throw StudyError(why);
  }
}

std::unique_ptr<Database> OpenDatabase(const std::string& path) {
  sqlite3* handle = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                                 nullptr);
  auto db = std::make_unique<Database>(handle);
  if (rc != SQLITE_OK)
    throw StudyError(path + ": cannot open the database: " + sqlite3_errmsg(handle));
  try {
    sqlite3_busy_timeout(handle, 5000);
    const std::int64_t application = PragmaNumber(*db, "PRAGMA application_id");
    const std::int64_t version = PragmaNumber(*db, "PRAGMA user_version");
    const std::int64_t objects = PragmaNumber(*db, "SELECT count(*) FROM sqlite_schema");
    const bool empty = application == 0 && version == 0 && objects == 0;
    if (!empty && application != kApplicationId)
      throw StudyError("not a TALVINE study database (application id " +
                       std::to_string(application) + ", schema version " +
                       std::to_string(version) + ")");
    if (!empty && (version < 1 || version > kSchemaVersion))
      throw StudyError("a TALVINE study database of schema version " + std::to_string(version) +
                       ", which this TALVINE does not know (it reads version " +
                       std::to_string(kSchemaVersion) + ")");
    Execute(*db, "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL; PRAGMA foreign_keys = ON");
    // A bounded page cache (32 MiB) that holds the indices' working set of a long
    // import, and reads through a memory map of at most 256 MiB.
    Execute(*db, "PRAGMA cache_size = -32768; PRAGMA mmap_size = 268435456");
    if (version < kSchemaVersion) Migrate(*db, static_cast<int>(version));
  } catch (const StudyError& e) {
    throw StudyError(path + ": " + e.what());
  }
  return db;
}

}  // namespace talvine::study
