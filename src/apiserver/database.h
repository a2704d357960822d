#pragma once

#include "platform/result.h"

#include <QSqlDatabase>
#include <QString>
#include <optional>

namespace apiserver {

// Where the accounts live. A plain path is an SQLite file (Qt's QSQLITE driver); a URL
// "postgresql://user:password@host:port/database" selects PostgreSQL (QPSQL).
struct DatabaseConfig {
    QString driver = QStringLiteral("QSQLITE");
    QString databaseName;
    QString host;
    int port = -1;
    QString user;
    QString password;

    static DatabaseConfig fromArgument(const QString &argument);
    bool isSqlite() const { return driver == QLatin1String("QSQLITE"); }
    // For log lines: never shows the password.
    QString describe() const;
};

enum class DatabaseError { CannotOpen, QueryFailed };

// One connection for the calling thread, closed and removed when the object goes. Qt SQL
// connections belong to the thread that opened them, and the HTTP server runs handlers on a
// pool of threads, so every request opens its own.
class Connection {
public:
    Connection(const DatabaseConfig &config);
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    bool isOpen() const { return m_database && m_database->isOpen(); }
    QString errorText() const { return m_error; }
    QSqlDatabase &database() { return *m_database; }

private:
    QString m_name;
    std::optional<QSqlDatabase> m_database;
    QString m_error;
};

// Creates the tables when they are missing. The same statements run on SQLite and PostgreSQL.
platform::Result<bool, DatabaseError> createSchema(const DatabaseConfig &config);

} // namespace apiserver
