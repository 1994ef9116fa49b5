// make_sample_db: writes a sample suite database (categories, summaries, details, members,
// units) for trying the program or for benchmarks.

#include "db/Error.h"
#include "sampledb/SampleDb.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <cstdio>

namespace {

int Fail(const QString& message) {
    std::fprintf(stderr, "make_sample_db: %s\n", qPrintable(message));
    return 1;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Makes a sample suite database file. For a server the password is taken from the "
        "environment variable ISC_PASSWORD only.");
    parser.addHelpOption();
    const QCommandLineOption sizeOption("size", "demo (default) or large.", "demo|large", "demo");
    const QCommandLineOption charsetOption("charset", "UTF8 (default) or SJIS_0208.", "charset",
                                           "UTF8");
    const QCommandLineOption serverOption("server", "Make the file through this server.", "host");
    const QCommandLineOption portOption("port", "Server port (default 3050).", "n");
    const QCommandLineOption userOption("user", "Database user (default: ISC_USER, else SYSDBA).",
                                        "name");
    parser.addOptions({sizeOption, charsetOption, serverOption, portOption, userOption});
    parser.addPositionalArgument("PATH", "The database file to make (a path on the server with "
                                         "--server).");
    if (!parser.parse(app.arguments()))
        return Fail(parser.errorText());
    if (parser.isSet("help")) {
        std::fputs(qPrintable(parser.helpText()), stdout);
        return 0;
    }

    const QStringList positional = parser.positionalArguments();
    if (positional.size() != 1)
        return Fail("exactly one PATH is needed (see --help)");
    const QString path = positional.first();

    const QString sizeText = parser.value(sizeOption).toLower();
    if (sizeText != "demo" && sizeText != "large")
        return Fail(
            QString("--size must be demo or large, not '%1'").arg(parser.value(sizeOption)));
    const auto size =
        sizeText == "large" ? sampledb::SampleSize::Large : sampledb::SampleSize::Demo;

    const QString charset = parser.value(charsetOption).toUpper();
    if (charset != "UTF8" && charset != "SJIS_0208")
        return Fail(QString("--charset must be UTF8 or SJIS_0208, not '%1'")
                        .arg(parser.value(charsetOption)));

    const auto env = QProcessEnvironment::systemEnvironment();
    const QString user =
        parser.isSet(userOption) ? parser.value(userOption) : env.value("ISC_USER", "SYSDBA");
    QStringList params{"Database=" + path, "User_Name=" + user};
    if (parser.isSet(serverOption)) {
        int port = 3050;
        if (parser.isSet(portOption)) {
            bool ok = false;
            port = parser.value(portOption).toInt(&ok);
            if (!ok || port <= 0 || port > 65535)
                return Fail(QString("--port must be a port number, not '%1'")
                                .arg(parser.value(portOption)));
        }
        const QString password = env.value("ISC_PASSWORD");
        if (password.isEmpty())
            return Fail("a server needs its password in the environment variable ISC_PASSWORD");
        params << "Password=" + password << "Server=" + parser.value(serverOption)
               << "Protocol=TCPIP"
               << "Port=" + QString::number(port);
    } else {
        if (parser.isSet(portOption))
            return Fail("--port needs --server");
        params << "Protocol=Local";
    }

    QElapsedTimer timer;
    timer.start();
    sampledb::SampleCounts counts;
    try {
        counts = sampledb::CreateSampleDatabase(db::ConnectionParams(params), size, charset);
    } catch (const db::Error& e) {
        return Fail(e.text());
    }
    const double seconds = static_cast<double>(timer.elapsed()) / 1000.0;

    auto n = [](qint64 v) { return QString::number(v); };
    std::printf("made %s (%s, %s)\n", qPrintable(path), qPrintable(sizeText), qPrintable(charset));
    std::printf("  MAS_BUI      %10s categories\n", qPrintable(n(counts.categories)));
    std::printf("  MAS_SIAGE01  %10s summaries\n", qPrintable(n(counts.summaries)));
    std::printf("  MAS_SIAGE02  %10s details\n", qPrintable(n(counts.details)));
    std::printf("  MAS_BUZAI    %10s members\n", qPrintable(n(counts.members)));
    std::printf("  LOOK_TANI    %10s units\n", qPrintable(n(counts.units)));
    std::printf("  LOOK_KAMOKU  %10s (left empty)\n", "0");
    if (!parser.isSet(serverOption))
        std::printf("  file size    %10s bytes\n", qPrintable(n(QFileInfo(path).size())));
    std::printf("  time         %10.1f s\n", seconds);
    return 0;
}
