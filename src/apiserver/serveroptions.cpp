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
    const QCommandLineOption scryptCost("scrypt-cost", "scrypt cost N, a power of two. Default 32768.", "N");
    parser.addOptions({help, database, port, bind, remote, appleKeys, appleAudience, googleKeys,
                       googleAudience, googleDevelopment, scryptCost});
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
    if (parser.isSet(scryptCost)) {
        bool ok = false;
        options.scrypt.cost = parser.value(scryptCost).toULongLong(&ok);
        const bool powerOfTwo =
            ok && options.scrypt.cost >= 2 && (options.scrypt.cost & (options.scrypt.cost - 1)) == 0;
        if (!powerOfTwo || options.scrypt.cost > (1u << 20))
            return fail(OptionError::Invalid,
                        QStringLiteral("The scrypt cost must be a power of two up to 1048576."));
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
