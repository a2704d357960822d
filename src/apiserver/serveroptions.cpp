#include "serveroptions.h"

#include <QCommandLineParser>
#include <QFile>
#include <QJsonDocument>

namespace apiserver {

using platform::fail;

platform::Result<ServerOptions, OptionError> parseServerOptions(const QStringList &arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The reference server of the Tidewell web API."));
    const QCommandLineOption help(QStringList{"h", "help"}, QStringLiteral("Show this help."));
    const QCommandLineOption database("db", "SQLite file, or postgresql://user:password@host:port/name.",
                                      "PATH");
    const QCommandLineOption port("port", "TCP port (0 picks a free one). Default 8090.", "N");
    const QCommandLineOption bind("bind", "Address to listen on. Default 127.0.0.1.", "ADDRESS");
    const QCommandLineOption remote("remote-values", "JSON file with the remote-values object.", "FILE");
    const QCommandLineOption appleKeys("apple-keys", "JSON web key set for Sign in with Apple.", "FILE");
    const QCommandLineOption appleAudience("apple-audience", "The app's identifier in Apple tokens.", "ID");
    const QCommandLineOption googleKeys("google-keys", "JSON web key set for Google ID tokens.", "FILE");
    const QCommandLineOption googleAudience("google-audience", "The Google client id in ID tokens.", "ID");
    const QCommandLineOption googleDevelopment(
        "google-development", "Development only: accept Google sign-in with a bare, unverified e-mail.");
    const QCommandLineOption argonMemory("argon2-memory",
                                         "Argon2id memory per password hash in KiB. Default 19456.", "KIB");
    const QCommandLineOption argonPasses("argon2-passes", "Argon2id passes per password hash. Default 2.",
                                         "N");
    parser.addOptions({help, database, port, bind, remote, appleKeys, appleAudience, googleKeys,
                       googleAudience, googleDevelopment, argonMemory, argonPasses});
    if (!parser.parse(arguments))
        return fail(OptionError::Invalid, parser.errorText());
    if (parser.isSet(help))
        return fail(OptionError::HelpShown, parser.helpText());
    if (!parser.positionalArguments().isEmpty())
        return fail(OptionError::Invalid,
                    QStringLiteral("Unexpected argument: %1").arg(parser.positionalArguments()[0]));

    ServerOptions options;
    if (parser.isSet(database))
        options.database = parser.value(database);
    if (parser.isSet(bind))
        options.bindAddress = parser.value(bind);
    if (parser.isSet(port)) {
        bool ok = false;
        options.port = parser.value(port).toInt(&ok);
        if (!ok || options.port < 0 || options.port > 65535)
            return fail(OptionError::Invalid, QStringLiteral("The port must be a number from 0 to 65535."));
    }
    if (parser.isSet(argonMemory)) {
        bool ok = false;
        const quint64 kib = parser.value(argonMemory).toULongLong(&ok);
        if (!ok || kib < 8 || kib > 4 * 1024 * 1024)
            return fail(OptionError::Invalid,
                        QStringLiteral("The Argon2id memory must be a number of KiB from 8 to 4194304."));
        options.argon2.memoryBytes = size_t(kib) * 1024;
    }
    if (parser.isSet(argonPasses)) {
        bool ok = false;
        options.argon2.passes = parser.value(argonPasses).toULongLong(&ok);
        if (!ok || options.argon2.passes < 1 || options.argon2.passes > 100)
            return fail(OptionError::Invalid,
                        QStringLiteral("The Argon2id passes must be a number from 1 to 100."));
    }
    options.remoteValuesFile = parser.value(remote);
    options.appleKeysFile = parser.value(appleKeys);
    options.appleAudience = parser.value(appleAudience);
    options.googleKeysFile = parser.value(googleKeys);
    options.googleAudience = parser.value(googleAudience);
    options.googleDevelopment = parser.isSet(googleDevelopment);
    if (!options.appleKeysFile.isEmpty() && options.appleAudience.isEmpty())
        return fail(OptionError::Invalid, QStringLiteral("--apple-keys needs --apple-audience."));
    if (!options.googleKeysFile.isEmpty() && options.googleAudience.isEmpty())
        return fail(OptionError::Invalid, QStringLiteral("--google-keys needs --google-audience."));
    return options;
}

platform::Result<QJsonObject, OptionError> loadRemoteValues(const QString &path) {
    if (path.isEmpty())
        return QJsonObject();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(OptionError::Invalid, QStringLiteral("Cannot read the remote values %1.").arg(path));
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return fail(OptionError::Invalid,
                    QStringLiteral("The remote values in %1 are not a JSON object.").arg(path));
    return document.object();
}

} // namespace apiserver
