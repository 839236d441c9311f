#pragma once

#include <QString>
#include <QStringView>

#include <functional>
#include <memory>

struct sqlite3;
struct sqlite3_stmt;

// The embedded engine's table of distinct values in a file of the program's own, beside the
// change logs, instead of among the run's temporary tables. The run's connection attaches it
// and fills it; the run then reads it back with SQLite itself, without the ODBC driver copying
// the whole chunk first and converting every text on the way (most of what reading it cost).
//
// The file is owner-only, in the owner-only folder of the change logs; it goes with this
// object. A file left by a program that has ended (killed, say) is removed by the next one made.
class ValueSnapshotFile {
public:
    static constexpr const char* kSchema = "velquor_snapshot";

    // An empty file in `folder`, whose chunks `chunkStatement` reads (two ids bound, the table
    // in the file's main schema); throws DbError when it cannot be made.
    static std::unique_ptr<ValueSnapshotFile> create(const QString& folder, const QString& chunkStatement);
    ~ValueSnapshotFile();
    ValueSnapshotFile(const ValueSnapshotFile&) = delete;
    ValueSnapshotFile& operator=(const ValueSnapshotFile&) = delete;

    const QString& path() const { return m_path; }
    // The values with ids from `firstId` to `lastId`, in id order: each text and the rows it
    // stands for. Throws DbError when the file cannot be read.
    void read(qint64 firstId, qint64 lastId, const std::function<void(QStringView text, qint64 rows)>& value);

private:
    ValueSnapshotFile(QString path, QString chunkStatement);
    [[noreturn]] void fail() const;

    QString m_path;
    QString m_chunkStatement;
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_chunk = nullptr;
};
