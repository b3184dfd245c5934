// tstest-findserver: the technician's check of a station's network. It asks the local network for
// servers as the station does and, for every one that answers, tries both of its ports from here:
// the dialogue port must greet as a server does, the picture port must take a connection.
//   tstest-findserver [DIALOGUEPORT]
// The port defaults to SERVERPORTS of the client.ini the station would read. Exit status: 0 every
// server found can be reached on both ports, 1 one of them cannot, 2 wrong arguments, 3 no server
// answered.

#include "clientsettings.h"
#include "cp1251.h"
#include "serverfinder.h"
#include "serveroffers.h"
#include "storedpath.h"
#include "wirecontract.h"

#include <QCoreApplication>
#include <QTcpSocket>

#include <cstdio>

namespace {

constexpr int WaitMs = 3000;

enum : int { AllReached = 0, PortUnreachable = 1, WrongArguments = 2, NoServer = 3 };

void Print(const QString& text) {
    std::fputs(text.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
}

// Why the port cannot be used from here; empty when it can. With a greeting, the port must also send
// the server's first line.
QString PortFault(const DiscoveryOffer& offer, quint16 port, bool greets) {
    QTcpSocket socket;
    socket.connectToHost(QString::fromStdString(offer.Address), port);
    if (!socket.waitForConnected(WaitMs))
        return QString::fromUtf8("не подключиться: %1").arg(socket.errorString());
    if (!greets)
        return {};
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(WaitMs))
            return QString::fromUtf8("подключились, но сервер не поздоровался");
    }
    if (socket.readLine().trimmed() != Wire::Greeting)
        return QString::fromUtf8("ответила не тестирующая система");
    return {};
}

quint16 PortOfClientIni() {
    const std::string ini = FindSettingsFile("client.ini");
    std::string firstError;
    return static_cast<quint16>(ini.empty() ? client::TSettings{}.ServerPort
                                            : client::ReadClientSettings(ini, firstError).ServerPort);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    bool portGiven = args.size() == 2;
    const uint port = portGiven ? args[1].toUInt(&portGiven) : PortOfClientIni();
    if (args.size() > 2 || (args.size() == 2 && (!portGiven || port == 0 || port > 65535))) {
        std::fputs("tstest-findserver [DIALOGUEPORT]\n", stderr);
        return WrongArguments;
    }
    Print(QString::fromUtf8("Ищем серверы в сети (порт поиска %1)…").arg(port + 2));
    client::ServerFinder finder;
    int exitCode = NoServer;
    QObject::connect(&finder, &client::ServerFinder::NoneFound, [&] {
        Print(QString::fromUtf8("Ни один сервер не ответил."));
        app.quit();
    });
    QObject::connect(&finder, &client::ServerFinder::Found, [&](const std::vector<DiscoveryOffer>& offers) {
        exitCode = AllReached;
        for (const DiscoveryOffer& offer : client::OffersByName(offers)) {
            Print(QString::fromUtf8("«%1» (тестов: %2): %3, порт диалога %4, порт рисунков %5")
                      .arg(Cp1251ToQString(offer.TestingName))
                      .arg(offer.Tests)
                      .arg(QString::fromStdString(offer.Address))
                      .arg(offer.DialoguePort)
                      .arg(offer.PicturePort));
            const struct {
                const char* name;
                quint16 port;
                bool greets;
            } ports[] = {{"диалога", offer.DialoguePort, true}, {"рисунков", offer.PicturePort, false}};
            for (const auto& each : ports) {
                const QString fault = PortFault(offer, each.port, each.greets);
                Print(QString::fromUtf8("  порт %1 %2: %3")
                          .arg(QString::fromUtf8(each.name))
                          .arg(each.port)
                          .arg(fault.isEmpty() ? QString::fromUtf8("доступен") : fault));
                if (!fault.isEmpty())
                    exitCode = PortUnreachable;
            }
        }
        app.quit();
    });
    finder.Start(static_cast<quint16>(port));
    app.exec();
    std::fflush(stdout);
    return exitCode;
}
